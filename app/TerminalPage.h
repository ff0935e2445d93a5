// The terminal page (its tab is hidden): a line box with its history and an always empty text
// area that can be cleared and saved. Nothing is sent to the device.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;
class QTextEdit;

namespace varnos {

class TTerminalPage : public QWidget {
    Q_OBJECT
public:
    explicit TTerminalPage(QWidget* Parent = nullptr);

    // Shows History as the line box's list with its first entry selected, and an empty line.
    void ShowHistory(const std::vector<std::string>& History);
    void Clear();
    // Replaces the file whole with the text area as RTF, or leaves it as it was and raises
    // std::runtime_error naming it with the system's reason.
    void SaveRtf(const QString& FileName) const;

    QComboBox* CBTerm = nullptr;
    QTextEdit* MTerminal = nullptr;
    QPushButton* BtnClearTerminal = nullptr;
    QPushButton* BtnSaveTerminal = nullptr;
    QPushButton* BtnConnectTerminal = nullptr;

signals:
    // Enter (carriage return or line feed) in the line box; the key goes no further.
    void LineEntered();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

} // namespace varnos
