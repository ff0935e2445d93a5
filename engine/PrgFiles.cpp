// Files and command streams of the engine object: the compiled-stream player, the compiler
// and its reset-jump patch, and the cipher key.
#include "engine/Cipher.h"
#include "engine/CompiledPlayer.h"
#include "engine/HexFile.h"
#include "engine/StreamCompiler.h"
#include "engine/Varnostelica.h"

#include <string.h>

namespace varnos {

void TVarnostelica::LoadHex(TPrgData& Data, const std::string& FileName, int32_t MaxSize,
                            int32_t Align, bool SplitFF) {
    LoadHexFile(Data, FileName, MaxSize, Align, SplitFF);
}

void TVarnostelica::SaveHex(const TPrgData& Data, const std::string& FileName) {
    SaveHexFile(Data, FileName);
}

bool TVarnostelica::ExecuteCompiled(TStream& Stream, bool Quiet) {
    // Every command would return false untried: the stream would seem played without a byte
    // reaching the device.
    if (!IsConnected()) {
        throw Exception("Error: device not connected");
    }
    // This object serves as both the device and the command set. Progress lines go to the
    // application's output as info, and FTickClock times the playing.
    return PlayCompiled(
        Stream, Quiet, *this, *this,
        [this](const std::string& Line) { FApplication.Output(Line, ocInfo); }, FTickClock);
}

void TVarnostelica::PatchRJMP(TPrgData& Data) {
    // Takes the boot section flag and the sizes from FDevice; with a boot section, PatchResetJump
    // returns at once and the image is unchanged.
    PatchResetJump(Data, FDevice.UseBootSection, FDevice.AppFlashSize, FDevice.PageSize);
}

void TVarnostelica::CompileData(TStream& Stream, const TPrgData& Flash, const TPrgData& Eeprom,
                                bool ProgFlash, bool Erase, bool Verify, bool EepromFull,
                                bool ProgEeprom) {
    // The compiler calls this key provider only when a cipher writer is needed. The password is
    // therefore checked, and may raise "invalid password", only for a device with an enciphered
    // section selected.
    TStreamCompiler compiler(*this, *this, [this] {
        CheckPassword();
        return FPassword;
    });
    compiler.Compile(Stream, Flash, Eeprom,
                     {.ProgFlash = ProgFlash,
                      .Erase = Erase,
                      .Verify = Verify,
                      .EepromFull = EepromFull,
                      .ProgEeprom = ProgEeprom});
}

void TVarnostelica::CompileFiles(TStream& Stream, const std::string& FlashFile,
                                 const std::string& EepromFile, bool ProgFlash, bool Erase,
                                 bool Verify, bool EepromFull) {
    TPrgData flash;
    TPrgData eeprom;
    // FLASH is split at runs of $FF into page-aligned segments within AppFlashSize and then
    // patched. EEPROM is one unaligned segment from 0 within EepromSize. ProgEeprom is set exactly
    // when an EEPROM file is named.
    if (!FlashFile.empty()) {
        LoadHex(flash, FlashFile, FDevice.AppFlashSize, FDevice.PageSize, true);
        PatchRJMP(flash);
    }
    if (!EepromFile.empty()) {
        LoadHex(eeprom, EepromFile, FDevice.EepromSize, 0, false);
    }
    CompileData(Stream, flash, eeprom, ProgFlash, Erase, Verify, EepromFull, !EepromFile.empty());
}

void TVarnostelica::CheckPassword() {
    // The key is derived once and kept until ForgetPassword. An invalid password leaves FKeyValid
    // false and FPassword untouched, so the next call asks the application again.
    if (FKeyValid) {
        return;
    }
    // The copies made on the way are overwritten too, not only the one kept.
    std::string text = FApplication.GetPassword();
    TCipherKey key{};
    const bool valid = KeyFromPassword(text, key);
    ::explicit_bzero(text.data(), text.size());
    if (!valid) {
        throw Exception("Error: invalid password");
    }
    FPassword = key;
    ::explicit_bzero(key.data(), key.size());
    FKeyValid = true;
}

// The kept key is overwritten before it is marked invalid, so the next CheckPassword derives it
// anew from the application's password.
void TVarnostelica::ForgetPassword() {
    ::explicit_bzero(FPassword.data(), FPassword.size());
    FKeyValid = false;
}

} // namespace varnos
