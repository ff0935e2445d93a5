/*
 * Fills a template in one pass. Plain characters are copied, "%%" becomes "%", and every other "%"
 * goes to FormatOne, which reads the index, flag, width, precision and type, takes an argument and
 * pads it. Only the read position and the next argument index carry over between specifiers, so an
 * index shifts every later one.
 */
#include "glimwave/TemplateFormatter.h"

#include <cctype>

namespace glimwave {

namespace {

// Holds references, so it must not outlive the call that creates it.
class SpecifierParser {
public:
    SpecifierParser(const std::string& text, const std::vector<TemplateArg>& args)
        : text_(text), args_(args) {}

    std::string Run() {
        std::string out;
        out.reserve(text_.size());
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c != '%') {
                out += c;
                continue;
            }
            // Kept so Fail can name the '%' itself: in "ab%q" the error points at character 3.
            specStart_ = pos_ - 1;
            if (Peek() == '%') {
                ++pos_;
                out += '%';
                continue;
            }
            out += FormatOne();
        }
        return out;
    }

private:
    [[noreturn]] void Fail(const std::string& why) const {
        throw TemplateFormatError("The template is invalid at character " +
                                  std::to_string(specStart_ + 1) + ": " + why);
    }

    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    bool IsDigit() const { return std::isdigit(static_cast<unsigned char>(Peek())) != 0; }

    // Digits as a number, or -1 when there are none; more than the limit fails.
    long ReadNumber(const char* what) {
        if (!IsDigit())
            return -1;
        long value = 0;
        while (IsDigit()) {
            // Checked after every digit, so the value cannot overflow: "4097" fails on its last
            // digit, while "04096" gives 4096.
            value = value * 10 + (text_[pos_++] - '0');
            if (value > MaxTemplateField)
                Fail(std::string("the ") + what + " is larger than " +
                     std::to_string(MaxTemplateField));
        }
        return value;
    }

    std::string FormatOne() {
        // The first number is an argument index when ':' follows and a width otherwise: "%1:5d" is
        // index 1 with width 5, while "%5d" is width 5.
        long width = ReadNumber("width or argument index");
        if (Peek() == ':') {
            ++pos_;
            if (width < 0)
                Fail("the argument index is missing before ':'");
            // The index only moves the cursor, so "%2:d%d" takes arguments 2 and 3.
            next_ = static_cast<std::size_t>(width);
            width = -1;
        }
        bool left = false;
        // '-' is read only before a width, so "%5-d" fails with '-' as an unknown type letter.
        if (width < 0 && Peek() == '-') {
            ++pos_;
            left = true;
        }
        if (width < 0)
            width = ReadNumber("width");
        long precision = -1;
        if (Peek() == '.') {
            ++pos_;
            precision = ReadNumber("precision");
            // A bare '.' counts as precision 0: no characters for "s", and still at least one
            // digit for "d" and "x".
            if (precision < 0)
                precision = 0;
        }
        // Case is ignored, so "%X" and "%x" both give upper-case hex.
        const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(Peek())));
        if (pos_ >= text_.size())
            Fail("the template ends inside a specifier");
        ++pos_;
        if (next_ >= args_.size())
            Fail("there is no argument " + std::to_string(next_) + " (there are " +
                 std::to_string(args_.size()) + ", counted from 0)");
        const TemplateArg& arg = args_[next_++];
        std::string body;
        if (type == 'd' || type == 'x') {
            const auto* number = std::get_if<std::int32_t>(&arg);
            if (number == nullptr)
                Fail(std::string("'%") + type + "' does not fit a text argument");
            body = Integer(*number, type == 'x', precision);
        } else if (type == 's') {
            const auto* str = std::get_if<std::string>(&arg);
            if (str == nullptr)
                Fail("'%s' does not fit an integer argument");
            // "%.3s" of "abcdef" gives "abc"; a precision at or above the length keeps the whole
            // text.
            body = precision >= 0 && static_cast<std::size_t>(precision) < str->size()
                       ? str->substr(0, static_cast<std::size_t>(precision))
                       : *str;
        } else {
            Fail("unknown type letter in a specifier");
        }
        // Width pads with spaces only and never cuts: "%3d" of 12345 stays "12345", and "%-4d" of
        // 7 gives "7   ".
        if (width > 0 && body.size() < static_cast<std::size_t>(width)) {
            const std::string pad(static_cast<std::size_t>(width) - body.size(), ' ');
            body = left ? body + pad : pad + body;
        }
        return body;
    }

    static std::string Integer(std::int32_t value, bool hex, long precision) {
        std::string digits;
        std::string sign;
        if (hex) {
            // Hex works on the two's-complement bits, so -1 gives "FFFFFFFF" with no sign.
            auto u = static_cast<std::uint32_t>(value);
            do {
                digits.insert(digits.begin(), "0123456789ABCDEF"[u % 16]);
                u /= 16;
            } while (u != 0);
        } else {
            // Widened so that negating the lowest int32 value does not overflow.
            std::int64_t v = value;
            if (v < 0) {
                sign = "-";
                v = -v;
            }
            digits = std::to_string(v);
        }
        // Zeros go between the sign and the digits: "%.4d" of -7 gives "-0007".
        if (precision > 0 && digits.size() < static_cast<std::size_t>(precision))
            digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
        return sign + digits;
    }

    const std::string& text_;
    const std::vector<TemplateArg>& args_;
    std::size_t pos_ = 0;
    std::size_t specStart_ = 0;
    std::size_t next_ = 0;
};

} // namespace

std::string FormatTemplate(const std::string& templateText, const std::vector<TemplateArg>& args) {
    return SpecifierParser(templateText, args).Run();
}

} // namespace glimwave
