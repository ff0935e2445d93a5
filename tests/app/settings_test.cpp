/*
 * Tests TSettings, which loads the program's settings from an ini file and saves them back,
 * together with the helpers it uses: window bounds on screens, timeouts by baud rate, file
 * histories, folder parts and trimming. Make builds settings whose FileExists looks only into the
 * Existing set, so the flash and EEPROM file states come from the test and not from the disk. Load
 * must come before Save, since a save that was never preceded by a good load writes nothing, and a
 * damaged file stops later saves too.
 */
#include "TempFolder.h"
#include "app/IniFile.h"
#include "app/Settings.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

using namespace varnos;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    TTempFolder Folder;
    std::string Name = Folder.File("Varnostelica.ini");
    std::set<std::string> Existing; // the files that "exist" for the settings under test

    // The settings keep a call to this lambda, so Existing must not be destroyed before they are;
    // both belong to the fixture.
    std::unique_ptr<TSettings> Make() {
        auto Settings = std::make_unique<TSettings>(Name);
        Settings->FileExists = [this](const std::string& File) { return Existing.count(File) > 0; };
        return Settings;
    }
    // Writes Content as the ini file, then builds and loads settings on it.
    std::unique_ptr<TSettings> Loaded(const std::string& Content) {
        TTempFolder::Write(Name, Content);
        auto Settings = Make();
        Settings->Load();
        return Settings;
    }
    // The window's own bounds, passed to Save and RestoredBounds when a test does not care about
    // them.
    static constexpr TRect Window{10, 20, 563, 405};
};

TEST_F(SettingsTest, DefaultsWithoutAFile) {
    auto S = Make();
    S->Load();
    // Loading counts as done even when no file exists, so a later save may create one.
    EXPECT_TRUE(S->Loaded());
    EXPECT_EQ(S->Port(), "");
    EXPECT_EQ(S->Baudrate(), 9600);
    EXPECT_EQ(S->FlashFile(), "");
    EXPECT_EQ(S->EepromFile(), "");
    EXPECT_TRUE(S->Erase());
    EXPECT_FALSE(S->Verify());
    EXPECT_FALSE(S->OpenProtocol());
    EXPECT_EQ(S->ASMFile(), "Varnostelica.asm");
    EXPECT_EQ(S->ASMDialogFolder, "");
    EXPECT_EQ(S->BaseTimeout(), 25);
    const TTimeouts Expected{25, 10, 15, 10, 1, 0, 0};
    EXPECT_EQ(S->Timeouts(), Expected);
    EXPECT_TRUE(S->Ports().empty());
    EXPECT_TRUE(S->Baudrates().empty());
    EXPECT_TRUE(S->FlashHistory().empty());
    EXPECT_TRUE(S->EepromHistory().empty());
    EXPECT_TRUE(S->Commands().empty());
    // With no stored baud rates the current rate has no list position, so the index is -1.
    EXPECT_EQ(S->BaudrateIndex(), -1);
    // nothing stored: the window's own bounds stand
    EXPECT_EQ(S->RestoredBounds(Window, {{0, 0, 1920, 1080}}), Window);
    EXPECT_FALSE(std::filesystem::exists(Name)); // loading writes nothing
}

TEST_F(SettingsTest, SaveBeforeTheFirstLoadWritesNothing) {
    auto S = Make();
    S->SetPort("ttyUSB0");
    S->Save(Window);
    EXPECT_FALSE(std::filesystem::exists(Name));

    // A file exists but these settings never loaded it, so their save must leave it byte for byte.
    TTempFolder::Write(Name, "[System]\nPort=COM1\n");
    auto Other = Make();
    Other->Save(Window);
    EXPECT_EQ(TTempFolder::Read(Name), "[System]\nPort=COM1\n");
}

TEST_F(SettingsTest, SaveWhileLockedWritesNothing) {
    auto S = Make();
    S->Load();
    {
        // While the lock is alive Save writes nothing; once it is gone the same call creates the
        // file.
        TSettings::TLock Lock(*S);
        S->Save(Window);
    }
    EXPECT_FALSE(std::filesystem::exists(Name));
    S->Save(Window);
    EXPECT_TRUE(std::filesystem::exists(Name));
}

TEST_F(SettingsTest, LoadsEverySetting) {
    Existing = {"/fw/main.hex", "/fw/data.eep"};
    // Port and Sign have spaces to trim, Baudrate is hex (0x4B00 is 19200, key 1 in the list), and
    // RTSPulse is negative, all of which must come through.
    auto S = Loaded("[GUI]\nLeft=5\nTop=6\nWidth=600\nHeight=420\n"
                    "[System]\nPort= ttyUSB1 \nBaudrate=0x4B00\nFLASH=/fw/main.hex\n"
                    "EEPROM=/fw/data.eep\nASMFile=/src/boot/Varnostelica.asm\nVerify=1\n"
                    "Erase=0\nProtocol=1\nSign= Peda \nPassword=00112233\n"
                    "[Timeouts]\nBase=30\nErase=11\nFlash=16\nEeprom=12\nBuffer=2\n"
                    "RTSPulse=-5\nRTSInterval=3\n"
                    "[Baudrates]\n0=9600\n1=19200\n2=115200\n[Commands]\n0=help\n");
    EXPECT_EQ(S->Port(), "ttyUSB1");
    EXPECT_EQ(S->Baudrate(), 19200);
    EXPECT_EQ(S->BaudrateIndex(), 1);
    EXPECT_EQ(S->FlashFile(), "/fw/main.hex");
    // State 1 because Existing holds the flash file; the history has it though no FLASH section
    // exists.
    EXPECT_EQ(S->FlashState(), 1);
    EXPECT_EQ(S->EepromFile(), "/fw/data.eep");
    EXPECT_EQ(S->ASMFile(), "/src/boot/Varnostelica.asm");
    // The ASM dialog folder is the folder part of ASMFile, with the trailing slash.
    EXPECT_EQ(S->ASMDialogFolder, "/src/boot/");
    EXPECT_TRUE(S->Verify());
    EXPECT_FALSE(S->Erase());
    EXPECT_TRUE(S->OpenProtocol());
    EXPECT_EQ(S->Sign(), "Peda");
    EXPECT_EQ(S->Password(), "00112233");
    EXPECT_EQ(S->BaseTimeout(), 30);
    const TTimeouts Expected{30, 11, 16, 12, 2, -5, 3};
    EXPECT_EQ(S->Timeouts(), Expected);
    EXPECT_EQ(S->Baudrates(), (std::vector<std::string>{"9600", "19200", "115200"}));
    EXPECT_EQ(S->Commands(), (std::vector<std::string>{"help"}));
    EXPECT_EQ(S->FlashHistory(), (std::vector<std::string>{"/fw/main.hex"}));
    EXPECT_EQ(S->RestoredBounds(Window, {{0, 0, 1920, 1080}}), (TRect{5, 6, 600, 420}));
}

TEST_F(SettingsTest, ValuesThatDoNotParseFallBackToTheirDefaults) {
    struct TCase {
        const char* System;
        int32_t Baudrate;
        bool Verify;
        bool Erase;
    };
    // Only 0 and 1 count for the flags, so "yes" and 2 give the defaults; a $ prefix marks hex
    // like 0x, and empty values give defaults too.
    const TCase Cases[] = {
        {"Baudrate=abc\nVerify=yes\nErase=2\n", 9600, false, true},
        {"Baudrate=$4B00\nVerify=1\nErase=0\n", 19200, true, false},
        {"Baudrate=\nVerify=\nErase=no\n", 9600, false, true},
    };
    for (const TCase& Case : Cases) {
        auto S = Loaded(std::string("[System]\n") + Case.System);
        EXPECT_EQ(S->Baudrate(), Case.Baudrate) << Case.System;
        EXPECT_EQ(S->Verify(), Case.Verify) << Case.System;
        EXPECT_EQ(S->Erase(), Case.Erase) << Case.System;
    }
}

TEST_F(SettingsTest, PortsLoadSortedWithTheCurrentPortFirst) {
    // The entry matching the current port without letter case goes first; the rest sort without
    // letter case, so "aux" comes before "COM1", which byte order would put after it.
    auto S = Loaded("[System]\nPort=COM3\n[Ports]\n0=COM1\n1=com3\n2=COM2\n3=aux\n");
    EXPECT_EQ(S->Ports(), (std::vector<std::string>{"com3", "aux", "COM1", "COM2"}));
    EXPECT_EQ(S->Port(), "COM3");
    EXPECT_EQ(S->PortText(), "com3"); // the box shows the entry with its own letter case
    S->Save(Window);
    TIniFile Ini(Name);
    Ini.Load();
    EXPECT_EQ(Ini.ReadSectionValues("Ports"),
              (std::vector<std::string>{"com3", "aux", "COM1", "COM2"}));
}

// Twenty history entries go in; after the new file is added, the first twelve keys are written, as
// 0 the new file and 1 to 11 the old entries 0 to 10.
TEST_F(SettingsTest, HistoriesSaveAtMostTwelveEntriesInOrder) {
    std::string Content = "[FLASH]\n";
    for (int I = 0; I < 20; ++I)
        Content += std::to_string(I) + "=/fw/" + std::to_string(I) + ".hex\n";
    auto S = Loaded(Content);
    ASSERT_EQ(S->FlashHistory().size(), 20u);
    Existing = {"/fw/new.hex"};
    S->SetFlashFile("/fw/new.hex");
    S->Save(Window);

    TIniFile Ini(Name);
    Ini.Load();
    const auto Saved = Ini.ReadSectionValues("FLASH");
    ASSERT_EQ(Saved.size(), 20u); // keys 12 to 19 stay as they were
    EXPECT_EQ(Saved[0], "/fw/new.hex");
    for (int I = 1; I < 12; ++I)
        EXPECT_EQ(Saved[static_cast<std::size_t>(I)], "/fw/" + std::to_string(I - 1) + ".hex");
    for (int I = 12; I < 20; ++I)
        EXPECT_EQ(Saved[static_cast<std::size_t>(I)], "/fw/" + std::to_string(I) + ".hex");
}

TEST_F(SettingsTest, ListKeysThatAreNoNumbersStillLoad) {
    // Keys need not be numbers; the values are sorted, so ttyS0 comes before ttyUSB0.
    auto S = Loaded("[Ports]\nttyUSB0=ttyUSB0\nttyS0=ttyS0\n");
    EXPECT_EQ(S->Ports(), (std::vector<std::string>{"ttyS0", "ttyUSB0"}));
}

TEST_F(SettingsTest, SetPortTrimsAndMovesAMatchToTheTop) {
    auto S = Loaded("[Ports]\n0=COM1\n1=COM2\n");
    // Leading and trailing white space is trimmed and the entry matching without letter case moves
    // to the top. SetPort reports whether the port changed, so the same text again gives false
    // while a change of letter case gives true.
    EXPECT_TRUE(S->SetPort(" com2\t"));
    EXPECT_EQ(S->Port(), "com2");
    EXPECT_EQ(S->PortText(), "COM2");
    EXPECT_EQ(S->Ports(), (std::vector<std::string>{"COM2", "COM1"}));
    EXPECT_FALSE(S->SetPort("com2"));
    EXPECT_TRUE(S->SetPort("COM2")); // letter case counts for the setting itself
    // Even an empty port enters the list, at the top.
    EXPECT_TRUE(S->SetPort(""));
    EXPECT_EQ(S->Ports(), (std::vector<std::string>{"", "COM2", "COM1"}));
}

TEST_F(SettingsTest, FlashFileOfAMissingFileEntersNoHistory) {
    auto S = Loaded("");
    S->FlashDialogFolder = "/start/";
    // The name is stored trimmed but, with no such file in Existing, gets state -1, no history
    // entry and no move of the dialog folder.
    EXPECT_TRUE(S->SetFlashFile("  /gone/main.hex "));
    EXPECT_EQ(S->FlashFile(), "/gone/main.hex");
    EXPECT_EQ(S->FlashFileText(), "/gone/main.hex");
    EXPECT_EQ(S->FlashState(), -1);
    EXPECT_TRUE(S->FlashHistory().empty());
    EXPECT_EQ(S->FlashDialogFolder, "/start/");
    EXPECT_FALSE(S->SetFlashFile("/gone/main.hex"));

    S->Save(Window);
    auto Next = Make();
    Next->Load();
    EXPECT_EQ(Next->FlashFile(), "/gone/main.hex");
    // After reloading, the dialog folders all come from the stored name, whether that file exists
    // or not.
    EXPECT_EQ(Next->FlashDialogFolder, "/gone/"); // the folder of the name, existing or not
    EXPECT_EQ(Next->CompileDialogFolder, "/gone/");
    EXPECT_EQ(Next->EepromDialogFolder, "/gone/");
}

TEST_F(SettingsTest, ExistingFilesEnterTheirHistoriesAndMoveTheDialogs) {
    Existing = {"/fw/a.hex", "/fw/b.hex", "/ee/d.eep"};
    auto S = Loaded("[FLASH]\n0=/fw/A.hex\n");
    // The history already has "/fw/A.hex", which matches without letter case, so no entry is added
    // and the box text shows the history's spelling.
    EXPECT_TRUE(S->SetFlashFile("/fw/a.hex"));
    EXPECT_EQ(S->FlashState(), 1);
    EXPECT_EQ(S->FlashHistory(), (std::vector<std::string>{"/fw/A.hex"}));
    EXPECT_EQ(S->FlashFileText(), "/fw/A.hex");
    EXPECT_TRUE(S->SetFlashFile("/fw/b.hex"));
    EXPECT_EQ(S->FlashHistory(), (std::vector<std::string>{"/fw/b.hex", "/fw/A.hex"}));
    EXPECT_EQ(S->FlashDialogFolder, "/fw/");
    EXPECT_TRUE(S->SetEepromFile("/ee/d.eep"));
    EXPECT_EQ(S->EepromState(), 1);
    EXPECT_EQ(S->EepromDialogFolder, "/ee/");
    EXPECT_EQ(S->EepromHistory(), (std::vector<std::string>{"/ee/d.eep"}));
    // An empty name has state -1 as well.
    EXPECT_TRUE(S->SetEepromFile(""));
    EXPECT_EQ(S->EepromState(), -1);
}

TEST_F(SettingsTest, FileStateIsKeptUntilTheNameChanges) {
    Existing = {"/fw/a.hex"};
    auto S = Loaded("");
    S->SetFlashFile("/fw/a.hex");
    Existing.clear();
    // Resolving again keeps the state while the name is unchanged, though the file has gone from
    // Existing.
    S->ResolveFileStates();
    EXPECT_EQ(S->FlashState(), 1);
    S->SetFlashFile("/fw/a.hex ");
    EXPECT_EQ(S->FlashState(), 1);
    // A change of letter case counts as a new name, so the state is checked again and gives -1.
    S->SetFlashFile("/fw/A.hex");
    EXPECT_EQ(S->FlashState(), -1);
}

TEST_F(SettingsTest, SaveWritesEverySettingThatGoesBack) {
    Existing = {"/fw/a.hex"};
    // A comment and keys the settings do not write, like Sign, must stay where they were.
    auto S = Loaded("; mine\n[System]\nSign=Peda\nPassword=0011\n[Timeouts]\nBase=40\n"
                    "[Baudrates]\n0=9600\n");
    S->SetPort("ttyUSB0");
    S->SetBaudrate(115200);
    S->SetFlashFile("/fw/a.hex");
    S->SetVerify(true);
    S->SetErase(false);
    S->SetOpenProtocol(true);
    S->SetASMFile("/src/x.asm");
    S->AddCommand("reset");
    S->SetPassword("FFFF"); // lent by a job: never written by a save
    S->Save({1, 2, 3, 4});
    // Changed keys are appended to their sections, new sections to the end, every line ends in
    // \r\n, EEPROM is written even when empty, and Password keeps its stored 0011.
    EXPECT_EQ(TTempFolder::Read(Name),
              "; mine\r\n[System]\r\nSign=Peda\r\nPassword=0011\r\nPort=ttyUSB0\r\n"
              "Baudrate=115200\r\nFLASH=/fw/a.hex\r\nEEPROM=\r\nASMFile=/src/x.asm\r\n"
              "Verify=1\r\nErase=0\r\nProtocol=1\r\n[Timeouts]\r\nBase=40\r\n"
              "[Baudrates]\r\n0=9600\r\n[GUI]\r\nLeft=1\r\nTop=2\r\nWidth=3\r\nHeight=4\r\n"
              "[Ports]\r\n0=ttyUSB0\r\n[FLASH]\r\n0=/fw/a.hex\r\n[Commands]\r\n0=reset\r\n");
}

TEST_F(SettingsTest, FileNamesThatAreNotUtf8ComeBackAsTheirBytes) {
    // A file name is bytes: one that a command line set must name the same file after a restart.
    const std::string Flash = "/fw/fw\xff.hex";
    const std::string Eeprom = "/ee/d\xe9.eep";
    const std::string Asm = "/src/boot\xe9.asm";
    Existing = {Flash, Eeprom};
    auto S = Loaded("");
    S->SetFlashFile(Flash);
    S->SetEepromFile(Eeprom);
    S->SetASMFile(Asm);
    S->Save(Window);
    auto Again = Make();
    Again->Load();
    EXPECT_EQ(Again->FlashFile(), Flash);
    EXPECT_EQ(Again->FlashState(), 1);
    EXPECT_EQ(Again->EepromFile(), Eeprom);
    EXPECT_EQ(Again->ASMFile(), Asm);
    EXPECT_EQ(Again->FlashHistory(), (std::vector<std::string>{Flash}));
    EXPECT_EQ(Again->EepromHistory(), (std::vector<std::string>{Eeprom}));
    // Other values of an 8-bit file are still text in the Windows code page.
    auto Text = Loaded("[System]\nPort=COM\xe9\n");
    EXPECT_EQ(Text->Port(), "COM\xc3\xa9");
}

TEST_F(SettingsTest, DamagedFileIsReportedAndNeverReplaced) {
    const std::string Good = "[System]\nPort=COM1\n";
    struct TCase {
        const char* Name;
        std::string Damaged;
    };
    // In the size case the file is Good, one ';', MaxFileSize - Good.size() - 1 x's and a newline,
    // which is MaxFileSize + 1 bytes.
    const TCase Cases[] = {
        {"a NUL byte", std::string("[System]\nPort=COM1\0\n", 20)},
        // a text file in all else, so only the size tells
        {"one byte over the size bound",
         Good + ";" + std::string(TIniFile::MaxFileSize - Good.size() - 1, 'x') + "\n"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTempFolder::Write(Name, Case.Damaged);
        auto S = Make();
        // A damaged file throws EIniFileError, leaves Loaded false and the defaults in place, and
        // the save after it writes nothing.
        EXPECT_THROW(S->Load(), EIniFileError);
        EXPECT_FALSE(S->Loaded());
        EXPECT_EQ(S->Baudrate(), 9600); // defaults in place
        EXPECT_TRUE(S->Erase());
        S->Save(Window);
        EXPECT_TRUE(TTempFolder::Read(Name) == Case.Damaged);

        // damaged after a good load: unloaded again, so still no save replaces it
        TTempFolder::Write(Name, "[System]\n");
        S->Load();
        TTempFolder::Write(Name, Case.Damaged);
        EXPECT_THROW(S->Load(), EIniFileError);
        S->Save(Window);
        EXPECT_TRUE(TTempFolder::Read(Name) == Case.Damaged);
    }

    // the largest file that is no damage
    TTempFolder::Write(Name, Good + ";" +
                                 std::string(TIniFile::MaxFileSize - Good.size() - 2, 'x') + "\n");
    auto S = Make();
    EXPECT_NO_THROW(S->Load());
    EXPECT_TRUE(S->Loaded());
    EXPECT_EQ(S->Port(), "COM1");
}

TEST_F(SettingsTest, ReadOnlyFileIsReportedOnSaveAndKept) {
    const std::string Old = "[System]\r\nPort=COM1\r\n";
    auto S = Loaded(Old);
    ::chmod(Name.c_str(), 0444);
    S->SetPort("COM2");
    EXPECT_THROW(S->Save(Window), EIniFileError);
    EXPECT_EQ(TTempFolder::Read(Name), Old);
    EXPECT_FALSE(S->Locked()); // the lock is released after the failure
}

TEST(WindowBounds, RestoredOnlyWhenWhollyOnAScreen) {
    const std::vector<TRect> Screen{{0, 0, 1920, 1080}};
    struct TCase {
        TRect Window;
        bool Applied;
    };
    // 1357 + 563 ends at 1920 and 675 + 405 at 1080, exactly on the edges; one more pixel is
    // refused. The last case would overflow a 32-bit sum, which must not wrap to look on screen.
    const TCase Cases[] = {
        {{100, 100, 563, 405}, true},
        {{1357, 675, 563, 405}, true},  // ends exactly on the edges
        {{1358, 100, 563, 405}, false}, // one pixel past the right edge
        {{100, 676, 563, 405}, false},  // one pixel past the bottom edge
        {{-1, 100, 563, 405}, false},   // partly at negative coordinates
        {{100, -5, 563, 405}, false},
        {{0, 0, 1920, 1080}, true},
        {{10, 10, 0, 405}, false}, // no size at all
        {{10, 10, -50, 405}, false},
        {{2147483000, 0, 2000, 10}, false}, // no overflow past the edge
    };
    TTempFolder Folder;
    const std::string Name = Folder.File("v.ini");
    for (const TCase& Case : Cases) {
        const TRect& W = Case.Window;
        TTempFolder::Write(Name, "[GUI]\nLeft=" + std::to_string(W.Left) + "\nTop=" +
                                     std::to_string(W.Top) + "\nWidth=" + std::to_string(W.Width) +
                                     "\nHeight=" + std::to_string(W.Height) + "\n");
        TSettings S(Name);
        S.Load();
        // RestoredBounds gives no value unless the stored rectangle has a size and lies wholly on
        // one screen.
        const auto Restored = S.RestoredBounds({50, 50, 563, 405}, Screen);
        EXPECT_EQ(Restored.has_value(), Case.Applied) << W.Left << "," << W.Top;
        if (Case.Applied) {
            EXPECT_EQ(*Restored, W);
        }
    }
}

TEST(WindowBounds, SecondScreenCountsAndMissingKeysComeFromTheWindow) {
    const std::vector<TRect> Screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    EXPECT_TRUE(RectOnScreens({2000, 100, 563, 405}, Screens));
    // 1800 + 563 reaches into the second screen, and a rectangle across two screens is refused,
    // though together they cover it.
    EXPECT_FALSE(RectOnScreens({1800, 100, 563, 405}, Screens)); // across both
    TTempFolder Folder;
    const std::string Name = Folder.File("v.ini");
    TTempFolder::Write(Name, "[GUI]\nLeft=2000\nWidth=700\n");
    TSettings S(Name);
    S.Load();
    // Top and Height are not stored, so they come from the window passed in: 60 and 405.
    EXPECT_EQ(S.RestoredBounds({50, 60, 563, 405}, Screens), (TRect{2000, 60, 700, 405}));
}

TEST(Timeouts, BaseFollowsTheBaudRate) {
    const TTimeouts Stored{25, 10, 15, 10, 1, 0, 0};
    struct TCase {
        int32_t BaseSetting;
        int32_t Baudrate;
        int32_t Base;
    };
    // The cases fit the larger of the setting and 1000000 divided by the rate, rounded down: 9600
    // gives 104, 38400 gives 26, 2400 gives 416, so a setting of 200 wins over 104.
    const TCase Cases[] = {
        {25, 9600, 104},  {25, 40000, 25},  {25, 38400, 26}, {25, 115200, 25},
        {200, 9600, 200}, {25, 1, 1000000}, {25, -9600, 25}, // negative: huge unsigned rate
        {25, 2400, 416},                                     // 416.67: rounded down
    };
    for (const TCase& Case : Cases) {
        const TTimeouts T = MakeTimeouts(Case.BaseSetting, Stored, Case.Baudrate);
        EXPECT_EQ(T.Base, Case.Base) << Case.Baudrate;
        EXPECT_EQ(T.Erase, 10);
        EXPECT_EQ(T.Buffer, 1);
    }
    // A rate of zero throws instead of dividing.
    EXPECT_THROW(MakeTimeouts(25, Stored, 0), Exception);
}

TEST(History, AddToHistoryMatchesWithoutLetterCase) {
    std::vector<std::string> History{"a", "B", "c"};
    // "b" matches "B" without letter case, so "B" moves to the front keeping its own spelling; a
    // new entry is put in front, and adding it again does not grow the list.
    AddToHistory(History, "b");
    EXPECT_EQ(History, (std::vector<std::string>{"B", "a", "c"}));
    AddToHistory(History, "d");
    EXPECT_EQ(History, (std::vector<std::string>{"d", "B", "a", "c"}));
    AddToHistory(History, "d");
    EXPECT_EQ(History.size(), 4u);
}

// Entries are UTF-8; letter case is told apart by Unicode case folding, also outside ASCII. Bytes
// that are no UTF-8 (an 8-bit file name) are never folded together with other such bytes.
TEST(History, AddToHistoryFoldsLetterCaseOutsideAscii) {
    struct TCase {
        const char* Name;
        const char* Entry;
        const char* Added;
        bool Same;
    } Cases[] = {
        {"German umlaut",
         "/fw/\xC3\xA4"
         "BC.hex",
         "/fw/\xC3\x84"
         "bc.hex",
         true},
        {"Cyrillic", "\xD0\x96\xD1\x83\xD0\xBA", "\xD0\xB6\xD0\xA3\xD0\x9A", true},
        {"Greek final sigma", "\xCE\xA3", "\xCF\x82", true},
        {"different letters", "\xC3\xA4", "\xC3\xB6", false},
        {"a letter and its base letter", "\xC3\xA4", "a", false},
        {"two different 8-bit bytes", "/fw/\xE4.hex", "/fw/\xF6.hex", false},
        {"8-bit bytes in ASCII letter case", "/FW/\xE4.hex", "/fw/\xE4.HEX", true},
        {"8-bit bytes and their UTF-8 look-alike", "\xE4", "\xC3\xA4", false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // With "x" first, a match moves Entry to the front and adds nothing; otherwise Added is
        // put in front of both.
        std::vector<std::string> History{"x", Case.Entry};
        AddToHistory(History, Case.Added);
        if (Case.Same)
            EXPECT_EQ(History, (std::vector<std::string>{Case.Entry, "x"}));
        else
            EXPECT_EQ(History, (std::vector<std::string>{Case.Added, "x", Case.Entry}));
    }
}

TEST(Paths, FolderPartAndTrim) {
    // FolderPart keeps the trailing slash and gives an empty text for a name without one.
    EXPECT_EQ(FolderPart("/home/me/fw/main.hex"), "/home/me/fw/");
    EXPECT_EQ(FolderPart("main.hex"), "");
    EXPECT_EQ(FolderPart("/"), "/");
    EXPECT_EQ(TrimText("\t a b \r\n"), "a b");
    // Control characters like \x01 are trimmed like spaces, so this text trims to nothing.
    EXPECT_EQ(TrimText(" \x01"), "");
}

} // namespace
