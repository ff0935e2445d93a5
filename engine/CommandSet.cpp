// The bootloader commands: frames, answers, retries, timeouts and the optional commands.
#include "engine/Varnostelica.h"

#include <algorithm>
#include <climits>

namespace varnos {

namespace {

// A device asking for a frame again gets it at most this many times in all.
constexpr int MaxSends = 6;

// Timeouts are products of settings and sizes; they never wrap into nonsense.
int32_t TimeoutMs(int64_t Value) {
    // Clamps into 0..INT_MAX, so a negative product waits 0 ms and 3,000,000,000 waits
    // 2,147,483,647 ms.
    return static_cast<int32_t>(std::clamp<int64_t>(Value, 0, INT_MAX));
}

// A count byte of 0 stands for 256, so every timeout that scales with a count treats 0 as the
// largest count. For example, EraseFlash(0) with Erase 5 waits 1280 ms.
int64_t CountOf(uint8_t Count) {
    return Count == 0 ? 256 : Count;
}

// Puts the command code in bits 15..8 and the parameter in bits 7..0 of the two-byte frame.
uint16_t Word(uint8_t Code, uint8_t Param) {
    return static_cast<uint16_t>((Code << 8) | Param);
}

} // namespace

// Once a capability bit is cleared, the guarded commands (VerifyFlash, WriteEeprom and the memory
// reads) return false without sending anything. Changed lets the application show the new state.
void TVarnostelica::ClearSupport(int32_t Bit) {
    FSupport &= ~Bit;
    FApplication.Changed();
}

// Sets the timeout once, then sends the frame with a fresh CRC and reads one answer byte. Only
// rcInvalidChecksum triggers a resend, up to MaxSends sends in all. On an optional command,
// rcInvalidCommand clears that command's support bit and raises. Every other answer goes to
// ResCheck.
void TVarnostelica::CommandCycle(ICOM& COM, uint32_t Frame, bool LongFrame, int64_t Timeout,
                                 const TCommandTexts& Texts, int32_t OptionalBit,
                                 const char* Unsupported, bool AnswerOptional) {
    COM.SetTimeout(TimeoutMs(Timeout), Texts.SetTimeout);
    uint8_t Answer = 0;
    for (int Sends = 1;; ++Sends) {
        // Bytes left over from the previous send must not be read as this send's answer.
        COM.Purge();
        if (LongFrame) {
            COM.WriteLong(static_cast<int32_t>(Frame), cfResetCRC | cfAppendCRC, Texts.Write);
        } else {
            COM.WriteWord(static_cast<uint16_t>(Frame), cfResetCRC | cfAppendCRC, Texts.Write);
        }
        if (AnswerOptional) {
            // A bootloader may start the application at once without answering.
            try {
                Answer = COM.ReadByte(cfNone, Texts.Read);
            } catch (...) {
                // Any read failure is replaced by FDevice.Caps. The loop then ends, and ResCheck
                // judges that value.
                Answer = FDevice.Caps;
            }
        } else {
            Answer = COM.ReadByte(cfNone, Texts.Read);
        }
        // OptionalBit 0 marks a mandatory command, so its rcInvalidCommand goes to ResCheck
        // instead.
        if (OptionalBit != 0 && Answer == rcInvalidCommand) {
            ClearSupport(OptionalBit);
            throw Exception(Unsupported);
        }
        // If the device answers rcInvalidChecksum six times, Sends reaches 6 and the loop breaks.
        // ResCheck then receives rcInvalidChecksum.
        if (Answer != rcInvalidChecksum || Sends >= MaxSends) {
            break;
        }
    }
    ResCheck(Answer, Texts.ResCheck);
}

bool TVarnostelica::SetAddr(int32_t Address) {
    const ICOMPtr COM = ConnectedCOM();
    if (!COM) {
        return false;
    }
    // Only the low 24 bits of the address fit below the command byte. Address 0x01234567 goes out
    // as 0x234567.
    const uint32_t Frame =
        (uint32_t{cmdSetAddr} << 24) | (static_cast<uint32_t>(Address) & 0xFFFFFF);
    CommandCycle(*COM, Frame, true, FTimeouts.Base,
                 {"Cmd.SetAddr.SetTimeout() ", "Cmd.SetAddr.WriteLong() ",
                  "Cmd.SetAddr.ReadByte() ", "Cmd.SetAddr.ResCheck() "},
                 0, nullptr, false);
    return true;
}

bool TVarnostelica::Run(uint8_t Param) {
    const ICOMPtr COM = ConnectedCOM();
    if (!COM) {
        return false;
    }
    // Run is the only command here whose answer may be missing.
    CommandCycle(*COM, Word(cmdRun, Param), false, FTimeouts.Base,
                 {"Cmd.Run.SetTimeout() ", "Cmd.Run.WriteWord() ", "Cmd.Run.ReadByte() ",
                  "Cmd.Run.ResCheck() "},
                 0, nullptr, true);
    return true;
}

bool TVarnostelica::EraseFlash(uint8_t Pages) {
    const ICOMPtr COM = ConnectedCOM();
    if (!COM) {
        return false;
    }
    // The wait is pages times Erase, but never less than Base. With 4 pages and Erase 5 that gives
    // 20 ms, so Base 100 wins.
    const int64_t Timeout = std::max<int64_t>(CountOf(Pages) * FTimeouts.Erase, FTimeouts.Base);
    CommandCycle(*COM, Word(cmdEraseFlash, Pages), false, Timeout,
                 {"Cmd.EraseFlash.SetTimeout() ", "Cmd.EraseFlash.WriteWord() ",
                  "Cmd.EraseFlash.ReadByte() ", "Cmd.EraseFlash.ResCheck() "},
                 0, nullptr, false);
    return true;
}

bool TVarnostelica::VerifyFlash(uint8_t Count) {
    const ICOMPtr COM = ConnectedCOM();
    // A bit cleared by an earlier refusal makes this return false without sending. PlayRecords
    // turns that false into an error.
    if (!COM || (FSupport & spVerifyFlash) == 0) {
        return false;
    }
    CommandCycle(*COM, Word(cmdVerifyFlash, Count), false, int64_t{10} * FTimeouts.Base,
                 {"Cmd.VerifyFlash.SetTimeout() ", "Cmd.VerifyFlash.WriteWord() ",
                  "Cmd.VerifyFlash.ReadByte() ", "Cmd.VerifyFlash.ResCheck() "},
                 spVerifyFlash, "Error: No bootloader support for verify FLASH", false);
    return true;
}

bool TVarnostelica::WriteFlash(uint8_t Count) {
    const ICOMPtr COM = ConnectedCOM();
    if (!COM) {
        return false;
    }
    // Multiplying before dividing keeps the precision. Count 2, Flash 10, BufferSize 256 and
    // PageSize 128 give 2*10*256/128 = 40. A PageSize of 0 yields 0, so Base is used.
    const int64_t PerCount = FDevice.PageSize > 0 ? CountOf(Count) * FTimeouts.Flash *
                                                        FDevice.BufferSize / FDevice.PageSize
                                                  : 0;
    CommandCycle(*COM, Word(cmdWriteFlash, Count), false,
                 std::max<int64_t>(PerCount, FTimeouts.Base),
                 {"Cmd.WriteFlash.SetTimeout() ", "Cmd.WriteFlash.WriteWord() ",
                  "Cmd.WriteFlash.ReadByte() ", "Cmd.WriteFlash.ResCheck() "},
                 0, nullptr, false);
    return true;
}

bool TVarnostelica::WriteEeprom(int32_t Size, uint8_t Count) {
    // Size is the length of the data block written before. Zero or less returns false before any
    // connection check.
    if (Size <= 0) {
        return false;
    }
    const ICOMPtr COM = ConnectedCOM();
    if (!COM || (FSupport & spWriteEeprom) == 0) {
        return false;
    }
    // Size times Eeprom times the count, at least Base. For example 64 bytes, Eeprom 5 and count 1
    // give 320 ms.
    const int64_t Timeout =
        std::max<int64_t>(int64_t{Size} * FTimeouts.Eeprom * CountOf(Count), FTimeouts.Base);
    CommandCycle(*COM, Word(cmdWriteEeprom, Count), false, Timeout,
                 {"Cmd.WriteEeprom.SetTimeout() ", "Cmd.WriteEeprom.WriteWord() ",
                  "Cmd.WriteEeprom.ReadByte() ", "Cmd.EepromWrite.ResCheck() "},
                 spWriteEeprom, "Error: No bootloader support for writing EEPROM content", false);
    return true;
}

bool TVarnostelica::SetBuffer(const uint8_t* Buffer, int32_t Size, uint8_t Mode) {
    const ICOMPtr COM = ConnectedCOM();
    if (!COM) {
        return false;
    }
    // The frame carries 16 bits of size; a larger block would not match what the device expects.
    if (Size < 0 || Size > FDevice.RamSize || Size > 0xFFFF || (Buffer == nullptr && Size > 0)) {
        throw Exception("Cmd.SetBuffer Error: Size excide limits");
    }
    // Both encrypted modes need the device's decrypt capability.
    if ((Mode == bmCryptHeader || Mode == bmCryptData) && (FSupport & spDecrypt) == 0) {
        throw Exception("Cmd.SetBuffer Error: No support of decryption by booloader");
    }
    // The command sits in the top byte, the mode in the next, and the size in the low 16 bits. The
    // size check above keeps the size out of the mode byte.
    const uint32_t Frame =
        (uint32_t{cmdSetBuffer} << 24) | (uint32_t{Mode} << 16) | static_cast<uint32_t>(Size);
    // Base is the floor of every wait, also for an empty block.
    const int32_t DataTimeout =
        TimeoutMs(std::max<int64_t>(int64_t{FTimeouts.Base} * Size, FTimeouts.Base));
    uint8_t Answer = 0;
    // Each round resends the header frame. If the header draws rcInvalidChecksum, the data is held
    // back and the header is retried. Otherwise ResCheck may raise on the header answer before the
    // data block goes out with its CRC. Checksum failures of the header and of the data count
    // toward the same MaxSends.
    for (int Sends = 1;; ++Sends) {
        COM->Purge();
        COM->SetTimeout(FTimeouts.Base, "Cmd.SetBuffer.SetTimeout(1) ");
        COM->WriteLong(static_cast<int32_t>(Frame), cfResetCRC | cfAppendCRC,
                       "Cmd.SetBuffer.WriteLong() ");
        // A device may refuse the frame at once; silence within Buffer ms means go on.
        try {
            // A short Buffer wait only catches an immediate refusal. A timeout here counts as
            // FDevice.Caps and lets the data follow.
            COM->SetTimeout(FTimeouts.Buffer, "");
            Answer = COM->ReadByte(cfNone, "");
        } catch (...) {
            Answer = FDevice.Caps;
        }
        if (Answer != rcInvalidChecksum) {
            ResCheck(Answer, "Cmd.SetBuffer.ResCheck(1) ");
            COM->SetTimeout(DataTimeout, "Cmd.SetBuffer.SetTimeout(2) ");
            // The data is written without cfResetCRC, unlike the header frame.
            COM->WriteData(Buffer, Size, cfAppendCRC, "Cmd.SetBuffer.WriteData() ");
            Answer = COM->ReadByte(cfNone, "Cmd.SetBuffer.ReadByte() ");
            if (Answer != rcInvalidChecksum) {
                break;
            }
        }
        // After the sixth send, the last answer, possibly rcInvalidChecksum, goes to ResCheck.
        if (Sends >= MaxSends) {
            break;
        }
    }
    ResCheck(Answer, "Cmd.SetBuffer.ResCheck(2) ");
    return true;
}

bool TVarnostelica::ReadEeprom(uint8_t* Buffer, int32_t Size, int32_t Address) {
    return ReadMemory(false, Buffer, Size, Address);
}

bool TVarnostelica::ReadRam(uint8_t* Buffer, int32_t Size, int32_t Address) {
    return ReadMemory(true, Buffer, Size, Address);
}

// Reads in chunks of at most 256 bytes. Each chunk is a two-byte command, followed by data, a CRC
// and a result byte. A checksum failure rewinds the device address and repeats that chunk, up to
// MaxSends times.
bool TVarnostelica::ReadMemory(bool Ram, uint8_t* Buffer, int32_t Size, int32_t Address) {
    const int32_t Bit = Ram ? spReadRam : spReadEeprom;
    if (Buffer == nullptr || Size <= 0) {
        return false;
    }
    const ICOMPtr COM = ConnectedCOM();
    if (!COM || (FSupport & Bit) == 0) {
        return false;
    }
    const uint8_t Code = Ram ? cmdReadRam : cmdReadEeprom;
    const char* const SetTimeout1 =
        Ram ? "Cmd.ReadRam.SetTimeout(1) " : "Cmd.ReadEeprom.SetTimeout(1) ";
    const char* const WriteWord = Ram ? "Cmd.ReadRam.WriteWord(1) " : "Cmd.ReadEeprom.WriteWord() ";
    const char* const ReadByte1 = Ram ? "Cmd.ReadRam.ReadByte(1) " : "Cmd.ReadEeprom.ReadByte(1) ";
    const char* const ReadByte2 = Ram ? "Cmd.ReadRam.ReadByte(2) " : "Cmd.ReadEeprom.ReadByte(2) ";
    const char* const SetTimeout2 =
        Ram ? "Cmd.ReadRam.SetTimeout(2) " : "Cmd.ReadEeprom.SetTimeout(2) ";
    const char* const ReadData = Ram ? "Cmd.ReadRam.ReadData() " : "Cmd.ReadEeprom.ReadData() ";
    const char* const SetTimeout3 =
        Ram ? "Cmd.ReadRam.SetTimeout(3) " : "Cmd.ReadEeprom.SetTimeout(3) ";
    const char* const ReadCRC = Ram ? "Cmd.ReadRam.ReadCRC() " : "Cmd.ReadEeprom.ReadCRC() ";
    const char* const ReadByte3 = Ram ? "Cmd.ReadRam.ReadByte(3) " : "Cmd.ReadEeprom.ReadByte(3) ";
    const char* const Check = Ram ? "Cmd.ReadRam.ResCheck() " : "Cmd.ReadEeprom.ResCheck() ";
    const char* const Unsupported = Ram ? "Error: No bootloader support for reading SRAM"
                                        : "Error: No bootloader support for reading EEPROM";

    // The address is set only here and on a retry. Every following chunk relies on the device
    // continuing from where the previous chunk ended.
    SetAddr(Address);
    for (int32_t Offset = 0; Offset < Size;) {
        // Size 600 is read as 256, 256 and 88 bytes.
        const int32_t N = std::min(256, Size - Offset);
        uint8_t* const Chunk = Buffer + Offset;
        const int32_t ChunkAddress = Address + Offset;
        uint8_t Result = 0;
        for (int Sends = 1;; ++Sends) {
            COM->Purge();
            COM->SetTimeout(FTimeouts.Base, SetTimeout1);
            // A chunk of 256 goes out as 0, the same 0-means-256 count that CountOf reads.
            COM->WriteWord(Word(Code, static_cast<uint8_t>(N & 0xFF)), cfResetCRC | cfAppendCRC,
                           WriteWord);
            // This byte is read with cfResetCRC, unlike the rest. If the device sends only a
            // result code, this byte is that code.
            Chunk[0] = COM->ReadByte(cfResetCRC, ReadByte1);
            bool CRCValid = false;
            try {
                if (N >= 2) {
                    Chunk[1] = COM->ReadByte(cfNone, ReadByte2);
                }
                if (N >= 3) {
                    // The bulk read waits Base per byte, then the timeout returns to Base for the
                    // CRC and the result byte.
                    COM->SetTimeout(TimeoutMs(int64_t{FTimeouts.Base} * N), SetTimeout2);
                    COM->ReadData(Chunk + 2, N - 2, cfNone, ReadData);
                    COM->SetTimeout(FTimeouts.Base, SetTimeout3);
                }
                CRCValid = COM->ReadCRC(ReadCRC);
                Result = COM->ReadByte(cfNone, ReadByte3);
            } catch (const ECOMReadError&) {
                // A device that answers the command with a result code alone.
                Result = Chunk[0];
            }
            if (Result == rcInvalidCommand) {
                ClearSupport(Bit);
                throw Exception(Unsupported);
            }
            // Caps with a failed CRC is treated like a checksum failure, so the chunk is requested
            // again.
            if (Result == FDevice.Caps && !CRCValid) {
                Result = rcInvalidChecksum;
            }
            if (Result != rcInvalidChecksum) {
                break;
            }
            // The device may have advanced past the damaged chunk, so its start is set again
            // before resending.
            SetAddr(ChunkAddress);
            if (Sends >= MaxSends) {
                break;
            }
        }
        ResCheck(Result, Check);
        Offset += N;
    }
    return true;
}

} // namespace varnos
