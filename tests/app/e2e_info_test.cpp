// The window against the simulated device on a pseudo-terminal: a connection fills the device
// information page, and a password made by the password maker enciphers a compiled file that
// the device, holding the key line's bytes, deciphers and programs.
#include "ConnectWatchdog.h"
#include "FakeDialogs.h"
#include "HexImage.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "app/DeviceInfoPage.h"
#include "app/Main.h"
#include "app/ProgrammingPage.h"
#include "tools/sim/BootSim.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace varnos {
namespace {

// The demonstration folder holds the firmware and EEPROM data files; it is also the tools path, so
// part descriptions are found there.
const std::string kDemo = std::string(VARNOS_TEST_DATA_DIR) + "/demo";
const std::string kFirmware = kDemo + "/blink.hex";
const std::string kEepromData = kDemo + "/settings.eep";

// Addresses of Image whose byte the memory does not hold; empty when it holds them all.
std::string Differences(const test::THexImage& Image, const std::vector<uint8_t>& Memory) {
    // Only the image's addresses are copied from the memory, so HexDifferences compares byte for
    // byte. An address at or past the memory's size is left out and so reports as a difference.
    test::THexImage Held;
    for (const auto& [Address, Value] : Image)
        if (Address < Memory.size())
            Held[Address] = Memory[Address];
    return test::HexDifferences(Image, Held);
}

// Each test runs the real window in this process, with a private device table and settings file,
// against a simulator on a pseudo-terminal that StartDevice creates.
class InfoEndToEnd : public ::testing::Test {
protected:
    TTempFolder Folder;
    test::TFakeDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;
    std::unique_ptr<bootsim::PtyServer> Sim;
    std::unique_ptr<test::TConnectWatchdog> Watchdog;

    void SetUp() override {
        // The table has one header line and then one line per simulated configuration, each ended
        // by CR LF, so the window recognises all three devices the tests start.
        std::string Table = std::string(bootsim::kDeviceTableHeader) + "\r\n";
        for (const auto& Config :
             {bootsim::DeviceConfig::Mega8(), bootsim::DeviceConfig::Mega16V1(),
              bootsim::DeviceConfig::Mega128Crypt()})
            Table += Config.tableLine() + "\r\n";
        TTempFolder::Write(Folder.File("Varnostelica.dev"), Table);
        // A generous read timeout: the machine may be busy.
        TTempFolder::Write(Folder.File("Varnostelica.ini"),
                           "[System]\r\nSign=BOOT\r\n[Timeouts]\r\nBase=300\r\n");
        // Set before the window is built, so that it finds the demonstration's part descriptions.
        qputenv("AVR_TOOLS_PATH", QByteArray::fromStdString(kDemo));

        TMainFormOptions Options;
        Options.Dialogs = &Dialogs;
        Options.SettingsFile = Folder.File("Varnostelica.ini");
        Options.DeviceTableFile = Folder.File("Varnostelica.dev");
        Form = std::make_unique<TMainForm>(std::move(Options));
        Form->show();
        // The tests use the engine directly, so a window that could not create one stops the test
        // here. The watchdog is made only after that.
        ASSERT_NE(Form->EngineOrNull(), nullptr);
        Watchdog = std::make_unique<test::TConnectWatchdog>(*Form);
    }

    void TearDown() override {
        // Disconnects a device still connected before the window is destroyed, so the window does
        // not close on an open port.
        if (Form && Form->EngineOrNull() && Form->EngineOrNull()->GetState() != tsDisconnected)
            Form->EngineOrNull()->Disconnect();
        Form.reset();
    }

    void StartDevice(const bootsim::DeviceConfig& Config) {
        // Assigning a new simulator destroys the previous one, so a second call swaps the
        // connected device for another with its own pseudo-terminal and key.
        Sim = std::make_unique<bootsim::PtyServer>(Config);
        Form->SetPort(Sim->slavePath());
    }

    QStringList Lines() const { return Form->TS2->MInfo->toPlainText().split(QLatin1Char('\n')); }
    // The protocol page's text, attached to failing checks to show the exchange with the device.
    std::string Protocol() const { return Form->TS1->PlainText().toStdString(); }
};

TEST_F(InfoEndToEnd, OneWireDeviceFillsThePageAndLoadsThePartDescription) {
    StartDevice(bootsim::DeviceConfig::Mega8());
    // The SRAM page is made current before connecting, which is the condition for loading the part
    // description.
    Form->PC->setCurrentWidget(Form->TS4);
    Form->BtnConnect->click();
    ASSERT_EQ(Form->EngineOrNull()->GetState(), tsConnected) << Protocol();
    const QStringList Expected = {
        "Connection                     : 1-Wire",
        "Device name                    : ATmega8",
        "Device signature               : 1E9307",
        "SRAM size                      :   1024 Byte",
        "EEPROM size                    :    512 Byte",
        "FLASH size                     :   8192 Byte",
        "FLASH size for application     :   7936 Byte",
        "FLASH pagesize                 :     64 Byte",
        "Bootloader size                :    256 Byte",
        "Buffersize for data            :    984 Byte",
        "SRAM start address             :     96",
        "Bootloader version             :      2",
        "Use bootsection                :    Yes",
        "Cryptography supported         :     No",
        "Info                           : OK",
    };
    EXPECT_EQ(Lines(), Expected);
    EXPECT_NE(Form->XmlDoc(), nullptr);

    // The page outlives the connection.
    Form->BtnConnect->click();
    EXPECT_EQ(Form->EngineOrNull()->GetState(), tsDisconnected);
    EXPECT_EQ(Lines(), Expected);
}

TEST_F(InfoEndToEnd, TwoWireDeviceWithoutInfoText) {
    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega16V1();
    // A two-wire connection with no info text gives a 14-line page with no Info line, so L[13] is
    // the last line.
    Config.oneWire = false;
    Config.infoText.clear();
    StartDevice(Config);
    Form->BtnConnect->click();
    ASSERT_EQ(Form->EngineOrNull()->GetState(), tsConnected) << Protocol();
    const QStringList L = Lines();
    ASSERT_EQ(L.size(), 14) << L.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(L[0], QStringLiteral("Connection                     : 2-Wire"));
    EXPECT_EQ(L[1], QStringLiteral("Device name                    : ATmega16"));
    EXPECT_EQ(L[2], QStringLiteral("Device signature               : 1E9403"));
    EXPECT_EQ(L[8], QStringLiteral("Bootloader size                :    256 Byte"));
    EXPECT_EQ(L[11], QStringLiteral("Bootloader version             :      1"));
    EXPECT_EQ(L[13], QStringLiteral("Cryptography supported         :     No"));
    EXPECT_EQ(Form->XmlDoc(), nullptr); // the SRAM page was not shown
}

TEST_F(InfoEndToEnd, EncipheringDeviceShowsItsDemands) {
    StartDevice(bootsim::DeviceConfig::Mega128Crypt());
    // The connection of an operation fills the page too.
    Form->TS5->BtnEraseFlash->click();
    EXPECT_EQ(Dialogs.Beeps, 0) << Protocol();
    const QStringList L = Lines();
    ASSERT_EQ(L.size(), 17) << L.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(L[1], QStringLiteral("Device name                    : ATmega128"));
    EXPECT_EQ(L[5], QStringLiteral("FLASH size                     : 131072 Byte"));
    EXPECT_EQ(L[8], QStringLiteral("Bootloader size                :   1024 Byte"));
    EXPECT_EQ(L[13], QStringLiteral("Cryptography supported         :    Yes"));
    EXPECT_EQ(L[14], QStringLiteral("FLASH data must be encrypted   :    Yes"));
    EXPECT_EQ(L[15], QStringLiteral("EEPROM data must be encrypted  :    Yes"));
    EXPECT_EQ(L[16], QStringLiteral("Info                           : OK"));
}

// The 16 bytes of the source's key line, "$XX" each.
bootsim::CipherKey KeyOf(const std::string& Source) {
    // Matches a whole line: the label, a tab, .db, two tabs and sixteen "$XX" values separated by
    // commas, ending in CR. The \r before $ means the key line must have been written with CR LF
    // endings.
    const QRegularExpression Line(QStringLiteral("^BootKey:\\t\\.db\\t\\t((?:\\$[0-9A-F]{2},){15}"
                                                 "\\$[0-9A-F]{2})\\r$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch Match = Line.match(QString::fromLatin1(Source));
    if (!Match.hasMatch())
        throw std::runtime_error("no key line in:\n" + Source);
    const QStringList Bytes = Match.captured(1).split(QLatin1Char(','));
    bootsim::CipherKey Key{};
    for (std::size_t I = 0; I < Key.size(); ++I)
        Key[I] = static_cast<uint8_t>(Bytes[static_cast<qsizetype>(I)].mid(1).toUInt(nullptr, 16));
    return Key;
}

TEST_F(InfoEndToEnd, MadePasswordEnciphersACompiledFileTheDeviceDeciphers) {
    const std::string Asm = Folder.File("boot.asm");
    // A one-byte placeholder key line that the password button is expected to replace with a full
    // sixteen-byte line.
    TTempFolder::Write(Asm, ".include \"m128def.inc\"\nBootKey:\t.db\t\t$00 ; placeholder\n");
    Dialogs.FileAnswers = {QString::fromStdString(Asm)};
    // Queued answers feed the fake dialogs in order: first the source file for the password maker,
    // then No to its yes, no or cancel question.
    Dialogs.YesNoCancelAnswers = {TAnswer::No};
    Form->TS5->BtnPassword->click();
    ASSERT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();

    bootsim::DeviceConfig Config = bootsim::DeviceConfig::Mega128Crypt();
    // The simulated device gets the bytes read back from the rewritten source, so it holds the
    // same key the window now uses.
    Config.key = KeyOf(TTempFolder::Read(Asm));
    StartDevice(Config);
    Form->SetFlashFile(kFirmware);
    Form->SetEepromFile(kEepromData);
    const std::string Compiled = Folder.File("job.cpf");
    Dialogs.FileAnswers = {QString::fromStdString(Compiled)};
    Form->TS5->BtnCompile->click();
    EXPECT_EQ(Dialogs.Beeps, 0) << Protocol();
    // The made password was used: nothing asked for one.
    EXPECT_TRUE(Dialogs.InputPrompts.isEmpty());
    ASSERT_TRUE(std::filesystem::exists(Compiled)) << Protocol();

    // The EEPROM field is emptied and the compiled file becomes the FLASH file, so both memories
    // must come from the compiled file alone.
    Form->SetEepromFile("");
    Form->SetFlashFile(Compiled);
    Form->TS5->BtnProgram->click();
    EXPECT_EQ(Dialogs.Beeps, 0) << Protocol();
    EXPECT_NE(Protocol().find("executed in"), std::string::npos) << Protocol();
    Sim->withDevice([](bootsim::Device& D) {
        EXPECT_EQ(Differences(test::ReadHexImage(kFirmware), D.flash()), "");
        EXPECT_EQ(Differences(test::ReadHexImage(kEepromData), D.eeprom()), "");
    });

    // A device with another key refuses the same file.
    StartDevice(bootsim::DeviceConfig::Mega128Crypt());
    Form->TS5->BtnProgram->click();
    EXPECT_EQ(Dialogs.Beeps, 1) << Protocol();
    Sim->withDevice([](bootsim::Device& D) {
        EXPECT_NE(Differences(test::ReadHexImage(kFirmware), D.flash()), "");
    });
}

} // namespace
} // namespace varnos
