// Reads arbitrary bytes as the settings file, reads every value, writes one, and reads the
// written text back. EIniFileError is a refused file; anything else (crash, hang, leak, a text
// that does not read back as written) is a fault.
#include "app/IniFile.h"
#include "app/TextEncoding.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// One file of the fuzzer's own, created new under an unpredictable name, removed at the end.
class TFuzzFile {
public:
    TFuzzFile() {
        const char* Folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        Path = std::string(Folder) + "/fuzz_inifile-XXXXXX";
        const int Fd = ::mkstemp(Path.data());
        if (Fd < 0)
            std::abort();
        ::close(Fd);
    }
    ~TFuzzFile() { ::unlink(Path.c_str()); }

    // Writes the whole content in place (the harness is the file's only user).
    void Write(const std::string& Content) const {
        std::FILE* F = std::fopen(Path.c_str(), "wb");
        if (!F || std::fwrite(Content.data(), 1, Content.size(), F) != Content.size() ||
            std::fclose(F) != 0)
            std::abort();
    }

    std::string Path;
};

std::string Trimmed(std::string Text) {
    for (char& C : Text)
        if (C == '\r' || C == '\n')
            C = ' ';
    const std::size_t Begin = Text.find_first_not_of(" \t");
    if (Begin == std::string::npos)
        return {};
    return Text.substr(Begin, Text.find_last_not_of(" \t") - Begin + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const TFuzzFile File;
    const std::string Content(reinterpret_cast<const char*>(Data), Size);
    File.Write(Content);

    varnos::TIniFile Ini(File.Path);
    try {
        Ini.Load();
    } catch (const varnos::EIniFileError&) {
        return 0;
    }
    for (const char* Section : {"GUI", "System", "Ports", "Timeouts"}) {
        for (const std::string& Key : Ini.ReadSection(Section)) {
            (void)Ini.ReadInteger(Section, Key, 7);
            if (!varnos::ValidUTF8(Key) || !varnos::ValidUTF8(Ini.ReadString(Section, Key, "")))
                __builtin_trap(); // every text comes out as UTF-8
        }
        (void)Ini.ReadSectionValues(Section);
    }

    // A value written reads back as written (line breaks as blanks, trimmed), also after the
    // text has gone through the file.
    const std::string Value = Content.substr(
        0, Content.find('\n') == std::string::npos ? Content.size() : Content.find('\n') + 1);
    const std::string Expected = varnos::AsUTF8(Trimmed(Value));
    Ini.WriteString("System", "Port", Value);
    if (Ini.ReadString("System", "Port", "<none>") != Expected)
        __builtin_trap();
    const std::string Text = Ini.Text();
    File.Write(Text);
    varnos::TIniFile Again(File.Path);
    try {
        Again.Load();
    } catch (const varnos::EIniFileError&) {
        __builtin_trap(); // what we write, we can read
    }
    if (Again.Text() != Text || Again.ReadString("System", "Port", "<none>") != Expected)
        __builtin_trap();
    return 0;
}
