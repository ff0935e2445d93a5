/*
 * Implements IDialogs with Qt's standard file dialogs, message boxes and input boxes. Both file
 * choices go through RunFileDialog. It turns the window's pipe-separated filter text into Qt's
 * filter list and returns the chosen path with native separators, or nothing when the user
 * cancels. Message boxes carry the application title, and errors are also written to the warning
 * log.
 */
#include "app/Dialogs.h"

#include "app/ControlState.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QStringList>

namespace varnos {

namespace {

// Saving accepts any name and asks nothing about overwriting, while opening insists on an existing
// file. An accept with no selected file counts as a cancel.
std::optional<QString> RunFileDialog(QWidget* Parent, const TFileDialogSpec& Spec, bool Save) {
    QFileDialog Dialog(Parent, Spec.Title);
    Dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    Dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (Save)
        Dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // QtFileFilter joins its entries with ";;", and the result is split back here into the list
    // that setNameFilters wants.
    Dialog.setNameFilters(QtFileFilter(Spec.Filter).split(QStringLiteral(";;")));
    Dialog.setDefaultSuffix(Spec.DefaultSuffix);
    if (!Spec.Directory.isEmpty())
        Dialog.setDirectory(Spec.Directory);
    if (!Spec.FileName.isEmpty())
        Dialog.selectFile(Spec.FileName);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(Dialog.selectedFiles().first());
}

} // namespace

QString QtFileFilter(const QString& Filter) {
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    QStringList Filters;
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
        QString Patterns = Parts[I + 1];
        Patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        Filters << Parts[I] + QStringLiteral(" (") + Patterns + QLatin1Char(')');
    }
    return Filters.join(QStringLiteral(";;"));
}

std::optional<QString> TQtDialogs::OpenFile(QWidget* Parent, const TFileDialogSpec& Spec) {
    return RunFileDialog(Parent, Spec, false);
}

std::optional<QString> TQtDialogs::SaveFile(QWidget* Parent, const TFileDialogSpec& Spec) {
    return RunFileDialog(Parent, Spec, true);
}

bool TQtDialogs::Confirm(QWidget* Parent, const QString& Question) {
    return QMessageBox::question(Parent, QString::fromLatin1(kApplicationTitle), Question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

TAnswer TQtDialogs::ConfirmYesNoCancel(QWidget* Parent, const QString& Question) {
    // Yes is the default button. Every other result, closing the box included, maps to Cancel.
    switch (QMessageBox::question(Parent, QString::fromLatin1(kApplicationTitle), Question,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return TAnswer::Yes;
    case QMessageBox::No:
        return TAnswer::No;
    default:
        return TAnswer::Cancel;
    }
}

std::optional<QString> TQtDialogs::InputText(QWidget* Parent, const QString& Title,
                                             const QString& Prompt, const QString& Default,
                                             bool Masked) {
    bool Ok = false;
    // Masked input echoes as a password field. Ok is false only on cancel, so an empty text
    // confirmed with OK comes back as an empty string, not as nothing.
    const QString Answer = QInputDialog::getText(
        Parent, Title, Prompt, Masked ? QLineEdit::Password : QLineEdit::Normal, Default, &Ok);
    if (!Ok)
        return std::nullopt;
    return Answer;
}

void TQtDialogs::ShowError(QWidget* Parent, const QString& Message) {
    // noquote logs the message without the quotes qDebug streams add around strings.
    qWarning().noquote() << Message;
    QMessageBox::critical(Parent, QString::fromLatin1(kApplicationTitle), Message);
}

void TQtDialogs::Beep() {
    QApplication::beep();
}

} // namespace varnos
