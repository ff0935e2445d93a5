#pragma once

#include "tools/sim/DeviceConfig.h"
#include "tools/sim/SimCipher.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace bootsim {

// Command codes (first byte of a frame).
inline constexpr uint8_t cmdRun = 0x00;
inline constexpr uint8_t cmdWriteFlash = 0x01;
inline constexpr uint8_t cmdEraseFlash = 0x02;
inline constexpr uint8_t cmdVerifyFlash = 0x03;
inline constexpr uint8_t cmdReadEeprom = 0x04;
inline constexpr uint8_t cmdWriteEeprom = 0x05;
inline constexpr uint8_t cmdReadRam = 0x06;
inline constexpr uint8_t cmdSetBuffer = 0xFE;
inline constexpr uint8_t cmdSetAddr = 0xFF;

// SetBuffer modes.
inline constexpr uint8_t bmBuffer = 0x00;
inline constexpr uint8_t bmRam = 0x01;
inline constexpr uint8_t bmCryptHeader = 0xFE;
inline constexpr uint8_t bmCryptData = 0xFF;

// Result codes; success is the configured success byte.
inline constexpr uint8_t rcVerifyFailed = 0xC0;
inline constexpr uint8_t rcInvalidCommand = 0xC1;
inline constexpr uint8_t rcInvalidChecksum = 0xC2;
inline constexpr uint8_t rcAddressOutOfBounds = 0xC3;
inline constexpr uint8_t rcDecryptionFailed = 0xC4;
inline constexpr uint8_t rcProgrammingFailed = 0xC5;

inline constexpr int kAnyCommand = -1; // a fault that matches every command
inline constexpr int kForever = -1;    // a fault that never runs out

// Where an injected fault takes the place of the device's answer: after the command frame
// (for SetBuffer that is the early answer, and no data block is awaited), or after SetBuffer's
// data block (the final answer).
enum class Stage { Frame, Data };

// One thing the device received, and what it answered.
struct LogEntry {
    enum class Kind { WakeUp, Command };
    Kind kind = Kind::Command;
    uint8_t command = 0;         // command code (Command entries)
    std::vector<uint8_t> frame;  // the frame as received, CRC included
    bool crcOk = true;           // the frame's CRC (and SetBuffer's data CRC) checked out
    uint32_t address = 0;        // the device's address when the frame arrived
    int dataSize = -1;           // SetBuffer: bytes of the data block taken, -1 none
    std::vector<uint8_t> answer; // bytes sent back for it, echo not included; empty = silent
    bool injected = false;       // the answer came from an injected fault

    uint8_t param() const { return frame.size() > 1 ? frame[1] : 0; }
    // 24-bit SetAddr address, or SetBuffer's size.
    uint32_t value() const;
    // The last answer byte, or -1 when the device stayed silent.
    int result() const { return answer.empty() ? -1 : answer.back(); }
    std::string toString() const;
};

// The bootloader as a pure state machine: bytes from the host go in, the bytes the device puts
// on the line come out (in one-wire mode the echo of each byte first). No I/O, no threads, no
// clock; PtyServer puts it on a pseudo-terminal.
class Device {
public:
    enum class State { WaitWakeUp, Command, Data };

    explicit Device(DeviceConfig config = DeviceConfig::Mega8());

    std::vector<uint8_t> receive(const uint8_t* data, size_t size);
    std::vector<uint8_t> receive(const std::vector<uint8_t>& data) {
        return receive(data.data(), data.size());
    }
    // The line has been quiet for a while: drop a half-received frame or data block.
    void lineIdle();

    const DeviceConfig& config() const { return config_; }
    State state() const { return state_; }
    uint32_t address() const { return address_; }
    // Bytes of a frame or data block received so far and not yet complete.
    size_t pendingBytes() const { return frame_.size() + data_.size(); }
    const std::vector<uint8_t>& buffer() const { return buffer_; }
    void setOneWire(bool on) { config_.oneWire = on; }

    // Memories. ram() is the data address space: index = data address, so the SRAM proper
    // starts at config().ramStart (the bytes below it stand for registers and I/O).
    std::vector<uint8_t>& flash() { return flash_; }
    std::vector<uint8_t>& eeprom() { return eeprom_; }
    std::vector<uint8_t>& ram() { return ram_; }
    const std::vector<uint8_t>& flash() const { return flash_; }
    const std::vector<uint8_t>& eeprom() const { return eeprom_; }
    const std::vector<uint8_t>& ram() const { return ram_; }

    // Fault injection. Faults are tried in the order they were injected; each fires for its
    // command (or every command) at its stage, `times` times (kForever: always). A faulted
    // command is not carried out.
    void injectResult(int command, uint8_t result, int times = 1, Stage stage = Stage::Frame);
    void injectChecksumErrors(int times, int command = kAnyCommand, Stage stage = Stage::Frame) {
        injectResult(command, rcInvalidChecksum, times, stage);
    }
    // No answer at all to the command (SetBuffer: its data block is taken in silence too).
    void injectSilence(int command, int times = 1);
    // The next `times` read chunks go out with a wrong CRC (data and result byte are right).
    void injectBadReadCrc(int times = 1);
    // Answer rcInvalidCommand to the four optional commands.
    void refuseOptionalCommands(bool refuse = true);
    // Answer nothing at all, not even to the wake-up (the one-wire echo stays: it is the wire).
    void setSilent(bool silent) { silent_ = silent; }
    // Flip one random bit in a byte on the line, in either direction, with this probability.
    void setLineNoise(double rate, uint32_t seed);
    // One-wire echo faults for the next `bytes` bytes from the host, which the device itself
    // takes as they were sent: the echo comes back with its lowest bit flipped, or not at all.
    void damageEcho(int bytes) { echoDamaged_ += bytes; }
    void loseEcho(int bytes) { echoLost_ += bytes; }
    // A neverSilent device that is awake: it has more to say whenever the line is free.
    bool chattering() const { return config_.neverSilent && state_ != State::WaitWakeUp; }
    // What a chattering device sends next (its info text and success byte); nothing otherwise.
    std::vector<uint8_t> chatter();
    void clearFaults();

    // What happened.
    const std::vector<LogEntry>& log() const { return log_; }
    void clearLog() { log_.clear(); }
    uint64_t bytesFromHost() const { return bytesIn_; }
    uint64_t bytesToHost() const { return bytesOut_; } // echo included
    int wakeUps() const { return wakeUps_; }
    int runs() const { return runs_; }

private:
    struct Fault {
        int command;
        Stage stage;
        bool silent;
        uint8_t result;
        int times;
    };

    void take(uint8_t byte, std::vector<uint8_t>& out);
    void takeWakeUpByte(uint8_t byte, std::vector<uint8_t>& out);
    void takeFrameByte(uint8_t byte, std::vector<uint8_t>& out);
    void takeDataByte(uint8_t byte, std::vector<uint8_t>& out);
    void wakeUp(std::vector<uint8_t>& out);
    void handleFrame(std::vector<uint8_t>& out);
    void handleData(std::vector<uint8_t>& out);
    std::optional<Fault> takeFault(uint8_t command, Stage stage);
    void answer(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes);
    void answer(std::vector<uint8_t>& out, uint8_t byte) {
        answer(out, std::vector<uint8_t>{byte});
    }

    std::vector<uint8_t> execute(uint8_t command, uint8_t param);
    uint8_t setBufferCheck(uint8_t mode, uint32_t size) const;
    uint8_t executeSetBuffer(uint8_t mode, const std::vector<uint8_t>& data);
    uint8_t writeFromBuffer(std::vector<uint8_t>& memory, uint32_t limit, uint8_t count,
                            bool needDeciphered);
    std::vector<uint8_t> readChunk(const std::vector<uint8_t>& memory, uint32_t first,
                                   uint32_t limit, uint8_t param);
    bool optionalRefused(uint8_t command) const;
    uint8_t noisy(uint8_t byte);

    DeviceConfig config_;
    std::vector<uint8_t> flash_;
    std::vector<uint8_t> eeprom_;
    std::vector<uint8_t> ram_;

    State state_ = State::WaitWakeUp;
    std::string wakePattern_;
    size_t wakeMatched_ = 0;
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> data_;
    size_t dataExpected_ = 0;
    bool dataSilent_ = false;
    size_t entry_ = 0; // log entry of the frame being served

    uint32_t address_ = 0;
    std::vector<uint8_t> buffer_;
    bool bufferDeciphered_ = false;
    ChainCipher cipher_;
    bool cipherSession_ = false;

    std::vector<Fault> faults_;
    int badReadCrcs_ = 0;
    bool refuseOptional_ = false;
    bool silent_ = false;
    int echoDamaged_ = 0;
    int echoLost_ = 0;
    double noiseRate_ = 0.0;
    std::mt19937 noise_;

    std::vector<LogEntry> log_;
    uint64_t bytesIn_ = 0;
    uint64_t bytesOut_ = 0;
    int wakeUps_ = 0;
    int runs_ = 0;
};

} // namespace bootsim
