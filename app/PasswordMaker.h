// The password maker's rules: 16 random bytes from the kernel's secure source, their text as the
// program's password, and the bootloader source's key line rewritten with them. The assembler
// source is 8-bit text: it is handled as bytes throughout, so no byte changes on the way except
// the key line and the line ends.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnos {

using TPasswordBytes = std::array<uint8_t, 16>;

// Raises std::runtime_error with the system's reason when the kernel gives no random bytes.
TPasswordBytes DrawPasswordBytes();

// 32 upper-case hexadecimal digits, two per byte, in the order of the bytes.
std::string PasswordText(const TPasswordBytes& Bytes);

// "BootKey:", a tab, ".db", two tabs, then "$XX" per byte separated by ",".
QByteArray KeyLine(const TPasswordBytes& Bytes);

// A line whose first eight characters are "BootKey:" in any letter case.
bool IsKeyLine(const QByteArray& Line);

// The lines of a text; a line ends at CR, LF or CR LF. A last line without its end counts.
std::vector<QByteArray> SplitLines(const QByteArray& Text);

// The text with the last key line replaced whole by NewKeyLine and CR LF after every line;
// nothing when no line is a key line.
std::optional<QByteArray> ReplaceKeyLine(const QByteArray& Source, const QByteArray& NewKeyLine);

// A bootloader source is a few hundred kilobytes at most; anything beyond this is no source.
inline constexpr std::size_t MaxAsmFileSize = 16 * 1024 * 1024;

// Reads the whole file, which must be a regular one of at most MaxAsmFileSize bytes (a FIFO or a
// device is never waited for); raises std::runtime_error naming it with the reason.
QByteArray ReadAsmFile(const QString& FileName);

// Replaces the file whole (temporary file, then rename); on failure it stays as it was and
// std::runtime_error names it with the system's reason.
void WriteAsmFile(const QString& FileName, const QByteArray& Content);

} // namespace varnos
