#include "app/CommandLine.h"

#include <gtest/gtest.h>

using namespace varnos;

namespace {

using TKind = TCommandLineSetting::TKind;

TCommandLineSetting Port(const std::string& Name) {
    return {TKind::Port, Name, 0};
}
TCommandLineSetting Baud(int32_t Rate) {
    return {TKind::Baudrate, {}, Rate};
}
TCommandLineSetting Flash(const std::string& Name) {
    return {TKind::FlashFile, Name, 0};
}
TCommandLineSetting Eeprom(const std::string& Name) {
    return {TKind::EepromFile, Name, 0};
}

struct TCase {
    std::vector<std::string> Arguments; // after the program path
    std::vector<TCommandLineSetting> Settings;
    std::string Key;
    std::string Actions;
};

template <size_t N> void ExpectJobs(const TCase (&Cases)[N], const std::string& Cwd) {
    for (const TCase& Case : Cases) {
        std::vector<std::string> Arguments{"/usr/bin/Varnostelica"};
        Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
        const TCommandLineJob Job = ParseCommandLine(Arguments, Cwd);
        const std::string Where = ::testing::PrintToString(Case.Arguments);
        EXPECT_EQ(Job.Settings, Case.Settings) << Where;
        EXPECT_EQ(Job.Key, Case.Key) << Where;
        EXPECT_EQ(Job.Actions, Case.Actions) << Where;
    }
}

TEST(CommandLineParse, OptionsBecomeSettingsKeyAndActions) {
    const std::string Cwd = "/home/me/work";
    const TCase Cases[] = {
        {{}, {}, "", ""},
        {{"-P/dev/ttyUSB0", "-B19200", "-F/fw/main.hex", "-E/fw/data.eep", "-K0011", "-Aepvc"},
         {Port("/dev/ttyUSB0"), Baud(19200), Flash("/fw/main.hex"), Eeprom("/fw/data.eep")},
         "0011",
         "EPVC"},
        // letters in any case, values trimmed, other arguments ignored
        {{"-pttyUSB0 ", "main.hex", "-", "--verbose", "-Xyz", "-a\tvp "},
         {Port("ttyUSB0")},
         "",
         "VP"},
        // relative names resolve against the starting folder; D only affects later options
        {{"-Fmain.hex", "-D/fw", "-Fmain.hex", "-Eee/d.eep", "-D", "-Ex.eep"},
         {Flash("/home/me/work/main.hex"), Flash("/fw/main.hex"), Eeprom("/fw/ee/d.eep"),
          Eeprom("/home/me/work/x.eep")},
         "",
         ""},
        // a relative D folder is taken from the starting folder too
        {{"-Dbuild/", "-Ffw.hex"}, {Flash("/home/me/work/build/fw.hex")}, "", ""},
        // values may hold blanks, commas, minus signs and semicolons
        {{"-F/home/me/avr-fw/my file,v2;b.hex", "-Pmy-port"},
         {Flash("/home/me/avr-fw/my file,v2;b.hex"), Port("my-port")},
         "",
         ""},
        // an empty F or E clears the setting
        {{"-F", "-E  "}, {Flash(""), Eeprom("")}, "", ""},
        // B: settings' integer syntax; no number changes nothing
        {{"-B$4B00", "-Bfast", "-B", "-B0", "-B0x2580"},
         {Baud(19200), Baud(0), Baud(9600)},
         "",
         ""},
        // the last A and K win
        {{"-Ae", "-Kaa", "-Av", "-Kbb"}, {}, "bb", "V"},
    };
    ExpectJobs(Cases, Cwd);
}

TEST(CommandLineParse, ValuesOfAAndBEndAtSeparatorsAndTheScanGoesOn) {
    const std::string Cwd = "/w";
    const TCase Cases[] = {
        {{"-Ap-Fcode.hex"}, {Flash("/w/code.hex")}, "", "P"},
        {{"-B19200,"}, {Baud(19200)}, "", ""},
        {{"-B-5"}, {}, "", ""},
        {{"-B 9600"}, {}, "", ""},
        // a blank ends the A value; what follows stands behind no option
        {{"-A vp"}, {}, "", ""},
        {{"-Apv-"}, {}, "", "PV"},
        {{"-B19200;-Ae,-Pcom-1 x"}, {Baud(19200), Port("com-1 x")}, "", "E"},
        {{"-Aep -Fmy-file.hex"}, {Flash("/w/my-file.hex")}, "", "EP"},
        // "--" still waits for the letter; an unknown letter's value ends at a separator
        {{"-Av--Kab-c"}, {}, "ab-c", "V"},
        {{"-Ae-x-Pp1"}, {Port("p1")}, "", "E"},
        // a key, a name or a port keeps its minus signs, also one that looks like an option
        {{"-Kkey-Ap"}, {}, "key-Ap", ""},
        {{"-Dd-Ap", "-Fx"}, {Flash("/w/d-Ap/x")}, "", ""},
    };
    ExpectJobs(Cases, Cwd);
}

TEST(CommandLineParse, NamesAreBytes) {
    const TCommandLineJob Job =
        ParseCommandLine({"prog", "-F/fw/fw\xff.hex", "-Efw\xe9.eep"}, "/w\xfc");
    EXPECT_EQ(Job.Settings, (std::vector<TCommandLineSetting>{Flash("/fw/fw\xff.hex"),
                                                              Eeprom("/w\xfc/fw\xe9.eep")}));
}

TEST(CommandLineParse, KeyValuePlacesAndJobArguments) {
    const std::vector<std::string> Arguments{"-Kpath", "-Kabc", "-Ap-kxy", "x-Kno", "-A", "-Kz"};
    EXPECT_EQ(KeyValuePlaces(Arguments), (std::vector<TArgumentPlace>{{1, 2}, {2, 5}, {5, 2}}));
    EXPECT_EQ(JobArguments({"prog", "a.hex", "-Ap", "", "-F x", "x-Kno"}),
              (std::vector<std::string>{"prog", "-Ap", "-F x"}));
    EXPECT_TRUE(JobArguments({}).empty());
}

// The job ignores the argument after a K without a value; it is still a place to wipe, since it
// is almost surely the key.
TEST(CommandLineParse, ArgumentAfterAKeyWithoutValueIsAKeyPlace) {
    struct TPlaceCase {
        std::vector<std::string> Arguments;
        std::vector<TArgumentPlace> Places;
    };
    const TPlaceCase Cases[] = {
        {{"prog", "-K", "secret"}, {{1, 2}, {2, 0}}},
        {{"prog", "-Ap-k ", "secret", "-Fx"}, {{1, 5}, {2, 0}}},
        {{"prog", "-K", "-Ap"}, {{1, 2}}},  // scanned as options of its own
        {{"prog", "-Ap", "-K"}, {{2, 2}}},  // nothing after it
        {{"prog", "-Kkey", "x"}, {{1, 2}}}, // the key stood in its own argument
        {{"prog", "-Fa-K", "x"}, {}},       // no K: the FLASH file name runs on
    };
    for (const TPlaceCase& Case : Cases) {
        EXPECT_EQ(KeyValuePlaces(Case.Arguments), Case.Places)
            << ::testing::PrintToString(Case.Arguments);
        EXPECT_EQ(ParseCommandLine(Case.Arguments, "/tmp").Key.find("secret"), std::string::npos);
    }
}

TEST(CommandLineParse, ProgramPathIsNeverScanned) {
    const TCommandLineJob Job =
        ParseCommandLine({"-Pwrong", "/home/me/build-fw/-Fx/Varnostelica"}, "/tmp");
    EXPECT_TRUE(Job.Settings.empty());
}

TEST(CommandLineParse, ActionLetters) {
    struct TActionCase {
        const char* Actions;
        bool Erase, Program, Verify, Close;
    };
    const TActionCase Cases[] = {
        {"epvc", true, true, true, true},  {"vpe", true, true, true, false},
        {"C", false, false, false, true},  {"xyz", false, false, false, false},
        {"PP", false, true, false, false},
    };
    for (const TActionCase& Case : Cases) {
        const TCommandLineJob Job =
            ParseCommandLine({"prog", std::string("-A") + Case.Actions}, "/");
        EXPECT_TRUE(Job.HasActions());
        EXPECT_EQ(Job.EraseFlash(), Case.Erase) << Case.Actions;
        EXPECT_EQ(Job.Program(), Case.Program) << Case.Actions;
        EXPECT_EQ(Job.Verify(), Case.Verify) << Case.Actions;
        EXPECT_EQ(Job.Close(), Case.Close) << Case.Actions;
    }
}

TEST(CommandLineParse, ResolveJobPath) {
    EXPECT_EQ(ResolveJobPath("", "/d/", "/cwd"), "");
    EXPECT_EQ(ResolveJobPath("/abs/x.hex", "/d/", "/cwd"), "/abs/x.hex");
    EXPECT_EQ(ResolveJobPath("x.hex", "/d/", "/cwd"), "/d/x.hex");
    EXPECT_EQ(ResolveJobPath("x.hex", "", "/cwd"), "/cwd/x.hex");
    EXPECT_EQ(ResolveJobPath("x.hex", "", "/"), "/x.hex");
}

} // namespace
