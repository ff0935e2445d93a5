/*
 * Shows the real Qt dialogs modal over the parent given to SetParent. ChooseFile builds one dialog
 * from a request and returns the first chosen path, or an empty string.
 */
#include "glimwave/DialogService.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace glimwave {

QString WidgetDialogService::ChooseFile(const FileDialogRequest& request) {
    QFileDialog dialog(parent_, QString(), request.folder, request.filter);
    dialog.setAcceptMode(request.forSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.forSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.suffix);
    dialog.selectFile(request.fileName);
    // Keeps the overwrite question for save dialogs.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // Closing without a chosen file counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void WidgetDialogService::ShowError(const QString& text) {
    // The box is titled with the application name.
    QMessageBox::critical(parent_, QApplication::applicationName(), text);
}

} // namespace glimwave
