// The serial link over a POSIX terminal device: exclusive use of the port, raw lines at the asked
// rate, one total timeout per transfer, one-wire echo handling, running CRC-16/ARC checksums in
// both directions. A read keeps the user interface alive through IApplication::ProcessMessages,
// at least every 10 ms, whether it waits for bytes or takes them from a line that keeps sending.
// The port takes written bytes long before the line has sent them, so the timeout of an echo
// starts only when what was written before it has left at the line's rate, and the timeout of a
// read only once, after that, the answer has had the time it needs on the line itself: the
// timeouts mean the same at every rate. As IPacedLine it lets the wake-up end these waits on an
// abort and throw away what an earlier session left on the line.
#pragma once

#include "engine/CRC.h"
#include "engine/PacedLine.h"
#include "engine/VarnosIntf.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <termios.h>

namespace varnos {

class TCOM final : public ICOM, public IPacedLine, public std::enable_shared_from_this<TCOM> {
public:
    // Opens Port (a device path; a bare name gets "/dev/" in front) for exclusive use and puts
    // it into raw mode. Raises Exception naming the port and the system's reason.
    TCOM(const std::string& Port, IApplication& Application);
    ~TCOM() override;
    TCOM(const TCOM&) = delete;
    TCOM& operator=(const TCOM&) = delete;

    // The device path that was opened.
    const std::string& PortName() const { return FPortName; }

    void Flush() override;
    void Purge() override;
    void SetTimeout(int32_t Value, const std::string& Descr) override;
    void SetParams(int32_t Baudrate, uint8_t Parity, uint8_t ByteSize, uint8_t StopBits,
                   const std::string& Descr) override;
    void SetEchoMode(bool Value) override;
    bool GetEchoMode() override;
    void SetDTR(bool Value) override;
    void SetRTS(bool Value) override;
    void WriteData(const uint8_t* Buffer, int32_t Size, TCOMFlags Flags,
                   const std::string& Descr) override;
    void WriteByte(uint8_t Value, TCOMFlags Flags, const std::string& Descr) override;
    void WriteChar(char Value, TCOMFlags Flags, const std::string& Descr) override;
    void WriteWord(uint16_t Value, TCOMFlags Flags, const std::string& Descr) override;
    void WriteLong(int32_t Value, TCOMFlags Flags, const std::string& Descr) override;
    uint16_t WriteCRC(const std::string& Descr) override;
    uint16_t ResetCRC() override;
    void ReadData(uint8_t* Buffer, int32_t Size, TCOMFlags Flags,
                  const std::string& Descr) override;
    uint8_t ReadByte(TCOMFlags Flags, const std::string& Descr) override;
    char ReadChar(TCOMFlags Flags, const std::string& Descr) override;
    uint16_t ReadWord(TCOMFlags Flags, const std::string& Descr) override;
    int32_t ReadLong(TCOMFlags Flags, const std::string& Descr) override;
    bool ReadCRC(const std::string& Descr) override;

    void SetStop(std::function<bool()> Stop) override;
    void Drain(size_t MaxBytes) override;

private:
    void Close() noexcept;
    // Takes the time of one character from the port's current line settings.
    void UpdateCharTime();
    // When a transfer that starts now must end: the timeout, counted from when the bytes
    // written so far have left the port and then AnswerBytes more have come back over the line.
    std::chrono::steady_clock::time_point Deadline(int32_t AnswerBytes) const;
    // The write path shared by every write; raises ECOMWriteError or ECOMEchoError with Descr.
    void Write(const uint8_t* Buffer, int32_t Size, const std::string& Descr);
    // Writes all bytes within the timeout without handling messages; false when short.
    bool WriteAll(const uint8_t* Buffer, int32_t Size);
    // Reads up to Size bytes until Deadline; when asked, serves the user interface at least
    // every 10 ms meanwhile and ends early once the stop check says so. Returns how many came.
    int32_t ReadUpTo(uint8_t* Buffer, int32_t Size, std::chrono::steady_clock::time_point Deadline,
                     bool ServeUserInterface);
    // Waits for input until Deadline, at most until the user interface is due when asked;
    // true when the line has something (bytes or a hang-up) to look at.
    bool WaitForInput(std::chrono::steady_clock::time_point Deadline, bool ServeUserInterface);
    // Calls ProcessMessages when the user interface has not been served for 10 ms.
    void ServeWhenDue();

    IApplication& FApplication;
    std::string FPortName;
    int FHandle = -1;
    termios FSavedSettings{};
    bool FSettingsSaved = false;
    int32_t FTimeout = 0;
    bool FEchoMode = false;
    TCRCState FWriteCRC;
    TCRCState FReadCRC;
    // One character on the line: start bit, data bits, parity bit and stop bits at the rate.
    std::chrono::nanoseconds FCharTime{0};
    // When the bytes written so far will have left the port (none pending: the past).
    std::chrono::steady_clock::time_point FSentBy{};
    // When a read last served the user interface (never: the first read serves at once).
    std::chrono::steady_clock::time_point FLastServed{};
    std::function<bool()> FStop;
};

// The device path OpenCOM opens for a port name: a name without "/" is taken from /dev/.
std::string COMDevicePath(const std::string& Port);

} // namespace varnos
