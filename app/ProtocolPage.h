// The protocol page: the time-stamped, coloured log of every step, with its clear and save
// buttons.
#pragma once

#include <QDateTime>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QPushButton;
class QTextEdit;

namespace varnos {

class TProtocolPage : public QWidget {
    Q_OBJECT
public:
    using TClock = std::function<QDateTime()>;

    explicit TProtocolPage(QWidget* Parent = nullptr);

    // The time source of the lines; the local time when none is set.
    void SetClock(TClock Clock);

    // Adds one line of Msg coloured by Code, or clears the protocol when Msg is the single
    // character ESC. Repaints at once: the caller usually keeps the thread busy.
    void Write(const QString& Msg, int32_t Code);
    void Clear();
    void ScrollToEnd();

    QString PlainText() const;
    std::string ToRtf() const;
    // Replaces the file whole, or leaves it as it was and raises std::runtime_error.
    void SaveRtf(const QString& FileName) const;

    QTextEdit* MReceived = nullptr;
    QPushButton* BtnClearOutput = nullptr;
    QPushButton* BtnSaveOutput = nullptr;

private:
    TClock FClock;
};

} // namespace varnos
