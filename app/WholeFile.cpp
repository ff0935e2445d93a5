#include "app/WholeFile.h"

#include "fileio/WholeFile.h"

#include <QFile>
#include <stdexcept>

namespace varnos {

void SaveWholeFile(const QString& FileName, std::string_view Content) {
    // QSaveFile is not used: in Qt 6.4 its commit() renames even after a failed flush.
    if (const fileio::TWholeFileResult Result =
            fileio::TryWriteFileAtomic(QFile::encodeName(FileName).toStdString(), Content);
        Result.Failed())
        throw std::runtime_error(QStringLiteral("Cannot write \"%1\": %2")
                                     .arg(FileName, QString::fromLocal8Bit(Result.Reason().c_str()))
                                     .toStdString());
}

} // namespace varnos
