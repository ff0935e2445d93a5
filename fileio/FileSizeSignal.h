// A file-size limit (ulimit -f) must give a reported write error ("File too large") rather than
// kill the program with SIGXFSZ half-way through a save.
#pragma once

namespace fileio {

// Ignores SIGXFSZ for the whole process; each program calls it first thing in main.
void IgnoreFileSizeSignal() noexcept;

} // namespace fileio
