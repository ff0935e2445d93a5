/*
 * Ignores SIGXFSZ so writes past the size limit fail with EFBIG.
 */
#include "fileio/FileSizeSignal.h"

#include <csignal>

namespace fileio {

void IgnoreFileSizeSignal() noexcept {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace fileio
