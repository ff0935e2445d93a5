/*
 * Tests how part description XML files become device table lines, and how the table is written and
 * read back. BuildDeviceTableLines scans a folder for .xml files in either letter case and passes
 * over those it cannot use. It returns the header plus one line per part, in order without regard
 * to letter case. WriteDeviceTableFile replaces its target whole, and TDeviceTable::LoadFromFile
 * refuses odd files and sizes outside the AVR range. The tools folder comes from AVR_TOOLS_PATH,
 * and fixtures live in a fresh temporary folder.
 */
#include "engine/DeviceTable.h"
#include "engine/DeviceTableBuilder.h"
#include "engine/ToolsPath.h"
#include "engine/VarnosIntf.h"
#include "xml/lumoxmldata.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace varnos;

// Owns a unique folder made by mkdtemp from the XXXXXX pattern. The destructor reports a failed
// removal through Ec instead of throwing.
class TempFolder {
public:
    TempFolder() {
        std::string Pattern = (fs::temp_directory_path() / "devtable-XXXXXX").string();
        if (::mkdtemp(Pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        Path = Pattern;
    }
    ~TempFolder() {
        std::error_code Ec;
        fs::remove_all(Path, Ec);
    }
    // Creates any subfolders named in Name, writes Text byte for byte, and returns the full path
    // so callers can resize or link to it.
    std::string Write(const std::string& Name, const std::string& Text) const {
        const fs::path P = Path / Name;
        fs::create_directories(P.parent_path());
        std::ofstream(P, std::ios::binary) << Text;
        return P.string();
    }
    fs::path Path;
};

// Sets or clears an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // Only the pointer Name is kept, so the string passed in must outlive this object. The old
    // value is copied before setenv, which may change the storage getenv pointed to.
    ScopedEnv(const char* Name, const char* Value) : Name_(Name) {
        if (const char* Old = std::getenv(Name)) {
            Old_ = Old;
        }
        if (Value != nullptr) {
            setenv(Name, Value, 1);
        } else {
            unsetenv(Name);
        }
    }
    ~ScopedEnv() {
        if (Old_) {
            setenv(Name_, Old_->c_str(), 1);
        } else {
            unsetenv(Name_);
        }
    }

private:
    const char* Name_;
    std::optional<std::string> Old_;
};

// The defaults give the ATmega8 line below. An empty PageSize or Eeprom leaves that element out,
// and WithSig0 false leaves out the first signature byte.
struct Part {
    std::string Name;
    std::string Sig0 = "$1E", Sig1 = "$93", Sig2 = "$07";
    std::string PageSize = "32";
    std::string Eeprom = "512";
    bool WithSig0 = true;
};

// Builds the part text with CRLF line ends. Flash is 8192, SRAM is 1024 bytes from $60, and the
// boot sizes are 4, 8, 16 and 32 pages.
std::string PartXml(const Part& P) {
    std::string S = "<?xml version=\"1.0\"?>\r\n<AVRPART>\r\n  <ADMIN>\r\n    <PART_NAME>" +
                    P.Name + "</PART_NAME>\r\n    <SIGNATURE>";
    if (P.WithSig0) {
        S += "<ADDR000>" + P.Sig0 + "</ADDR000>";
    }
    S += "<ADDR001>" + P.Sig1 + "</ADDR001><ADDR002>" + P.Sig2 + "</ADDR002></SIGNATURE>\r\n";
    S += "  </ADMIN>\r\n  <MEMORY><PROG_FLASH>8192</PROG_FLASH>";
    if (!P.Eeprom.empty()) {
        S += "<EEPROM>" + P.Eeprom + "</EEPROM>";
    }
    S += "<INT_SRAM><SIZE>1024</SIZE><START_ADDR>$60</START_ADDR></INT_SRAM><BOOT_CONFIG>";
    if (!P.PageSize.empty()) {
        S += "<PAGESIZE>" + P.PageSize + "</PAGESIZE>";
    }
    S += "<BOOTSZMODE1><PAGES>4</PAGES></BOOTSZMODE1><BOOTSZMODE2><PAGES>8</PAGES></BOOTSZMODE2>"
         "<BOOTSZMODE3><PAGES>16</PAGES></BOOTSZMODE3><BOOTSZMODE4><PAGES>32</PAGES>"
         "</BOOTSZMODE4></BOOT_CONFIG></MEMORY>\r\n</AVRPART>\r\n";
    return S;
}

TEST(DeviceTableBuilder, LinesFromFixtureParts) {
    TempFolder Dir;
    Dir.Write("ATmega8.xml", PartXml({.Name = "ATmega8"}));
    Dir.Write("b.XML", PartXml({.Name = "abc", .Sig2 = "$08"}));
    Dir.Write("c.xml", PartXml({.Name = "ABD", .Sig2 = "$08", .Eeprom = ""}));
    Dir.Write("nopage.xml", PartXml({.Name = "NoPage", .PageSize = ""}));
    Dir.Write("nosig.xml", PartXml({.Name = "NoSig", .WithSig0 = false}));
    Dir.Write("badsig.xml", PartXml({.Name = "BadSig", .Sig1 = "9x"}));
    Dir.Write("long.xml", PartXml({.Name = "AVeryLongPartName", .Sig1 = "0x95", .Sig2 = "2"}));
    Dir.Write("broken.xml", PartXml({.Name = "Broken"}).substr(0, 200));
    // 2^27 words: a page of 256 MiB, which the table's reader would refuse
    Dir.Write("hugepage.xml",
              PartXml({.Name = "HugePage", .Sig2 = "$09", .PageSize = "134217728"}));
    Dir.Write("notes.txt", PartXml({.Name = "Text"}));
    fs::create_directories(Dir.Path / "folder.xml");

    // Traced for ATmega8: the ID 9307 comes from signature bytes 2 and 3, and the full signature
    // is 1E9307. The name is padded to 13 characters. Then come flash 8192, EEPROM 512, SRAM 1024,
    // SRAM start $60 = 96, page 32 words = 64 bytes, and the four boot sizes in pages.
    const std::vector<std::string> Expected = {
        DeviceTableHeader,
        "9307=1E9307, ATmega8      ,   8192,  512, 1024,  96,  64,  4,  8, 16, 32",
        // same ID: adjacent, in order without regard to letter case; no EEPROM gives 0
        "9308=1E9308, abc          ,   8192,  512, 1024,  96,  64,  4,  8, 16, 32",
        "9308=1E9308, ABD          ,   8192,    0, 1024,  96,  64,  4,  8, 16, 32",
        // a long name is written in full
        "9502=1E9502, AVeryLongPartName,   8192,  512, 1024,  96,  64,  4,  8, 16, 32"};
    EXPECT_EQ(BuildDeviceTableLines(Dir.Path.string()), Expected);
}

// Files that are too large, or no files at all, are skipped like damaged ones; the size is
// judged before reading, so the sparse 1 GiB file costs nothing.
TEST(DeviceTableBuilder, FilesBeyondTheBoundsAreSkipped) {
    TempFolder Dir;
    Dir.Write("ATmega8.xml", PartXml({.Name = "ATmega8"}));
    // Grown to 1 GiB without writing the added bytes, so the file stays sparse. Its part, with ID
    // 9308, must not appear.
    fs::resize_file(Dir.Write("huge.xml", PartXml({.Name = "Huge", .Sig2 = "$08"})),
                    uintmax_t{1} << 30);
    Dir.Write("includer.xml", "<AVRPART><xi:include href='huge.xml'/></AVRPART>");
    // A FIFO with no writer; reading it would block, so it must be passed over like the damaged
    // files.
    ASSERT_EQ(mkfifo((Dir.Path / "fifo.xml").c_str(), 0600), 0);
    EXPECT_EQ(BuildDeviceTableLines(Dir.Path.string()),
              (std::vector<std::string>{
                  DeviceTableHeader,
                  "9307=1E9307, ATmega8      ,   8192,  512, 1024,  96,  64,  4,  8, 16, 32"}));
}

// Reads the built line back through TDeviceTable. The identification bytes 93 07 select the
// ATmega8 line, whose page size is 64 bytes and whose SRAM starts at 0x60.
TEST(DeviceTableBuilder, LineIsReadBackByTheIdentification) {
    TempFolder Dir;
    Dir.Write("p.xml", PartXml({.Name = "ATmega8"}));
    TDeviceTable Table(BuildDeviceTableLines(Dir.Path.string()));
    TDeviceData Device;
    ASSERT_TRUE(Table.IdentifyDevice({0x93, 0x07, 0x02, 0x04, 0x30}, Device));
    EXPECT_EQ(Device.Name, "ATmega8");
    EXPECT_EQ(Device.PageSize, 64);
    EXPECT_EQ(Device.RamStart, 0x60);
}

// A folder that does not exist is no error; the result is the header alone.
TEST(DeviceTableBuilder, MissingFolderGivesTheHeaderAlone) {
    TempFolder Dir;
    EXPECT_EQ(BuildDeviceTableLines((Dir.Path / "none").string()),
              std::vector<std::string>{DeviceTableHeader});
}

std::string ReadAll(const std::string& File) {
    std::ifstream In(File, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// The subfolder does not exist yet. Each line gets CRLF, and the second, shorter write leaves
// nothing of the first.
TEST(DeviceTableBuilder, WritesCrLfLinesAndReplacesTheFileWhole) {
    TempFolder Dir;
    const std::string File = (Dir.Path / "sub" / "table.dev").string();
    WriteDeviceTableFile(File, {"one", "two"});
    EXPECT_EQ(ReadAll(File), "one\r\ntwo\r\n");
    WriteDeviceTableFile(File, {"three"});
    EXPECT_EQ(ReadAll(File), "three\r\n");
    // nothing but the table is left in the folder
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path / "sub"), fs::directory_iterator()), 1);
}

TEST(DeviceTableBuilder, WriteFailureRaisesAndLeavesTheOldFile) {
    TempFolder Dir;
    const std::string Blocker = Dir.Write("blocker", "x");
    // A regular file standing where the parent folder should be makes the write fail.
    EXPECT_THROW(WriteDeviceTableFile(Blocker + "/table.dev", {"a"}), std::runtime_error);
    // a folder in the way of the target: the rename fails, the temporary file goes away
    fs::create_directories(Dir.Path / "table.dev" / "inner");
    EXPECT_THROW(WriteDeviceTableFile((Dir.Path / "table.dev").string(), {"a"}),
                 std::runtime_error);
    // Only blocker and the table.dev folder remain, so no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path), fs::directory_iterator()), 2);
    EXPECT_EQ(ReadAll(Blocker), "x");
}

// Sizes no AVR device has are refused when the table is read, with the line's number; the
// bounds themselves pass, and a field that is no number is left to the identification.
TEST(DeviceTableFile, SizesBeyondEveryAvrDeviceAreRefusedWithTheLineNumber) {
    TempFolder Dir;
    const std::string Good =
        "9307=1E9307, ATmega8      ,   8192,  512, 1024,  96,  64,  4,  8, 16, 32";
    // Each field sits at its upper bound: flash 8388608; EEPROM, SRAM and SRAM offset 65536; page
    // 1024; boot sizes 255.
    const std::string AtBounds =
        "9308=1E9308, BOUNDS       ,8388608,65536,65536,65536,1024,255,255,255,255";
    const std::string NoNumber =
        "9309=1E9309, NONUMBER     ,     8k,  512, 1024,  96,  64,  4,  8, 16, 32";
    const std::string File =
        Dir.Write("ok.dev", std::string(DeviceTableHeader) + "\r\n" + Good + "\r\n" + AtBounds +
                                "\r\n" + NoNumber + "\r\n");
    // The header plus three lines: the line at the bounds and the line with "8k" both load.
    EXPECT_EQ(TDeviceTable::LoadFromFile(File).Lines().size(), 4u);

    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"9307=1E9307, HUGEPAGE     ,   8192,  512, 1024,  96,268435456,  4,  8, 16, 32",
         "Page 268435456 is no size of an AVR device (0 to 1024)"},
        {"9307=1E9307, HUGEFLASH    ,8388609,  512, 1024,  96,  64,  4,  8, 16, 32",
         "Flash 8388609 is no size of an AVR device (0 to 8388608)"},
        {"9307=1E9307, NEGEEPROM    ,   8192,   -1, 1024,  96,  64,  4,  8, 16, 32",
         "E2P -1 is no size of an AVR device (0 to 65536)"},
        {"9307=1E9307, HUGESRAM     ,   8192,  512,$7FFFFFFF,  96,  64,  4,  8, 16, 32",
         "SRAM 2147483647 is no size of an AVR device (0 to 65536)"},
        {"9307=1E9307, HUGEOFS      ,   8192,  512, 1024,65537,  64,  4,  8, 16, 32",
         "Ofs 65537 is no size of an AVR device (0 to 65536)"},
        {"9307=1E9307, HUGEBOOT     ,   8192,  512, 1024,  96,  64,  4,  8, 16,256",
         "BZ4 256 is no size of an AVR device (0 to 255)"}};
    for (const auto& [Line, Why] : Cases) {
        // The same file name is rewritten for each case, so each load sees only the current bad
        // line.
        const std::string Bad = Dir.Write("bad.dev", std::string(DeviceTableHeader) + "\r\n" +
                                                         Good + "\r\n" + Line + "\r\n");
        try {
            TDeviceTable::LoadFromFile(Bad);
            ADD_FAILURE() << "loaded " << Line;
        } catch (const Exception& E) {
            EXPECT_EQ(std::string(E.what()), "Error: device table \"" + Bad + "\", line 3: " + Why);
        }
    }
}

// Only a regular file of a bounded size is read: a FIFO must not hang the start (it is opened
// without waiting for a writer), a link to /dev/zero must not fill the memory.
TEST(DeviceTableFile, OnlyARegularFileOfABoundedSizeIsRead) {
    TempFolder Dir;
    ASSERT_EQ(mkfifo((Dir.Path / "fifo.dev").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", Dir.Path / "zero.dev");
    // One byte over MaxDeviceTableBytes, made by resize_file without writing the data.
    fs::resize_file(Dir.Write("large.dev", DeviceTableHeader), MaxDeviceTableBytes + 1);
    fs::create_directories(Dir.Path / "folder.dev");
    // All five paths must fail with the same message prefix, checked by rfind at position 0. The
    // reason after the colon is left free.
    for (const char* Name : {"fifo.dev", "zero.dev", "large.dev", "folder.dev", "missing.dev"}) {
        const std::string File = (Dir.Path / Name).string();
        try {
            TDeviceTable::LoadFromFile(File);
            ADD_FAILURE() << "loaded " << Name;
        } catch (const Exception& E) {
            EXPECT_EQ(std::string(E.what()).rfind(
                          "Error: can not read device table \"" + File + "\": ", 0),
                      0u)
                << E.what();
        }
    }
}

TEST(ToolsPath, FromTheEnvironmentWithATrailingSlash) {
    // Unset and empty both give the default folder. A trailing slash is added only when one is
    // missing, and in each case the part description folder sits inside the tools folder.
    const std::vector<std::pair<const char*, std::string>> Cases = {
        {nullptr, "/usr/share/avrtools/"},
        {"", "/usr/share/avrtools/"},
        {"/opt/avr", "/opt/avr/"},
        {"/opt/avr/", "/opt/avr/"}};
    for (const auto& [Value, Expected] : Cases) {
        ScopedEnv Env("AVR_TOOLS_PATH", Value);
        EXPECT_EQ(GetAVRToolsPath(), Expected);
        EXPECT_EQ(GetPartDescriptionPath(), Expected + "PartDescriptionFiles/");
    }
}

// Names match file names without regard to letter case. A name with no file, even an empty name,
// gives the folder plus the name as it stands plus ".xml".
TEST(ToolsPath, PartDescriptionFileIsFoundInAnyLetterCase) {
    TempFolder Dir;
    ScopedEnv Env("AVR_TOOLS_PATH", Dir.Path.c_str());
    const std::string Folder = (Dir.Path / "PartDescriptionFiles").string() + "/";
    Dir.Write("PartDescriptionFiles/atmega8.xml", "<a/>");
    Dir.Write("PartDescriptionFiles/ATtiny13.xml", "<a/>");
    EXPECT_EQ(FindPartDescriptionFile("ATmega8"), Folder + "atmega8.xml");
    EXPECT_EQ(FindPartDescriptionFile("ATtiny13"), Folder + "ATtiny13.xml");
    EXPECT_EQ(FindPartDescriptionFile("ATmega8, ATmega8A"), Folder + "ATmega8, ATmega8A.xml");
    EXPECT_EQ(FindPartDescriptionFile(""), Folder + ".xml");
}

// BuildDeviceTable takes its input from PartDescriptionFiles under AVR_TOOLS_PATH. Its output is
// the header and one part line, each ending in CRLF.
TEST(DeviceTableBuilder, BuildsFromTheToolSetFolder) {
    TempFolder Dir;
    ScopedEnv Env("AVR_TOOLS_PATH", Dir.Path.c_str());
    Dir.Write("PartDescriptionFiles/ATmega8.xml", PartXml({.Name = "ATmega8"}));
    const std::string File = (Dir.Path / "t.dev").string();
    BuildDeviceTable(File);
    EXPECT_EQ(
        ReadAll(File),
        std::string(DeviceTableHeader) +
            "\r\n9307=1E9307, ATmega8      ,   8192,  512, 1024,  96,  64,  4,  8, 16, 32\r\n");
}

TEST(DeviceTableBuilder, RealPartDescriptionFiles) {
    // Runs on the real part description files when VARNOS_PARTDESC_DIR names an existing folder,
    // and is skipped otherwise.
    const fs::path Folder = VARNOS_PARTDESC_DIR;
    if (!fs::is_directory(Folder)) {
        GTEST_SKIP() << "no part description files";
    }
    const std::vector<std::string> Lines = BuildDeviceTableLines(Folder.string());
    ASSERT_GT(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], DeviceTableHeader);
    std::map<std::string, size_t> LastLineOfId;
    std::set<std::string> Names;
    // Lines must be in order once turned to lower case, and lines that share the 4-character ID
    // must be next to each other.
    for (size_t I = 1; I < Lines.size(); ++I) {
        if (I > 1) {
            std::string A = Lines[I - 1];
            std::string B = Lines[I];
            for (std::string* S : {&A, &B}) {
                for (char& C : *S) {
                    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
                }
            }
            EXPECT_LE(A, B) << "line " << I;
        }
        const std::string Id = Lines[I].substr(0, 4);
        if (LastLineOfId.count(Id)) {
            EXPECT_EQ(LastLineOfId[Id], I - 1) << "aliases of " << Id << " not adjacent";
        }
        LastLineOfId[Id] = I;
        // The name starts at column 13, after "9307=1E9307, ", runs to the next comma, and has its
        // padding trimmed.
        std::string Name = Lines[I].substr(13, Lines[I].find(',', 13) - 13);
        Name.erase(Name.find_last_not_of(' ') + 1);
        Names.insert(Name);
    }
    // Parts without a page size get no line: judged here from the raw text of the files.
    std::set<std::string> Paged;
    // Counts, apart from the builder, which parts should get a line. A part counts when <PAGESIZE>
    // lies inside BOOT_CONFIG and holds a positive number followed directly by '<'. The file name
    // stem is taken as the part name.
    for (const auto& Entry : fs::directory_iterator(Folder)) {
        const std::string Text = ReadAll(Entry.path().string());
        const size_t Boot = Text.find("<BOOT_CONFIG>");
        // If Boot is npos, the search from npos also gives npos, so the check below covers both
        // cases.
        const size_t Page = Text.find("<PAGESIZE>", Boot);
        if (Boot == std::string::npos || Page == std::string::npos ||
            Page > Text.find("</BOOT_CONFIG>", Boot)) {
            continue;
        }
        // a number with anything after it ("16 ") is no number
        char* End = nullptr;
        // 10 is the length of "<PAGESIZE>", so parsing starts at the first digit.
        const long Value = std::strtol(Text.c_str() + Page + 10, &End, 10);
        if (Value > 0 && *End == '<') {
            Paged.insert(Entry.path().stem().string());
        }
    }
    EXPECT_EQ(Names, Paged);
    // Each built line must pass CheckDeviceSizes, and a write followed by a load must return the
    // lines unchanged.
    for (size_t I = 1; I < Lines.size(); ++I) {
        EXPECT_EQ(CheckDeviceSizes(Lines[I]), std::nullopt) << Lines[I];
    }
    TempFolder Dir;
    const std::string File = (Dir.Path / "real.dev").string();
    WriteDeviceTableFile(File, Lines);
    EXPECT_EQ(TDeviceTable::LoadFromFile(File).Lines(), Lines);
    const std::string Mega8 =
        "9307=1E9307, ATmega8      ,   8192,  512, 1024,  96,  64,  4,  8, 16, 32";
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), Mega8), Lines.end());
}

} // namespace
