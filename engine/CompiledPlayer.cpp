/*
 * Reads the header fields in the order WriteCompiledHeader writes them: magic, text, signature,
 * boot pages, version and options. Each field is checked against the connected device, and the
 * options are checked against its capabilities. Only after that does PlayRecords read the command
 * records one by one and pass each to the command set until the stream ends. Any mismatch or
 * failing command raises, so no record is sent for a file meant for another device.
 */
#include "engine/CompiledPlayer.h"

#include "engine/CompiledFile.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace varnos {

namespace {

// Applies to FLASH when it is programmed or verified, and to EEPROM when it is programmed.
// Encrypted data needs spDecrypt. A device whose capability has the matching encrypted bit set
// refuses plain data.
void CheckOptions(uint16_t Options, uint8_t Caps) {
    auto check = [Caps, Options](uint16_t Encrypted, int32_t Demanded) {
        if ((Options & Encrypted) != 0 && (Caps & spDecrypt) == 0) {
            throw Exception("Error: no bootloader support for decryption");
        }
        if ((Caps & Demanded) != 0 && (Options & Encrypted) == 0) {
            throw Exception("Error: no bootloader support for unencrypted data");
        }
    };
    if ((Options & (coProgramFlash | coVerifyFlash)) != 0) {
        check(coFlashEncrypted, spFlashEncrypted);
    }
    if ((Options & coProgramEeprom) != 0) {
        check(coEepromEncrypted, spEepromEncrypted);
    }
}

// Erase and full-verify lines appear only when FLASH is programmed. Verify without programming
// gets its own lines.
void ListOptions(uint16_t Options, const TInfoLine& Info) {
    Info("selected options in compiled file:");
    if ((Options & coProgramFlash) != 0) {
        Info("- programming FLASH");
        if ((Options & coFlashEncrypted) != 0) {
            Info("- FLASH data are encrypted");
        }
        if ((Options & coEraseFlash) != 0) {
            Info("- erase FLASH during programming");
        }
        if ((Options & coVerifyFlash) != 0) {
            Info("- full verify FLASH after programing");
        }
    } else if ((Options & coVerifyFlash) != 0) {
        Info("- full verify FLASH");
        if ((Options & coFlashEncrypted) != 0) {
            Info("- FLASH data are encrypted");
        }
    }
    if ((Options & coProgramEeprom) != 0) {
        Info("- programming EEPROM");
        if ((Options & coEepromEncrypted) != 0) {
            Info("- EEPROM data are encrypted");
        }
        if ((Options & coEepromFull) != 0) {
            Info("- EEPROM will be fully programmed");
        }
    }
}

// A do-while, so at least one record is read. A stream that ends inside a record raises from the
// reading helper.
void PlayRecords(TStream& Stream, ICommandSet& Commands) {
    // The size of the latest data block. The WriteEeprom record takes it as its size, and it is 0
    // before any block.
    int32_t lastBufferLength = 0;
    std::vector<uint8_t> data;
    do {
        const uint8_t code = ReadU8(Stream);
        switch (code) {
        case cmdSetAddr:
            Commands.SetAddr(static_cast<int32_t>(ReadU24(Stream)));
            break;
        case cmdSetBuffer: {
            const uint8_t mode = ReadU8(Stream);
            const int32_t length = ReadU16(Stream);
            // The vector is reused for every block, up to 65535 bytes.
            data.resize(static_cast<size_t>(length));
            Stream.ReadBuffer(data.data(), length);
            lastBufferLength = length;
            Commands.SetBuffer(data.data(), length, mode);
            break;
        }
        case cmdRun:
            Commands.Run(ReadU8(Stream));
            break;
        case cmdWriteFlash:
            Commands.WriteFlash(ReadU8(Stream));
            break;
        case cmdEraseFlash:
            Commands.EraseFlash(ReadU8(Stream));
            break;
        case cmdVerifyFlash:
            // A verify the bootloader refused earlier in this connection is not sent again;
            // passing over it would report FLASH as verified that nobody compared.
            if (!Commands.VerifyFlash(ReadU8(Stream))) {
                throw Exception("Error: No bootloader support for verify FLASH");
            }
            break;
        case cmdReadEeprom:
        case cmdReadRam:
            // Read records carry one operand, which is skipped, and nothing is sent.
            ReadU8(Stream);
            break;
        case cmdWriteEeprom:
            // Likewise an EEPROM write that is not sent; one without data has nothing to write.
            if (!Commands.WriteEeprom(lastBufferLength, ReadU8(Stream)) && lastBufferLength > 0) {
                throw Exception("Error: No bootloader support for writing EEPROM content");
            }
            break;
        default: {
            char text[64];
            // The code is shown as two hex digits, so 0x3C appears as "3C".
            std::snprintf(text, sizeof text, "Error: invalid command \"%02X\" in encryted file",
                          code);
            throw Exception(text);
        }
        }
    } while (Stream.GetPosition() < Stream.GetSize());
}

} // namespace

// For example, (32768 - 30720) / 128 = 16 boot pages. A page size of 0 gives 0.
int32_t BootPagesOf(IDevice& Device) {
    const int32_t page = Device.GetPageSize();
    return page > 0 ? (Device.GetFlashSize() - Device.GetAppFlashSize()) / page : 0;
}

bool PlayCompiled(TStream& Stream, bool Quiet, IDevice& Device, ICommandSet& Commands,
                  const TInfoLine& Info, const TTickClock& Clock) {
    // The timer starts before the header is read, so the last line covers the checks too.
    const uint32_t start = Clock();
    Stream.SetPosition(0);
    std::array<uint8_t, CompiledMagic.size()> magic{};
    Stream.ReadBuffer(magic.data(), static_cast<int32_t>(magic.size()));
    // Only a wrong magic returns false; every later mismatch raises.
    if (magic != CompiledMagic) {
        return false;
    }
    if (!Quiet) {
        Info("execute compiled data");
    }
    const uint8_t textLength = ReadU8(Stream);
    std::string text(textLength, '\0');
    Stream.ReadBuffer(text.data(), textLength);
    if (!text.empty() && !Quiet) {
        Info(text);
    }
    if (ReadU32(Stream) != static_cast<uint32_t>(Device.GetSignature())) {
        throw Exception("Error: compiled file is not valid for device \"" + Device.GetName() +
                        "\"");
    }
    const uint8_t bootPages = ReadU8(Stream);
    // Both sides are compared as 8-bit values. The version byte is read only when the boot pages
    // match, and a mismatch raises either way.
    if (bootPages != static_cast<uint8_t>(BootPagesOf(Device)) ||
        ReadU8(Stream) != static_cast<uint8_t>(Device.GetVersion())) {
        throw Exception("Error: compiled file is for another bootloader version\"");
    }
    const uint16_t options = ReadU16(Stream);
    // Capabilities are checked before any record goes out.
    CheckOptions(options, Device.GetCaps());
    if (!Quiet) {
        ListOptions(options, Info);
    }
    PlayRecords(Stream, Commands);
    if (!Quiet) {
        Info("executed in " + SecondsBetween(start, Clock()) + " sec");
    }
    return true;
}

} // namespace varnos
