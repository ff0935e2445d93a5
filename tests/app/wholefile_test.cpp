// The programs' writers of whole files (protocol and terminal saves, the password maker's
// source, the settings file) against the cases every writer must pass.
#include "app/IniFile.h"
#include "app/WholeFile.h"
#include "fileio/FileSizeSignal.h"
#include "tests/WholeFileWriterCases.h"

#include <QFile>

namespace {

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

const wholefiletest::TWriter kWriters[] = {
    {"WholeFile", SaveWhole, SameBytes, fileio::IgnoreFileSizeSignal},
    {"IniFile", SaveSettings, SettingsBytes, fileio::IgnoreFileSizeSignal},
};

} // namespace

INSTANTIATE_WHOLE_FILE_WRITER_CASES(App, kWriters)
