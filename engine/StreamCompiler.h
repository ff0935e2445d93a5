// Turns FLASH and EEPROM segment lists into a compiled programming stream for the connected
// device: erase and address records, data blocks of at most the buffer size each followed by a
// write or verify record, enciphered where the bootloader demands it.
#pragma once

#include "engine/Cipher.h"
#include "engine/VarnosIntf.h"

#include <functional>

namespace varnos {

struct TCompileFlags {
    bool ProgFlash = false;
    bool Erase = false;
    bool Verify = false;
    bool EepromFull = false;
    bool ProgEeprom = false;
};

// Gives the valid cipher key, asking for the password when need be; raises when it is invalid.
using TKeyProvider = std::function<TCipherKey()>;

class TStreamCompiler {
public:
    // Commands serves the verify probe only.
    TStreamCompiler(IDevice& Device, ICommandSet& Commands, TKeyProvider Key,
                    TRandomSource Random = SecureRandom);

    // Writes the stream at Stream's position, then sets the position to 0.
    void Compile(TStream& Stream, const TPrgData& Flash, const TPrgData& Eeprom,
                 TCompileFlags Flags);

private:
    IDevice& FDevice;
    ICommandSet& FCommands;
    TKeyProvider FKey;
    TRandomSource FRandom;
};

// Points the reset vector of a FLASH image at a bootloader that sits right above the
// application area (devices without a boot section) and moves the application's own start jump
// into the last word of that area. Devices with a boot section keep the image as it is.
void PatchResetJump(TPrgData& Data, bool UseBootSection, int32_t AppFlashSize, int32_t PageSize);

} // namespace varnos
