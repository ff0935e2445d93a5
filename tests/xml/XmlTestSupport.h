#pragma once
// Small helpers of the XML library tests: a scratch folder and UTF-16 file writing.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp: a new folder of our own (0700), never one somebody prepared.
        std::string pattern = (std::filesystem::temp_directory_path() / "xmltest-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string Path(const std::string& name) const { return (path_ / name).string(); }

    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string p = Path(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // Writes ASCII/UTF-16 text as FF FE and little-endian code units.
    std::string WriteUtf16(const std::string& name, const std::u16string& text) const {
        std::string bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return Write(name, bytes);
    }

private:
    std::filesystem::path path_;
};

inline std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}
