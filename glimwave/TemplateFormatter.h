#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace glimwave {

// A template whose specifiers do not fit its arguments; nothing may be written then.
class TemplateFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TemplateArg = std::variant<std::int32_t, std::string>;

// Largest width or precision a specifier may ask for; anything larger is taken as damage.
inline constexpr int MaxTemplateField = 4096;

// Fills a user's template: plain bytes are copied, "%%" is one percent sign, and a specifier is
// "%" [index ":"] ["-"] [width] ["." precision] type, with type "d" (decimal) or "x" (upper-case
// hexadecimal) for an integer and "s" for a text. For "d" and "x" the precision is the least
// number of digits; for "s" the most characters taken. Specifiers without an index take the
// arguments in turn; an index sets the position from which the next ones go on. Anything else
// (another type, a type that does not fit its argument, a missing argument, a width or
// precision above MaxTemplateField) throws TemplateFormatError. The template never reaches
// printf.
std::string FormatTemplate(const std::string& templateText, const std::vector<TemplateArg>& args);

} // namespace glimwave
