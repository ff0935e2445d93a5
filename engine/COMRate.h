// Line rates of any value through the kernel's termios2 interface, for rates that have no B
// constant of their own (14400, 28800, 250000, ...). Kept apart: its header can not live beside
// <termios.h>.
#pragma once

#include <cstdint>

namespace varnos {

// Sets both directions of the open terminal Handle to Rate; false with errno set on refusal.
bool SetLineRate(int Handle, int32_t Rate);

// The output rate the terminal runs at; -1 with errno set on failure.
int32_t GetLineRate(int Handle);

} // namespace varnos
