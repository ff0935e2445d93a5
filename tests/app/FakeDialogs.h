// Answers the window's questions from a script and records what was asked.
#pragma once

#include "app/Dialogs.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

namespace varnos::test {

class TFakeDialogs : public IDialogs {
public:
    // Answers, used in order; an empty queue cancels (or says No).
    std::deque<std::optional<QString>> FileAnswers;
    std::deque<bool> ConfirmAnswers;
    std::deque<std::optional<QString>> InputAnswers;

    // What was asked.
    std::vector<TFileDialogSpec> FileDialogs;
    QStringList Questions;
    QStringList InputPrompts;
    std::vector<bool> InputMasked;
    QStringList InputDefaults;
    QStringList Errors;
    int Beeps = 0;

    std::optional<QString> OpenFile(QWidget*, const TFileDialogSpec& Spec) override {
        return NextFile(Spec);
    }
    std::optional<QString> SaveFile(QWidget*, const TFileDialogSpec& Spec) override {
        return NextFile(Spec);
    }
    bool Confirm(QWidget*, const QString& Question) override {
        Questions << Question;
        if (ConfirmAnswers.empty())
            return false;
        const bool Answer = ConfirmAnswers.front();
        ConfirmAnswers.pop_front();
        return Answer;
    }
    std::optional<QString> InputText(QWidget*, const QString& Title, const QString& Prompt,
                                     const QString& Default, bool Masked) override {
        InputPrompts << Title + QStringLiteral(": ") + Prompt;
        InputMasked.push_back(Masked);
        InputDefaults << Default;
        if (InputAnswers.empty())
            return std::nullopt;
        std::optional<QString> Answer = InputAnswers.front();
        InputAnswers.pop_front();
        return Answer;
    }
    void ShowError(QWidget*, const QString& Message) override { Errors << Message; }
    void Beep() override { ++Beeps; }

private:
    std::optional<QString> NextFile(const TFileDialogSpec& Spec) {
        FileDialogs.push_back(Spec);
        if (FileAnswers.empty())
            return std::nullopt;
        std::optional<QString> Answer = FileAnswers.front();
        FileAnswers.pop_front();
        return Answer;
    }
};

} // namespace varnos::test
