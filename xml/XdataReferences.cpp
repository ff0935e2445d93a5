/*
 * Decodes and encodes XML character references in text. AppendDecodedXmlText copies the text up to
 * each '&' and lower-cases the reference up to ';'. It then resolves one of the five predefined
 * entities, or a hexadecimal numeric reference written out as UTF-8 through AppendUtf8, and throws
 * ExmlError for anything else. EncodeXmlText escapes the same five characters byte by byte and
 * leaves every other byte, UTF-8 included, as it is.
 */
#include "xml/XdataReferences.h"

#include "xml/TextCodec.h"
#include "xml/XdataNumbers.h"
#include "xml/lumoxmltypes.h"

#include <string_view>

namespace {

std::string AsciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return r;
}

// The code point of "&#x..." (lower-cased, without ";"), or -1 when it names none. Not the
// integer reader: a reference may carry any number of leading zeros and names a Unicode
// scalar value, not a 32-bit pattern.
long HexReference(std::string_view ref) {
    // substr(3) skips '&#x', a prefix the caller has already checked.
    std::string_view digits = ref.substr(3);
    if (digits.empty()) {
        return -1;
    }
    long cp = 0;
    for (char c : digits) {
        const int d = XdataHexDigit(c);
        if (d < 0) {
            return -1;
        }
        cp = cp * 16 + d;
        // Checking after every digit stops long input before cp can overflow, and leading zeros
        // never raise cp, so '&#x0000041' still gives 0x41.
        if (cp > 0x10FFFF) {
            return -1;
        }
    }
    // Zero and surrogates are not scalar values, which AppendUtf8 requires.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return -1;
    }
    return cp;
}

} // namespace

void AppendDecodedXmlText(std::string& out, const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find('&', i);
        if (amp == std::string::npos) {
            out.append(text, i, std::string::npos);
            return;
        }
        out.append(text, i, amp - i);
        const size_t semi = text.find(';', amp);
        if (semi == std::string::npos) {
            throw ExmlError("Invalid XML literal " +
                            AsciiLower(std::string_view(text).substr(amp)));
        }
        // Lower-casing lets '&AMP;' and '&#X41;' decode like '&amp;' and '&#x41;'; the same text
        // is used in the error message.
        const std::string ref = AsciiLower(std::string_view(text).substr(amp, semi - amp));
        if (ref == "&amp") {
            out += '&';
        } else if (ref == "&gt") {
            out += '>';
        } else if (ref == "&lt") {
            out += '<';
        } else if (ref == "&quot") {
            out += '"';
        } else if (ref == "&apos") {
            out += '\'';
        } else if (ref.starts_with("&#x") && HexReference(ref) >= 0) {
            AppendUtf8(out, static_cast<uint32_t>(HexReference(ref)));
        } else {
            throw ExmlError("Invalid XML literal " + ref);
        }
        i = semi + 1;
    }
}

std::string EncodeXmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}
