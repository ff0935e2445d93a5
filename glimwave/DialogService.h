#pragma once

#include <QString>

class QWidget;

namespace glimwave {

// What a file dialog is asked to show.
struct FileDialogRequest {
    QString folder;   // starting folder
    QString fileName; // default file name
    QString suffix;   // default extension without the dot, may be empty
    QString filter;   // Qt filter text, e.g. "Wave (*.dat);;all Files (*)"
    bool forSave =
        true; // a save dialog asks before overwriting; an open one wants an existing file
};

// The window's dialogs, behind one interface so that tests can answer them.
class DialogService {
public:
    virtual ~DialogService() = default;
    // The chosen file, or an empty text when the user cancels.
    virtual QString ChooseFile(const FileDialogRequest& request) = 0;
    // Shows a failure's text.
    virtual void ShowError(const QString& text) = 0;
};

// The real dialogs, modal over the given parent.
class WidgetDialogService : public DialogService {
public:
    void SetParent(QWidget* parent) { parent_ = parent; }
    QString ChooseFile(const FileDialogRequest& request) override;
    void ShowError(const QString& text) override;

private:
    QWidget* parent_ = nullptr;
};

} // namespace glimwave
