// Creating the engine: the device table file is built when missing, loaded as it stands
// otherwise, and the identified device's part description file is found.
#include "EngineFixture.h"
#include "tests/engine/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace varnos::test {
namespace {

namespace fs = std::filesystem;

// Sets or unsets one environment variable for the lifetime of the object and puts the previous
// state back in the destructor. Copying is deleted so that the restore runs exactly once. Only the
// name pointer is stored, so the name must outlive the object; every use here passes a string
// literal.
class ScopedEnv {
public:
    // The old value is read before anything changes, so the destructor can restore it. An empty
    // optional unsets the variable. An empty string, by contrast, sets it to an empty value.
    ScopedEnv(const char* Name, const std::optional<std::string>& Value) : FName(Name) {
        if (const char* Old = std::getenv(Name)) {
            FOld = Old;
        }
        if (Value) {
            setenv(Name, Value->c_str(), 1);
        } else {
            unsetenv(Name);
        }
    }
    // A variable that had no value before the constructor ran is unset again here, rather than
    // being left with the test's value.
    ~ScopedEnv() {
        if (FOld) {
            setenv(FName, FOld->c_str(), 1);
        } else {
            unsetenv(FName);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

// Each test gets a fresh temporary folder. Dir is initialised from Folder, so Folder must stay
// declared before Dir: members are constructed in declaration order.
class CreateEngineTest : public ::testing::Test {
protected:
    test::TTempFolder Folder;
    fs::path Dir{Folder.Path()};
    TRecordingApp App;

    // Binary mode keeps the "\r\n" line ends, so tests can compare the file byte for byte.
    static std::string ReadFile(const fs::path& Path) {
        std::ifstream File(Path, std::ios::binary);
        std::stringstream Text;
        Text << File.rdbuf();
        return Text.str();
    }
};

// AVR_TOOLS_PATH points at a folder that holds no part description files. The table built on
// creation is therefore only the header plus "\r\n", and the missing "config" folder is created
// along the way.
TEST_F(CreateEngineTest, MissingTableIsBuiltOnceAndThenLoadedAsItStands) {
    ScopedEnv Tools("AVR_TOOLS_PATH", (Dir / "tools").string());
    const fs::path Table = Dir / "config" / "Varnostelica.dev";
    // The cast reaches GetDeviceTable on the concrete engine. The ASSERT stops the test if the
    // created object is not a TVarnostelica.
    auto Engine = std::dynamic_pointer_cast<TVarnostelica>(CreateVarnostelica(App, Table.string()));
    ASSERT_TRUE(Engine);
    EXPECT_EQ(ReadFile(Table), std::string(DeviceTableHeader) + "\r\n");
    EXPECT_EQ(Engine->GetDeviceTable().Lines(), std::vector<std::string>{DeviceTableHeader});

    // A hand-edited table is used unchanged, never rebuilt.
    const std::string Edited = std::string(DeviceTableHeader) +
                               "\r\n9307=1e9307, MINE         ,   8192,  512, 1024,  96,  64,  4,  "
                               "8, 16, 32\r\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the engine is created again.
    std::ofstream(Table, std::ios::binary) << Edited;
    Engine = std::dynamic_pointer_cast<TVarnostelica>(CreateVarnostelica(App, Table.string()));
    EXPECT_EQ(ReadFile(Table), Edited);
    ASSERT_EQ(Engine->GetDeviceTable().Lines().size(), 2u);
    TDeviceData D;
    // 0x93 and 0x07 give the ID "9307" of the edited line. 0x02 is the version, 0x04 is four boot
    // pages (matching the table's 4), and 0x30 lies in the accepted 0x30..0x3F range of the last
    // byte.
    EXPECT_TRUE(Engine->GetDeviceTable().IdentifyDevice({0x93, 0x07, 0x02, 0x04, 0x30}, D));
    EXPECT_EQ(D.Name, "MINE");
    EXPECT_TRUE(App.Lines.empty()); // creating writes nothing to the protocol
}

// A table without a device line makes every connection wait for ever: the engine says why, naming
// the table and the folder the part description files belong in.
TEST_F(CreateEngineTest, TableWithoutDevicesGivesANotice) {
    const std::string Demo = std::string(VARNOS_TEST_DATA_DIR) + "/demo";
    const std::string Header = std::string(DeviceTableHeader) + "\r\n";
    // Table empty means the file is removed and the engine builds it. Otherwise the given text is
    // written first and loaded as it stands.
    struct TNoticeCase {
        const char* What;
        std::string Tools;
        std::optional<std::string> Table; // nothing: built at the creation
        bool Notice;
    };
    const TNoticeCase Cases[] = {
        {"built without part description files", (Dir / "tools").string(), std::nullopt, true},
        {"built from part description files", Demo, std::nullopt, false},
        {"the header alone, files there now", Demo, Header, true},
        {"no line with an ID", Demo, Header + "\r\nATmega8, 8192\r\n", true},
        {"one device", (Dir / "tools").string(),
         Header + "9307=1e9307, MINE, 8192, 512, 1024, 96, 64, 4, 8, 16, 32\r\n", false},
    };
    // The table is removed at the start of every case, so a table built or written by an earlier
    // case never carries over.
    for (const TNoticeCase& Case : Cases) {
        ScopedEnv Tools("AVR_TOOLS_PATH", Case.Tools);
        const fs::path Table = Dir / "config" / "Varnostelica.dev";
        fs::remove(Table);
        if (Case.Table) {
            // The "config" folder must exist before a table can be written into it, whichever case
            // ran before.
            fs::create_directories(Table.parent_path());
            std::ofstream(Table, std::ios::binary) << *Case.Table;
        }
        const IVarnostelicaPtr Engine = CreateVarnostelica(App, Table.string());
        // The notice is empty when the table lists a device. Otherwise it names the table path and
        // the tools folder of this case.
        const std::string Expected =
            !Case.Notice ? ""
                         : "The device table \"" + Table.string() +
                               "\" lists no device, so no device can be identified: it is built "
                               "only when it is missing, from the part description files in \"" +
                               Case.Tools +
                               "/PartDescriptionFiles/\". Install them there or set "
                               "AVR_TOOLS_PATH, then delete \"" +
                               Table.string() + "\".";
        EXPECT_EQ(Engine->GetDeviceTableNotice(), Expected) << Case.What;
    }
    // Notices are only returned by GetDeviceTableNotice; none of the cases writes a protocol line.
    EXPECT_TRUE(App.Lines.empty());
}

// "plainfile" is a regular file, so no folder can be made beneath it. Writing the missing table
// therefore fails, and creation throws Exception.
TEST_F(CreateEngineTest, TableThatCannotBeWrittenRaises) {
    ScopedEnv Tools("AVR_TOOLS_PATH", (Dir / "tools").string());
    std::ofstream(Dir / "plainfile") << "x";
    EXPECT_THROW(CreateVarnostelica(App, (Dir / "plainfile" / "Varnostelica.dev").string()),
                 Exception);
}

// HOME is fixed so that the fallback path is known: $HOME/.config/Varnostelica/Varnostelica.dev.
TEST_F(CreateEngineTest, DefaultTableFileFollowsTheConfigurationFolder) {
    ScopedEnv Home("HOME", "/home/someone");
    const std::string Default = "/home/someone/.config/Varnostelica/Varnostelica.dev";
    struct TCase {
        const char* Config;
        std::string Expected;
    };
    const TCase Cases[] = {
        {"/some/config", "/some/config/Varnostelica/Varnostelica.dev"},
        {"", Default},
        // relative values are ignored: the table must not come from the current folder
        {"config", Default},
        {"./config", Default},
        {"../shared/.config", Default},
    };
    for (const TCase& Case : Cases) {
        // An empty string sets XDG_CONFIG_HOME to empty rather than unsetting it; that case still
        // expects the HOME-based default.
        ScopedEnv Config("XDG_CONFIG_HOME", Case.Config);
        EXPECT_EQ(DefaultDeviceTableFile(), Case.Expected) << Case.Config;
    }
}

TEST_F(CreateEngineTest, XmlFileNameBeforeIdentificationIsTheFolderAndExtension) {
    ScopedEnv Tools("AVR_TOOLS_PATH", "/opt/avr");
    TVarnostelica Engine(App, TDeviceTable());
    // With an empty table no device is identified, so the part name between the folder and ".xml"
    // is empty.
    EXPECT_EQ(Engine.GetXMLFileName(), "/opt/avr/PartDescriptionFiles/.xml");
}

// The whole road on real part description files: build the table, wake the simulated device,
// identify it and find its part description file.
TEST_F(CreateEngineTest, RealPartDescriptionFilesIdentifyTheSimulatedDevices) {
    const fs::path PartDesc = VARNOS_PARTDESC_DIR;
    if (!fs::is_directory(PartDesc)) {
        GTEST_SKIP() << "no part description files";
    }
    fs::create_directories(Dir / "tools");
    // The symbolic link puts the real files where the engine looks, under
    // AVR_TOOLS_PATH/PartDescriptionFiles, without copying them.
    fs::create_directory_symlink(fs::absolute(PartDesc), Dir / "tools" / "PartDescriptionFiles");
    ScopedEnv Tools("AVR_TOOLS_PATH", (Dir / "tools").string());
    const fs::path Table = Dir / "Varnostelica.dev";
    auto Engine = std::dynamic_pointer_cast<TVarnostelica>(CreateVarnostelica(App, Table.string()));
    // More than 50 lines shows the table was built from the real files, not left as the header
    // alone.
    ASSERT_GT(Engine->GetDeviceTable().Lines().size(), 50u);

    for (const bootsim::DeviceConfig& Config :
         {bootsim::DeviceConfig::Mega8(), bootsim::DeviceConfig::Mega16V1(),
          bootsim::DeviceConfig::Tiny85(), bootsim::DeviceConfig::Mega128Crypt()}) {
        bootsim::Device Device(Config);
        // Each device gets its own fake port. App.Open hands it to the engine on Connect.
        auto COM = std::make_shared<TFakeCOM>(App);
        WireToDevice(*COM, Device);
        App.Open = [COM] { return COM; };
        App.BootSign = Config.signOn;
        App.Timeouts = {20, 0, 0, 0, 0, 0, 0};
        ASSERT_TRUE(Engine->Connect(false)) << Config.partName;
        // rfind at position 0 tests for a prefix. The name can carry further aliases after the
        // part name when several parts share a signature.
        EXPECT_EQ(Engine->GetName().rfind(Config.partName, 0), 0u) << Engine->GetName();
        EXPECT_EQ(Engine->GetSignature(), static_cast<int32_t>(Config.signature));
        EXPECT_EQ(Engine->GetFlashSize(), static_cast<int32_t>(Config.flashSize));
        EXPECT_EQ(Engine->GetPageSize(), static_cast<int32_t>(Config.pageSize));
        EXPECT_EQ(Engine->GetAppFlashSize(), static_cast<int32_t>(Config.appFlashSize()));
        // The file is checked only when the name is exactly the part name. With joined aliases,
        // the name would not form a single file name.
        if (Engine->GetName() == Config.partName) {
            EXPECT_TRUE(fs::is_regular_file(Engine->GetXMLFileName())) << Engine->GetXMLFileName();
        }
        Engine->Disconnect();
        EXPECT_EQ(Device.runs(), 1);
    }
}

} // namespace
} // namespace varnos::test
