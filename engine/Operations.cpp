// The five complete operations of the engine object. Each makes its own (nested) connection,
// reports its progress and any failure as protocol lines, and never lets an exception out.
#include "engine/AtomicFile.h"
#include "engine/Elapsed.h"
#include "engine/Varnostelica.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

namespace varnos {

namespace {

// Runs one operation inside a connection of its own. Connect(true) must succeed first; then the
// start line goes out and Work runs. Any exception from Work becomes an error line instead of
// leaving the method. Disconnect follows both outcomes, so the connection is closed before
// returning. The result is true only when Work returned normally.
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

// True only for a non-empty name that exists and is not a directory. The error_code overloads keep
// both filesystem queries from throwing.
bool IsFile(const std::string& FileName) {
    std::error_code error;
    return !FileName.empty() && std::filesystem::exists(FileName, error) &&
           !std::filesystem::is_directory(FileName, error);
}

} // namespace

bool TVarnostelica::Program(bool Erase, bool Verify) {
    return RunOperation(*this, FApplication, "Program...", [&] {
        const std::string flashFile = FApplication.GetFlashFile();
        // The FLASH name is first tried as an already compiled stream. Only when ExecuteCompiled
        // does not return true are the FLASH and EEPROM files compiled into memory and played
        // instead.
        if (IsFile(flashFile)) {
            TFileStream file(flashFile);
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
        const std::vector<uint8_t>& bytes = stream.Bytes();
        // The whole compiled stream is handed to WriteFileAtomic once compilation has finished in
        // memory, so a failed compile reaches the file not at all.
        WriteFileAtomic(FApplication.GetCompiledFile(),
                        {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    });
}

bool TVarnostelica::Verify() {
    return RunOperation(*this, FApplication, "Verify FLASH...", [&] {
        const uint32_t start = FTickClock();
        TMemoryStream stream;
        // Only the FLASH file is loaded, with programming off and verifying on. With no EEPROM
        // file, ProgEeprom is false, so the stream holds no EEPROM records.
        CompileFiles(stream, FApplication.GetFlashFile(), std::string(), false, false, true, false);
        ExecuteCompiled(stream, true);
        FApplication.Output("FLASH verified in " + SecondsBetween(start, FTickClock()) + " sec",
                            ocInfo);
    });
}

bool TVarnostelica::EraseFlash() {
    return RunOperation(*this, FApplication, "Erase FLASH...", [&] {
        const uint32_t start = FTickClock();
        const int32_t pageSize = GetPageSize();
        // Example: a 28672-byte application area with 128-byte pages gives 224 pages. Without a
        // boot section, the last page is erased on its own first, leaving 223 to erase from
        // address 0.
        int32_t pages = pageSize > 0 ? GetAppFlashSize() / pageSize : 0;
        if (!GetUseBootSection() && pages > 0) {
            // The bootloader's jump sits in the last application page: it goes first.
            SetAddr(GetAppFlashSize() - pageSize);
            EraseFlash(uint8_t{1});
            --pages;
        }
        SetAddr(0);
        // The page count operand is one byte, so the erase goes out in commands of at most 256
        // pages each; 600 pages go as 256, 256 and 88.
        for (; pages > 0; pages -= 256) {
            EraseFlash(static_cast<uint8_t>(std::min(pages, 256)));
        }
        FApplication.Output("FLASH erased in " + SecondsBetween(start, FTickClock()) + " sec",
                            ocInfo);
    });
}

bool TVarnostelica::EraseEeprom() {
    return RunOperation(*this, FApplication, "Erase EEPROM...", [&] {
        const uint32_t start = FTickClock();
        TMemoryStream stream;
        // Both images are empty, with EepromFull and ProgEeprom set. Compile's empty-EEPROM check
        // therefore does not fire, and ProgramEeprom fills the whole EEPROM from address 0 to its
        // size with $FF.
        CompileData(stream, {}, {}, false, false, false, true, true);
        ExecuteCompiled(stream, true);
        FApplication.Output("EEPROM erased in " + SecondsBetween(start, FTickClock()) + " sec",
                            ocInfo);
    });
}

} // namespace varnos
