/*
 * Converts a memory image to Intel HEX text and back. toIntelHex builds its records with
 * appendRecord, and writeIntelHexFile saves that text. loadIntelHex parses records into a copy of
 * the memory and swaps the copy in only after the end-of-file record, and loadIntelHexFile reads a
 * whole file before handing it over. Addresses of 64 KiB and above go through extended address
 * records in both directions.
 */
#include "tools/sim/HexImage.h"

#include "tools/sim/HexDigit.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace bootsim {

namespace {

void appendRecord(std::string& out, uint8_t type, uint16_t address, const uint8_t* data,
                  size_t size) {
    char text[16];
    // The checksum byte makes all of a record's bytes sum to zero modulo 256: the end record's 00
    // 00 00 01 sums to 1, so FF is appended.
    uint8_t sum = uint8_t(size) + uint8_t(address >> 8) + uint8_t(address) + type;
    std::snprintf(text, sizeof text, ":%02X%04X%02X", unsigned(size), unsigned(address),
                  unsigned(type));
    out += text;
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(text, sizeof text, "%02X", unsigned(data[i]));
        out += text;
        sum = uint8_t(sum + data[i]);
    }
    std::snprintf(text, sizeof text, "%02X\r\n", unsigned(uint8_t(-sum)));
    out += text;
}

} // namespace

std::string toIntelHex(const std::vector<uint8_t>& memory) {
    std::string out;
    uint32_t window = 0;
    for (size_t at = 0; at < memory.size(); at += 16) {
        const size_t size = std::min<size_t>(16, memory.size() - at);
        const auto first = memory.begin() + long(at);
        if (std::all_of(first, first + long(size), [](uint8_t b) { return b == 0xFF; }))
            continue;
        // A type 04 record comes before the first row of each new 64 KiB window, and none is
        // written while the rows stay below 64 KiB. The data record keeps only the low 16 address
        // bits, so the row at 0x10010 gets 04 with data 00 01 and then a data record at 0010.
        if ((at >> 16) != window) {
            window = uint32_t(at >> 16);
            const uint8_t upper[2] = {uint8_t(window >> 8), uint8_t(window)};
            appendRecord(out, 0x04, 0, upper, 2);
        }
        appendRecord(out, 0x00, uint16_t(at), memory.data() + at, size);
    }
    appendRecord(out, 0x01, 0, nullptr, 0);
    return out;
}

bool writeIntelHexFile(const std::string& path, const std::vector<uint8_t>& memory,
                       std::string& error) {
    // The text goes to path.tmp first, and that file is unlinked on any failure so no stale copy
    // is left beside the target.
    const std::string temp = path + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file << toIntelHex(memory);
        file.flush();
        if (!file) {
            error = "can not write \"" + temp + "\"";
            ::unlink(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "can not rename \"" + temp + "\" to \"" + path + "\"";
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool loadIntelHex(const std::string& text, std::vector<uint8_t>& memory, std::string& error) {
    std::vector<uint8_t> image = memory;
    uint32_t base = 0;
    size_t pos = 0;
    int line = 0;
    while (true) {
        // Anything between records, such as CR LF, is passed over by searching for the next colon;
        // line counts records, not text lines.
        pos = text.find(':', pos);
        if (pos == std::string::npos) {
            error = "no end-of-file record";
            return false;
        }
        ++pos;
        ++line;
        std::vector<uint8_t> bytes;
        auto readByte = [&](uint8_t& value) {
            if (pos + 2 > text.size())
                return false;
            const int high = hexDigit(text[pos]);
            const int low = hexDigit(text[pos + 1]);
            if (high < 0 || low < 0)
                return false;
            value = uint8_t(high << 4 | low);
            pos += 2;
            bytes.push_back(value);
            return true;
        };
        uint8_t count = 0;
        uint8_t value = 0;
        bool ok = readByte(count);
        // After the count byte come count + 4 more: address high, address low, type, the data and
        // the checksum, so a record with count 2 holds 7 bytes, and all of them, checksum
        // included, must sum to zero.
        for (int i = 0; ok && i < count + 4; ++i)
            ok = readByte(value);
        uint8_t sum = 0;
        for (uint8_t b : bytes)
            sum = uint8_t(sum + b);
        if (!ok || sum != 0) {
            error = "damaged record " + std::to_string(line);
            return false;
        }
        const uint32_t address = uint32_t(bytes[1]) << 8 | bytes[2];
        const uint8_t type = bytes[3];
        const uint8_t* data = bytes.data() + 4;
        if (type == 0x01)
            break;
        if (type == 0x00) {
            // Summed in 64 bits so base + address + count cannot wrap around and slip past the
            // size check.
            const uint64_t end = uint64_t(base) + address + count;
            if (end > image.size()) {
                error = "record " + std::to_string(line) + " lies beyond the memory";
                return false;
            }
            std::copy(data, data + count, image.begin() + long(base + address));
        } else if ((type == 0x02 || type == 0x04) && count == 2) {
            const uint32_t v = uint32_t(data[0]) << 8 | data[1];
            // Type 02 sets a segment base (value times 16), type 04 the upper 16 bits of a linear
            // address: 04 with 00 01 makes base 0x10000, so a data record at 0010 lands at
            // 0x10010. Address records whose count is not 2 are ignored.
            base = type == 0x02 ? v << 4 : (v << 16) & 0x7FFFFFFF;
        }
    }
    memory.swap(image);
    return true;
}

bool loadIntelHexFile(const std::string& path, std::vector<uint8_t>& memory, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "can not open \"" + path + "\"";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // The path goes in front of the message so it names the file.
    if (!loadIntelHex(text.str(), memory, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace bootsim
