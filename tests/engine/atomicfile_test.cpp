// The engine's writers of whole files (compiled files, HEX files, the device table) against the
// cases every writer must pass.
#include "engine/AtomicFile.h"
#include "engine/DeviceTableBuilder.h"
#include "engine/VarnosIntf.h"
#include "fileio/FileSizeSignal.h"
#include "tests/WholeFileWriterCases.h"

namespace {

// Fits WriteFileAtomic to the writer shape the shared cases expect: empty text on success, the
// exception text on failure. Only varnos::Exception is caught here.
std::string WriteAtomically(const std::string& Path, const std::string& Text) {
    try {
        varnos::WriteFileAtomic(Path, Text);
        return "";
    } catch (const varnos::Exception& e) {
        return e.what();
    }
}

// The same shape for the device table, written as a single line; this one catches any
// std::exception.
std::string WriteDeviceTable(const std::string& Path, const std::string& Text) {
    try {
        varnos::WriteDeviceTableFile(Path, {Text});
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string SameBytes(const std::string& Text) {
    return Text;
}

// The device table ends its line with CR LF, so the expected file is the text plus that pair.
std::string Lines(const std::string& Text) {
    return Text + "\r\n";
}

// Each entry gives a name, the write function and the function that builds the expected bytes;
// both use IgnoreFileSizeSignal.
const wholefiletest::TWriter kWriters[] = {
    {"AtomicFile", WriteAtomically, SameBytes, fileio::IgnoreFileSizeSignal},
    {"DeviceTable", WriteDeviceTable, Lines, fileio::IgnoreFileSizeSignal},
};

} // namespace

INSTANTIATE_WHOLE_FILE_WRITER_CASES(Engine, kWriters)
