// The programmer against the simulated device on a pseudo-terminal, as a program and through its
// window: the device's memories must end up equal to the files.
#include "ConnectWatchdog.h"
#include "FakeDialogs.h"
#include "HexImage.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "app/Main.h"
#include "app/ProgrammingPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#if defined(VARNOS_BOOTSIM_EXE) && defined(VARNOS_APP_EXE)

namespace varnos {
namespace {

// The same demonstration files as the in-process tests; kProcessTimeoutMs bounds each wait for a
// child program.
const std::string kDemo = std::string(VARNOS_TEST_DATA_DIR) + "/demo";
const std::string kFirmware = kDemo + "/blink.hex";
const std::string kEepromData = kDemo + "/settings.eep";
constexpr int kProcessTimeoutMs = 60000;

// bootsim as a program: it prints the path of its pseudo-terminal and serves until terminated,
// then writes its memories.
class TBootSim {
public:
    // Waits for the simulator to start and then for a complete first line, which is the
    // pseudo-terminal path, trimmed into Port. Either wait timing out throws, failing the test
    // before any program is started.
    explicit TBootSim(const TTempFolder& Folder)
        : FlashDump(Folder.File("device-flash.hex")), EepromDump(Folder.File("device-eeprom.hex")) {
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.start(QStringLiteral(VARNOS_BOOTSIM_EXE),
                       {QStringLiteral("--dump-flash"), QString::fromStdString(FlashDump),
                        QStringLiteral("--dump-eeprom"), QString::fromStdString(EepromDump)});
        if (!FProcess.waitForStarted(10000))
            throw std::runtime_error("bootsim did not start");
        while (!FProcess.canReadLine()) {
            if (!FProcess.waitForReadyRead(10000))
                throw std::runtime_error("bootsim printed no terminal");
        }
        Port = QString::fromLocal8Bit(FProcess.readLine()).trimmed().toStdString();
    }
    // Stop has usually ended the process already; otherwise it is killed, which skips the memory
    // dumps.
    ~TBootSim() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    // Ends the device and lets it write its memories.
    void Stop() {
        // terminate rather than kill, so the simulator can write both dump files; they must not be
        // read before this returns.
        FProcess.terminate();
        FProcess.waitForFinished(10000);
    }

    std::string Port;
    const std::string FlashDump;
    const std::string EepromDump;

private:
    QProcess FProcess;
};

class EndToEnd : public ::testing::Test {
protected:
    TTempFolder Folder;

    void SetUp() override {
        // XDG_CONFIG_HOME points at "config" for the child programs, so its settings file lives in
        // this subfolder. XDG runtime folders are expected to be accessible only by their owner,
        // hence the owner-only permissions on "run".
        std::filesystem::create_directories(Folder.Path() / "config" / "Varnostelica");
        std::filesystem::create_directories(Folder.Path() / "run");
        std::filesystem::permissions(Folder.Path() / "run", std::filesystem::perms::owner_all);
        // The sign-on text is kept, so nothing asks for it.
        std::ofstream(IniFile(), std::ios::binary) << "[System]\r\nSign=BOOT\r\n";
    }

    // The window in this process, on the demonstration's part descriptions and a private table.
    TMainFormOptions WindowOptions(test::TFakeDialogs& Dialogs) const {
        // The window runs in this process, so the tools path is set here, not through a child's
        // environment.
        qputenv("AVR_TOOLS_PATH", QByteArray::fromStdString(kDemo));
        TMainFormOptions Options;
        Options.Dialogs = &Dialogs;
        Options.SettingsFile = IniFile();
        Options.DeviceTableFile = Folder.File("Varnostelica.dev");
        return Options;
    }

    std::string IniFile() const {
        return (Folder.Path() / "config" / "Varnostelica" / "Varnostelica.ini").string();
    }

    // Every child gets private config and runtime folders, the demonstration tools path and the
    // offscreen platform so no display is needed. The logging rule turns on the protocol
    // category's info messages, so phrases such as "FLASH verified in" reach the output.
    QProcessEnvironment Environment() const {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   QString::fromStdString(Folder.File("config")));
        Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(Folder.File("run")));
        Env.insert(QStringLiteral("AVR_TOOLS_PATH"), QString::fromStdString(kDemo));
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("varnos.protocol.info=true"));
        return Env;
    }

    void StartProgram(QProcess& Process, const QStringList& Arguments,
                      const std::string& WorkingFolder = {}) {
        Process.setProcessEnvironment(Environment());
        // Merged channels put log messages from stderr into the same output the tests search.
        Process.setProcessChannelMode(QProcess::MergedChannels);
        if (!WorkingFolder.empty())
            Process.setWorkingDirectory(QString::fromStdString(WorkingFolder));
        Process.start(QStringLiteral(VARNOS_APP_EXE), Arguments);
        ASSERT_TRUE(Process.waitForStarted(10000));
    }

    // Waits for the program to end; kills it after a generous time.
    void Finish(QProcess& Process, int& ExitCode, std::string& Output) {
        if (!Process.waitForFinished(kProcessTimeoutMs)) {
            Process.kill();
            Process.waitForFinished(10000);
        }
        Output = Process.readAll().toStdString();
        // A crash or the kill above gives -1, which no passing test expects.
        ExitCode = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    }

    void ExpectDeviceHoldsTheFiles(TBootSim& Device) {
        // The simulator writes its memories only when it ends, so it is stopped before its dumps
        // are read.
        Device.Stop();
        EXPECT_EQ(test::HexDifferences(test::ReadHexImage(kFirmware),
                                       test::ReadHexImage(Device.FlashDump)),
                  "");
        EXPECT_EQ(test::HexDifferences(test::ReadHexImage(kEepromData),
                                       test::ReadHexImage(Device.EepromDump)),
                  "");
    }
};

TEST_F(EndToEnd, CommandLineProgramsVerifiesAndCloses) {
    TBootSim Device(Folder);
    QProcess Program;
    StartProgram(Program, {QString::fromStdString("-P" + Device.Port),
                           QString::fromStdString("-F" + kFirmware),
                           QString::fromStdString("-E" + kEepromData), QStringLiteral("-Aepvc")});
    int ExitCode = 0;
    std::string Output;
    Finish(Program, ExitCode, Output);
    EXPECT_EQ(ExitCode, 0) << Output;
    EXPECT_NE(Output.find("FLASH verified in"), std::string::npos) << Output;
    ExpectDeviceHoldsTheFiles(Device);

    // Closing saved what the command line set.
    std::ifstream In(IniFile(), std::ios::binary);
    // After a successful job the program closes, and closing saves the port and FLASH file from
    // the command line into the settings file.
    const std::string Ini((std::istreambuf_iterator<char>(In)), {});
    EXPECT_NE(Ini.find("Port=" + Device.Port), std::string::npos) << Ini;
    EXPECT_NE(Ini.find("FLASH=" + kFirmware), std::string::npos) << Ini;
}

TEST_F(EndToEnd, SecondStartHandsItsCommandLineToTheFirst) {
    TBootSim Device(Folder);
    QProcess First;
    StartProgram(First, {});
    // The first start listens once its socket exists.
    const auto Socket = Folder.Path() / "run" / "{9AA1F5A7-44CF-4F02-A5C4-39B06A65CC55}";
    // Polls for up to about ten seconds, 1000 waits of 10 ms, until the first start's socket file
    // exists, so the second start finds a listener.
    for (int I = 0; I < 1000 && !std::filesystem::exists(Socket); ++I)
        QTest::qWait(10);
    ASSERT_TRUE(std::filesystem::exists(Socket));

    // Relative names resolve against the folder of the start that sent them.
    QProcess Second;
    StartProgram(Second,
                 {QString::fromStdString("-P" + Device.Port), QStringLiteral("-Fblink.hex"),
                  QStringLiteral("-Esettings.eep"), QStringLiteral("-Aepvc")},
                 kDemo);
    int SecondExit = -1, FirstExit = -1;
    std::string SecondOutput, FirstOutput;
    Finish(Second, SecondExit, SecondOutput);
    EXPECT_EQ(SecondExit, 0) << SecondOutput;
    // The second start only hands over its command line and exits with 0; it never connects, so
    // its output has no "Connecting...".
    EXPECT_EQ(SecondOutput.find("Connecting..."), std::string::npos) << SecondOutput;
    // The first instance runs the job and closes after it succeeded.
    Finish(First, FirstExit, FirstOutput);
    EXPECT_EQ(FirstExit, 0) << FirstOutput;
    EXPECT_NE(FirstOutput.find("Process commandline..."), std::string::npos) << FirstOutput;
    ExpectDeviceHoldsTheFiles(Device);
}

TEST_F(EndToEnd, KeyLeavesTheProcessArgumentsAndANameThatIsNotUtf8IsProgrammed) {
    TBootSim Device(Folder);
    // The copy's name contains the byte 0xFF, which is not valid UTF-8.
    std::filesystem::copy_file(kFirmware, Folder.File("fw\xff.hex"));
    QProcess Program;
    Program.setProcessEnvironment(Environment());
    Program.setProcessChannelMode(QProcess::MergedChannels);
    // QProcess passes arguments as UTF-8: the shell makes the byte 0xFF.
    Program.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("exec \"$0\" -P\"$1\" -F\"$2$(printf '\\377').hex\" "
                                  "-E\"$3\" -Ksecret-key -Aep"),
                   QStringLiteral(VARNOS_APP_EXE), QString::fromStdString(Device.Port),
                   QString::fromStdString(Folder.File("fw")), QString::fromStdString(kEepromData)});
    ASSERT_TRUE(Program.waitForStarted(10000));
    // The job leaves the window open: wait for its programming to end.
    std::string Output;
    // This job leaves the window open, so output is collected until its completion message appears
    // instead of waiting for the process to end.
    while (Output.find("executed in") == std::string::npos &&
           Program.waitForReadyRead(kProcessTimeoutMs))
        Output += Program.readAll().toStdString();
    ASSERT_NE(Output.find("executed in"), std::string::npos) << Output;

    // /proc/<pid>/cmdline holds the arguments separated by NUL bytes, as the running process now
    // shows them; it must be read before the kill.
    std::ifstream In("/proc/" + std::to_string(Program.processId()) + "/cmdline", std::ios::binary);
    const std::string CommandLine((std::istreambuf_iterator<char>(In)), {});
    Program.kill();
    Program.waitForFinished(10000);
    EXPECT_EQ(CommandLine.find("secret"), std::string::npos) << CommandLine;
    // "-K" followed directly by a NUL means the argument now ends after -K. Together with the
    // check above, the key text no longer appears among the process arguments.
    EXPECT_NE(CommandLine.find(std::string("-K\0", 3)), std::string::npos) << CommandLine;
    EXPECT_NE(CommandLine.find("-F" + Folder.File("fw\xff.hex")), std::string::npos);
    ExpectDeviceHoldsTheFiles(Device);
}

TEST_F(EndToEnd, ProgrammingPageButtonsProgramAndVerify) {
    TBootSim Device(Folder);
    test::TFakeDialogs Dialogs;
    TMainForm Form(WindowOptions(Dialogs));
    test::TConnectWatchdog Watchdog(Form);
    Form.show();
    ASSERT_NE(Form.EngineOrNull(), nullptr) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();
    TProgrammingPage& Page = *Form.TS5;

    // Enter in the port combo box commits the typed port. The two queued file answers go to the
    // FLASH and EEPROM buttons' dialogs in that order.
    Page.CBPort->setEditText(QString::fromStdString(Device.Port));
    QTest::keyClick(Page.CBPort, Qt::Key_Return);
    Dialogs.FileAnswers = {QString::fromStdString(kFirmware), QString::fromStdString(kEepromData)};
    Page.BtnFlash->click();
    Page.BtnEeprom->click();
    Page.CBErase->setChecked(true);
    Page.CBVerify->setChecked(true);
    ASSERT_TRUE(Page.BtnProgram->isEnabled());

    Page.BtnProgram->click();
    Page.BtnVerify->click();
    const QString Protocol = Form.TS1->PlainText();
    EXPECT_TRUE(Protocol.contains(QStringLiteral("executed in"))) << Protocol.toStdString();
    EXPECT_TRUE(Protocol.contains(QStringLiteral("FLASH verified in"))) << Protocol.toStdString();
    EXPECT_EQ(Dialogs.Beeps, 0) << Protocol.toStdString();
    // Both operations opened and closed their own connection, so afterwards the engine is
    // disconnected and the title has no state suffix.
    EXPECT_EQ(Form.EngineOrNull()->GetState(), tsDisconnected);
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Varnostelica"));
    ExpectDeviceHoldsTheFiles(Device);
}

TEST_F(EndToEnd, CompiledFileFromTheCompileButtonProgramsTheDevice) {
    TBootSim Device(Folder);
    test::TFakeDialogs Dialogs;
    TMainForm Form(WindowOptions(Dialogs));
    test::TConnectWatchdog Watchdog(Form);
    Form.show();
    ASSERT_NE(Form.EngineOrNull(), nullptr);
    Form.SetPort(Device.Port);
    Form.SetFlashFile(kFirmware);
    Form.SetEepromFile(kEepromData);

    const std::string Compiled = Folder.File("job.cpf");
    Dialogs.FileAnswers = {QString::fromStdString(Compiled)};
    Form.TS5->BtnCompile->click();
    ASSERT_EQ(Dialogs.FileDialogs.size(), 1u);
    // The save dialog suggested a name taken from the FLASH file's name with a .cpf extension.
    EXPECT_EQ(Dialogs.FileDialogs[0].FileName, QStringLiteral("blink.cpf"));
    QFile File(QString::fromStdString(Compiled));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Form.TS1->PlainText().toStdString();
    // Only the file's leading header text is checked here; the device programming below checks its
    // contents.
    EXPECT_TRUE(File.read(13).startsWith("Varnostelica"));

    // The compiled file as the FLASH file carries the whole job, EEPROM included.
    Form.SetEepromFile("");
    Form.SetFlashFile(Compiled);
    Form.TS5->BtnProgram->click();
    EXPECT_EQ(Dialogs.Beeps, 0) << Form.TS1->PlainText().toStdString();
    ExpectDeviceHoldsTheFiles(Device);
}

TEST_F(EndToEnd, ConnectButtonConnectsByHandAndOperationsKeepTheConnection) {
    TBootSim Device(Folder);
    test::TFakeDialogs Dialogs;
    TMainForm Form(WindowOptions(Dialogs));
    test::TConnectWatchdog Watchdog(Form);
    Form.show();
    ASSERT_NE(Form.EngineOrNull(), nullptr);
    Form.SetPort(Device.Port);

    Form.BtnConnect->click();
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Varnostelica [connected]"));
    EXPECT_EQ(Form.BtnConnect->text(), QStringLiteral("Dis&connect device"));
    EXPECT_TRUE(Form.BtnConnect->font().bold());
    Form.TS5->BtnEraseFlash->click();
    // The erase ran on the connection made by hand and left it open; only the second click on the
    // connect button closes it.
    EXPECT_EQ(Form.EngineOrNull()->GetState(), tsConnected);
    Form.BtnConnect->click();
    EXPECT_EQ(Form.EngineOrNull()->GetState(), tsDisconnected);
    EXPECT_TRUE(Form.TS1->PlainText().contains(QStringLiteral("FLASH erased in")));
}

} // namespace
} // namespace varnos

#endif
