// A fresh folder per test, removed afterwards, with helpers to write and read whole files.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>
#include <string>

// Owns one folder made by mkdtemp; copying is deleted so only one object ever removes it.
class TTempFolder {
public:
    TTempFolder() {
        std::string Pattern =
            (std::filesystem::temp_directory_path() / "varnos-app-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the folder, which
        // is why Pattern is then taken as the path.
        if (!::mkdtemp(Pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = Pattern;
    }
    // Restores the owner's full permissions on the folder first, so one a test made read-only can
    // still be removed; errors go to Ec, so the destructor does not throw.
    ~TTempFolder() {
        std::error_code Ec;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, Ec);
        std::filesystem::remove_all(FPath, Ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::string File(const std::string& Name) const { return (FPath / Name).string(); }

    static void Write(const std::string& FileName, const std::string& Content) {
        std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
        Out << Content;
    }
    // Reads in binary mode, so "\r\n" comes back exactly as written.
    static std::string Read(const std::string& FileName) {
        std::ifstream In(FileName, std::ios::binary);
        return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path FPath;
};
