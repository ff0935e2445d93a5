/*
 * Runs a Device behind a pseudo-terminal on its own thread, so a host program can open the slave
 * side like a serial port. serve stamps each byte in either direction with the time it would
 * finish crossing a line at the configured baud, feeds host bytes to the device, queues its
 * answers, fills pauses with chatter and reports a quiet line with lineIdle. Device calls from
 * serve and waitFor's predicate run under mutex_, and changed_ is notified after each device step.
 * stop wakes the poll through a pipe and joins the thread.
 */
#include "tools/sim/PtyServer.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace bootsim {

namespace {

using Clock = std::chrono::steady_clock;

struct TimedByte {
    Clock::time_point at;
    uint8_t byte;
};

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

PtyServer::PtyServer(DeviceConfig config) : device_(std::move(config)) {
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    char name[256] = {};
    // The pty is raw, with no echo or line editing, so bytes pass unaltered; pacing comes from the
    // config's baud, not from these termios speeds.
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        throwErrno("openpty");
    slavePath_ = name;
    int pipeFds[2];
    // The pipe only serves to wake ppoll from stop. On failure the pty descriptors are closed
    // first, with errno saved across the closes so the exception reports the pipe2 error.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int saved = errno;
        closeFd(master_);
        closeFd(slave_);
        errno = saved;
        throwErrno("pipe2");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    thread_ = std::thread([this] { serve(); });
}

PtyServer::~PtyServer() {
    stop();
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
    closeFd(slave_);
    closeFd(master_);
}

void PtyServer::stop() {
    // exchange lets only the first call write the wake byte; every call still joins the thread
    // while it is joinable.
    if (!stopping_.exchange(true)) {
        const char byte = 0;
        [[maybe_unused]] auto written = ::write(wakeWrite_, &byte, 1);
    }
    if (thread_.joinable())
        thread_.join();
}

bool PtyServer::waitFor(const std::function<bool(const Device&)>& done,
                        std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate sees device_ with the mutex held; the result is true once it holds and false
    // if the timeout passes first.
    return changed_.wait_for(lock, timeout, [&] { return done(device_); });
}

void PtyServer::serve() {
    const uint32_t baud = device_.config().baud;
    // Ten bit times per byte: at 9600 baud a byte takes 1,041,666 ns, and baud 0 gives zero so
    // every byte is due at once.
    const auto byteTime =
        baud ? std::chrono::nanoseconds(10'000'000'000LL / baud) : std::chrono::nanoseconds(0);
    const auto frameTimeout = std::chrono::milliseconds(device_.config().frameTimeoutMs);

    std::deque<TimedByte> in;  // bytes on their way to the device
    std::deque<TimedByte> out; // bytes on their way to the host
    Clock::time_point lastIn{};
    Clock::time_point lastOut{};
    Clock::time_point lastActivity = Clock::now();
    bool idleSent = true;
    uint8_t chunk[4096];

    while (!stopping_) {
        auto now = Clock::now();
        // Hand over the bytes that have reached the device by now.
        if (!in.empty() && in.front().at <= now) {
            std::vector<uint8_t> produced;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                while (!in.empty() && in.front().at <= now) {
                    auto answer = device_.receive(&in.front().byte, 1);
                    produced.insert(produced.end(), answer.begin(), answer.end());
                    in.pop_front();
                }
            }
            changed_.notify_all();
            for (uint8_t b : produced) {
                // Each answer byte is due one byte time after the previous output byte or after
                // now, whichever is later, so answers never overlap on the line.
                lastOut = std::max(lastOut, now) + byteTime;
                out.push_back({lastOut, b});
            }
        }
        // Put the due answer bytes on the line.
        size_t due = 0;
        while (due < out.size() && out[due].at <= now && due < sizeof chunk)
            chunk[due] = out[due].byte, ++due;
        bool blocked = false;
        if (due > 0) {
            const ssize_t n = ::write(master_, chunk, due);
            // A short write removes only the bytes written; the rest stay queued, and blocked
            // makes the next poll wait for POLLOUT instead of their due time.
            if (n > 0)
                out.erase(out.begin(), out.begin() + n);
            blocked = n < ssize_t(due);
        }
        // A device that never falls silent fills every pause of the line.
        if (out.empty()) {
            // Chatter is asked for only when nothing is queued, so it never gets ahead of a
            // pending answer.
            std::vector<uint8_t> more;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                more = device_.chatter();
            }
            for (uint8_t b : more) {
                lastOut = std::max(lastOut, now) + byteTime;
                out.push_back({lastOut, b});
            }
        }
        // lineIdle is sent once per quiet spell and only after every queued host byte has reached
        // the device; new input arms it again.
        if (frameTimeout.count() > 0 && !idleSent && in.empty() &&
            now - lastActivity >= frameTimeout) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                device_.lineIdle();
            }
            idleSent = true;
            changed_.notify_all();
        }

        // Sleep until the next byte is due, new input comes, or the line unblocks.
        Clock::time_point next = Clock::time_point::max();
        if (!in.empty())
            next = std::min(next, in.front().at);
        if (!out.empty() && !blocked)
            next = std::min(next, out.front().at);
        if (frameTimeout.count() > 0 && !idleSent)
            next = std::min(next, lastActivity + frameTimeout);
        // With nothing due and the line not blocked, ppoll waits without limit, until host input
        // or the wake pipe.
        pollfd fds[2] = {{master_, short(POLLIN | (blocked ? POLLOUT : 0)), 0},
                         {wakeRead_, POLLIN, 0}};
        timespec wait{};
        timespec* waitPtr = nullptr;
        if (next != Clock::time_point::max()) {
            auto left = std::max(next - Clock::now(), Clock::duration::zero());
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait.tv_sec = time_t(ns / 1'000'000'000);
            wait.tv_nsec = long(ns % 1'000'000'000);
            waitPtr = &wait;
        } else if (blocked) {
            wait.tv_nsec = 10'000'000; // a pty may not report POLLOUT reliably; look again soon
            waitPtr = &wait;
        }
        const int ready = ::ppoll(fds, 2, waitPtr, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Anything on the wake pipe ends the loop.
        if (fds[1].revents)
            break;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n > 0) {
                now = Clock::now();
                lastActivity = now;
                idleSent = false;
                for (ssize_t i = 0; i < n; ++i) {
                    // Host bytes are spaced the same way, so a burst read at once still reaches
                    // the device at line speed.
                    lastIn = std::max(lastIn, now) + byteTime;
                    in.push_back({lastIn, chunk[i]});
                }
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // No host side open (EIO): wait a little instead of spinning.
                ::usleep(10'000);
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            ::usleep(10'000);
        }
    }
}

} // namespace bootsim
