// The engine's boundary: the six interfaces, the two factories, and every type, code and
// exception that crosses between the engine and the application.
//
// Interfaces are abstract classes whose pure virtual functions stand in slot order. Counting and
// asking for another face are std::shared_ptr and std::dynamic_pointer_cast. IApplication is not
// counted: the engine and the link keep a plain reference to it, and the application outlives
// both. Text is UTF-8 in std::string; truth values are bool.
#pragma once

#include "engine/Stream.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnos {

// ---------------------------------------------------------------------------------------------
// Exceptions

// Every engine failure without a class of its own: result bytes, file, format and option errors.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user's abort of a connection attempt, or a cancelled file choice. Passed over silently.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

// The link's own failures; each derives directly from Exception, not from one another.
class ECOMError : public Exception {
public:
    using Exception::Exception;
};
class ECOMReadError : public Exception {
public:
    using Exception::Exception;
};
class ECOMWriteError : public Exception {
public:
    using Exception::Exception;
};
class ECOMEchoError : public Exception {
public:
    using Exception::Exception;
};

// ---------------------------------------------------------------------------------------------
// Shared types

using TByteArray = std::vector<uint8_t>;

// One block of memory content at a byte address in FLASH or EEPROM.
struct TPrgSegment {
    int32_t Address = 0;
    TByteArray Data;

    bool operator==(const TPrgSegment&) const = default;
};

// Segments in ascending address order, without overlap.
using TPrgData = std::vector<TPrgSegment>;

struct TTimeouts {
    int32_t Base = 0;        // ms, every read on the link; floor of every command timeout
    int32_t Erase = 0;       // ms per FLASH page erased
    int32_t Flash = 0;       // ms per FLASH page written
    int32_t Eeprom = 0;      // ms per EEPROM byte written
    int32_t Buffer = 0;      // ms to wait for the early answer to a SetBuffer command word
    int32_t RTSPulse = 0;    // ms; sign selects the idle level of RTS, 0 leaves RTS alone
    int32_t RTSInterval = 0; // connection attempts from one RTS pulse to the next

    bool operator==(const TTimeouts&) const = default;
};

using TConnectionState = uint8_t;
inline constexpr TConnectionState tsDisconnected = 0;
inline constexpr TConnectionState tsConnecting = 1;
inline constexpr TConnectionState tsConnected = 2;
inline constexpr TConnectionState tsWorking = 3;
inline constexpr TConnectionState tsAborting = 4;

// Output codes of IApplication::Output.
inline constexpr int32_t ocInfo = 0x10000000;
inline constexpr int32_t ocError = 0x11000000;
inline constexpr int32_t ocNote = 0x12000000;

// Bootloader result bytes other than the device's success byte.
inline constexpr uint8_t rcVerifyFailed = 0xC0;
inline constexpr uint8_t rcInvalidCommand = 0xC1;
inline constexpr uint8_t rcInvalidChecksum = 0xC2;
inline constexpr uint8_t rcAddressOutOfBounds = 0xC3;
inline constexpr uint8_t rcDecryptionFailed = 0xC4;
inline constexpr uint8_t rcProgrammingFailed = 0xC5;

// Bits of the support word (IDevice::GetSupport).
inline constexpr int32_t spDecrypt = 0x001;
inline constexpr int32_t spFlashEncrypted = 0x002;
inline constexpr int32_t spEepromEncrypted = 0x004;
inline constexpr int32_t spReadEeprom = 0x100;
inline constexpr int32_t spWriteEeprom = 0x200;
inline constexpr int32_t spReadRam = 0x400;
inline constexpr int32_t spVerifyFlash = 0x800;

// Flags of the link's writes and reads: a set of bits in one byte.
using TCOMFlags = uint8_t;
inline constexpr TCOMFlags cfNone = 0;
inline constexpr TCOMFlags cfResetCRC = 1 << 0;
inline constexpr TCOMFlags cfAppendCRC = 1 << 1;

// Command codes: the first byte of every bootloader command and the record kind in compiled files.
inline constexpr uint8_t cmdRun = 0x00;
inline constexpr uint8_t cmdWriteFlash = 0x01;
inline constexpr uint8_t cmdEraseFlash = 0x02;
inline constexpr uint8_t cmdVerifyFlash = 0x03;
inline constexpr uint8_t cmdReadEeprom = 0x04;
inline constexpr uint8_t cmdWriteEeprom = 0x05;
inline constexpr uint8_t cmdReadRam = 0x06;
inline constexpr uint8_t cmdSetBuffer = 0xFE;
inline constexpr uint8_t cmdSetAddr = 0xFF;

// Modes of ICommandSet::SetBuffer.
inline constexpr uint8_t bmBuffer = 0x00;
inline constexpr uint8_t bmRam = 0x01;
inline constexpr uint8_t bmCryptHeader = 0xFE;
inline constexpr uint8_t bmCryptData = 0xFF;

// ---------------------------------------------------------------------------------------------
// Interfaces

class IApplication;

// The serial link. Descr names the caller's step and stands in front of the message of every
// exception the call raises.
class ICOM {
public:
    virtual ~ICOM() = default;

    virtual void Flush() = 0;
    virtual void Purge() = 0;
    virtual void SetTimeout(int32_t Value, const std::string& Descr) = 0;
    virtual void SetParams(int32_t Baudrate, uint8_t Parity, uint8_t ByteSize, uint8_t StopBits,
                           const std::string& Descr) = 0;
    virtual void SetEchoMode(bool Value) = 0;
    virtual bool GetEchoMode() = 0;
    virtual void SetDTR(bool Value) = 0;
    virtual void SetRTS(bool Value) = 0;
    virtual void WriteData(const uint8_t* Buffer, int32_t Size, TCOMFlags Flags,
                           const std::string& Descr) = 0;
    virtual void WriteByte(uint8_t Value, TCOMFlags Flags, const std::string& Descr) = 0;
    virtual void WriteChar(char Value, TCOMFlags Flags, const std::string& Descr) = 0;
    virtual void WriteWord(uint16_t Value, TCOMFlags Flags, const std::string& Descr) = 0;
    virtual void WriteLong(int32_t Value, TCOMFlags Flags, const std::string& Descr) = 0;
    virtual uint16_t WriteCRC(const std::string& Descr) = 0;
    virtual uint16_t ResetCRC() = 0;
    virtual void ReadData(uint8_t* Buffer, int32_t Size, TCOMFlags Flags,
                          const std::string& Descr) = 0;
    virtual uint8_t ReadByte(TCOMFlags Flags, const std::string& Descr) = 0;
    virtual char ReadChar(TCOMFlags Flags, const std::string& Descr) = 0;
    virtual uint16_t ReadWord(TCOMFlags Flags, const std::string& Descr) = 0;
    virtual int32_t ReadLong(TCOMFlags Flags, const std::string& Descr) = 0;
    virtual bool ReadCRC(const std::string& Descr) = 0;
};

using ICOMPtr = std::shared_ptr<ICOM>;

// The application's callbacks for the engine. Not counted: the application outlives the engine.
class IApplication {
public:
    virtual ~IApplication() = default;

    virtual void ProcessMessages() = 0;
    virtual void Changed() = 0;
    virtual void Output(const std::string& Msg, int32_t Code) = 0;
    virtual std::string GetFlashFile() = 0;
    virtual std::string GetEepromFile() = 0;
    virtual std::string GetCompiledFile() = 0; // raises EAbort when the user cancels
    virtual std::string GetPassword() = 0;
    virtual std::string GetBootSign() = 0;
    virtual TTimeouts GetTimeouts() = 0;
    virtual ICOMPtr OpenCommunication() = 0;
};

// Read-only data of the identified device and its bootloader.
class IDevice {
public:
    virtual ~IDevice() = default;

    virtual int32_t GetSignature() = 0;
    virtual std::string GetName() = 0;
    virtual std::string GetInfo() = 0;
    virtual int32_t GetFlashSize() = 0;
    virtual int32_t GetAppFlashSize() = 0;
    virtual int32_t GetEepromSize() = 0;
    virtual int32_t GetRamSize() = 0;
    virtual int32_t GetRamStart() = 0;
    virtual int32_t GetPageSize() = 0;
    virtual int32_t GetBufferSize() = 0;
    virtual int32_t GetVersion() = 0;
    virtual bool GetUseBootSection() = 0;
    virtual uint8_t GetCaps() = 0;
    virtual int32_t GetSupport() = 0;
    virtual std::string GetXMLFileName() = 0;
};

// One operation per bootloader command. Each returns true when the command was carried out;
// false, without any transfer, when not connected or an optional command is not supported.
class ICommandSet {
public:
    virtual ~ICommandSet() = default;

    virtual bool SetAddr(int32_t Address) = 0;
    virtual bool SetBuffer(const uint8_t* Buffer, int32_t Size, uint8_t Mode) = 0;
    virtual bool Run(uint8_t Param) = 0;
    virtual bool EraseFlash(uint8_t Pages) = 0; // 0 stands for 256
    virtual bool VerifyFlash(uint8_t Count) = 0;
    virtual bool WriteFlash(uint8_t Count) = 0;
    virtual bool WriteEeprom(int32_t Size, uint8_t Count) = 0;
    virtual bool ReadEeprom(uint8_t* Buffer, int32_t Size, int32_t Address) = 0;
    virtual bool ReadRam(uint8_t* Buffer, int32_t Size, int32_t Address) = 0;
};

// Files and command streams. Streams and arrays stay owned by the caller.
class IPrgFiles {
public:
    virtual ~IPrgFiles() = default;

    virtual void LoadHex(TPrgData& Data, const std::string& FileName, int32_t MaxSize,
                         int32_t Align, bool SplitFF) = 0;
    virtual void SaveHex(const TPrgData& Data, const std::string& FileName) = 0;
    virtual bool ExecuteCompiled(TStream& Stream, bool Quiet) = 0;
    virtual void PatchRJMP(TPrgData& Data) = 0;
    virtual void CompileData(TStream& Stream, const TPrgData& Flash, const TPrgData& Eeprom,
                             bool ProgFlash, bool Erase, bool Verify, bool EepromFull,
                             bool ProgEeprom) = 0;
    virtual void CompileFiles(TStream& Stream, const std::string& FlashFile,
                              const std::string& EepromFile, bool ProgFlash, bool Erase,
                              bool Verify, bool EepromFull) = 0;
};

// The engine's main face.
class IVarnostelica {
public:
    virtual ~IVarnostelica() = default;

    virtual TConnectionState GetState() = 0;
    virtual bool Connect(bool Working) = 0;
    virtual void Disconnect() = 0;
    virtual void Abort() = 0;
    virtual bool Program(bool Erase, bool Verify) = 0;
    virtual bool Compile(bool Erase, bool Verify) = 0;
    virtual bool Verify() = 0;
    virtual bool EraseFlash() = 0;
    virtual bool EraseEeprom() = 0;
    virtual ICOMPtr GetCOM() = 0;
    virtual std::shared_ptr<IDevice> GetDevice() = 0;
    virtual std::shared_ptr<ICommandSet> GetCommandSet() = 0;
    // Why no device can be identified, when the device table lists none (the text says what to
    // do); empty otherwise.
    virtual std::string GetDeviceTableNotice() { return {}; }
};

using IVarnostelicaPtr = std::shared_ptr<IVarnostelica>;

// ---------------------------------------------------------------------------------------------
// Factories

// Opens the serial port by its device path ("/dev/ttyUSB0"; a bare "ttyUSB0" gets "/dev/" in
// front) for exclusive use. A failure raises Exception naming the port and the system's reason.
ICOMPtr OpenCOM(const std::string& Port, IApplication& Application);

// Creates the engine, which loads the device table and builds its file first when it is missing.
// DeviceTableFile empty: the per-user default (DefaultDeviceTableFile()).
IVarnostelicaPtr CreateVarnostelica(IApplication& Application,
                                    const std::string& DeviceTableFile = {});

} // namespace varnos
