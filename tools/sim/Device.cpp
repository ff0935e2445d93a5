/*
 * Implements the simulated bootloader as a byte-driven state machine with no I/O of its own.
 * receive runs each incoming byte through the noise model and the one-wire echo, then hands it to
 * take, which dispatches on the state. In WaitWakeUp it matches CR plus the sign-on text; in
 * Command it collects a frame whose first byte fixes its length; in Data it collects a SetBuffer
 * block plus two CRC bytes. Finished frames and blocks are logged, checked against injected
 * faults, and then run against the FLASH, EEPROM and RAM images through the single shared address.
 * Every reply goes through answer, which adds noise, counts the bytes and appends them to the
 * current log entry.
 */
#include "tools/sim/Device.h"

#include "tools/sim/SimCrc.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace bootsim {

namespace {

// The lengths include the trailing CRC: SetAddr is command, three address bytes and CRC (6);
// SetBuffer is command, mode, two size bytes and CRC (6); every other command is command, one
// parameter and CRC (4).
size_t frameLength(uint8_t command) {
    return (command == cmdSetAddr || command == cmdSetBuffer) ? 6 : 4;
}

const char* commandName(uint8_t command) {
    switch (command) {
    case cmdRun:
        return "Run";
    case cmdWriteFlash:
        return "WriteFlash";
    case cmdEraseFlash:
        return "EraseFlash";
    case cmdVerifyFlash:
        return "VerifyFlash";
    case cmdReadEeprom:
        return "ReadEeprom";
    case cmdWriteEeprom:
        return "WriteEeprom";
    case cmdReadRam:
        return "ReadRam";
    case cmdSetBuffer:
        return "SetBuffer";
    case cmdSetAddr:
        return "SetAddr";
    default:
        return "Unknown";
    }
}

} // namespace

// Decodes the frame's argument for the log. A SetAddr frame with bytes 1..3 of 01 23 45 gives
// 0x012345, SetBuffer gives its size from bytes 2..3, and other commands give byte 1. Wake-up
// entries have an empty frame, so they give 0.
uint32_t LogEntry::value() const {
    if (frame.size() < 4)
        return 0;
    if (command == cmdSetAddr)
        return uint32_t(frame[1]) << 16 | uint32_t(frame[2]) << 8 | frame[3];
    if (command == cmdSetBuffer)
        return uint32_t(frame[2]) << 8 | frame[3];
    return frame[1];
}

// Builds one line in a 96-byte buffer, with n tracking how far each snprintf has written.
std::string LogEntry::toString() const {
    char text[96];
    if (kind == Kind::WakeUp) {
        std::snprintf(text, sizeof text, "wake-up -> %zu bytes", answer.size());
        return text;
    }
    int n = std::snprintf(text, sizeof text, "%s", commandName(command));
    if (command == cmdSetAddr)
        n += std::snprintf(text + n, sizeof text - size_t(n), " %06X", unsigned(value()));
    else if (command == cmdSetBuffer)
        n += std::snprintf(text + n, sizeof text - size_t(n), " mode %02X size %u",
                           unsigned(param()), unsigned(value()));
    else
        n += std::snprintf(text + n, sizeof text - size_t(n), " %u", unsigned(param()));
    if (!crcOk)
        n += std::snprintf(text + n, sizeof text - size_t(n), " (bad CRC)");
    // Only the last answer byte is shown; for reads this is the success byte that follows the data
    // and the CRC.
    if (answer.empty())
        std::snprintf(text + n, sizeof text - size_t(n), " -> silent");
    else
        std::snprintf(text + n, sizeof text - size_t(n), " -> %02X%s", unsigned(answer.back()),
                      injected ? " (injected)" : "");
    return text;
}

// FLASH and EEPROM start erased (0xFF). RAM is zeroed up to ramEnd so that data addresses index it
// directly. The wake pattern holds no NULs, because they are not required.
Device::Device(DeviceConfig config)
    : config_(std::move(config)), flash_(config_.flashSize, 0xFF),
      eeprom_(config_.eepromSize, 0xFF), ram_(config_.ramEnd(), 0x00),
      wakePattern_("\r" + config_.signOn), cipher_(config_.key) {}

std::vector<uint8_t> Device::receive(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < size; ++i) {
        // Noise corrupts the byte before the echo, so the echo and the state machine both see the
        // same damaged byte.
        const uint8_t byte = noisy(data[i]);
        ++bytesIn_;
        if (config_.oneWire) {
            // A lost echo takes priority over a damaged one, and each counter accounts for one
            // byte. A damaged echo has bit 0 flipped.
            if (echoLost_ > 0) {
                --echoLost_;
            } else if (echoDamaged_ > 0) {
                --echoDamaged_;
                out.push_back(uint8_t(byte ^ 0x01));
                ++bytesOut_;
            } else {
                out.push_back(byte);
                ++bytesOut_;
            }
        }
        // A silenced device still echoes but ignores the byte, so its protocol state does not
        // move.
        if (!silent_)
            take(byte, out);
    }
    return out;
}

// Returns one more copy of the info text and the success byte whenever the caller polls a
// chattering, non-silenced device. The bytes are noised and counted but not logged.
std::vector<uint8_t> Device::chatter() {
    if (!chattering() || silent_)
        return {};
    std::vector<uint8_t> bytes(config_.infoText.begin(), config_.infoText.end());
    bytes.push_back(config_.successByte);
    for (uint8_t& b : bytes)
        b = noisy(b);
    bytesOut_ += bytes.size();
    return bytes;
}

// Quiet on the line drops any partial wake-up match, any half frame, and any half data block. A
// dropped data block returns the device to waiting for frames.
void Device::lineIdle() {
    wakeMatched_ = 0;
    if (state_ == State::Command) {
        frame_.clear();
    } else if (state_ == State::Data) {
        data_.clear();
        state_ = State::Command;
    }
}

// The log records the clean bytes, not the noised ones. The bound check covers replies sent before
// any entry exists.
void Device::answer(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes)
        out.push_back(noisy(b));
    bytesOut_ += bytes.size();
    if (entry_ < log_.size())
        log_[entry_].answer.insert(log_[entry_].answer.end(), bytes.begin(), bytes.end());
}

void Device::take(uint8_t byte, std::vector<uint8_t>& out) {
    switch (state_) {
    case State::WaitWakeUp:
        takeWakeUpByte(byte, out);
        break;
    case State::Command:
        takeFrameByte(byte, out);
        break;
    case State::Data:
        takeDataByte(byte, out);
        break;
    }
}

// After a mismatch, a CR restarts the match at 1 because CR is the pattern's first character.
// Example with sign-on "AB": CR, CR, A, B gives 1, then back to 1, then 2, then 3, which equals
// the size and triggers the wake-up.
void Device::takeWakeUpByte(uint8_t byte, std::vector<uint8_t>& out) {
    if (uint8_t(wakePattern_[wakeMatched_]) == byte)
        ++wakeMatched_;
    else
        wakeMatched_ = byte == '\r' ? 1 : 0;
    if (wakeMatched_ == wakePattern_.size())
        wakeUp(out);
}

// The log entry is pushed before answer runs, so the identification bytes attach to this wake-up
// entry.
void Device::wakeUp(std::vector<uint8_t>& out) {
    wakeMatched_ = 0;
    ++wakeUps_;
    state_ = State::Command;
    frame_.clear();
    address_ = 0;
    buffer_.clear();
    bufferDeciphered_ = false;
    cipherSession_ = false;

    LogEntry entry;
    entry.kind = LogEntry::Kind::WakeUp;
    log_.push_back(entry);
    entry_ = log_.size() - 1;

    const auto ident = config_.identification();
    std::vector<uint8_t> bytes(ident.begin(), ident.end());
    bytes.insert(bytes.end(), config_.infoText.begin(), config_.infoText.end());
    // The info text ends with one more character, which the host drops.
    bytes.push_back(config_.successByte);
    answer(out, bytes);
}

void Device::takeFrameByte(uint8_t byte, std::vector<uint8_t>& out) {
    frame_.push_back(byte);
    // frame_[0] decides the length anew for each frame, so a wrong first byte shifts the framing
    // of what follows.
    if (frame_.size() == frameLength(frame_[0]))
        handleFrame(out);
}

void Device::takeDataByte(uint8_t byte, std::vector<uint8_t>& out) {
    data_.push_back(byte);
    // The two extra bytes are the block's CRC.
    if (data_.size() == dataExpected_ + 2)
        handleData(out);
}

// Returns the first fault, in insertion order, that matches the stage and either the command or
// kAnyCommand. A counted fault is used up by one each time and removed when it reaches zero;
// kForever faults stay in place.
std::optional<Device::Fault> Device::takeFault(uint8_t command, Stage stage) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if ((it->command != kAnyCommand && it->command != command) || it->stage != stage)
            continue;
        Fault fault = *it;
        // The copy is taken before erase, because erase invalidates it.
        if (it->times != kForever && --it->times <= 0)
            faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

void Device::handleFrame(std::vector<uint8_t>& out) {
    LogEntry entry;
    entry.command = frame_[0];
    entry.frame = frame_;
    entry.address = address_;
    // Running the CRC over the frame including its appended CRC (low byte first, as readChunk
    // sends it) yields 0 when the frame is intact.
    entry.crcOk = Crc16::of(frame_.data(), frame_.size()) == 0;
    log_.push_back(entry);
    entry_ = log_.size() - 1;

    // frame_ is cleared before handling, so the next incoming byte starts a new frame whatever the
    // handler does.
    const std::vector<uint8_t> frame = frame_;
    frame_.clear();
    const uint8_t command = frame[0];

    // A corrupted frame is answered before faults are consulted, so it never uses up an injected
    // fault.
    if (!entry.crcOk) {
        answer(out, rcInvalidChecksum);
        return;
    }
    if (auto fault = takeFault(command, Stage::Frame)) {
        log_[entry_].injected = true;
        if (!fault->silent) {
            answer(out, fault->result);
            return;
        }
        // A silenced SetBuffer still swallows its data block, which dataSilent_ then drops
        // unanswered. Without this, the block's bytes would be parsed as frames.
        if (command == cmdSetBuffer) {
            dataExpected_ = size_t(frame[2]) << 8 | frame[3];
            dataSilent_ = true;
            data_.clear();
            state_ = State::Data;
        }
        return;
    }

    if (command == cmdSetAddr) {
        address_ = uint32_t(frame[1]) << 16 | uint32_t(frame[2]) << 8 | frame[3];
        answer(out, config_.successByte);
        return;
    }
    if (command == cmdSetBuffer) {
        const uint8_t mode = frame[1];
        const uint32_t size = uint32_t(frame[2]) << 8 | frame[3];
        const uint8_t check = setBufferCheck(mode, size);
        if (check != config_.successByte) {
            answer(out, check);
            return;
        }
        // With the early acknowledgement the host gets two answers: this one now and the final one
        // after the block.
        if (config_.earlySetBufferAck)
            answer(out, config_.successByte);
        dataExpected_ = size;
        dataSilent_ = false;
        data_.clear();
        state_ = State::Data;
        return;
    }
    answer(out, execute(command, frame[1]));
}

// The state goes back to Command first, and the swap leaves data_ empty for the next block.
void Device::handleData(std::vector<uint8_t>& out) {
    state_ = State::Command;
    std::vector<uint8_t> block;
    block.swap(data_);
    LogEntry* entry = entry_ < log_.size() ? &log_[entry_] : nullptr;
    if (entry)
        entry->dataSize = int(dataExpected_);
    if (dataSilent_)
        return;
    if (Crc16::of(block.data(), block.size()) != 0) {
        if (entry)
            entry->crcOk = false;
        answer(out, rcInvalidChecksum);
        return;
    }
    // The mode is read from the logged SetBuffer frame, because nothing is logged between that
    // frame and its block. bmBuffer is only a fallback.
    const uint8_t mode = entry && entry->frame.size() > 1 ? entry->frame[1] : bmBuffer;
    if (auto fault = takeFault(cmdSetBuffer, Stage::Data)) {
        if (entry)
            entry->injected = true;
        if (!fault->silent)
            answer(out, fault->result);
        return;
    }
    // Cuts off the two CRC bytes.
    block.resize(dataExpected_);
    answer(out, executeSetBuffer(mode, block));
}

bool Device::optionalRefused(uint8_t command) const {
    switch (command) {
    case cmdReadEeprom:
        return refuseOptional_ || !config_.hasReadEeprom;
    case cmdWriteEeprom:
        return refuseOptional_ || !config_.hasWriteEeprom;
    case cmdReadRam:
        return refuseOptional_ || !config_.hasReadRam;
    case cmdVerifyFlash:
        return refuseOptional_ || !config_.hasVerifyFlash;
    default:
        return false;
    }
}

std::vector<uint8_t> Device::execute(uint8_t command, uint8_t param) {
    const uint8_t ok = config_.successByte;
    if (optionalRefused(command))
        return {rcInvalidCommand};
    switch (command) {
    case cmdRun:
        // The application starts; a later reset brings the bootloader back, waiting for the
        // wake-up text again. Run(0) is what the four NULs of a wake-up text make: it leaves
        // without an answer, so that a host waking an awake device gets the identification
        // alone.
        ++runs_;
        // Only the state and the wake-up match are reset. The address, buffer and cipher session
        // remain until the next wake-up clears them.
        state_ = State::WaitWakeUp;
        wakeMatched_ = 0;
        if (param == 0)
            return {};
        return {ok};
    case cmdEraseFlash: {
        // A parameter of 0 means 256 pages. Example with 64-byte pages: address 0x50 rounds down
        // to 0x40, and 2 pages end at 0xC0, which becomes the new address.
        const uint32_t pages = param ? param : 256;
        const uint32_t first = address_ - address_ % config_.pageSize;
        const uint64_t end = uint64_t(first) + uint64_t(pages) * config_.pageSize;
        // The bound is the application FLASH, so the boot section is never erased.
        if (end > config_.appFlashSize())
            return {rcAddressOutOfBounds};
        std::fill(flash_.begin() + first, flash_.begin() + long(end), 0xFF);
        address_ = uint32_t(end);
        return {ok};
    }
    case cmdWriteFlash:
        return {writeFromBuffer(flash_, config_.appFlashSize(), param,
                                config_.successByte & kCapsFlashEncrypted)};
    case cmdVerifyFlash: {
        if ((config_.successByte & kCapsFlashEncrypted) && !bufferDeciphered_)
            return {rcDecryptionFailed};
        const uint32_t count = param ? param : 256;
        // Computed in 64 bits. Example: a 128-byte buffer with count 2 at 0x100 ends at 0x200.
        const uint64_t end = address_ + uint64_t(buffer_.size()) * count;
        if (end > config_.appFlashSize())
            return {rcAddressOutOfBounds};
        bool same = true;
        // Because the && short-circuits, comparison stops at the first mismatch. The address still
        // moves past the whole range either way.
        for (uint32_t i = 0; i < count; ++i)
            same = same && std::equal(buffer_.begin(), buffer_.end(),
                                      flash_.begin() + address_ + long(i * buffer_.size()));
        address_ = uint32_t(end);
        return {same ? ok : rcVerifyFailed};
    }
    case cmdWriteEeprom:
        return {writeFromBuffer(eeprom_, config_.eepromSize, param,
                                config_.successByte & kCapsEepromEncrypted)};
    case cmdReadEeprom:
        return readChunk(eeprom_, 0, config_.eepromSize, param);
    case cmdReadRam:
        return readChunk(ram_, 0, config_.ramEnd(), param);
    default:
        return {rcInvalidCommand};
    }
}

// needDeciphered receives the caps bit; any nonzero mask converts to true. An empty buffer writes
// nothing and still succeeds.
uint8_t Device::writeFromBuffer(std::vector<uint8_t>& memory, uint32_t limit, uint8_t param,
                                bool needDeciphered) {
    if (needDeciphered && !bufferDeciphered_)
        return rcDecryptionFailed;
    const uint32_t count = param ? param : 256;
    const uint64_t end = address_ + uint64_t(buffer_.size()) * count;
    if (end > limit)
        return rcAddressOutOfBounds;
    for (uint32_t i = 0; i < count; ++i)
        std::copy(buffer_.begin(), buffer_.end(),
                  memory.begin() + address_ + long(i * buffer_.size()));
    address_ = uint32_t(end);
    return config_.successByte;
}

std::vector<uint8_t> Device::readChunk(const std::vector<uint8_t>& memory, uint32_t first,
                                       uint32_t limit, uint8_t param) {
    const uint32_t count = param ? param : 256;
    // Both memories are read from index 0, and the end is checked in 64 bits so a large address
    // cannot wrap.
    if (address_ < first || uint64_t(address_) + count > limit)
        return {rcAddressOutOfBounds};
    std::vector<uint8_t> out(memory.begin() + address_, memory.begin() + address_ + count);
    uint16_t crc = Crc16::of(out.data(), out.size());
    // Flipping 0x0100 corrupts the second (high) CRC byte that goes on the wire.
    if (badReadCrcs_ > 0) {
        --badReadCrcs_;
        crc ^= 0x0100;
    }
    // The reply is count data bytes, the CRC low byte then high byte, and the success byte.
    out.push_back(uint8_t(crc));
    out.push_back(uint8_t(crc >> 8));
    out.push_back(config_.successByte);
    address_ += count;
    return out;
}

// Returns successByte when the request is acceptable, otherwise the code to send back at once. The
// mode checks come first, then the overall size limit against ramSize.
uint8_t Device::setBufferCheck(uint8_t mode, uint32_t size) const {
    switch (mode) {
    case bmBuffer:
        break;
    case bmRam:
        if (address_ < config_.ramStart || uint64_t(address_) + size > config_.ramEnd())
            return rcAddressOutOfBounds;
        break;
    case bmCryptHeader:
    case bmCryptData:
        if (!(config_.successByte & kCapsDecrypt))
            return rcInvalidCommand;
        // The header must be exactly two 8-byte blocks. Data must be whole blocks, at least one
        // data block plus the trailer.
        if (mode == bmCryptHeader ? size != 16 : (size < 16 || size % 8 != 0))
            return rcDecryptionFailed;
        break;
    default:
        return rcInvalidCommand;
    }
    if (size > config_.ramSize)
        return rcAddressOutOfBounds;
    return config_.successByte;
}

uint8_t Device::executeSetBuffer(uint8_t mode, const std::vector<uint8_t>& data) {
    const uint8_t ok = config_.successByte;
    if (mode == bmBuffer) {
        // A plain buffer clears the deciphered flag, so a device that demands enciphered data
        // refuses to write or verify it.
        buffer_ = data;
        bufferDeciphered_ = false;
        return ok;
    }
    if (mode == bmRam) {
        // setBufferCheck already confirmed that this range lies inside the SRAM for the same
        // address.
        std::copy(data.begin(), data.end(), ram_.begin() + address_);
        address_ += uint32_t(data.size());
        return ok;
    }

    std::vector<uint8_t> plain(data.size());
    // The header restarts the chain, and data blocks continue from it, so a header must precede
    // its data.
    if (mode == bmCryptHeader)
        cipher_.resetFeedback();
    for (size_t at = 0; at + 8 <= data.size(); at += 8) {
        CipherBlock block;
        std::copy_n(data.begin() + long(at), 8, block.begin());
        cipher_.decipher(block);
        std::copy(block.begin(), block.end(), plain.begin() + long(at));
    }

    if (mode == bmCryptHeader) {
        const auto ident = config_.identification();
        // Plaintext bytes 8..11 must match the first four identification bytes and bytes 12..15
        // key bytes 0..3; bytes 0..7 are not examined.
        cipherSession_ =
            std::equal(ident.begin(), ident.begin() + 4, plain.begin() + 8) &&
            std::equal(config_.key.begin(), config_.key.begin() + 4, plain.begin() + 12);
        return cipherSession_ ? ok : rcDecryptionFailed;
    }

    // Data blocks, then the trailer: key check bytes, padding count, 24-bit address.
    const auto trailer = plain.end() - 8;
    // Trailer layout: bytes 0..3 are the key check, byte 4 the padding count, bytes 5..7 a
    // big-endian address.
    const uint8_t padding = trailer[4];
    if (!cipherSession_ || !std::equal(config_.key.begin(), config_.key.begin() + 4, trailer) ||
        padding > 7)
        return rcDecryptionFailed;
    // Example: a 32-byte block leaves 24 bytes before the trailer; with a padding count of 3 the
    // buffer becomes 21 bytes.
    buffer_.assign(plain.begin(), trailer - padding);
    bufferDeciphered_ = true;
    address_ = uint32_t(trailer[5]) << 16 | uint32_t(trailer[6]) << 8 | trailer[7];
    return ok;
}

void Device::injectResult(int command, uint8_t result, int times, Stage stage) {
    // The fields are command, stage, silent, result and times.
    faults_.push_back(Fault{command, stage, false, result, times});
}

// Silence always applies at the frame stage; handleFrame then decides whether to swallow a data
// block.
void Device::injectSilence(int command, int times) {
    faults_.push_back(Fault{command, Stage::Frame, true, 0, times});
}

void Device::injectBadReadCrc(int times) {
    // Adds to any calls still pending, so repeated injections accumulate.
    badReadCrcs_ += times;
}

void Device::refuseOptionalCommands(bool refuse) {
    refuseOptional_ = refuse;
}

void Device::setLineNoise(double rate, uint32_t seed) {
    noiseRate_ = rate;
    noise_.seed(seed);
}

// Removes every injected behaviour. Memories, the log, the counters and the protocol state are
// left as they are.
void Device::clearFaults() {
    faults_.clear();
    badReadCrcs_ = 0;
    refuseOptional_ = false;
    silent_ = false;
    echoDamaged_ = 0;
    echoLost_ = 0;
    noiseRate_ = 0.0;
}

// With probability rate, one random bit of the byte is flipped. Both draws come from the same
// seeded engine, so a given seed repeats the same corruption.
uint8_t Device::noisy(uint8_t byte) {
    if (noiseRate_ <= 0.0)
        return byte;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (chance(noise_) >= noiseRate_)
        return byte;
    return uint8_t(byte ^ (1u << (noise_() % 8)));
}

} // namespace bootsim
