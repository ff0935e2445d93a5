/*
 * Turns the compiled samples and wave entries into C header text and writes it. The template is
 * read whole, filled through FormatTemplate, and only then saved. Read and save failures throw
 * HeaderExportError, while a template that does not fit throws TemplateFormatError.
 */
#include "glimwave/HeaderExport.h"

#include "glimwave/TemplateFormatter.h"
#include "glimwave/WholeFile.h"
#include "glimwave/WholeFileRead.h"

#include <cstdio>

namespace glimwave {

namespace {

// Each list item ends in a comma; this drops the last one and leaves empty text alone.
void DropLastComma(std::string& text) {
    if (!text.empty() && text.back() == ',')
        text.pop_back();
}

// A non-empty error string from ReadWholeFile becomes a HeaderExportError.
std::string ReadTemplate(const std::string& path) {
    WholeFileContent file = ReadWholeFile(path, MaxTemplateBytes);
    if (!file.error.empty())
        throw HeaderExportError(file.error);
    return std::move(file.bytes);
}

} // namespace

std::string ByteListText(const std::vector<std::uint8_t>& samples) {
    std::string text;
    // Five characters per "0x00," plus three per CR LF TAB break: 32 samples reserve 160 + 6 + 3 =
    // 169.
    text.reserve(samples.size() * 5 + samples.size() / 16 * 3 + 3);
    char value[8];
    for (std::size_t p = 0; p < samples.size(); ++p) {
        if (p % 16 == 0)
            text += "\r\n\t";
        std::snprintf(value, sizeof value, "0x%02X,", static_cast<unsigned>(samples[p]));
        text += value;
    }
    DropLastComma(text);
    return text;
}

std::string EntryListText(const THeaderArray& waves) {
    std::string text;
    char line[96];
    for (const THeader& w : waves) {
        std::snprintf(line, sizeof line, "\r\n\t{&wave[%4d], &wave[%4d], %4d},", w.Start,
                      w.Start + w.Count, w.Energy);
        text += line;
    }
    DropLastComma(text);
    return text;
}

std::string HeaderText(const std::string& templateText, const std::vector<std::uint8_t>& samples,
                       const THeaderArray& waves) {
    // The wave count is passed twice, as the first and the fourth of the five arguments.
    const auto waveCount = static_cast<std::int32_t>(waves.size());
    const std::vector<TemplateArg> args{waveCount, static_cast<std::int32_t>(samples.size()),
                                        ByteListText(samples), waveCount, EntryListText(waves)};
    return FormatTemplate(templateText, args);
}

void ExportHeader(const std::string& templatePath, const std::string& headerPath,
                  const std::vector<std::uint8_t>& samples, const THeaderArray& waves) {
    const std::string text = HeaderText(ReadTemplate(templatePath), samples, waves);
    const std::string error = SaveWholeFile(headerPath, text);
    if (!error.empty())
        throw HeaderExportError(error);
}

} // namespace glimwave
