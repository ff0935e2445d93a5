#pragma once

#include "tools/sim/Device.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace bootsim {

// Serves a Device on the master side of a fresh pseudo-terminal from a background thread, so
// that a host can open slavePath() as its serial port. The line is raw (nothing translated).
// With config.baud set, every byte takes 10/baud seconds of line time in each direction; with
// config.frameTimeoutMs set, a frame left half-received for that long is dropped.
// The constructor throws std::system_error when no pseudo-terminal can be had.
class PtyServer {
public:
    explicit PtyServer(DeviceConfig config = DeviceConfig::Mega8());
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    const std::string& slavePath() const { return slavePath_; }

    // Runs fn on the device while the server leaves it alone; returns what fn returns.
    template <class Fn> decltype(auto) withDevice(Fn&& fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        return fn(device_);
    }
    // Waits until done(device) holds, checked after every byte batch; false on timeout.
    bool waitFor(const std::function<bool(const Device&)>& done, std::chrono::milliseconds timeout);

    // Stops serving (idempotent); the pseudo-terminal stays open until destruction.
    void stop();

private:
    void serve();

    Device device_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string slavePath_;
    int master_ = -1;
    int slave_ = -1; // held open so that the master never sees a hang-up between host opens
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace bootsim
