// The window's life cycle and its answers to the engine's callbacks.
#include "app/Main.h"

#include "app/ArgumentMemory.h"
#include "app/DeviceInfoPage.h"
#include "app/GraphPage.h"
#include "app/ProgrammingPage.h"
#include "app/TerminalPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QMoveEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace varnos {

namespace {

std::string Trimmed(const std::string& Text) {
    return TrimText(Text);
}

} // namespace

TMainForm::TMainForm(TMainFormOptions Options, QWidget* Parent)
    : QWidget(Parent), FOptions(std::move(Options)), FSettings(FOptions.SettingsFile),
      FRunner(*this) {
    if (FOptions.Dialogs) {
        FDialogs = FOptions.Dialogs;
    } else {
        FOwnDialogs = std::make_unique<TQtDialogs>();
        FDialogs = FOwnDialogs.get();
    }
    BuildWindow();
    ConnectHandlers();
    FormCreate();
}

TMainForm::~TMainForm() {
    // Tearing down the child widgets moves the focus and fires their signals, after this
    // destructor has run and the window is a mere QWidget: cut every link from them to it first.
    for (QObject* Child : findChildren<QObject*>())
        Child->disconnect(this);
    // The engine and its link hold a reference to this window: they go first.
    FEngine.reset();
}

void TMainForm::BuildWindow() {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    setMinimumSize(563, 405);

    PBase = new QWidget(this);
    PBase->setObjectName(QStringLiteral("PBase"));
    PC = new QTabWidget(PBase);
    PC->setObjectName(QStringLiteral("PC"));
    PC->setCursor(Qt::ArrowCursor);

    TS5 = new TProgrammingPage;
    TS1 = new TProtocolPage;
    TS1->setObjectName(QStringLiteral("TS1"));
    TS1->SetClock(FOptions.Clock);
    TS2 = new TDeviceInfoPage;
    MInfo = TS2->MInfo;
    TS3 = new TMemoryPage(TMemoryKind::Eeprom);
    TS4 = new TMemoryPage(TMemoryKind::Ram);
    TS6 = new TTerminalPage;
    TS7 = new TGraphPage;

    PC->addTab(TS5, tr("Pro&gramming"));
    PC->addTab(TS1, tr("Protoco&l"));
    PC->addTab(TS2, tr("Device &Information"));
    PC->addTab(TS3, tr("EEPR&OM Content"));
    PC->addTab(TS4, tr("S&RAM Content"));
    PC->addTab(TS6, tr("&Terminal"));
    PC->addTab(TS7, tr("Grap&h"));
    for (QWidget* Hidden : std::initializer_list<QWidget*>{TS6, TS7}) {
        const int Index = PC->indexOf(Hidden);
        PC->setTabVisible(Index, false);
        // Ctrl+Tab, the arrow keys and the wheel step onto hidden tabs, but never onto disabled
        // ones. Only the tab is disabled: the page itself keeps working.
        PC->tabBar()->setTabEnabled(Index, false);
    }
    PC->setCurrentWidget(TS5);

    // The connect button lies over the programming page's banner, but does not belong to the
    // page: it stays usable while the pages are disabled.
    BtnConnect = new QPushButton(QString::fromLatin1(kInitialConnectCaption), PBase);
    BtnConnect->setObjectName(QStringLiteral("BtnConnect"));
    BtnConnect->setFixedSize(173, 25);
    BtnConnect->setCursor(Qt::ArrowCursor);
    BtnConnect->setAutoDefault(false);
    TS5->installEventFilter(this);

    auto* BaseLayout = new QVBoxLayout(PBase);
    BaseLayout->setContentsMargins(1, 1, 1, 1);
    BaseLayout->addWidget(PC);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(PBase);

    resize(sizeHint().expandedTo(QSize(600, 470)));
}

void TMainForm::ConnectHandlers() {
    connect(PC, &QTabWidget::currentChanged, this, [this] { Guarded([this] { PCChange(); }); });
    connect(BtnConnect, &QPushButton::clicked, this,
            [this] { Guarded([this] { BtnConnectClick(); }); });
    const auto Wire = [this](QPushButton* Button, void (TMainForm::*Handler)()) {
        connect(Button, &QPushButton::clicked, this,
                [this, Handler] { Guarded([this, Handler] { (this->*Handler)(); }); });
    };
    Wire(TS5->BtnProgram, &TMainForm::BtnProgramClick);
    Wire(TS5->BtnVerify, &TMainForm::BtnVerifyClick);
    Wire(TS5->BtnCompile, &TMainForm::BtnCompileClick);
    Wire(TS5->BtnEraseFlash, &TMainForm::BtnEraseFlashClick);
    Wire(TS5->BtnEraseEeprom, &TMainForm::BtnEraseEepromClick);
    Wire(TS5->BtnFlash, &TMainForm::BtnFlashClick);
    Wire(TS5->BtnEeprom, &TMainForm::BtnEepromClick);
    Wire(TS1->BtnSaveOutput, &TMainForm::BtnSaveOutputClick);
    Wire(TS5->BtnPassword, &TMainForm::BtnPasswordClick);
    Wire(TS6->BtnSaveTerminal, &TMainForm::BtnSaveTerminalClick);
    connect(TS6, &TTerminalPage::LineEntered, this,
            [this] { Guarded([this] { CBTermKeyPress(); }); });
    ConnectMemoryPages();
    connect(TS5, &TProgrammingPage::ComboExit, this,
            [this](QComboBox* Combo) { Guarded([this, Combo] { ComboExit(Combo); }); });
    // A change of these options is saved at once, also when UpdateControls unticks Verify.
    for (QCheckBox* Box : {TS5->CBVerify, TS5->CBErase})
        connect(Box, &QCheckBox::toggled, this, [this] { Guarded([this] { OptionClick(); }); });
}

void TMainForm::Guarded(const std::function<void()>& Handler) {
    try {
        Handler();
    } catch (const EAbort&) {
        // a cancelled choice: nothing to say
    } catch (const std::exception& E) {
        FDialogs->ShowError(this, QString::fromStdString(E.what()));
    }
}

void TMainForm::FormCreate() {
    try {
        FEngine = FOptions.CreateEngine ? FOptions.CreateEngine(*this)
                                        : CreateVarnostelica(*this, FOptions.DeviceTableFile);
    } catch (const std::exception& E) {
        FEngine.reset();
        FDialogs->ShowError(this, QString::fromStdString(E.what()));
        UpdateControls();
        return;
    }
    // A table without devices is kept as it is; every connection would wait in vain.
    if (const std::string Notice = FEngine->GetDeviceTableNotice(); !Notice.empty())
        Output(Notice, ocNote);
    Guarded([this] { ReadWriteSettings(true); });
    UpdateControls();
    TS7->BtnClearGraphClick();
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == TS5 && (Event->type() == QEvent::Resize || Event->type() == QEvent::Move ||
                           Event->type() == QEvent::Show))
        PlaceConnectButton();
    return QWidget::eventFilter(Watched, Event);
}

void TMainForm::PlaceConnectButton() {
    const QPoint TopRight = TS5->mapTo(PBase, QPoint(TS5->width(), 0));
    BtnConnect->move(TopRight.x() - BtnConnect->width() - 12, TopRight.y() + 12);
    BtnConnect->raise();
}

void TMainForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    FitOuterSize();
    PlaceConnectButton();
    if (!FActivated) {
        FActivated = true;
        // The own command line runs once the window is up, from the event loop.
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    }
}

void TMainForm::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    // The window system reports the frame with the move that it brings.
    FitOuterSize();
}

void TMainForm::FormActivate() {
    SetStartParam(std::move(FOptions.Arguments), FOptions.WorkingFolder);
    FOptions.Arguments.clear();
}

void TMainForm::SetStartParam(std::vector<std::string> Arguments,
                              const std::string& WorkingFolder) {
    FRunner.Run(Arguments, WorkingFolder);
    WipeTexts(Arguments);
}

void TMainForm::closeEvent(QCloseEvent* Event) {
    bool CanClose = false;
    Guarded([&] { CanClose = FormCloseQuery(); });
    if (!CanClose) {
        Event->ignore();
        return;
    }
    Guarded([this] { FormClose(); });
    Event->accept();
}

bool TMainForm::FormCloseQuery() {
    if (!FEngine)
        return true;
    switch (FEngine->GetState()) {
    case tsDisconnected:
        return true;
    case tsWorking:
        return false;
    default:
        if (!FDialogs->Confirm(this, tr("Do you want to disconnect device ?")))
            return false;
        FEngine->Disconnect();
        return true;
    }
}

void TMainForm::FormClose() {
    if (isVisible())
        ReadWriteSettings(false);
}

// ---------------------------------------------------------------------------------------------
// IApplication

void TMainForm::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TMainForm::Changed() {
    if (FEngine) {
        const TConnectionState State = FEngine->GetState();
        // An unchanged state is a support bit the device refused: only the controls change.
        if (State != FLastState) {
            if (IsNewConnection(FLastState, State)) {
                TS2->Fill(ReadDeviceInfo(*FEngine));
                if (PC->currentWidget() == TS4)
                    LoadXmlDoc();
            }
            FLastState = State;
        }
    }
    UpdateControls();
}

void TMainForm::Output(const std::string& Msg, int32_t Code) {
    TS1->Write(QString::fromStdString(Msg), Code);
    if (Code == ocError) {
        ShowProtocol();
        FDialogs->Beep();
    }
}

std::string TMainForm::GetFlashFile() {
    return FSettings.FlashFile();
}

std::string TMainForm::GetEepromFile() {
    return FSettings.EepromFile();
}

std::string TMainForm::GetCompiledFile() {
    const std::string& Source =
        !FSettings.FlashFile().empty() ? FSettings.FlashFile() : FSettings.EepromFile();
    if (!Source.empty())
        FCompileFileName =
            QFileInfo(QString::fromStdString(Source)).completeBaseName() + QStringLiteral(".cpf");
    TFileDialogSpec Spec;
    Spec.Title = tr("Select file");
    Spec.DefaultSuffix = QStringLiteral("cpf");
    Spec.Filter = QStringLiteral("compiled programming file (*.cpf)|*.cpf|all Files (*.*)|*.*");
    Spec.Directory = QString::fromStdString(FSettings.CompileDialogFolder);
    Spec.FileName = FCompileFileName;
    const std::optional<QString> Chosen = FDialogs->SaveFile(this, Spec);
    if (!Chosen)
        throw EAbort("Operation aborted");
    const QFileInfo Info(*Chosen);
    FSettings.CompileDialogFolder = FolderPart(Info.absoluteFilePath().toStdString());
    FCompileFileName = Info.fileName();
    return Info.absoluteFilePath().toStdString();
}

std::string TMainForm::GetPassword() {
    const std::string Stored = Trimmed(FSettings.Password());
    if (!Stored.empty())
        return Stored;
    const std::optional<QString> Answer =
        FDialogs->InputText(this, tr("Encryptionpassword"),
                            tr("input password in HEXadecimal notation"), QString(), true);
    return Answer ? Trimmed(Answer->toStdString()) : std::string();
}

std::string TMainForm::GetBootSign() {
    const std::string Stored = Trimmed(FSettings.Sign());
    if (!Stored.empty())
        return Stored;
    const std::optional<QString> Answer = FDialogs->InputText(
        this, tr("Signature"), tr("input Boot Signature"), QString::fromLatin1(DefaultSign), false);
    return Answer ? Trimmed(Answer->toStdString()) : std::string(DefaultSign);
}

TTimeouts TMainForm::GetTimeouts() {
    return FSettings.GetTimeouts();
}

ICOMPtr TMainForm::OpenCommunication() {
    ICOMPtr COM;
    char Message[512];
    try {
        COM = OpenCOM(FSettings.Port(), *this);
    } catch (const std::exception& E) {
        // The error line names only the port; the system's reason (busy, no such device, no
        // access) goes in front of it as a notice, so the user can act on it.
        Output(E.what(), ocNote);
        std::snprintf(Message, sizeof Message, "Error: can not open port \"%s\"",
                      FSettings.Port().c_str());
        throw Exception(Message);
    }
    try {
        COM->SetParams(FSettings.Baudrate(), 0, 8, 0, "");
    } catch (const std::exception& E) {
        COM.reset();
        Output(E.what(), ocNote);
        std::snprintf(Message, sizeof Message, "Error: can not setup baudrate to \"%d\"",
                      FSettings.Baudrate());
        throw Exception(Message);
    }
    return COM;
}

// ---------------------------------------------------------------------------------------------
// TCommandLineHost

bool TMainForm::BringToFront() {
    const bool WasMinimized = isMinimized();
    if (WasMinimized)
        showNormal();
    // The offscreen platform used for tests and demonstrations has no window stacking.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        raise();
        activateWindow();
    }
    QCoreApplication::processEvents();
    return WasMinimized;
}

void TMainForm::Minimize() {
    showMinimized();
}

std::string TMainForm::Password() {
    return FSettings.Password();
}

void TMainForm::SetPassword(const std::string& Value) {
    FSettings.SetPassword(Value);
}

void TMainForm::Close() {
    close();
}

} // namespace varnos
