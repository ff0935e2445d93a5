// The lines of the device information page: the identified device's data as labelled values,
// each line with its colour stretches. Widget-free: the page only paints what these give.
#pragma once

#include "engine/VarnosIntf.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace varnos {

// What the page shows of a device, each field as its getter of IDevice gives it; OneWire is the
// echo mode of the open link.
struct TDeviceInfo {
    bool OneWire = false;
    std::string Name;
    int32_t Signature = 0;
    int32_t RamSize = 0;
    int32_t EepromSize = 0;
    int32_t FlashSize = 0;
    int32_t AppFlashSize = 0;
    int32_t PageSize = 0;
    int32_t RamStart = 0;
    int32_t Version = 0;
    bool UseBootSection = false;
    int32_t Support = 0;
    std::string Info;
};

// Asks the engine's device and link now. Without a link the line counts as two-wire.
TDeviceInfo ReadDeviceInfo(IVarnostelica& Engine);

// True for the transitions that refill the page: from not connected (disconnected, connecting,
// aborting) into connected or working.
bool IsNewConnection(TConnectionState Last, TConnectionState Now);

using TInfoValue = std::variant<int32_t, QString>;

// Fills the one placeholder of Fmt: "%s" the text as it is, "%6s" and "%6d" right-aligned in
// six characters (longer values take more room), "%0.6x" at least six upper-case hexadecimal
// digits of the value taken as unsigned 32 bits. Raises std::invalid_argument when the value
// does not fit the placeholder.
QString FormatInfoLine(const char* Fmt, const TInfoValue& Value);

struct TInfoLine {
    const char* Fmt;
    TInfoValue Value;
    QColor Colour;
};

// The lines in page order; the two "must be encrypted" lines only when the device deciphers,
// the info line only when there is an info text.
std::vector<TInfoLine> DeviceInfoLines(const TDeviceInfo& Info);

// The colour stretches of one line, as character positions: [0, GreyEnd) is grey (the label
// and the first colon); [ValueStart, end) takes the line's colour; when BytePos is not -1 the
// four characters of the first "Byte" are grey again (never when the line starts with it).
struct TInfoLineStretches {
    int GreyEnd = 0;
    int ValueStart = 0;
    int BytePos = -1;
};
TInfoLineStretches InfoLineStretches(const QString& Line);

inline const QColor kInfoGrey{128, 128, 128};
inline const QColor kInfoGreen{0, 128, 0};
inline const QColor kInfoRed{255, 0, 0};
inline const QColor kInfoBlue{0, 0, 255};

} // namespace varnos
