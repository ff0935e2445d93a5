// The main window of the programmer and the application's side of the engine boundary: it
// creates the engine, answers its callbacks, keeps the settings in step with the controls, runs
// command-line jobs, and shows the programming, protocol and other pages.
#pragma once

#include "app/CommandLineRunner.h"
#include "app/ControlState.h"
#include "app/Dialogs.h"
#include "app/MemoryPage.h"
#include "app/ProtocolPage.h"
#include "app/Settings.h"
#include "engine/VarnosIntf.h"
#include "xml/lumoxmldata.h"

#include <QSize>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace varnos {

class TDeviceInfoPage;
class TGraphPage;
class TProgrammingPage;
class TTerminalPage;

struct TMainFormOptions {
    // The questions to the user; nullptr: the desktop's dialogs.
    IDialogs* Dialogs = nullptr;
    // The settings file; empty: the per-user default.
    std::string SettingsFile;
    // The device table; empty: the engine's per-user default.
    std::string DeviceTableFile;
    // Makes the engine; empty: CreateVarnostelica with DeviceTableFile.
    std::function<IVarnostelicaPtr(IApplication&)> CreateEngine;
    // The time of protocol lines; empty: the local time.
    TProtocolPage::TClock Clock;
    // The program's own command line (program path first, raw bytes) and the folder it started
    // in, run when the window is first shown; dropped (the key wiped) once the job has run.
    std::vector<std::string> Arguments;
    std::string WorkingFolder;
};

class TMainForm : public QWidget, public IApplication, private TCommandLineHost {
    Q_OBJECT
public:
    explicit TMainForm(TMainFormOptions Options = {}, QWidget* Parent = nullptr);
    ~TMainForm() override;

    // IApplication
    void ProcessMessages() override;
    void Changed() override;
    void Output(const std::string& Msg, int32_t Code) override;
    std::string GetFlashFile() override;
    std::string GetEepromFile() override;
    std::string GetCompiledFile() override;
    std::string GetPassword() override;
    std::string GetBootSign() override;
    TTimeouts GetTimeouts() override;
    ICOMPtr OpenCommunication() override;

    // Runs a command line (program path first) as a job, then wipes this copy of it (it may
    // hold a key); the hand-over of a second start and the first showing of the window come here.
    void SetStartParam(std::vector<std::string> Arguments, const std::string& WorkingFolder);

    void UpdateControls() override;
    void ShowProtocol();
    // Puts Data into a memory page's view as its new content, without marks or undo history;
    // the caret and the top row stay where they were as far as the content reaches, and the
    // SRAM page's register line describes the byte now under the caret.
    void LoadEditor(TMemoryPage& Page, const TByteArray& Data);
    void ReadWriteSettings(bool Load);

    // The four settings with setters; each keeps its box in step.
    void SetPort(const std::string& Value) override;
    void SetBaudrate(int32_t Value) override;
    void SetFlashFile(const std::string& Value) override;
    void SetEepromFile(const std::string& Value) override;

    IVarnostelica* EngineOrNull() const { return FEngine.get(); }
    // The part description document of the device, once loaded; never replaced.
    TxdataDocument* XmlDoc() const { return FXmlDoc.get(); }
    TSettings& Settings() { return FSettings; }
    const TControlStates& LastControlStates() const { return FControlStates; }
    int32_t Busy() const { return FRunner.Busy(); }

    // Default sign-on text offered when the settings hold none.
    static constexpr const char* DefaultSign = "BOOT";

    QWidget* PBase = nullptr;
    QTabWidget* PC = nullptr;
    QPushButton* BtnConnect = nullptr;
    TProgrammingPage* TS5 = nullptr;
    TProtocolPage* TS1 = nullptr;
    TDeviceInfoPage* TS2 = nullptr;
    QTextEdit* MInfo = nullptr; // TS2's text
    TMemoryPage* TS3 = nullptr; // EEPROM
    TMemoryPage* TS4 = nullptr; // SRAM
    TTerminalPage* TS6 = nullptr;
    TGraphPage* TS7 = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // TCommandLineHost
    IVarnostelica* Engine() override { return FEngine.get(); }
    bool BringToFront() override;
    void Minimize() override;
    std::string Password() override;
    void SetPassword(const std::string& Value) override;
    void Close() override;

    void BuildWindow();
    void PlaceConnectButton();
    void ConnectHandlers();
    void FormCreate();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();

    // Runs a handler; an exception shows its text in a message box, an abort is dropped.
    void Guarded(const std::function<void()>& Handler);

    void PCChange();
    // Loads FXmlDoc from the file the engine names for its device, when it is still empty and
    // that file exists; every failure leaves it empty for the next try.
    void LoadXmlDoc();
    void BtnConnectClick();
    void BtnProgramClick();
    void BtnVerifyClick();
    void BtnCompileClick();
    void BtnEraseFlashClick();
    void BtnEraseEepromClick();
    void BtnFlashClick();
    void BtnEepromClick();
    void BtnSaveOutputClick();
    void ComboExit(QComboBox* Combo);
    void OptionClick();
    void AfterOperation();
    void BtnPasswordClick();
    void CBTermKeyPress();
    void BtnSaveTerminalClick();

    // The EEPROM and SRAM pages (MainMemory.cpp).
    void ConnectMemoryPages();
    std::optional<TRamRegions> RamRegions() const;
    void MenuCommand(TMemoryPage& Page, TMemoryPage::TCommand Command);
    TPrgData GetEepromData() const;
    // Connects for one transfer, writes its line, runs it and disconnects; a failure is a
    // plain protocol line.
    void DeviceTransfer(const char* Line, const std::function<void()>& Transfer);
    void BtnReadEepromClick();
    void BtnWriteEepromClick();
    void BtnLoadEepromClick();
    void BtnSaveEepromClick();
    void BtnReadRamClick();
    void BtnWriteRamClick();
    void SramPageShown();
    void HESClick();
    TFileDialogSpec EepromOpenSpec() const;

    void ShowPort();
    void ShowBaudrate();
    void ShowFlashFile();
    void ShowEepromFile();
    void ShowSettings();
    // Gives the window outer bounds (frame included), as the settings keep them; FitOuterSize
    // completes the size once the window system has framed the window.
    void SetOuterBounds(const TRect& Bounds);
    void FitOuterSize();

    TMainFormOptions FOptions;
    std::unique_ptr<IDialogs> FOwnDialogs;
    IDialogs* FDialogs = nullptr;
    TSettings FSettings;
    TCommandLineRunner FRunner;
    IVarnostelicaPtr FEngine;
    TConnectionState FLastState = tsDisconnected;
    bool FActivated = false;
    TControlStates FControlStates;
    // The compiled file's dialog keeps the last name chosen.
    QString FCompileFileName = QStringLiteral("device.cpf");
    QString FOutputFolder;
    QString FTerminalFolder;
    std::unique_ptr<TxdataDocument> FXmlDoc;
    // The EEPROM save dialog keeps the last name chosen.
    QString FEepromSaveName = QStringLiteral("Device.eep");
    // The outer size asked for while the window system has not yet given the window its frame.
    std::optional<QSize> FOuterSize;
};

} // namespace varnos
