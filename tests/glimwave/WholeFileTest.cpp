// Glimwave's writer of whole files (wave file, header) against the cases every writer must pass.
#include "glimwave/WholeFile.h"

#include "fileio/FileSizeSignal.h"
#include "tests/WholeFileWriterCases.h"

namespace {

std::string Save(const std::string& path, const std::string& text) {
    return glimwave::SaveWholeFile(path, text);
}

std::string SameBytes(const std::string& text) {
    return text;
}

const wholefiletest::TWriter kWriters[] = {
    {"WholeFile", Save, SameBytes, fileio::IgnoreFileSizeSignal},
};

} // namespace

INSTANTIATE_WHOLE_FILE_WRITER_CASES(Glimwave, kWriters)
