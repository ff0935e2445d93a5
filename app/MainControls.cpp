// The window's controls: their states, the page switching and the programming page's handlers.
#include "app/DeviceInfoPage.h"
#include "app/IniFile.h"
#include "app/Main.h"
#include "app/ProgrammingPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

namespace varnos {

namespace {

// A box shows a file name that is not UTF-8 with replacement characters. Its text stands for the
// name itself while it is what the box was given (the current name or one from the history), so
// the bytes reach the engine unchanged.
std::string NameInBox(const QString& Shown, const std::string& Current,
                      const std::vector<std::string>& History) {
    // The current name is checked first, then the history in order; the first whose converted text
    // equals the box text gives back its original bytes. Text that matches none of them, such as a
    // name the user typed, is simply converted to UTF-8.
    if (Shown == QString::fromStdString(Current))
        return Current;
    for (const std::string& Name : History)
        if (Shown == QString::fromStdString(Name))
            return Name;
    return Shown.toStdString();
}

} // namespace

// Everything the rules need is gathered into one TControlInputs from the engine, its device, the
// settings, both memory views and the runner. EvaluateControls turns these inputs into the states,
// and the rest of the method only applies them. FControlStates keeps the last result.
void TMainForm::UpdateControls() {
    // Runs before FlashState and EepromState are read below, so those two reads see the resolved
    // states.
    FSettings.ResolveFileStates();

    TControlInputs In;
    In.HasEngine = FEngine != nullptr;
    if (FEngine) {
        In.State = FEngine->GetState();
        // Without a device, Support and EepromSize keep the defaults that TControlInputs gives
        // them.
        if (const std::shared_ptr<IDevice> Device = FEngine->GetDevice()) {
            In.Support = Device->GetSupport();
            In.EepromSize = Device->GetEepromSize();
        }
    }
    // Only a state of exactly 1 counts as the file existing. Any other value counts as absent.
    In.FlashExists = FSettings.FlashState() == 1;
    In.EepromExists = FSettings.EepromState() == 1;
    In.EepromViewHasData = TS3->Model().DataSize() > 0;
    In.RamViewHasData = TS4->Model().DataSize() > 0;
    In.Busy = FRunner.Busy();
    const TControlStates S = EvaluateControls(In);
    FControlStates = S;

    // The cursor is replaced only when it differs from PBase's, so repeated updates in the same
    // state leave both cursors alone.
    const Qt::CursorShape Shape = S.Idle ? Qt::ArrowCursor : Qt::WaitCursor;
    if (PBase->cursor().shape() != Shape) {
        PBase->setCursor(Shape);
        setCursor(Shape);
    }

    TS5->BtnProgram->setEnabled(S.Program);
    TS5->BtnVerify->setEnabled(S.Verify);
    TS5->BtnCompile->setEnabled(S.Compile);
    TS5->BtnEraseFlash->setEnabled(S.EraseFlash);
    TS5->BtnEraseEeprom->setEnabled(S.EraseEeprom);
    TS3->BtnRead->setEnabled(S.ReadEeprom);
    TS3->BtnWrite->setEnabled(S.WriteEeprom);
    TS3->BtnLoad->setEnabled(S.LoadEeprom);
    TS3->BtnSave->setEnabled(S.SaveEeprom);
    TS4->BtnRead->setEnabled(S.ReadRam);
    TS4->BtnWrite->setEnabled(S.WriteRam);
    // All five pages are enabled or disabled together by the one Pages state.
    for (QWidget* Page : std::initializer_list<QWidget*>{TS1, TS2, TS3, TS4, TS5})
        Page->setEnabled(S.Pages);
    // Program and Compile read this box when they run, so a verify option that is no longer
    // allowed must not stay checked behind a disabled box.
    if (!S.VerifyOption && TS5->CBVerify->isChecked())
        TS5->CBVerify->setChecked(false); // saved like a click
    TS5->CBVerify->setEnabled(S.VerifyOption);
    BtnConnect->setEnabled(S.Connect);

    // A new font is set only when the boldness has to change.
    QFont Font = BtnConnect->font();
    if (Font.bold() != S.ConnectBold) {
        Font.setBold(S.ConnectBold);
        BtnConnect->setFont(Font);
    }
    // An empty caption leaves the button's current text as it is, and likewise for the window
    // title below.
    if (S.ConnectCaption)
        BtnConnect->setText(QString::fromStdString(*S.ConnectCaption));
    if (S.WindowCaption)
        setWindowTitle(QString::fromStdString(*S.WindowCaption));
}

// The connect button is hidden before the switch. PCChange is then called directly, so its
// per-page work (scrolling the protocol to its end) runs here as well.
void TMainForm::ShowProtocol() {
    BtnConnect->hide();
    PC->setCurrentWidget(TS1);
    if (isVisible())
        TS1->MReceived->setFocus();
    PCChange();
}

// The connect button is shown only on TS5. Some pages also get work on arrival: the protocol
// scrolls to its end, the info text moves to its end, and the SRAM page may load the part
// description.
void TMainForm::PCChange() {
    QWidget* Page = PC->currentWidget();
    BtnConnect->setVisible(Page == TS5);
    if (Page == TS1)
        TS1->ScrollToEnd();
    else if (Page == TS2)
        MInfo->moveCursor(QTextCursor::End);
    else if (Page == TS4)
        SramPageShown();
}

void TMainForm::LoadXmlDoc() {
    // The description is loaded at most once; with no engine there is nothing to ask for a device.
    if (FXmlDoc || !FEngine)
        return;
    try {
        const auto Device = FEngine->GetDevice();
        if (!Device)
            return;
        const std::string FileName = Device->GetXMLFileName();
        // No device, an empty name or a missing file returns with FXmlDoc still empty, so a later
        // call tries again.
        if (FileName.empty() || !QFileInfo::exists(QString::fromStdString(FileName)))
            return;
        FXmlDoc = LoadXdataDocument(FileName);
    } catch (...) {
        // A part description that cannot be read only leaves the register names out.
        FXmlDoc.reset();
    }
}

// One button serves three roles by engine state: it connects from disconnected, aborts while
// connecting or aborting, and disconnects when connected. Other states do nothing.
void TMainForm::BtnConnectClick() {
    if (!FEngine)
        return;
    switch (FEngine->GetState()) {
    case tsDisconnected:
        FEngine->Connect(false);
        break;
    case tsConnecting:
    case tsAborting:
        FEngine->Abort();
        break;
    case tsConnected:
        FEngine->Disconnect();
        break;
    default:
        break;
    }
}

// Switches to the protocol page only when the user asked for it; the operation has already been
// started by the caller.
void TMainForm::AfterOperation() {
    if (TS5->CBOpenProto->isChecked())
        ShowProtocol();
}

void TMainForm::BtnProgramClick() {
    if (!FEngine)
        return;
    // The erase and verify options are read from their boxes at the moment of the click. The same
    // holds for Compile.
    FEngine->Program(TS5->CBErase->isChecked(), TS5->CBVerify->isChecked());
    AfterOperation();
}

void TMainForm::BtnVerifyClick() {
    if (!FEngine)
        return;
    FEngine->Verify();
    AfterOperation();
}

void TMainForm::BtnCompileClick() {
    if (!FEngine)
        return;
    FEngine->Compile(TS5->CBErase->isChecked(), TS5->CBVerify->isChecked());
    AfterOperation();
}

void TMainForm::BtnEraseFlashClick() {
    if (!FEngine)
        return;
    FEngine->EraseFlash();
    AfterOperation();
}

void TMainForm::BtnEraseEepromClick() {
    if (!FEngine)
        return;
    FEngine->EraseEeprom();
    AfterOperation();
}

// The dialog opens in the remembered flash folder with only the current file's name proposed.
// SetFlashFile redraws only when the setting reports a change.
void TMainForm::BtnFlashClick() {
    TFileDialogSpec Spec;
    Spec.Title = tr("Open");
    Spec.DefaultSuffix = QStringLiteral("hex");
    Spec.Filter = QStringLiteral("Intel HEX (*.hex, *.a90)|*.hex;*.a90|Encrypted Programming "
                                 "File (*.cpf)|*.cpf|all Files (*.*)|*.*");
    Spec.Directory = QString::fromStdString(FSettings.FlashDialogFolder);
    Spec.FileName = QFileInfo(QString::fromStdString(FSettings.FlashFile())).fileName();
    if (const std::optional<QString> Chosen = FDialogs->OpenFile(this, Spec))
        SetFlashFile(Chosen->toStdString());
}

// Shared by BtnEepromClick and BtnLoadEepromClick, so both dialogs start in the same folder with
// the current EEPROM file's name.
TFileDialogSpec TMainForm::EepromOpenSpec() const {
    TFileDialogSpec Spec;
    Spec.Title = tr("Open");
    Spec.DefaultSuffix = QStringLiteral("hex");
    Spec.Filter =
        QStringLiteral("Intel HEX (*.hex, *.eep, *.a90)|*.hex;*.eep;*a90|all Files (*.*)|*.*");
    Spec.Directory = QString::fromStdString(FSettings.EepromDialogFolder);
    Spec.FileName = QFileInfo(QString::fromStdString(FSettings.EepromFile())).fileName();
    return Spec;
}

void TMainForm::BtnEepromClick() {
    if (const std::optional<QString> Chosen = FDialogs->OpenFile(this, EepromOpenSpec()))
        SetEepromFile(Chosen->toStdString());
}

void TMainForm::BtnSaveOutputClick() {
    TFileDialogSpec Spec;
    Spec.Title = tr("Save Protocol");
    Spec.DefaultSuffix = QStringLiteral("rtf");
    Spec.Filter = QStringLiteral("Textfiles (*.rtf)|*.rtf|All Files (*.*)|*.*");
    Spec.Directory = FOutputFolder;
    Spec.FileName = QStringLiteral("Protocol.rtf");
    const std::optional<QString> Chosen = FDialogs->SaveFile(this, Spec);
    if (!Chosen)
        return;
    // The folder is remembered only after a file was chosen. The proposed name is always
    // Protocol.rtf.
    FOutputFolder = QFileInfo(*Chosen).absolutePath();
    TS1->SaveRtf(*Chosen);
}

void TMainForm::ComboExit(QComboBox* Combo) {
    const std::string Text = Combo->currentText().toStdString();
    if (Combo == TS5->CBPort) {
        SetPort(Text);
    } else if (Combo == TS5->CBBaudrate) {
        // The text is trimmed before parsing. For example, " 57600 " becomes 57600, while "abc"
        // falls back to the current baudrate.
        SetBaudrate(ParseIniInteger(TrimText(Text)).value_or(FSettings.Baudrate()));
    } else if (Combo == TS5->CBFlashFile) {
        // Both file boxes go through NameInBox, so a name that is not UTF-8 keeps its bytes when
        // it was picked unchanged.
        SetFlashFile(
            NameInBox(Combo->currentText(), FSettings.FlashFile(), FSettings.FlashHistory()));
    } else if (Combo == TS5->CBEepromFile) {
        SetEepromFile(
            NameInBox(Combo->currentText(), FSettings.EepromFile(), FSettings.EepromHistory()));
    }
}

void TMainForm::OptionClick() {
    // Saves, not loads: the three option boxes and the window bounds are written to the settings.
    ReadWriteSettings(false);
}

} // namespace varnos
