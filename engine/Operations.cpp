// The five complete operations of the engine object. Each makes its own (nested) connection,
// reports its progress and any failure as protocol lines, and never lets an exception out.
#include "engine/Elapsed.h"
#include "engine/Varnostelica.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

namespace varnos {

namespace {

bool RunOperation(IVarnostelica& Engine, IApplication& Application, const char* StartLine,
                  const std::function<void()>& Work) {
    if (!Engine.Connect(true)) {
        return false; // the connection reported its own failure
    }
    bool result = false;
    try {
        Application.Output(StartLine, ocInfo);
        Work();
        result = true;
    } catch (const std::exception& e) {
        Application.Output(e.what(), ocError);
    } catch (...) {
        Application.Output("Error: unknown failure", ocError);
    }
    Engine.Disconnect();
    return result;
}

bool IsFile(const std::string& FileName) {
    std::error_code error;
    return !FileName.empty() && std::filesystem::exists(FileName, error) &&
           !std::filesystem::is_directory(FileName, error);
}

// Writes the stream beside the target and renames it over the target only when complete, so a
// failed write never leaves the user's old file half-overwritten.
void SaveStream(const TMemoryStream& Stream, const std::string& FileName) {
    const std::string temporary = FileName + ".part~";
    try {
        {
            TFileStream file(temporary, true);
            file.WriteBuffer(Stream.Bytes().data(), static_cast<int32_t>(Stream.Bytes().size()));
        }
        std::filesystem::rename(temporary, FileName);
    } catch (const std::filesystem::filesystem_error& e) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw Exception("Error: can not write file \"" + FileName + "\": " + e.code().message());
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

} // namespace

bool TVarnostelica::Program(bool Erase, bool Verify) {
    return RunOperation(*this, FApplication, "Program...", [&] {
        const std::string flashFile = FApplication.GetFlashFile();
        if (IsFile(flashFile)) {
            TFileStream file(flashFile, false);
            if (ExecuteCompiled(file, false)) {
                return; // a compiled file carries its own job
            }
        }
        TMemoryStream stream;
        CompileFiles(stream, flashFile, FApplication.GetEepromFile(), true, Erase, Verify, false);
        ExecuteCompiled(stream, false);
    });
}

bool TVarnostelica::Compile(bool Erase, bool Verify) {
    return RunOperation(*this, FApplication, "Compile...", [&] {
        TMemoryStream stream;
        CompileFiles(stream, FApplication.GetFlashFile(), FApplication.GetEepromFile(), true, Erase,
                     Verify, false);
        SaveStream(stream, FApplication.GetCompiledFile());
    });
}

bool TVarnostelica::Verify() {
    return RunOperation(*this, FApplication, "Verify FLASH...", [&] {
        const uint32_t start = TickCount();
        TMemoryStream stream;
        CompileFiles(stream, FApplication.GetFlashFile(), std::string(), false, false, true, false);
        ExecuteCompiled(stream, true);
        FApplication.Output("FLASH verified in " + SecondsSince(start) + " sec", ocInfo);
    });
}

bool TVarnostelica::EraseFlash() {
    return RunOperation(*this, FApplication, "Erase FLASH...", [&] {
        const uint32_t start = TickCount();
        const int32_t pageSize = GetPageSize();
        int32_t pages = pageSize > 0 ? GetAppFlashSize() / pageSize : 0;
        if (!GetUseBootSection() && pages > 0) {
            // The bootloader's jump sits in the last application page: it goes first.
            SetAddr(GetAppFlashSize() - pageSize);
            EraseFlash(uint8_t{1});
            --pages;
        }
        SetAddr(0);
        for (; pages > 0; pages -= 256) {
            EraseFlash(static_cast<uint8_t>(std::min(pages, 256)));
        }
        FApplication.Output("FLASH erased in " + SecondsSince(start) + " sec", ocInfo);
    });
}

bool TVarnostelica::EraseEeprom() {
    return RunOperation(*this, FApplication, "Erase EEPROM...", [&] {
        const uint32_t start = TickCount();
        TMemoryStream stream;
        CompileData(stream, {}, {}, false, false, false, true, true);
        ExecuteCompiled(stream, true);
        FApplication.Output("EEPROM erased in " + SecondsSince(start) + " sec", ocInfo);
    });
}

} // namespace varnos
