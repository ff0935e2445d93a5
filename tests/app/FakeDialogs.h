// Answers the window's questions from a script and records what was asked.
#pragma once

#include "app/Dialogs.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

namespace varnos::test {

// Stands in for IDialogs in tests: each question takes the front of its own answer queue and logs
// what was asked, so a test fills the queues before driving the window and checks the logs
// afterwards. Open and save share one file queue and one log of specs. Answers are used front to
// back, so queued answers must be in the same order as the window's questions.
class TFakeDialogs : public IDialogs {
public:
    // Answers, used in order; a null text, or an empty queue, cancels (or says No, or Cancel).
    std::deque<QString> FileAnswers;
    std::deque<bool> ConfirmAnswers;
    std::deque<TAnswer> YesNoCancelAnswers;
    std::deque<QString> InputAnswers;

    // What was asked.
    std::vector<TFileDialogSpec> FileDialogs;
    QStringList Questions;
    QStringList InputPrompts;
    // InputMasked and InputDefaults grow in step with InputPrompts, so one index describes one
    // input request.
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
        // An unscripted confirmation is declined rather than stopping the test.
        if (ConfirmAnswers.empty())
            return false;
        const bool Answer = ConfirmAnswers.front();
        ConfirmAnswers.pop_front();
        return Answer;
    }
    TAnswer ConfirmYesNoCancel(QWidget*, const QString& Question) override {
        Questions << Question;
        // With nothing queued the answer is Cancel, the most cautious choice.
        if (YesNoCancelAnswers.empty())
            return TAnswer::Cancel;
        const TAnswer Answer = YesNoCancelAnswers.front();
        YesNoCancelAnswers.pop_front();
        return Answer;
    }
    std::optional<QString> InputText(QWidget*, const QString& Title, const QString& Prompt,
                                     const QString& Default, bool Masked) override {
        // Title and prompt are joined, e.g. "Password" and "Enter key" log as "Password: Enter
        // key", which is the text a test compares against.
        InputPrompts << Title + QStringLiteral(": ") + Prompt;
        InputMasked.push_back(Masked);
        InputDefaults << Default;
        return Next(InputAnswers);
    }
    void ShowError(QWidget*, const QString& Message) override { Errors << Message; }
    void Beep() override { ++Beeps; }

private:
    // The spec is logged before answering, so a cancelled dialog still shows up in FileDialogs.
    std::optional<QString> NextFile(const TFileDialogSpec& Spec) {
        FileDialogs.push_back(Spec);
        return Next(FileAnswers);
    }
    static std::optional<QString> Next(std::deque<QString>& Answers) {
        if (Answers.empty())
            return std::nullopt;
        const QString Answer = Answers.front();
        Answers.pop_front();
        // Only a null QString cancels; an empty but non-null text is returned as an answer. For
        // example, queuing QString() then "a.hex" cancels the first dialog and answers the second.
        if (Answer.isNull())
            return std::nullopt;
        return Answer;
    }
};

} // namespace varnos::test
