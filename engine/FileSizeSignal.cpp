/*
 * Makes a write beyond the file size limit fail instead of ending the process.
 */
#include "engine/FileSizeSignal.h"

#include <csignal>

namespace varnos {

void IgnoreFileSizeSignal() noexcept {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace varnos
