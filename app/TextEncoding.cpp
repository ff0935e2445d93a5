/*
 * Checks whether bytes are well-formed UTF-8; AsUTF8 keeps such bytes as they are and converts all
 * others with AnsiToUtf8.
 */
#include "app/TextEncoding.h"

#include "xml/TextCodec.h"

#include <cstdint>

namespace varnos {

bool ValidUTF8(std::string_view Text) {
    std::size_t I = 0;
    while (I < Text.size()) {
        const auto C = static_cast<unsigned char>(Text[I]);
        std::size_t Follow = 0;
        uint32_t Code = 0;
        // The lead byte gives the number of continuation bytes and its payload bits. A stray
        // continuation byte, or a lead of 0xF8 and above, gives false.
        if (C < 0x80) {
            ++I;
            continue;
        } else if ((C & 0xE0) == 0xC0) {
            Follow = 1;
            Code = C & 0x1F;
        } else if ((C & 0xF0) == 0xE0) {
            Follow = 2;
            Code = C & 0x0F;
        } else if ((C & 0xF8) == 0xF0) {
            Follow = 3;
            Code = C & 0x07;
        } else {
            return false;
        }
        if (I + Follow >= Text.size())
            return false;
        for (std::size_t K = 1; K <= Follow; ++K) {
            const auto F = static_cast<unsigned char>(Text[I + K]);
            if ((F & 0xC0) != 0x80)
                return false;
            Code = (Code << 6) | (F & 0x3F);
        }
        // Least rejects overlong forms: C0 80 decodes to 0, which is below 0x80 for one
        // continuation byte.
        static constexpr uint32_t Least[] = {0, 0x80, 0x800, 0x10000};
        if (Code < Least[Follow] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
            return false;
        I += Follow + 1;
    }
    return true;
}

std::string AsUTF8(std::string_view Text) {
    return ValidUTF8(Text) ? std::string(Text) : AnsiToUtf8(Text);
}

} // namespace varnos
