#include "app/WholeFile.h"

#include "engine/AtomicFile.h"

#include <QFile>
#include <cstring>
#include <stdexcept>

namespace varnos {

void SaveWholeFile(const QString& FileName, std::string_view Content) {
    // QSaveFile is not used: in Qt 6.4 its commit() renames even after a failed flush.
    if (const int Error = TryWriteFileAtomic(QFile::encodeName(FileName).toStdString(), Content);
        Error != 0)
        throw std::runtime_error(QStringLiteral("Cannot write \"%1\": %2")
                                     .arg(FileName, QString::fromLocal8Bit(std::strerror(Error)))
                                     .toStdString());
}

} // namespace varnos
