// Reads an Intel HEX file into a map of byte addresses, to compare what a device holds with
// what a file asks for.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace varnos::test {

using THexImage = std::map<uint32_t, uint8_t>;

inline THexImage ReadHexImage(const std::string& FileName) {
    std::ifstream In(FileName);
    if (!In)
        throw std::runtime_error("cannot open " + FileName);
    THexImage Image;
    uint32_t Base = 0;
    std::string Line;
    while (std::getline(In, Line)) {
        while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' '))
            Line.pop_back();
        if (Line.size() < 11 || Line[0] != ':')
            continue;
        const auto Byte = [&](size_t I) {
            return static_cast<uint8_t>(std::stoul(Line.substr(1 + 2 * I, 2), nullptr, 16));
        };
        const uint8_t Count = Byte(0);
        const uint32_t Address = (uint32_t(Byte(1)) << 8) | Byte(2);
        const uint8_t Type = Byte(3);
        if (Type == 0x00) {
            for (uint8_t I = 0; I < Count; ++I)
                Image[Base + Address + I] = Byte(4 + I);
        } else if (Type == 0x01) {
            break;
        } else if (Type == 0x02) {
            Base = ((uint32_t(Byte(4)) << 8) | Byte(5)) << 4;
        } else if (Type == 0x04) {
            Base = ((uint32_t(Byte(4)) << 8) | Byte(5)) << 16;
        }
    }
    return Image;
}

// The addresses of Wanted whose byte differs in Held (or is missing there), as text; empty when
// Held holds every byte of Wanted.
inline std::string HexDifferences(const THexImage& Wanted, const THexImage& Held) {
    std::string Out;
    int Shown = 0;
    for (const auto& [Address, Value] : Wanted) {
        const auto It = Held.find(Address);
        if (It == Held.end() || It->second != Value) {
            if (Shown++ < 8)
                Out += std::to_string(Address) + " ";
        }
    }
    if (Shown > 8)
        Out += "... (" + std::to_string(Shown) + " bytes)";
    return Out;
}

} // namespace varnos::test
