/*
 * Builds the device table from a folder of part description XML files. BuildDeviceTableLines lists
 * the folder, loads each file and asks DeviceTableLine for one formatted line. Each line is
 * checked with the same CheckDeviceSizes the table reader uses, so a built table always loads. The
 * lines are sorted, the header is put in front, and WriteDeviceTableFile stores them with CR LF
 * endings. NoDevicesNotice explains what to do when the result lists no device.
 */
#include "engine/DeviceTableBuilder.h"

#include "engine/AsciiCase.h"
#include "engine/DeviceTable.h"
#include "engine/ToolsPath.h"
#include "fileio/WholeFile.h"
#include "xml/lumoxmldata.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace varnos {

namespace {

int32_t RequiredNumber(TxdataNode& Document, const char* Path) {
    int32_t Value = 0;
    const std::string Text = Document.GetValue(Path);
    // A missing value arrives as empty text, which ParseTableInteger refuses, so a missing
    // signature byte raises too.
    if (!ParseTableInteger(Text, Value)) {
        throw std::runtime_error(std::string(Path) + ": '" + Text + "' is not a valid integer");
    }
    return Value;
}

int32_t NumberOrZero(TxdataNode& Document, const char* Path) {
    int32_t Value = 0;
    return ParseTableInteger(Document.GetValue(Path), Value) ? Value : 0;
}

// Pads on the right to Width characters (UTF-8 sequences count as one), never cuts.
std::string PadRight(const std::string& Text, size_t Width) {
    size_t Chars = 0;
    for (char C : Text) {
        // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted. "é", which is
        // two bytes, counts as one character.
        if ((static_cast<unsigned char>(C) & 0xC0) != 0x80) {
            ++Chars;
        }
    }
    return Chars >= Width ? Text : Text + std::string(Width - Chars, ' ');
}

bool HasXmlExtension(const std::string& Name) {
    return Name.size() >= 4 &&
           EqualsIgnoringCase(std::string_view(Name).substr(Name.size() - 4), ".xml");
}

} // namespace

std::optional<std::string> DeviceTableLine(TxdataNode& Document) {
    // A part without a positive boot page size gives no line, so it is left out of the table
    // instead of raising.
    if (NumberOrZero(Document, "MEMORY/BOOT_CONFIG/PAGESIZE") <= 0) {
        return std::nullopt;
    }
    const int32_t Sig0 = RequiredNumber(Document, "ADMIN/SIGNATURE/ADDR000");
    const int32_t Sig1 = RequiredNumber(Document, "ADMIN/SIGNATURE/ADDR001");
    const int32_t Sig2 = RequiredNumber(Document, "ADMIN/SIGNATURE/ADDR002");
    const std::string Name = Document.GetValue("ADMIN/PART_NAME");
    const int32_t Flash = NumberOrZero(Document, "MEMORY/PROG_FLASH");
    const int32_t Eeprom = NumberOrZero(Document, "MEMORY/EEPROM");
    const int32_t Sram = NumberOrZero(Document, "MEMORY/INT_SRAM/SIZE");
    const int32_t SramStart = NumberOrZero(Document, "MEMORY/INT_SRAM/START_ADDR");
    // The file gives the page size in 16-bit words.
    const int32_t Page = static_cast<int32_t>(
        static_cast<uint32_t>(NumberOrZero(Document, "MEMORY/BOOT_CONFIG/PAGESIZE")) * 2u);
    const int32_t Bz1 = NumberOrZero(Document, "MEMORY/BOOT_CONFIG/BOOTSZMODE1/PAGES");
    const int32_t Bz2 = NumberOrZero(Document, "MEMORY/BOOT_CONFIG/BOOTSZMODE2/PAGES");
    const int32_t Bz3 = NumberOrZero(Document, "MEMORY/BOOT_CONFIG/BOOTSZMODE3/PAGES");
    const int32_t Bz4 = NumberOrZero(Document, "MEMORY/BOOT_CONFIG/BOOTSZMODE4/PAGES");

    char Id[64];
    // Bytes 0x01 0x02 0x03 give "0203=010203, ". The ID is the two lower signature bytes, which
    // IdentifyDevice rebuilds as Signature & 0xFFFF.
    std::snprintf(Id, sizeof Id, "%02X%02X=%02X%02X%02X, ", static_cast<unsigned>(Sig1),
                  static_cast<unsigned>(Sig2), static_cast<unsigned>(Sig0),
                  static_cast<unsigned>(Sig1), static_cast<unsigned>(Sig2));
    char Numbers[128];
    std::snprintf(Numbers, sizeof Numbers, ",%7d,%5d,%5d,%4d,%4d,%3d,%3d,%3d,%3d", Flash, Eeprom,
                  Sram, SramStart, Page, Bz1, Bz2, Bz3, Bz4);
    std::string Line = std::string(Id) + PadRight(Name, 13) + Numbers;
    // A line the table's reader would refuse would keep every later start from working.
    if (const std::optional<std::string> Why = CheckDeviceSizes(Line)) {
        throw std::runtime_error(*Why);
    }
    return Line;
}

std::vector<std::string> BuildDeviceTableLines(const std::string& Folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> Files;
    std::error_code Ec;
    // A folder error ends the listing without raising, so a missing folder gives no files.
    for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
        const std::string Name = It->path().filename().string();
        if (HasXmlExtension(Name)) {
            Files.push_back(It->path().string());
        }
    }
    // Sorting the paths makes the order of loading independent of the directory order.
    std::sort(Files.begin(), Files.end());

    std::vector<std::string> Lines;
    for (const std::string& File : Files) {
        try {
            std::unique_ptr<TxdataDocument> Document = LoadXdataDocument(File);
            if (std::optional<std::string> Line = DeviceTableLine(*Document)) {
                Lines.push_back(std::move(*Line));
            }
        } catch (...) {
            // A file that cannot be read, parsed or used is no device.
        }
    }
    // The lines start with their IDs, so this orders the table by ID. The stable sort keeps lines
    // with the same ID in path order, which makes them the alias lines that IdentifyDevice joins.
    std::stable_sort(Lines.begin(), Lines.end(), [](const std::string& A, const std::string& B) {
        return LessIgnoringCase(A, B);
    });
    // The header is inserted after sorting, so it always stays first.
    Lines.insert(Lines.begin(), DeviceTableHeader);
    return Lines;
}

void WriteDeviceTableFile(const std::string& FileName, const std::vector<std::string>& Lines) {
    std::string Text;
    for (const std::string& Line : Lines) {
        Text += Line;
        Text += "\r\n";
    }
    if (const fileio::TWholeFileResult Result =
            fileio::TryWriteFileAtomic(FileName, Text, 0666, fileio::TFolders::Make);
        Result.Failed()) {
        throw std::runtime_error("Cannot create file \"" + FileName + "\". " + Result.Reason());
    }
}

void BuildDeviceTable(const std::string& FileName) {
    WriteDeviceTableFile(FileName, BuildDeviceTableLines(GetPartDescriptionPath()));
}

std::string NoDevicesNotice(const std::string& FileName) {
    return "The device table \"" + FileName +
           "\" lists no device, so no device can be identified: it is built only when it is "
           "missing, from the part description files in \"" +
           GetPartDescriptionPath() +
           "\". Install them there or set AVR_TOOLS_PATH, then delete \"" + FileName + "\".";
}

} // namespace varnos
