/*
 * Sets and reads a terminal's line rate as a plain number through termios2 requests, starting from
 * the current settings.
 */
#include "engine/COMRate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int Handle, unsigned long Request, ...);

namespace varnos {

bool SetLineRate(int Handle, int32_t Rate) {
    struct termios2 settings {};
    if (ioctl(Handle, TCGETS2, &settings) != 0) {
        return false;
    }
    // Clears both rate codes (the input one sits IBSHIFT bits up) and sets BOTHER, so the kernel
    // takes the speeds as numbers.
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = static_cast<speed_t>(Rate);
    settings.c_ospeed = static_cast<speed_t>(Rate);
    return ioctl(Handle, TCSETS2, &settings) == 0;
}

int32_t GetLineRate(int Handle) {
    struct termios2 settings {};
    if (ioctl(Handle, TCGETS2, &settings) != 0) {
        return -1;
    }
    return static_cast<int32_t>(settings.c_ospeed);
}

} // namespace varnos
