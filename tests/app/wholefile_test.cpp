// The programs' writers of whole files (protocol and terminal saves, the password maker's
// source, the settings file) against the cases every writer must pass.
#include "app/IniFile.h"
#include "app/WholeFile.h"
#include "engine/AtomicFile.h"
#include "engine/FileSizeSignal.h"
#include "tests/WholeFileWriterCases.h"

#include <QFile>

namespace {

using wholefiletest::TStep;

std::string SaveWhole(const std::string& Path, const std::string& Text) {
    try {
        varnos::SaveWholeFile(QFile::decodeName(QByteArray::fromStdString(Path)), Text);
        return "";
    } catch (const std::runtime_error& E) {
        return E.what();
    }
}

std::string SameBytes(const std::string& Text) {
    return Text;
}

std::string SaveSettings(const std::string& Path, const std::string& Text) {
    try {
        varnos::TIniFile Ini(Path);
        Ini.WriteString("Test", "Value", Text);
        Ini.Save();
        return "";
    } catch (const varnos::EIniFileError& E) {
        return E.what();
    }
}

std::string SettingsBytes(const std::string& Text) {
    return "[Test]\r\nValue=" + Text + "\r\n";
}

void Fail(TStep Step) {
    varnos::TWholeFileCalls Calls;
    switch (Step) {
    case TStep::Write:
        Calls.Write = wholefiletest::FailingWrite;
        break;
    case TStep::Sync:
        Calls.Sync = wholefiletest::FailingSync;
        break;
    case TStep::Close:
        Calls.Close = wholefiletest::FailingClose;
        break;
    case TStep::SyncFolder:
        Calls.SyncFolder = wholefiletest::FailingSync;
        break;
    }
    varnos::ReplaceWholeFileCalls(Calls);
}

void Restore() {
    varnos::ReplaceWholeFileCalls({});
}

const wholefiletest::TWriter kWriters[] = {
    {"WholeFile", SaveWhole, SameBytes, varnos::IgnoreFileSizeSignal, Fail, Restore},
    {"IniFile", SaveSettings, SettingsBytes, varnos::IgnoreFileSizeSignal, Fail, Restore},
};

} // namespace

INSTANTIATE_WHOLE_FILE_WRITER_CASES(App, kWriters)
