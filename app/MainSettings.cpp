// The settings as the window shows them: loading mirrors them into the controls, saving takes
// the window's bounds and options, and the four setters keep their boxes in step.
#include "app/IniFile.h"
#include "app/Main.h"
#include "app/ProgrammingPage.h"
#include "app/TerminalPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>

namespace varnos {

namespace {

// Fills a box's list and shows Text, without firing its handlers.
void ShowList(QComboBox* Combo, const std::vector<std::string>& Items, const std::string& Text) {
    const QSignalBlocker Block(Combo);
    Combo->clear();
    for (const std::string& Item : Items)
        Combo->addItem(QString::fromStdString(Item));
    const QString Shown = QString::fromStdString(Text);
    const int Index = Combo->findText(Shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (Index >= 0)
        Combo->setCurrentIndex(Index);
    else if (Combo->isEditable())
        Combo->setEditText(Shown);
}

// The outer bounds, frame included, as the settings keep them.
TRect BoundsOf(const QWidget& Window) {
    const QRect Outer = Window.frameGeometry();
    return {Outer.x(), Outer.y(), Outer.width(), Outer.height()};
}

std::vector<TRect> Screens() {
    std::vector<TRect> Out;
    for (const QScreen* Screen : QGuiApplication::screens()) {
        const QRect R = Screen->geometry();
        Out.push_back({R.x(), R.y(), R.width(), R.height()});
    }
    return Out;
}

} // namespace

void TMainForm::ReadWriteSettings(bool Load) {
    if (FSettings.Locked())
        return;
    if (!Load) {
        FSettings.SetVerify(TS5->CBVerify->isChecked());
        FSettings.SetErase(TS5->CBErase->isChecked());
        FSettings.SetOpenProtocol(TS5->CBOpenProto->isChecked());
        FSettings.Save(BoundsOf(*this));
        return;
    }
    std::optional<EIniFileError> Failure;
    {
        const TSettings::TLock Lock(FSettings);
        try {
            FSettings.Load();
        } catch (const EIniFileError& E) {
            // The file stays unloaded and unsaved; the controls show the defaults all the same.
            Failure = E;
        }
        if (!FSettings.PasswordNotice().empty())
            Output(FSettings.PasswordNotice(), ocNote);
        if (const std::optional<TRect> Bounds =
                FSettings.RestoredBounds(BoundsOf(*this), Screens()))
            SetOuterBounds(*Bounds);
        ShowSettings();
    }
    UpdateControls();
    if (Failure)
        throw *Failure;
}

void TMainForm::SetOuterBounds(const TRect& Bounds) {
    // A window's position is that of its frame; its size is that of the inside. Until the window
    // system has framed the window the frame is unknown (no size): the size is fitted again once
    // the frame comes, and only then, so that a size the user chose is kept.
    move(Bounds.Left, Bounds.Top);
    const QSize Frame = frameGeometry().size() - size();
    resize(QSize(Bounds.Width, Bounds.Height) - Frame);
    FOuterSize.reset();
    if (Frame.isNull())
        FOuterSize = QSize(Bounds.Width, Bounds.Height);
}

void TMainForm::FitOuterSize() {
    if (!FOuterSize)
        return;
    const QSize Frame = frameGeometry().size() - size();
    if (Frame.isNull())
        return;
    resize(*FOuterSize - Frame);
    FOuterSize.reset();
}

void TMainForm::ShowSettings() {
    ShowPort();
    {
        const QSignalBlocker Block(TS5->CBBaudrate);
        TS5->CBBaudrate->clear();
        for (const std::string& Item : FSettings.Baudrates())
            TS5->CBBaudrate->addItem(QString::fromStdString(Item));
    }
    ShowBaudrate();
    ShowFlashFile();
    ShowEepromFile();
    TS6->ShowHistory(FSettings.Commands());
    // Setting the boxes fires their handlers; the lock held by the caller turns the save they
    // ask for into nothing.
    TS5->CBVerify->setChecked(FSettings.Verify());
    TS5->CBErase->setChecked(FSettings.Erase());
    TS5->CBOpenProto->setChecked(FSettings.OpenProtocol());
}

void TMainForm::ShowPort() {
    ShowList(TS5->CBPort, FSettings.Ports(), FSettings.PortText());
}

void TMainForm::ShowBaudrate() {
    const QSignalBlocker Block(TS5->CBBaudrate);
    TS5->CBBaudrate->setCurrentIndex(FSettings.BaudrateIndex());
}

void TMainForm::ShowFlashFile() {
    ShowList(TS5->CBFlashFile, FSettings.FlashHistory(), FSettings.FlashFileText());
}

void TMainForm::ShowEepromFile() {
    ShowList(TS5->CBEepromFile, FSettings.EepromHistory(), FSettings.EepromFileText());
}

void TMainForm::SetPort(const std::string& Value) {
    if (FSettings.SetPort(Value))
        ShowPort();
}

void TMainForm::SetBaudrate(int32_t Value) {
    if (FSettings.SetBaudrate(Value))
        ShowBaudrate();
}

void TMainForm::SetFlashFile(const std::string& Value) {
    if (!FSettings.SetFlashFile(Value))
        return;
    UpdateControls();
    ShowFlashFile();
}

void TMainForm::SetEepromFile(const std::string& Value) {
    if (!FSettings.SetEepromFile(Value))
        return;
    UpdateControls();
    ShowEepromFile();
}

} // namespace varnos
