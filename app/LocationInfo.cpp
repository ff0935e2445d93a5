/*
 * Builds the text describing one data address and its byte. IntToBin8 gives the binary digits,
 * IoLocationName looks up an I/O name in the part document, and LocationText joins them: registers
 * are named by number, I/O addresses by the document, and any other address gets the plain value
 * text.
 */
#include "app/LocationInfo.h"

#include "app/MemoryMarks.h"
#include "xml/XdataNumbers.h"
#include "xml/lumoxmldata.h"

#include <cstdio>

namespace varnos {

std::string IntToBin8(uint8_t Value) {
    std::string Digits(8, '0');
    for (int Bit = 0; Bit < 8; ++Bit)
        if (Value & (1u << Bit))
            Digits[static_cast<size_t>(7 - Bit)] = '1';
    return Digits;
}

std::optional<std::string> IoLocationName(TxdataNode& Doc, int32_t Pos) {
    TxdataNode* Io = Doc.FindNode("MEMORY/IO_MEMORY");
    if (!Io)
        return std::nullopt;
    for (int32_t I = 1; I <= Io->GetChildCount(); ++I) {
        TxdataValue* Child = Io->GetChild(I);
        if (!Child->IsNode())
            continue;
        auto* Element = static_cast<TxdataNode*>(Child);
        int32_t Address = 0;
        // A MEM_ADDR that does not parse counts as 0, so such an element can match only Pos 0.
        if (!XdataTryStrToInt(Element->GetValue("MEM_ADDR"), Address))
            Address = 0;
        if (Address == Pos)
            return Element->Name;
    }
    return std::nullopt;
}

std::string LocationText(int32_t Pos, uint8_t Value, TxdataNode* Doc, int32_t RamStart) {
    static const char* const PointerHalves[] = {"xl", "xh", "yl", "yh", "zl", "zh"};
    const std::string Bits = IntToBin8(Value);
    char Text[256];
    std::snprintf(Text, sizeof Text, "0x%02X, %3d, %sb", Value, Value, Bits.c_str());
    std::string Plain = Text;
    if (Pos >= 0 && Pos < kRegisterFileSize) {
        // r26 to r31 also get their pointer half: Pos 29 takes index 3 and gives "r29, yh = ...".
        if (Pos >= 26)
            std::snprintf(Text, sizeof Text, "r%d, %s = %s", Pos, PointerHalves[Pos - 26],
                          Plain.c_str());
        else
            std::snprintf(Text, sizeof Text, "r%d = %s", Pos, Plain.c_str());
        return Text;
    }
    if (Doc && Pos >= kRegisterFileSize && Pos < RamStart) {
        // Any exception from the lookup is caught, so a broken document still yields the plain
        // text.
        try {
            if (const std::optional<std::string> Name = IoLocationName(*Doc, Pos))
                return *Name + " = " + Plain;
        } catch (...) {
            // a document that cannot answer leaves the plain text
        }
    }
    return Plain;
}

} // namespace varnos
