#include "engine/COM.h"

#include "engine/COMRate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace varnos {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kWriteError = "ICOM: write error.";
constexpr const char* kEchoError = "ICOM: echo error.";
constexpr const char* kReadError = "ICOM: read error.";

// The longest a read may keep the user interface waiting, whether or not bytes arrive: a line
// that never falls silent must not keep the user from aborting.
constexpr auto kServeInterval = std::chrono::milliseconds(10);

// An answer needs its own characters' time on the line, and a receiving port may hold a lone
// byte in its FIFO until about four character times of quiet have passed before it hands it on.
constexpr int32_t kReceiveDelayChars = 4;

std::string SystemText(int Error) {
    return std::strerror(Error);
}

int RemainingMs(Clock::time_point Deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

void ResetRegister(TCRCState& State) {
    CRCFinish(State);
}

bool BaudConstant(int32_t Baudrate, speed_t& Speed) {
    struct Rate {
        int32_t Value;
        speed_t Code;
    };
    static constexpr Rate kRates[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const Rate& r : kRates) {
        if (r.Value == Baudrate) {
            Speed = r.Code;
            return true;
        }
    }
    return false;
}

// Raw 8-bit lines without flow control or special characters; reads return what is there.
void MakeRaw(termios& Settings) {
    cfmakeraw(&Settings);
    Settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    Settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB | CSIZE | HUPCL);
    Settings.c_cflag |= CS8 | CREAD | CLOCAL;
    Settings.c_cc[VMIN] = 0;
    Settings.c_cc[VTIME] = 0;
}

int DataBits(tcflag_t Flags) {
    switch (Flags & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

} // namespace

std::string COMDevicePath(const std::string& Port) {
    return Port.find('/') == std::string::npos ? "/dev/" + Port : Port;
}

TCOM::TCOM(const std::string& Port, IApplication& Application)
    : FApplication(Application), FPortName(COMDevicePath(Port)) {
    CRCSetModel(FWriteCRC, CRCModelARC);
    CRCSetModel(FReadCRC, CRCModelARC);

    const auto fail = [this](int Error) {
        Close();
        throw Exception("Error: can not open port \"" + FPortName + "\": " + SystemText(Error));
    };
    FHandle = ::open(FPortName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FHandle < 0) {
        fail(errno);
    }
    // A terminal first: anything else has no line settings to keep.
    if (::tcgetattr(FHandle, &FSavedSettings) != 0) {
        fail(errno);
    }
    // TIOCEXCL keeps later opens out (except a privileged user's); the lock catches a program
    // that opened the port before us and holds it the same way.
    if (::flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
        fail(errno == EWOULDBLOCK ? EBUSY : errno);
    }
    ::ioctl(FHandle, TIOCEXCL);
    FSettingsSaved = true;

    termios raw = FSavedSettings;
    MakeRaw(raw);
    if (::tcsetattr(FHandle, TCSANOW, &raw) != 0) {
        fail(errno);
    }
    UpdateCharTime();
    SetTimeout(1000, "");
}

TCOM::~TCOM() {
    Close();
}

void TCOM::Close() noexcept {
    if (FHandle < 0) {
        return;
    }
    if (FSettingsSaved) {
        ::tcsetattr(FHandle, TCSADRAIN, &FSavedSettings);
        ::ioctl(FHandle, TIOCNXCL);
    }
    ::close(FHandle);
    FHandle = -1;
    FSettingsSaved = false;
}

void TCOM::Flush() {
    if (FHandle >= 0) {
        ::tcdrain(FHandle);
    }
}

void TCOM::Purge() {
    // The sent-time stays: the port's own transmitter still sends what it holds, and a port
    // that dropped the rest only makes the next wait a little longer than it need be.
    if (FHandle >= 0) {
        ::tcflush(FHandle, TCIOFLUSH);
    }
}

void TCOM::UpdateCharTime() {
    termios settings{};
    const int32_t rate = GetLineRate(FHandle);
    if (rate <= 0 || ::tcgetattr(FHandle, &settings) != 0) {
        FCharTime = std::chrono::nanoseconds(0); // no rate known: bytes count as sent at once
        return;
    }
    const int bits = 1 + DataBits(settings.c_cflag) + ((settings.c_cflag & PARENB) ? 1 : 0) +
                     ((settings.c_cflag & CSTOPB) ? 2 : 1);
    FCharTime = std::chrono::nanoseconds(int64_t{bits} * 1'000'000'000 / rate);
}

Clock::time_point TCOM::Deadline(int32_t AnswerBytes) const {
    return std::max(Clock::now(), FSentBy) + FCharTime * AnswerBytes +
           std::chrono::milliseconds(FTimeout);
}

void TCOM::SetTimeout(int32_t Value, const std::string& /*Descr*/) {
    // Timeouts are kept by the link itself, so the port can not refuse them.
    if (Value != FTimeout && FHandle >= 0) {
        FTimeout = Value;
    }
}

void TCOM::SetParams(int32_t Baudrate, uint8_t Parity, uint8_t ByteSize, uint8_t StopBits,
                     const std::string& Descr) {
    Flush();
    termios settings{};
    speed_t speed = B0;
    // A rate without a constant of its own goes through termios2 once the rest is set.
    const bool otherRate = !BaudConstant(Baudrate, speed);
    if (otherRate) {
        speed = B38400;
    }
    bool valid = Baudrate > 0;
    switch (ByteSize) {
    case 5:
        settings.c_cflag |= CS5;
        break;
    case 6:
        settings.c_cflag |= CS6;
        break;
    case 7:
        settings.c_cflag |= CS7;
        break;
    case 8:
        settings.c_cflag |= CS8;
        break;
    default:
        valid = false;
    }
    switch (Parity) { // 0 none, 1 odd, 2 even, 3 mark, 4 space
    case 0:
        break;
    case 1:
        settings.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        settings.c_cflag |= PARENB;
        break;
    case 3:
        settings.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 4:
        settings.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        valid = false;
    }
    switch (StopBits) { // 0 one, 1 one and a half, 2 two
    case 0:
        break;
    case 1:
    case 2:
        settings.c_cflag |= CSTOPB;
        break;
    default:
        valid = false;
    }
    if (!valid) {
        throw ECOMError(Descr + SystemText(EINVAL));
    }
    if (FHandle < 0) {
        throw ECOMError(Descr + SystemText(EBADF));
    }
    settings.c_cflag |= CREAD | CLOCAL;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    if (::tcsetattr(FHandle, TCSANOW, &settings) != 0) {
        throw ECOMError(Descr + SystemText(errno));
    }
    if (otherRate && !SetLineRate(FHandle, Baudrate)) {
        throw ECOMError(Descr + SystemText(errno));
    }
    // tcsetattr succeeds when any part was taken; the rate is the part that matters. A port may
    // round an odd rate to what its clock divides to; within 2 % the line still works.
    const int32_t applied = GetLineRate(FHandle);
    if (applied < 0) {
        throw ECOMError(Descr + SystemText(errno));
    }
    if (std::abs(int64_t{applied} - Baudrate) > Baudrate / 50) {
        throw ECOMError(Descr + SystemText(EINVAL));
    }
    UpdateCharTime();
}

void TCOM::SetEchoMode(bool Value) {
    FEchoMode = Value;
}

bool TCOM::GetEchoMode() {
    return FEchoMode;
}

void TCOM::SetDTR(bool Value) {
    int bit = TIOCM_DTR;
    if (FHandle >= 0) {
        ::ioctl(FHandle, Value ? TIOCMBIS : TIOCMBIC, &bit); // a port without the line refuses
    }
}

void TCOM::SetRTS(bool Value) {
    int bit = TIOCM_RTS;
    if (FHandle >= 0) {
        ::ioctl(FHandle, Value ? TIOCMBIS : TIOCMBIC, &bit);
    }
}

bool TCOM::WriteAll(const uint8_t* Buffer, int32_t Size) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(FTimeout);
    // The line sends what it holds without a pause, then what this write hands over.
    const Clock::time_point lineFree = std::max(start, FSentBy);
    int32_t done = 0;
    while (done < Size) {
        const ssize_t n = ::write(FHandle, Buffer + done, static_cast<size_t>(Size - done));
        if (n > 0) {
            done += static_cast<int32_t>(n);
            FSentBy = lineFree + FCharTime * done;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            throw Exception(SystemText(errno));
        }
        const int left = RemainingMs(deadline);
        if (left <= 0) {
            return false;
        }
        pollfd p{FHandle, POLLOUT, 0};
        if (::poll(&p, 1, left) < 0 && errno != EINTR) {
            throw Exception(SystemText(errno));
        }
    }
    return true;
}

void TCOM::ServeWhenDue() {
    if (Clock::now() - FLastServed >= kServeInterval) {
        FApplication.ProcessMessages();
        FLastServed = Clock::now();
    }
}

bool TCOM::WaitForInput(Clock::time_point Until, bool ServeUserInterface) {
    const Clock::time_point now = Clock::now();
    if (now >= Until) {
        return false;
    }
    // To the nanosecond: a wait rounded up to whole milliseconds would end late.
    const Clock::time_point wakeAt =
        ServeUserInterface ? std::min(Until, FLastServed + kServeInterval) : Until;
    const auto left = std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(wakeAt - now).count());
    const timespec wait{static_cast<time_t>(left / 1'000'000'000),
                        static_cast<long>(left % 1'000'000'000)};
    pollfd p{FHandle, POLLIN, 0};
    const int ready = ::ppoll(&p, 1, &wait, nullptr);
    if (ready < 0 && errno != EINTR) {
        throw Exception(SystemText(errno));
    }
    return ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int32_t TCOM::ReadUpTo(uint8_t* Buffer, int32_t Size, Clock::time_point Until,
                       bool ServeUserInterface) {
    int32_t got = 0;
    bool hangUp = false;
    while (got < Size) {
        // Also between bytes that keep coming: the time since the last service runs on across
        // reads, so a caller that reads byte after byte from a busy line is served as well.
        if (ServeUserInterface) {
            ServeWhenDue();
            if (FStop && FStop()) {
                break;
            }
        }
        const ssize_t n = ::read(FHandle, Buffer + got, static_cast<size_t>(Size - got));
        if (n > 0) {
            got += static_cast<int32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            throw Exception(SystemText(errno));
        }
        if (hangUp) {
            throw Exception(SystemText(EIO)); // the line is gone: nothing more will come
        }
        if (Clock::now() >= Until) {
            break;
        }
        hangUp = WaitForInput(Until, ServeUserInterface);
    }
    return got;
}

void TCOM::SetStop(std::function<bool()> Stop) {
    FStop = std::move(Stop);
}

void TCOM::Drain(size_t MaxBytes) {
    if (FHandle < 0) {
        return;
    }
    const std::shared_ptr<TCOM> keepAlive = weak_from_this().lock();
    ::tcflush(FHandle, TCIFLUSH);
    // A sender that goes on sends back to back; two character times of quiet mean it has ended.
    const auto quiet = 2 * FCharTime;
    Clock::time_point quietBy = std::max(Clock::now(), FSentBy) + quiet;
    uint8_t scratch[256];
    size_t drained = 0;
    while (drained < MaxBytes) {
        ServeWhenDue();
        if (FStop && FStop()) {
            return;
        }
        const ssize_t n = ::read(FHandle, scratch, std::min(sizeof scratch, MaxBytes - drained));
        if (n > 0) {
            drained += static_cast<size_t>(n);
            quietBy = std::max(Clock::now(), FSentBy) + quiet;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A failing line is left to the reads that follow; they report it.
        if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || WaitForInput(quietBy, true) ||
            Clock::now() >= quietBy) {
            return;
        }
    }
}

void TCOM::Write(const uint8_t* Buffer, int32_t Size, const std::string& Descr) {
    try {
        if (Size <= 0) {
            return;
        }
        if (FHandle < 0 || Buffer == nullptr || !WriteAll(Buffer, Size)) {
            throw ECOMWriteError(kWriteError);
        }
        if (FEchoMode) {
            // The echo is only counted; on a shared wire it carries no news.
            std::vector<uint8_t> echo(static_cast<size_t>(Size));
            // The echo comes back while the bytes leave: no answer time on top.
            if (ReadUpTo(echo.data(), Size, Deadline(0), false) < Size) {
                throw ECOMEchoError(kEchoError);
            }
        }
        CRCUpdate(FWriteCRC, Buffer, Size);
    } catch (const ECOMEchoError& e) {
        throw ECOMEchoError(Descr + e.what());
    } catch (const std::exception& e) {
        throw ECOMWriteError(Descr + e.what());
    }
}

void TCOM::WriteData(const uint8_t* Buffer, int32_t Size, TCOMFlags Flags,
                     const std::string& Descr) {
    if (Flags & cfResetCRC) {
        ResetRegister(FWriteCRC);
    }
    Write(Buffer, Size, Descr);
    if (Flags & cfAppendCRC) {
        WriteCRC(Descr);
    }
}

void TCOM::WriteByte(uint8_t Value, TCOMFlags Flags, const std::string& Descr) {
    WriteData(&Value, 1, Flags, Descr);
}

void TCOM::WriteChar(char Value, TCOMFlags Flags, const std::string& Descr) {
    const auto byte = static_cast<uint8_t>(Value);
    WriteData(&byte, 1, Flags, Descr);
}

void TCOM::WriteWord(uint16_t Value, TCOMFlags Flags, const std::string& Descr) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value)};
    WriteData(bytes, 2, Flags, Descr);
}

void TCOM::WriteLong(int32_t Value, TCOMFlags Flags, const std::string& Descr) {
    const auto v = static_cast<uint32_t>(Value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    WriteData(bytes, 4, Flags, Descr);
}

uint16_t TCOM::WriteCRC(const std::string& Descr) {
    const auto crc = static_cast<uint16_t>(CRCFinish(FWriteCRC));
    const uint8_t bytes[2] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
    Write(bytes, 2, Descr);
    return static_cast<uint16_t>(CRCFinish(FWriteCRC));
}

uint16_t TCOM::ResetCRC() {
    ResetRegister(FWriteCRC);
    return static_cast<uint16_t>(CRCFinish(FReadCRC));
}

void TCOM::ReadData(uint8_t* Buffer, int32_t Size, TCOMFlags Flags, const std::string& Descr) {
    // The user interface runs inside the wait and may drop its last reference to the link;
    // the link then lives on until this read has returned.
    const std::shared_ptr<TCOM> keepAlive = weak_from_this().lock();
    if (Flags & cfResetCRC) {
        ResetRegister(FReadCRC);
    }
    try {
        if (Size <= 0) {
            return;
        }
        if (FHandle < 0 || Buffer == nullptr ||
            ReadUpTo(Buffer, Size, Deadline(Size + kReceiveDelayChars), true) < Size) {
            throw ECOMReadError(kReadError);
        }
        CRCUpdate(FReadCRC, Buffer, Size);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        throw ECOMReadError(Descr + e.what());
    } catch (...) {
        throw ECOMReadError(Descr + "unknown failure");
    }
}

uint8_t TCOM::ReadByte(TCOMFlags Flags, const std::string& Descr) {
    uint8_t value = 0;
    ReadData(&value, 1, Flags, Descr);
    return value;
}

char TCOM::ReadChar(TCOMFlags Flags, const std::string& Descr) {
    return static_cast<char>(ReadByte(Flags, Descr));
}

uint16_t TCOM::ReadWord(TCOMFlags Flags, const std::string& Descr) {
    uint8_t bytes[2] = {};
    ReadData(bytes, 2, Flags, Descr);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

int32_t TCOM::ReadLong(TCOMFlags Flags, const std::string& Descr) {
    uint8_t bytes[4] = {};
    ReadData(bytes, 4, Flags, Descr);
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) << 24 |
                                static_cast<uint32_t>(bytes[1]) << 16 |
                                static_cast<uint32_t>(bytes[2]) << 8 | bytes[3]);
}

bool TCOM::ReadCRC(const std::string& Descr) {
    ReadWord(cfNone, Descr);
    return CRCFinish(FReadCRC) == 0;
}

ICOMPtr OpenCOM(const std::string& Port, IApplication& Application) {
    return std::make_shared<TCOM>(Port, Application);
}

} // namespace varnos
