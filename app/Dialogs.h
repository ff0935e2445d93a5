// Every question the window puts to the user goes through IDialogs, so tests can answer them:
// file choices, yes/no questions, input boxes, error boxes and the warning beep.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace varnos {

// One file dialog's settings. Filter uses the "text|patterns|text|patterns" form the window's
// texts are written in; Directory and FileName are where the dialog starts.
struct TFileDialogSpec {
    QString Title;
    QString DefaultSuffix; // without the dot
    QString Filter;
    QString Directory;
    QString FileName;
};

// The answer to a question with the buttons Yes, No and Cancel; closing the box is Cancel.
enum class TAnswer { Yes, No, Cancel };

class IDialogs {
public:
    virtual ~IDialogs() = default;

    // The chosen file's full name, or nothing when the user cancels. The file must exist.
    virtual std::optional<QString> OpenFile(QWidget* Parent, const TFileDialogSpec& Spec) = 0;
    // The chosen file's full name, or nothing when the user cancels. An existing file is
    // replaced without a question.
    virtual std::optional<QString> SaveFile(QWidget* Parent, const TFileDialogSpec& Spec) = 0;
    // Yes is true.
    virtual bool Confirm(QWidget* Parent, const QString& Question) = 0;
    virtual TAnswer ConfirmYesNoCancel(QWidget* Parent, const QString& Question) = 0;
    // The answer, or nothing when the user cancels.
    virtual std::optional<QString> InputText(QWidget* Parent, const QString& Title,
                                             const QString& Prompt, const QString& Default,
                                             bool Masked) = 0;
    virtual void ShowError(QWidget* Parent, const QString& Message) = 0;
    virtual void Beep() = 0;
};

// Turns "Intel HEX (*.hex)|*.hex|all Files (*.*)|*.*" into the filter list of a Qt dialog.
QString QtFileFilter(const QString& Filter);

// The dialogs of the desktop.
class TQtDialogs : public IDialogs {
public:
    std::optional<QString> OpenFile(QWidget* Parent, const TFileDialogSpec& Spec) override;
    std::optional<QString> SaveFile(QWidget* Parent, const TFileDialogSpec& Spec) override;
    bool Confirm(QWidget* Parent, const QString& Question) override;
    TAnswer ConfirmYesNoCancel(QWidget* Parent, const QString& Question) override;
    std::optional<QString> InputText(QWidget* Parent, const QString& Title, const QString& Prompt,
                                     const QString& Default, bool Masked) override;
    void ShowError(QWidget* Parent, const QString& Message) override;
    void Beep() override;
};

} // namespace varnos
