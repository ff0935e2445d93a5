// The programming page: port and baud rate, the FLASH and EEPROM files, the three options and
// the operation buttons. It holds the controls only; the main window runs their handlers.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace varnos {

class TProgrammingPage : public QWidget {
    Q_OBJECT
public:
    explicit TProgrammingPage(QWidget* Parent = nullptr);

    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QGroupBox* GB1 = nullptr;
    QLabel* LPort = nullptr;
    QComboBox* CBPort = nullptr;
    QLabel* LBaudrate = nullptr;
    QComboBox* CBBaudrate = nullptr;
    QGroupBox* GB2 = nullptr;
    QLabel* LFlashFile = nullptr;
    QComboBox* CBFlashFile = nullptr;
    QPushButton* BtnFlash = nullptr;
    QPushButton* BtnEraseFlash = nullptr;
    QLabel* LEepromFile = nullptr;
    QComboBox* CBEepromFile = nullptr;
    QPushButton* BtnEeprom = nullptr;
    QPushButton* BtnEraseEeprom = nullptr;
    QGroupBox* GB3 = nullptr;
    QCheckBox* CBErase = nullptr;
    QCheckBox* CBVerify = nullptr;
    QCheckBox* CBOpenProto = nullptr;
    QPushButton* BtnProgram = nullptr;
    QPushButton* BtnVerify = nullptr;
    QPushButton* BtnPassword = nullptr;
    QPushButton* BtnCompile = nullptr;

signals:
    // A combo box's text is to be applied: an item was chosen, the box lost the focus, or Enter
    // was pressed in it (the key goes no further).
    void ComboExit(QComboBox* Combo);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QComboBox* MakeCombo(const char* Name, bool Editable);
};

} // namespace varnos
