/*
 * Reads the connected device's data from the engine into TDeviceInfo and turns it into page lines.
 * Each line is a printf-like format with one value and a colour. FormatInfoLine interprets only
 * the small placeholder subset these lines use and hands the single placeholder to Placeholder.
 * Placeholder raises std::invalid_argument when the value's variant type does not match.
 * InfoLineStretches then splits a formatted line into a grey label and a coloured value at its
 * first colon.
 */
#include "app/DeviceInfo.h"

#include <algorithm>
#include <stdexcept>

namespace varnos {

namespace {

const char* const kNo = "No";
const char* const kYes = "Yes";

QString YesNo(bool Value) {
    return QString::fromLatin1(Value ? kYes : kNo);
}

// Consumes decimal digits and leaves P on the first other character: "6d" yields 6 with P on 'd',
// and no digits yield 0.
int ReadNumber(const char*& P) {
    int Value = 0;
    while (*P >= '0' && *P <= '9')
        Value = Value * 10 + (*P++ - '0');
    return Value;
}

QString Placeholder(char Type, int Width, int Precision, bool LeftAlign, const TInfoValue& Value) {
    QString Text;
    if (Type == 'd' || Type == 'x') {
        const int32_t* Number = std::get_if<int32_t>(&Value);
        if (!Number)
            throw std::invalid_argument("a number placeholder takes a number");
        // Only 'd' treats the value as signed; 'x' prints its two's-complement bits, so -1 becomes
        // FFFFFFFF.
        const bool Negative = Type == 'd' && *Number < 0;
        // A negative number keeps its sign in front of the zeros the precision asks for.
        const uint32_t Magnitude = Type == 'x' ? static_cast<uint32_t>(*Number)
                                   : Negative  ? 0u - static_cast<uint32_t>(*Number)
                                               : static_cast<uint32_t>(*Number);
        Text = QString::number(Magnitude, Type == 'x' ? 16 : 10).toUpper();
        // Precision pads with zeros: 0x950F under %0.6x becomes 00950F, and -5 under %.3d becomes
        // -005.
        if (Precision > Text.size())
            Text = QString(Precision - Text.size(), QLatin1Char('0')) + Text;
        if (Negative)
            Text.prepend(QLatin1Char('-'));
    } else if (Type == 's') {
        const QString* String = std::get_if<QString>(&Value);
        if (!String)
            throw std::invalid_argument("a text placeholder takes a text");
        Text = Precision >= 0 ? String->left(Precision) : *String;
    } else {
        throw std::invalid_argument("unknown placeholder");
    }
    // Width only pads with spaces and never cuts: 512 under %6d becomes "   512", while 1234567
    // stays seven characters.
    if (Text.size() < Width)
        Text = LeftAlign ? Text.leftJustified(Width) : Text.rightJustified(Width);
    return Text;
}

} // namespace

TDeviceInfo ReadDeviceInfo(IVarnostelica& Engine) {
    TDeviceInfo Info;
    if (const ICOMPtr COM = Engine.GetCOM())
        Info.OneWire = COM->GetEchoMode();
    const std::shared_ptr<IDevice> Device = Engine.GetDevice();
    // Without a device only OneWire is filled; every other field keeps its default.
    if (!Device)
        return Info;
    Info.Name = Device->GetName();
    Info.Signature = Device->GetSignature();
    Info.RamSize = Device->GetRamSize();
    Info.EepromSize = Device->GetEepromSize();
    Info.FlashSize = Device->GetFlashSize();
    Info.AppFlashSize = Device->GetAppFlashSize();
    Info.PageSize = Device->GetPageSize();
    Info.RamStart = Device->GetRamStart();
    Info.Version = Device->GetVersion();
    Info.UseBootSection = Device->GetUseBootSection();
    Info.Support = Device->GetSupport();
    Info.Info = Device->GetInfo();
    return Info;
}

bool IsNewConnection(TConnectionState Last, TConnectionState Now) {
    const auto Connected = [](TConnectionState S) { return S == tsConnected || S == tsWorking; };
    return !Connected(Last) && Connected(Now);
}

QString FormatInfoLine(const char* Fmt, const TInfoValue& Value) {
    QString Out;
    bool Used = false;
    const char* P = Fmt;
    while (*P) {
        if (*P != '%') {
            Out += QLatin1Char(*P++);
            continue;
        }
        ++P;
        // "%%" emits one percent sign and is not a placeholder.
        if (*P == '%') {
            Out += QLatin1Char(*P++);
            continue;
        }
        const bool LeftAlign = *P == '-';
        if (LeftAlign)
            ++P;
        const int Width = ReadNumber(P);
        int Precision = -1;
        if (*P == '.') {
            ++P;
            Precision = ReadNumber(P);
        }
        // A second placeholder, or a format ending right after its flags, is rejected.
        if (Used || !*P)
            throw std::invalid_argument(std::string("bad line format: ") + Fmt);
        Out += Placeholder(*P++, Width, Precision, LeftAlign, Value);
        Used = true;
    }
    return Out;
}

std::vector<TInfoLine> DeviceInfoLines(const TDeviceInfo& I) {
    const auto Text = [](const std::string& S) { return TInfoValue(QString::fromStdString(S)); };
    // Two values are derived: FlashSize 32768 and AppFlashSize 30720 give a bootloader size of
    // 2048, and RamSize 2048 and PageSize 128 give a buffer size of 1944.
    std::vector<TInfoLine> Lines = {
        {"Connection                     : %6s",
         QString::fromLatin1(I.OneWire ? "1-Wire" : "2-Wire"), kInfoGreen},
        {"Device name                    : %s", Text(I.Name), kInfoRed},
        {"Device signature               : %0.6x", I.Signature, kInfoBlue},
        {"SRAM size                      : %6d Byte", I.RamSize, kInfoBlue},
        {"EEPROM size                    : %6d Byte", I.EepromSize, kInfoBlue},
        {"FLASH size                     : %6d Byte", I.FlashSize, kInfoBlue},
        {"FLASH size for application     : %6d Byte", I.AppFlashSize, kInfoBlue},
        {"FLASH pagesize                 : %6d Byte", I.PageSize, kInfoBlue},
        {"Bootloader size                : %6d Byte", I.FlashSize - I.AppFlashSize, kInfoBlue},
        {"Buffersize for data            : %6d Byte", I.RamSize - I.PageSize + 24, kInfoBlue},
        {"SRAM start address             : %6d", I.RamStart, kInfoBlue},
        {"Bootloader version             : %6d", I.Version, kInfoGreen},
        {"Use bootsection                : %6s", YesNo(I.UseBootSection), kInfoGreen},
        {"Cryptography supported         : %6s", YesNo((I.Support & spDecrypt) != 0), kInfoGreen},
    };
    if (I.Support & spDecrypt) {
        Lines.push_back({"FLASH data must be encrypted   : %6s",
                         YesNo((I.Support & spFlashEncrypted) != 0), kInfoGreen});
        Lines.push_back({"EEPROM data must be encrypted  : %6s",
                         YesNo((I.Support & spEepromEncrypted) != 0), kInfoGreen});
    }
    if (!I.Info.empty())
        Lines.push_back({"Info                           : %s", Text(I.Info), kInfoGreen});
    return Lines;
}

TInfoLineStretches InfoLineStretches(const QString& Line) {
    TInfoLineStretches S;
    const qsizetype Colon = Line.indexOf(QLatin1Char(':'));
    if (Colon >= 0) {
        S.GreyEnd = static_cast<int>(Colon + 1);
        // GreyEnd includes the colon, and ValueStart skips the one character after it, clamped to
        // the line's length. A colon at index 31 gives 32 and 33, while a line ending in the colon
        // gets its length.
        S.ValueStart = static_cast<int>(std::min(Colon + 2, Line.size()));
    }
    const qsizetype Byte = Line.indexOf(QLatin1String("Byte"));
    S.BytePos = Byte > 0 ? static_cast<int>(Byte) : -1;
    return S;
}

} // namespace varnos
