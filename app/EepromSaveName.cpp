#include "app/EepromSaveName.h"

#include <QFileInfo>

namespace varnos {

QString ProposedEepromSaveName(const std::string& EepromFile, const std::string& FlashFile,
                               const QString& LastName) {
    const std::string& Source = !EepromFile.empty() ? EepromFile : FlashFile;
    if (Source.empty())
        return LastName;
    // Only the last extension goes: "image.v2.hex" becomes "image.v2.eep".
    return QFileInfo(QString::fromStdString(Source)).completeBaseName() + QStringLiteral(".eep");
}

} // namespace varnos
