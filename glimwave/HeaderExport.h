#pragma once

#include "glimwave/WaveCompiler.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace glimwave {

// The template or the header file cannot be read or written.
class HeaderExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* TemplateFileName = "wave.template";
// A template is a few lines of C around the five arguments.
inline constexpr std::size_t MaxTemplateBytes = 1u << 20;

// The sample stream as C initialisers: CR LF TAB before every 16th value, each value "0x%0.2x,",
// the last comma removed.
std::string ByteListText(const std::vector<std::uint8_t>& samples);

// One line CR LF TAB "{&wave[%4d], &wave[%4d], %4d}," per wave (Start, Start + Count, Energy),
// the last comma removed.
std::string EntryListText(const THeaderArray& waves);

// The template filled with its five arguments: wave count, sample count, byte list, wave count,
// entry list. Throws TemplateFormatError when the template does not fit them.
std::string HeaderText(const std::string& templateText, const std::vector<std::uint8_t>& samples,
                       const THeaderArray& waves);

// Reads the template (bytes as they are; only a regular file of at most MaxTemplateBytes), fills it
// and writes the header. The whole text is made before the header file is touched, and the file is
// replaced whole or not at all.
void ExportHeader(const std::string& templatePath, const std::string& headerPath,
                  const std::vector<std::uint8_t>& samples, const THeaderArray& waves);

} // namespace glimwave
