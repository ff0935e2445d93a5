#include "glimwave/WholeFile.h"

#include <QSaveFile>
#include <QString>

namespace glimwave {

std::string SaveWholeFile(const std::string& path, std::string_view bytes) {
    // Unbuffered, so that every write reaches the file here and its failure shows: a write that
    // fails only when a buffer is flushed at commit() would still be renamed into place.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return "Cannot create file \"" + path + "\". " + file.errorString().toStdString();
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write is tried again, which gives the system's reason when it fails.
        const qint64 n = file.write(bytes.data() + done, static_cast<qint64>(bytes.size() - done));
        if (n <= 0) {
            const std::string reason = file.errorString().toStdString();
            file.cancelWriting(); // the temporary file goes with file
            return "Cannot write file \"" + path + "\". " + reason;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!file.commit())
        return "Cannot write file \"" + path + "\". " + file.errorString().toStdString();
    return {};
}

} // namespace glimwave
