/*
 * Tests the INI settings file: raw bytes are written to a fresh temporary folder, loaded with
 * TIniFile, then checked through the read calls and the bytes that Save writes back. Section and
 * key names match in any letter case, and Save writes CRLF while it keeps untouched lines byte for
 * byte. Each name or value is decoded on its own, and the last group of tests covers FIFOs,
 * devices, permissions and symbolic links.
 */
#include "TempFolder.h"
#include "app/IniFile.h"
#include "app/TextEncoding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnos;

namespace {

// Hex may start with 0x, 0X or $ and fills 32 bits, so $FFFFFFFF gives -1 while $100000000 needs
// 33 bits and is refused. Decimal must stay in the int32 range, so 2147483648, one past the
// maximum, gives nullopt. Blanks around the number are trimmed, but an inner blank or trailing
// letters make it fail. Example: 0x4B00 = 4*4096 + 11*256 = 19200.
TEST(IniInteger, ParsesDecimalAndHexSyntax) {
    struct TCase {
        const char* Text;
        std::optional<int32_t> Expected;
    };
    const TCase Cases[] = {
        {"9600", 9600},
        {" 42 ", 42},
        {"0x4B00", 19200},
        {"0X4b00", 19200},
        {"$4B00", 19200},
        {"-5", -5},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", INT32_MIN},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"12abc", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"yes", std::nullopt},
        {"$100000000", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(ParseIniInteger(Case.Text), Case.Expected) << Case.Text;
}

// Folder is declared before Name so it exists when Name is built from it; each test gets its own
// empty folder.
class IniFileTest : public ::testing::Test {
protected:
    TTempFolder Folder;
    std::string Name = Folder.File("test.ini");
};

// A missing file is no error: every read returns its default.
TEST_F(IniFileTest, MissingFileIsEmptyAndNoError) {
    TIniFile Ini(Name);
    EXPECT_NO_THROW(Ini.Load());
    EXPECT_FALSE(Ini.SectionExists("System"));
    EXPECT_EQ(Ini.ReadString("System", "Port", "def"), "def");
    EXPECT_EQ(Ini.ReadInteger("System", "Baudrate", 9600), 9600);
    EXPECT_TRUE(Ini.ReadSection("Ports").empty());
}

// Around the equals sign blanks are trimmed, but commas and quotes stay in the value. ReadBool
// gives false for yes and true for the number 2.
TEST_F(IniFileTest, ReadsNamesWithoutLetterCaseAndValuesAsWritten) {
    TTempFolder::Write(Name, "; comment\n[system]\nPORT = ttyUSB0 \nList=a,b,\"c\"\n"
                             "Baudrate=$4B00\nVerify=yes\nErase=2\n");
    TIniFile Ini(Name);
    Ini.Load();
    EXPECT_EQ(Ini.ReadString("System", "Port", ""), "ttyUSB0");
    EXPECT_EQ(Ini.ReadString("SYSTEM", "list", ""), "a,b,\"c\"");
    EXPECT_EQ(Ini.ReadInteger("System", "Baudrate", 0), 19200);
    EXPECT_FALSE(Ini.ReadBool("System", "Verify", false));
    EXPECT_TRUE(Ini.ReadBool("System", "Erase", false));
}

// Comment lines are skipped and keys keep file order rather than sorted order, and a key with an
// empty value such as m still counts.
TEST_F(IniFileTest, SectionKeysKeepFileOrder) {
    TTempFolder::Write(Name, "[Ports]\r\nz=COM9\r\n; note\r\nA=COM1\r\nm=\r\n[Other]\r\nx=1\r\n");
    TIniFile Ini(Name);
    Ini.Load();
    EXPECT_EQ(Ini.ReadSection("ports"), (std::vector<std::string>{"z", "A", "m"}));
    EXPECT_EQ(Ini.ReadSectionValues("Ports"), (std::vector<std::string>{"COM9", "COM1", ""}));
}

// Every line is saved with CRLF, even lines that were read with LF. A replaced value keeps the
// key's spelling and the text before the equals sign. A new key goes right after the section's
// last key, ahead of the comment that follows it.
TEST_F(IniFileTest, WritingKeepsOtherLinesAndWritesCRLF) {
    TTempFolder::Write(Name, "; my settings\n[System]\nPort = COM1\n# keep me\n\n"
                             "[Timeouts]\nBase=30\n");
    TIniFile Ini(Name);
    Ini.Load();
    Ini.WriteString("system", "port", "ttyUSB1");  // replaced in place, spelling kept
    Ini.WriteInteger("System", "Baudrate", 19200); // appended after the last key
    Ini.WriteString("Ports", "0", "ttyUSB1");      // new section at the end
    Ini.Save();
    EXPECT_EQ(TTempFolder::Read(Name), "; my settings\r\n[System]\r\nPort =ttyUSB1\r\n"
                                       "Baudrate=19200\r\n# keep me\r\n\r\n[Timeouts]\r\n"
                                       "Base=30\r\n[Ports]\r\n0=ttyUSB1\r\n");
}

// Each CR and each LF in a value becomes one space, so CRLF gives two spaces and no new section
// line can appear.
TEST_F(IniFileTest, LineBreaksInValuesCannotStartLinesOfTheirOwn) {
    TIniFile Ini(Name);
    Ini.WriteString("System", "Port", "x\r\n[Timeouts]\nBase=1");
    Ini.Save();
    TIniFile Again(Name);
    Again.Load();
    EXPECT_FALSE(Again.SectionExists("Timeouts"));
    EXPECT_EQ(Again.ReadString("System", "Port", ""), "x  [Timeouts] Base=1");
}

// Save makes the missing folders a and b, and WriteBool stores true as 1.
TEST_F(IniFileTest, SaveCreatesTheFolder) {
    const std::string Deep = Folder.File("a/b/Varnostelica.ini");
    TIniFile Ini(Deep);
    Ini.WriteBool("System", "Verify", true);
    Ini.Save();
    EXPECT_EQ(TTempFolder::Read(Deep), "[System]\r\nVerify=1\r\n");
}

// The length 17 keeps the NUL byte in the string. The NUL makes Load throw, and nothing is kept
// loaded.
TEST_F(IniFileTest, DamagedFileIsReported) {
    TTempFolder::Write(Name, std::string("[System]\nPort=a\0b\n", 17));
    TIniFile Ini(Name);
    EXPECT_THROW(Ini.Load(), EIniFileError);
    EXPECT_FALSE(Ini.SectionExists("System"));
}

// A leading UTF-8 byte order mark is not part of the first section name, and Save writes it back.
TEST_F(IniFileTest, Utf8TextIsNoDamage) {
    TTempFolder::Write(Name, "\xEF\xBB\xBF[System]\nFLASH=/home/j\xC3\xB6rg/\xE2\x82\xAC.hex\n");
    TIniFile Ini(Name);
    Ini.Load();
    EXPECT_EQ(Ini.ReadString("System", "FLASH", ""), "/home/j\xC3\xB6rg/\xE2\x82\xAC.hex");
    Ini.Save();
    EXPECT_EQ(TTempFolder::Read(Name).substr(0, 3), "\xEF\xBB\xBF");
}

// An 8-bit file of the Windows code page: each name or value that is no valid UTF-8 is read as
// Windows-1252, whatever the rest of the file holds.
TEST_F(IniFileTest, EightBitTextIsReadAsWindows1252) {
    // One file mixes values that are valid UTF-8, which stay as they are, with 8-bit values, which
    // are converted.
    const std::string Content = "[Syst\xE8me]\nPort=COM\xE9\n[System]\nPort=/dev/tty\xE9\n"
                                "Sign=\x80\x9F\x81\n\xC4rger=\xC3\n"
                                "FLASH=/home/j\xC3\xB6rg.hex\nEEPROM=\xFF\xFE\n";
    TTempFolder::Write(Name, Content);
    TIniFile Ini(Name);
    ASSERT_NO_THROW(Ini.Load());
    EXPECT_EQ(Ini.ReadString("Syst\xC3\xA8me", "Port", ""), "COM\xC3\xA9");
    EXPECT_EQ(Ini.ReadString("System", "Port", ""), "/dev/tty\xC3\xA9");
    EXPECT_EQ(Ini.ReadString("System", "Sign", ""),
              "\xE2\x82\xAC\xC5\xB8\xC2\x81"); // Euro, Y diaeresis, C1
    EXPECT_EQ(Ini.ReadString("System", "\xC3\x84rger", ""), "\xC3\x83");
    EXPECT_EQ(Ini.ReadString("System", "FLASH", ""), "/home/j\xC3\xB6rg.hex"); // UTF-8 stays
    EXPECT_EQ(Ini.ReadString("System", "EEPROM", ""), "\xC3\xBF\xC3\xBE");

    // Lines nobody writes keep their bytes; a written value is UTF-8 and reads back the same.
    Ini.WriteString("System", "Sign", "\xC3\xA9");
    // Only the written line is encoded anew: Port keeps its original 8-bit byte in the file.
    Ini.Save();
    const std::string Saved = TTempFolder::Read(Name);
    EXPECT_NE(Saved.find("Port=/dev/tty\xE9\r\n"), std::string::npos);
    EXPECT_NE(Saved.find("Sign=\xC3\xA9\r\n"), std::string::npos);
    TIniFile Again(Name);
    Again.Load();
    EXPECT_EQ(Again.ReadString("System", "Sign", ""), "\xC3\xA9");
    EXPECT_EQ(Again.ReadString("System", "Port", ""), "/dev/tty\xC3\xA9");
}

// Only well-formed UTF-8 counts as UTF-8; anything else is a text of the Windows code page.
TEST(TextEncoding, OnlyWellFormedUtf8IsTakenAsIt) {
    struct TCase {
        const char* Name;
        std::string Text;
        bool Valid;
    };
    const TCase Cases[] = {
        {"ASCII", "COM1", true},
        {"two bytes", "j\xC3\xB6rg", true},
        {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"last code point", "\xF4\x8F\xBF\xBF", true},
        {"overlong NUL, lead C0", "\xC0\x80", false},
        {"overlong slash, lead C0", "\xC0\xAF", false},
        {"overlong, lead C1", "\xC1\xBF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut short", "\xE2\x82", false},
        {"lone follow byte", "\x80", false},
        {"lead F8", "\xF8\x88\x80\x80\x80", false},
    };
    // Overlong forms, surrogates, code points past U+10FFFF, cut-short sequences, lone follow
    // bytes and lead bytes of F8 are all refused.
    for (const TCase& Case : Cases)
        EXPECT_EQ(ValidUTF8(Case.Text), Case.Valid) << Case.Name;
    // The overlong form of "/" is the Windows-1252 text "\xC3\x80\xC2\xAF", never a "/".
    EXPECT_EQ(AsUTF8("a\xC0\xAF"
                     "b"),
              "a\xC3\x80\xC2\xAF"
              "b");
    // AsUTF8 maps each of the two bytes to its own two-byte character.
    EXPECT_EQ(AsUTF8("\xC1\xBF"), "\xC3\x81\xC2\xBF");
}

// Only a regular file is read: a FIFO under the file's name would otherwise block the start
// until someone writes to it.
TEST_F(IniFileTest, OnlyARegularFileIsRead) {
    // The FIFO takes the INI file's place; Load must throw and name the path without blocking.
    ASSERT_EQ(::mkfifo(Name.c_str(), 0600), 0);
    TIniFile Fifo(Name);
    try {
        Fifo.Load();
        ADD_FAILURE() << "a FIFO was read";
    } catch (const EIniFileError& E) {
        EXPECT_NE(std::string(E.what()).find(Name), std::string::npos) << E.what();
    }
    const std::string Folder2 = Folder.File("folder.ini");
    // A folder and a character device are refused the same way.
    std::filesystem::create_directory(Folder2);
    TIniFile Directory(Folder2);
    EXPECT_THROW(Directory.Load(), EIniFileError);
    TIniFile Device("/dev/null");
    EXPECT_THROW(Device.Load(), EIniFileError);
}

TEST_F(IniFileTest, ReadOnlyFileIsReportedAndKept) {
    const std::string Old = "[System]\r\nPort=COM1\r\n";
    TTempFolder::Write(Name, Old);
    ::chmod(Name.c_str(), 0444);
    TIniFile Ini(Name);
    Ini.Load();
    Ini.WriteString("System", "Port", "COM2");
    try {
        Ini.Save();
        FAIL() << "no error for a read-only file";
    } catch (const EIniFileError& E) {
        EXPECT_NE(std::string(E.what()).find(Name), std::string::npos) << E.what();
    }
    // The file is unchanged and test.ini is the only entry left in the folder.
    EXPECT_EQ(TTempFolder::Read(Name), Old);
    // no temporary file left behind
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(IniFileTest, ReadOnlyFolderIsReported) {
    // The superuser can write in a read-only folder, so this test could not fail as meant.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";
    TTempFolder::Write(Name, "[System]\r\n");
    ::chmod(Folder.Path().c_str(), 0555);
    TIniFile Ini(Name);
    Ini.WriteString("System", "Port", "COM2");
    // In a folder of mode 0555 no file can be created, so Save throws and the old content stays.
    EXPECT_THROW(Ini.Save(), EIniFileError);
    EXPECT_EQ(TTempFolder::Read(Name), "[System]\r\n");
}

TEST_F(IniFileTest, SaveKeepsPermissionBits) {
    TTempFolder::Write(Name, "[System]\n");
    ::chmod(Name.c_str(), 0640);
    TIniFile Ini(Name);
    Ini.Load();
    Ini.WriteString("System", "Port", "COM2");
    Ini.Save();
    struct stat St {};
    ASSERT_EQ(::stat(Name.c_str(), &St), 0);
    // The mask 07777 keeps the permission and special bits, so the mode must be exactly 0640
    // again.
    EXPECT_EQ(St.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, SaveWritesThroughASymbolicLink) {
    const std::string Real = Folder.File("real.ini");
    TTempFolder::Write(Real, "[System]\n");
    std::filesystem::create_symlink(Real, Name);
    TIniFile Ini(Name);
    Ini.Load();
    Ini.WriteString("System", "Port", "COM2");
    Ini.Save();
    // Save follows the link: Name stays a link, and its target gets the new text.
    EXPECT_TRUE(std::filesystem::is_symlink(Name));
    EXPECT_EQ(TTempFolder::Read(Real), "[System]\r\nPort=COM2\r\n");
}

// K and the second [s] duplicate the first ones because case is ignored. Reads and writes use the
// first match only, and the later lines stay as they were.
TEST_F(IniFileTest, FirstOfDuplicateSectionsAndKeysWins) {
    TTempFolder::Write(Name, "[S]\nk=1\nK=2\n[s]\nk=3\n");
    TIniFile Ini(Name);
    Ini.Load();
    EXPECT_EQ(Ini.ReadInteger("S", "k", 0), 1);
    Ini.WriteInteger("S", "k", 9);
    EXPECT_EQ(Ini.Text(), "[S]\r\nk=9\r\nK=2\r\n[s]\r\nk=3\r\n");
}

} // namespace
