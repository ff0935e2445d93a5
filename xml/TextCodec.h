#pragma once
// Conversions between the encodings the XML library meets and its UTF-8 strings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Appends one Unicode code point as UTF-8 (the caller passes a scalar value).
void AppendUtf8(std::string& out, uint32_t codePoint);

// 8-bit text of the Windows-1252 code page to UTF-8; every byte gives one character (the five
// bytes the code page leaves undefined map to the C1 control of the same value).
std::string AnsiToUtf8(std::string_view bytes);
void AppendAnsiAsUtf8(std::string& out, std::string_view bytes);

// UTF-8 to Windows-1252; a character the code page lacks becomes "?".
std::string Utf8ToAnsi(std::string_view utf8);

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* units, size_t count);

// UTF-8 to UTF-16 code units; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
