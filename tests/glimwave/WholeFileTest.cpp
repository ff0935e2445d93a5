// Glimwave's writer of whole files (wave file, header) against the cases every writer must pass.
#include "glimwave/WholeFile.h"

#include "glimwave/FileSizeSignal.h"
#include "tests/WholeFileWriterCases.h"

namespace {

using wholefiletest::TStep;

std::string Save(const std::string& path, const std::string& text) {
    return glimwave::SaveWholeFile(path, text);
}

std::string SameBytes(const std::string& text) {
    return text;
}

void Fail(TStep step) {
    glimwave::WholeFileCalls calls;
    switch (step) {
    case TStep::Write:
        calls.write = wholefiletest::FailingWrite;
        break;
    case TStep::Sync:
        calls.sync = wholefiletest::FailingSync;
        break;
    case TStep::Close:
        calls.close = wholefiletest::FailingClose;
        break;
    case TStep::SyncFolder:
        calls.syncFolder = wholefiletest::FailingSync;
        break;
    }
    glimwave::ReplaceWholeFileCalls(calls);
}

void Restore() {
    glimwave::ReplaceWholeFileCalls({});
}

const wholefiletest::TWriter kWriters[] = {
    {"WholeFile", Save, SameBytes, glimwave::IgnoreFileSizeSignal, Fail, Restore},
};

} // namespace

INSTANTIATE_WHOLE_FILE_WRITER_CASES(Glimwave, kWriters)
