// The window's handlers of the password maker and the terminal page.
#include "app/Main.h"
#include "app/PasswordMaker.h"
#include "app/TerminalPage.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>

namespace varnos {

void TMainForm::BtnPasswordClick() {
    // The first time, the assembler folder starts as the flash folder.
    if (FSettings.ASMDialogFolder.empty())
        FSettings.ASMDialogFolder = FSettings.FlashDialogFolder;
    TFileDialogSpec Spec;
    Spec.Title = tr("Open");
    Spec.DefaultSuffix = QStringLiteral("asm");
    Spec.Filter = QStringLiteral("Assembler files (*.asm)|*.asm|all Files (*.*)|*.*");
    Spec.Directory = QString::fromStdString(FSettings.ASMDialogFolder);
    Spec.FileName = QFileInfo(QString::fromStdString(FSettings.ASMFile())).fileName();
    const std::optional<QString> Chosen = FDialogs->OpenFile(this, Spec);
    if (!Chosen)
        return;
    const std::string FileName = Chosen->toStdString();
    // The folder and file are saved at once, before the password is drawn.
    FSettings.ASMDialogFolder = FolderPart(FileName);
    FSettings.SetASMFile(FileName);
    ReadWriteSettings(false);

    // From here on the new password is the current one, whatever fails below.
    const TPasswordBytes Bytes = DrawPasswordBytes();
    const std::string Password = PasswordText(Bytes);
    FSettings.SetPassword(Password);

    // An empty result means no key line was found. The throw then leaves the file unchanged,
    // although the new password is already set.
    const std::optional<QByteArray> Patched = ReplaceKeyLine(ReadAsmFile(*Chosen), KeyLine(Bytes));
    if (!Patched)
        throw Exception(QStringLiteral("Can not find BootKey: in file \"%1\"")
                            .arg(QFileInfo(*Chosen).fileName())
                            .toStdString());

    // Yes stores the password and No stores an empty one. Cancel returns without writing the file
    // or filling the clipboard.
    switch (FDialogs->ConfirmYesNoCancel(this, tr("Do you want to save Password to INI file ?"))) {
    case TAnswer::Yes:
        FSettings.SavePassword(Password);
        break;
    case TAnswer::No:
        FSettings.SavePassword({});
        break;
    case TAnswer::Cancel:
        return;
    }
    // The file is written and the clipboard filled only after the question was answered with Yes
    // or No.
    WriteAsmFile(*Chosen, *Patched);
    QGuiApplication::clipboard()->setText(QString::fromStdString(Password));
}

void TMainForm::CBTermKeyPress() {
    const std::string Line = TS6->CBTerm->currentText().toStdString();
    // Empty lines are not added to the history.
    if (Line.empty())
        return;
    FSettings.AddCommand(Line);
    TS6->ShowHistory(FSettings.Commands());
}

void TMainForm::BtnSaveTerminalClick() {
    TFileDialogSpec Spec;
    Spec.Title = tr("Save Terminal Session");
    Spec.DefaultSuffix = QStringLiteral("rtf");
    Spec.Filter = QStringLiteral("Textfiles (*.rtf)|*.rtf|All Files (*.*)|*.*");
    Spec.Directory = FTerminalFolder;
    Spec.FileName = QStringLiteral("Terminal.rtf");
    const std::optional<QString> Chosen = FDialogs->SaveFile(this, Spec);
    if (!Chosen)
        return;
    // As with the protocol, the folder is remembered only after a file was chosen, and
    // Terminal.rtf is always proposed.
    FTerminalFolder = QFileInfo(*Chosen).absolutePath();
    TS6->SaveRtf(*Chosen);
}

} // namespace varnos
