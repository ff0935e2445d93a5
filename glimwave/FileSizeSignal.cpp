/*
 * Ignores SIGXFSZ, so oversized writes fail rather than end the process.
 */
#include "glimwave/FileSizeSignal.h"

#include <csignal>

namespace glimwave {

void IgnoreFileSizeSignal() noexcept {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace glimwave
