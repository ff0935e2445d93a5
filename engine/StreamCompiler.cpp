/*
 * Compiles FLASH and EEPROM images into a command stream. Compile writes a TCompiledHeader whose
 * options mirror the chosen flags; a TCompileRun made for that call then emits address, data and
 * command records. Data goes out in chunks of at most the device's buffer size. Each chunk is
 * loaded with a set-buffer record, plain through TRecordWriter or enciphered through
 * TCipherRecordWriter, and is followed by a command record. The cipher writer is created only when
 * an enciphered section is selected. PatchResetJump, used before compiling, rewrites the first
 * word of a FLASH image and stores a derived word in the last word of the application area.
 */
#include "engine/StreamCompiler.h"

#include "engine/CompiledFile.h"
#include "engine/CompiledPlayer.h"

#include <algorithm>
#include <array>
#include <optional>

namespace varnos {

namespace {

// The record's 16-bit length must hold a chunk, rounded up and with its trailer when enciphered.
constexpr int32_t LargestChunk = 0xFFF0;

class TCompileRun {
public:
    // Device parameters are read once per run, and the buffer size is capped at LargestChunk. A
    // zero or negative buffer or page size is refused before the run emits any record.
    TCompileRun(TStream& Stream, IDevice& Device, std::optional<TCipherRecordWriter>& Cipher)
        : FStream(Stream), FRecords(Stream), FCipher(Cipher),
          FAppFlashSize(Device.GetAppFlashSize()), FPageSize(Device.GetPageSize()),
          FBufferSize(std::min(Device.GetBufferSize(), LargestChunk)),
          FEepromSize(Device.GetEepromSize()), FUseBootSection(Device.GetUseBootSection()) {
        if (FBufferSize <= 0 || FPageSize <= 0) {
            throw Exception("Error: device has no buffer for data");
        }
    }

    void ProgramFlash(const TPrgData& Flash, bool Erase, bool Encrypt);
    void VerifyFlash(const TPrgData& Flash, bool Encrypt);
    void ProgramEeprom(const TPrgData& Eeprom, bool Full, bool Encrypt);

private:
    // Only the enciphered form receives Address, and FCipher must be engaged whenever Encrypt is
    // true. The plain form relies on an earlier SetAddr record, which the callers emit for plain
    // output.
    void EmitSetBuffer(const uint8_t* Data, int32_t Size, int32_t Address, bool Encrypt) {
        if (Encrypt) {
            FCipher->WriteSetBuffer(FStream, Data, Size, Address);
        } else {
            FRecords.SetBuffer(Data, Size);
        }
    }
    // Each chunk goes out as a data block followed by Command with operand 1.
    void EmitChunks(const TPrgSegment& Segment, int32_t& Address, uint8_t Command, bool Encrypt);
    void DoEraseFlash(int32_t Size);
    void DoEraseEeprom(int32_t Size, int32_t Address, bool Encrypt);

    TStream& FStream;
    TRecordWriter FRecords;
    std::optional<TCipherRecordWriter>& FCipher;
    int32_t FAppFlashSize;
    int32_t FPageSize;
    int32_t FBufferSize;
    int32_t FEepromSize;
    bool FUseBootSection;
};

// Address advances by each chunk, so a next segment starting exactly there needs no new address.
// Example: with a 256-byte buffer, a 600-byte segment goes as 256, 256 and 88 bytes.
void TCompileRun::EmitChunks(const TPrgSegment& Segment, int32_t& Address, uint8_t Command,
                             bool Encrypt) {
    const auto size = static_cast<int32_t>(Segment.Data.size());
    for (int32_t offset = 0; offset < size; offset += FBufferSize) {
        const int32_t n = std::min(FBufferSize, size - offset);
        EmitSetBuffer(Segment.Data.data() + offset, n, Address, Encrypt);
        FRecords.Command(Command, 1);
        Address += n;
    }
}

// Size must be whole pages, which page-aligned segments give. Example: 4096 bytes with 128-byte
// pages go as one command for 32 pages; 600 pages would go as 256, 256 and 88.
void TCompileRun::DoEraseFlash(int32_t Size) {
    if (Size <= 0) {
        return;
    }
    if (Size % FPageSize != 0) {
        throw Exception("DoEraseFlash Error: Size is not a multiple of pagesize");
    }
    for (int32_t pages = Size / FPageSize; pages > 0; pages -= 256) {
        FRecords.Command(cmdEraseFlash, static_cast<uint8_t>(std::min(pages, 256)));
    }
}

// Fills Size bytes from Address with $FF. The remainder Size % 8 is written first in one block. An
// 8-byte $FF buffer is then loaded once and written by commands whose operand counts 8-byte
// blocks, at most 256 per command. Example: Size 20 writes 4 bytes, then 2 blocks.
void TCompileRun::DoEraseEeprom(int32_t Size, int32_t Address, bool Encrypt) {
    if (Size <= 0) {
        return;
    }
    std::array<uint8_t, 8> fill{};
    fill.fill(0xFF);
    const int32_t rest = Size % 8;
    int32_t blocks = Size / 8;
    if (rest > 0) {
        EmitSetBuffer(fill.data(), rest, Address, Encrypt);
        FRecords.Command(cmdWriteEeprom, 1);
        Address += rest;
    }
    EmitSetBuffer(fill.data(), static_cast<int32_t>(fill.size()), Address, Encrypt);
    for (; blocks > 0; blocks -= 256) {
        FRecords.Command(cmdWriteEeprom, static_cast<uint8_t>(std::min(blocks, 256)));
    }
}

void TCompileRun::ProgramFlash(const TPrgData& Flash, bool Erase, bool Encrypt) {
    if (!FUseBootSection) {
        // The bootloader's jump lives in the last page of the application area: clear it first.
        FRecords.SetAddr(FAppFlashSize - FPageSize);
        FRecords.Command(cmdEraseFlash, 1);
    }
    // -1 matches no segment address, so the first segment always takes the address step. With
    // Erase, each gap from the running address is erased before the segment is written, starting
    // from 0, and the area after the last segment is erased up to AppFlashSize. Example: 128-byte
    // pages, segments at 0 (256 bytes) and 0x400: 0x300 bytes, 6 pages, are erased between them.
    int32_t address = -1;
    bool first = true;
    for (const TPrgSegment& segment : Flash) {
        if (segment.Address != address) {
            if (Erase) {
                if (first) {
                    address = 0;
                    FRecords.SetAddr(0);
                }
                DoEraseFlash(segment.Address - address);
            } else if (!Encrypt) {
                FRecords.SetAddr(segment.Address);
            }
            address = segment.Address;
        }
        first = false;
        EmitChunks(segment, address, cmdWriteFlash, Encrypt);
    }
    if (Erase) {
        DoEraseFlash(FAppFlashSize - address);
    }
}

void TCompileRun::VerifyFlash(const TPrgData& Flash, bool Encrypt) {
    // Uses the same chunking with the verify command. A new address is set only when segments are
    // not contiguous and the output is plain.
    int32_t address = -1;
    for (const TPrgSegment& segment : Flash) {
        if (segment.Address != address) {
            if (!Encrypt) {
                FRecords.SetAddr(segment.Address);
            }
            address = segment.Address;
        }
        EmitChunks(segment, address, cmdVerifyFlash, Encrypt);
    }
}

void TCompileRun::ProgramEeprom(const TPrgData& Eeprom, bool Full, bool Encrypt) {
    // Works like ProgramFlash, but with Full set the gaps are filled with $FF writes instead of
    // erased. Example: a 512-byte EEPROM with 8 bytes at 16 fills 0 to 16 (2 blocks), writes the 8
    // bytes, then fills 24 to 512 (61 blocks).
    int32_t address = -1;
    bool first = true;
    for (const TPrgSegment& segment : Eeprom) {
        if (segment.Address != address) {
            if (Full) {
                if (first) {
                    address = 0;
                    if (!Encrypt) {
                        FRecords.SetAddr(0);
                    }
                }
                DoEraseEeprom(segment.Address - address, address, Encrypt);
            } else if (!Encrypt) {
                FRecords.SetAddr(segment.Address);
            }
            address = segment.Address;
        }
        first = false;
        EmitChunks(segment, address, cmdWriteEeprom, Encrypt);
    }
    if (Full) {
        // First still true means the image had no segment, so the whole EEPROM is filled from
        // address 0.
        if (first) {
            address = 0;
            if (!Encrypt) {
                FRecords.SetAddr(0);
            }
        }
        DoEraseEeprom(FEepromSize - address, address, Encrypt);
    }
}

} // namespace

TStreamCompiler::TStreamCompiler(IDevice& Device, ICommandSet& Commands, TKeyProvider Key,
                                 TRandomSource Random)
    : FDevice(Device), FCommands(Commands), FKey(std::move(Key)), FRandom(std::move(Random)) {}

void TStreamCompiler::Compile(TStream& Stream, const TPrgData& Flash, const TPrgData& Eeprom,
                              TCompileFlags Flags) {
    // An empty FLASH image drops both programming and verifying. An empty EEPROM selected for
    // programming is an error unless the whole EEPROM is to be filled.
    if (Flash.empty()) {
        Flags.ProgFlash = false;
        Flags.Verify = false;
    }
    if (Eeprom.empty() && !Flags.EepromFull && Flags.ProgEeprom) {
        throw Exception("Error: EERPOM File is empty");
    }
    if (Flags.Verify) {
        try {
            // A probe sent to the device itself. Whatever it throws is swallowed only for a device
            // that lists spVerifyFlash support; for any other device the exception propagates and
            // nothing is compiled.
            FCommands.VerifyFlash(1);
        } catch (...) {
            // Only a refusal of the command matters here; a failed comparison is expected.
            if ((FDevice.GetSupport() & spVerifyFlash) == 0) {
                throw;
            }
        }
    }
    const uint8_t caps = FDevice.GetCaps();
    // Enciphering depends on the device's caps and applies only to sections actually compiled.
    // FKey, which may throw, is called only when the cipher writer is emplaced.
    const bool flashEncrypted = (caps & spFlashEncrypted) != 0 && (Flags.ProgFlash || Flags.Verify);
    const bool eepromEncrypted = (caps & spEepromEncrypted) != 0 && Flags.ProgEeprom;
    std::optional<TCipherRecordWriter> cipher;
    if (flashEncrypted || eepromEncrypted) {
        const int32_t signature = FDevice.GetSignature();
        cipher.emplace(
            FKey(), BootIdentBytes(signature, FDevice.GetVersion(), BootPagesOf(FDevice)), FRandom);
    }

    TCompiledHeader header;
    header.Signature = FDevice.GetSignature();
    header.BootPages = static_cast<uint8_t>(BootPagesOf(FDevice));
    header.Version = static_cast<uint8_t>(FDevice.GetVersion());
    // The erase and full-EEPROM options are recorded only together with the programming flag they
    // belong to.
    header.Options = static_cast<uint16_t>(
        (flashEncrypted ? coFlashEncrypted : 0) | (eepromEncrypted ? coEepromEncrypted : 0) |
        (Flags.ProgFlash ? coProgramFlash : 0) |
        (Flags.ProgFlash && Flags.Erase ? coEraseFlash : 0) | (Flags.Verify ? coVerifyFlash : 0) |
        (Flags.ProgEeprom ? coProgramEeprom : 0) |
        (Flags.ProgEeprom && Flags.EepromFull ? coEepromFull : 0));
    WriteCompiledHeader(Stream, header);

    TCompileRun run(Stream, FDevice, cipher);
    // This is taken from caps alone. The FLASH runs happen only when ProgFlash or Verify is set,
    // which makes flashEncrypted true whenever the cap is set, so the cipher writer is engaged
    // whenever it is used.
    const bool flashCipher = (caps & spFlashEncrypted) != 0;
    if (Flags.ProgFlash) {
        run.ProgramFlash(Flash, Flags.Erase, flashCipher);
    }
    if (Flags.Verify) {
        run.VerifyFlash(Flash, flashCipher);
    }
    if (Flags.ProgEeprom) {
        run.ProgramEeprom(Eeprom, Flags.EepromFull, (caps & spEepromEncrypted) != 0);
    }
    // The stream is rewound so that it can be played or read from its header straight away.
    Stream.SetPosition(0);
}

void PatchResetJump(TPrgData& Data, bool UseBootSection, int32_t AppFlashSize, int32_t PageSize) {
    if (UseBootSection) {
        return;
    }
    const Exception notFound("Error: Can not find RJMP to Main");
    // The image must start at address 0 with at least one whole word, which is read little-endian
    // and must have 0xC as its top four bits.
    if (Data.empty() || Data.front().Address != 0 || Data.front().Data.size() < 2) {
        throw notFound;
    }
    const auto word = static_cast<uint16_t>(Data.front().Data[0] | Data.front().Data[1] << 8);
    if ((word & 0xF000) != 0xC000) {
        throw notFound;
    }
    // Example: with AppFlashSize 0x7000, bootWord is 0x3800 and jump is 0xF7FF. A first word of
    // 0xC005 gives saved = 0xC005 + 0x1001 - 0x3800 = 0x9806.
    const int32_t bootWord = AppFlashSize / 2;
    const auto saved = static_cast<uint16_t>(word + 0x1001 - bootWord);
    const auto jump = static_cast<uint16_t>(0xC000 + bootWord - 1);

    // Worked on a copy so that a failure leaves the caller's image as it was. The last word of
    // the application area must be free in the image. A last segment that already reaches into
    // the last page is extended to the area's end instead of being overlapped by a page of its
    // own, so no byte is covered twice.
    TPrgData patched = Data;
    const int32_t lastPage = AppFlashSize - PageSize;
    const TPrgSegment& last = patched.back();
    const auto lastEnd = static_cast<int32_t>(last.Address + last.Data.size());
    // Example with AppFlashSize 0x7000 and 128-byte pages (lastPage 0x6F80): a last segment ending
    // at 0x1200 gets a new $FF page at 0x6F80. One ending at 0x6FC0 is extended with $FF to 0x7000
    // instead.
    if (lastEnd <= lastPage) {
        patched.push_back({lastPage, TByteArray(static_cast<size_t>(PageSize), 0xFF)});
    } else if (lastEnd < AppFlashSize) {
        patched.back().Data.resize(static_cast<size_t>(AppFlashSize - last.Address), 0xFF);
    }
    TByteArray& tail = patched.back().Data;
    // The word slot at AppFlashSize - 2 must lie in the last segment and hold $FF $FF. Otherwise
    // the patch fails with the same not-found error.
    const int32_t offset = AppFlashSize - 2 - patched.back().Address;
    if (offset < 0 || offset + 2 > static_cast<int32_t>(tail.size()) ||
        tail[static_cast<size_t>(offset)] != 0xFF ||
        tail[static_cast<size_t>(offset) + 1] != 0xFF) {
        throw notFound;
    }
    tail[static_cast<size_t>(offset)] = static_cast<uint8_t>(saved);
    tail[static_cast<size_t>(offset) + 1] = static_cast<uint8_t>(saved >> 8);
    patched.front().Data[0] = static_cast<uint8_t>(jump);
    patched.front().Data[1] = static_cast<uint8_t>(jump >> 8);
    // The caller's image is replaced only after every check has passed.
    Data = std::move(patched);
}

} // namespace varnos
