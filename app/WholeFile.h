// The programs' side of "write a file whole or not at all": the engine's atomic writer with a
// Qt file name and a message the user can read.
#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace varnos {

// Writes Content to FileName whole or not at all, through the user's own symbolic links and
// never through another user's (see fileio/WholeFile.h); a failure raises std::runtime_error
// "Cannot write "<FileName>": <the reason>" and leaves the file as it was.
void SaveWholeFile(const QString& FileName, std::string_view Content);

} // namespace varnos
