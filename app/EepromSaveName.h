// The file name the EEPROM save dialog proposes.
#pragma once

#include <QString>
#include <string>

namespace varnos {

// The name part of the EEPROM file of the settings, else of the FLASH file, with the extension
// ".eep" in place of its own; with neither, the dialog's last name.
QString ProposedEepromSaveName(const std::string& EepromFile, const std::string& FlashFile,
                               const QString& LastName);

} // namespace varnos
