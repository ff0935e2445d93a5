/*
 * Reads and writes the program's ini settings: window bounds, port and baud rate, FLASH and EEPROM
 * file names with their histories, options, timeouts and a protected password. Load starts from
 * ResetToDefaults and then applies the file through the same setters used at run time. The setters
 * trim names and keep histories most-recent-first without case duplicates. Save merges the values
 * into the file, but only after a successful Load. The file states cache whether each named file
 * exists: 0 not yet checked, 1 present, -1 empty or missing.
 */
#include "app/Settings.h"

#include "app/ConfigFolder.h"
#include "app/IniFile.h"
#include "app/PasswordStore.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <filesystem>
#include <optional>

namespace varnos {

namespace {

// Lowers only A to Z, whatever the locale.
char LowerAscii(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

// The text of UTF-8 bytes, or nothing when they are not UTF-8 (an 8-bit file name).
std::optional<QString> Utf8Text(const std::string& Bytes) {
    QStringDecoder Decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString Text =
        Decoder.decode(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
    // Any malformed UTF-8 sequence rejects the whole name.
    if (Decoder.hasError())
        return std::nullopt;
    return Text;
}

// Equal without regard to letter case, by Unicode case folding; bytes that are not UTF-8 fold
// only their ASCII letters, so no two different such names become one.
bool SameText(const std::string& A, const std::string& B) {
    // Names that are both valid UTF-8 compare case-insensitively through QString. If either is not
    // valid UTF-8, the bytes are compared with only ASCII letters folded.
    const std::optional<QString> TextA = Utf8Text(A);
    const std::optional<QString> TextB = Utf8Text(B);
    if (TextA && TextB)
        return TextA->compare(*TextB, Qt::CaseInsensitive) == 0;
    return std::equal(A.begin(), A.end(), B.begin(), B.end(),
                      [](char X, char Y) { return LowerAscii(X) == LowerAscii(Y); });
}

// Orders by bytes with ASCII letters folded, so "com10" sorts before "COM2" because '1' < '2'.
bool LessText(const std::string& A, const std::string& B) {
    return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
        return LowerAscii(X) < LowerAscii(Y);
    });
}

// An empty name, a status error and a directory all count as missing.
bool DefaultFileExists(const std::string& Name) {
    if (Name.empty())
        return false;
    std::error_code Ec;
    const auto Status = std::filesystem::status(Name, Ec);
    return !Ec && std::filesystem::exists(Status) && !std::filesystem::is_directory(Status);
}

// At most MaxHistory entries are written, under keys "0", "1" and so on, in list order.
void SaveList(TIniFile& Ini, const char* Section, const std::vector<std::string>& List) {
    const std::size_t Count = std::min(List.size(), TSettings::MaxHistory);
    for (std::size_t I = 0; I < Count; ++I)
        Ini.WriteString(Section, std::to_string(I), List[I]);
}

} // namespace

// The window must lie wholly within a single screen. The sums are done in 64 bits so a left of
// 2147483000 plus a width of 1000 cannot wrap around. A zero or negative size is never accepted.
bool RectOnScreens(const TRect& Window, const std::vector<TRect>& Screens) {
    if (Window.Width <= 0 || Window.Height <= 0)
        return false;
    const int64_t Right = int64_t{Window.Left} + Window.Width;
    const int64_t Bottom = int64_t{Window.Top} + Window.Height;
    return std::any_of(Screens.begin(), Screens.end(), [&](const TRect& S) {
        return Window.Left >= S.Left && Window.Top >= S.Top && Right <= int64_t{S.Left} + S.Width &&
               Bottom <= int64_t{S.Top} + S.Height;
    });
}

// Keeps the trailing slash: "a/b/c.hex" gives "a/b/", and a name without '/' gives an empty
// folder. Only '/' counts as a separator.
std::string FolderPart(const std::string& FileName) {
    const std::size_t Slash = FileName.rfind('/');
    return Slash == std::string::npos ? std::string() : FileName.substr(0, Slash + 1);
}

// Removes every byte up to and including the space at both ends, which covers tabs and line
// breaks; a name made only of such bytes becomes empty.
std::string TrimText(const std::string& Text) {
    std::size_t Begin = 0;
    std::size_t End = Text.size();
    while (Begin < End && static_cast<unsigned char>(Text[Begin]) <= ' ')
        ++Begin;
    while (End > Begin && static_cast<unsigned char>(Text[End - 1]) <= ' ')
        --End;
    return Text.substr(Begin, End - Begin);
}

// A new text goes to the front. A text that matches an entry, ignoring case, moves that entry to
// the front and keeps its stored spelling. For example, {"COM1","com3"} with "COM3" becomes
// {"com3","COM1"}.
void AddToHistory(std::vector<std::string>& History, const std::string& Text) {
    const auto Match = std::find_if(History.begin(), History.end(), [&](const std::string& Entry) {
        return SameText(Entry, Text);
    });
    if (Match == History.end())
        History.insert(History.begin(), Text);
    else
        std::rotate(History.begin(), Match, Match + 1);
}

// Only Base changes; the other timeouts are copied from Timeouts. At 9600 baud, 1000000 / 9600 =
// 104, so a base of 25 becomes 104. At 115200 baud the bit time is 8 and the base stays 25.
TTimeouts MakeTimeouts(int32_t BaseTimeout, const TTimeouts& Timeouts, int32_t Baudrate) {
    if (Baudrate == 0)
        throw Exception("Error: can not derive the timeout from baudrate 0");
    TTimeouts Result = Timeouts;
    // The time in ms that 1000 bits take; a negative rate counts as a very large unsigned one.
    const auto BitTime = static_cast<int32_t>(1000000u / static_cast<uint32_t>(Baudrate));
    Result.Base = std::max(BaseTimeout, BitTime);
    return Result;
}

// An empty file name means the default ini in the config folder. An empty key file means
// "Varnostelica.key" in the ini file's folder.
TSettings::TSettings(std::string FileName, std::string KeyFile)
    : FileExists(DefaultFileExists),
      FFileName(FileName.empty() ? DefaultFileName() : std::move(FileName)),
      FKeyFile(std::move(KeyFile)) {
    if (FKeyFile.empty())
        FKeyFile = FolderPart(FFileName) + "Varnostelica.key";
    ResetToDefaults();
}

std::string TSettings::DefaultFileName() {
    return ConfigFile("Varnostelica.ini");
}

void TSettings::ResetToDefaults() {
    FLeft = FTop = FWidth = FHeight = std::nullopt;
    FPort.clear();
    FPortText.clear();
    FBaudrate = 0;
    FFlashFile.clear();
    FFlashFileText.clear();
    FEepromFile.clear();
    FEepromFileText.clear();
    FFlashState = FEepromState = 0;
    FPorts.clear();
    FBaudrates.clear();
    FFlashHistory.clear();
    FEepromHistory.clear();
    FCommands.clear();
    FVerify = false;
    FErase = true;
    FOpenProtocol = false;
    FASMFile = DefaultASMFile;
    FSign.clear();
    FPassword.clear();
    FPasswordNotice.clear();
    FBaseTimeout = 25;
    // Timeouts not set here keep the values of a default TTimeouts. Base always equals
    // FBaseTimeout.
    FTimeouts = TTimeouts{};
    FTimeouts.Erase = 10;
    FTimeouts.Flash = 15;
    FTimeouts.Eeprom = 10;
    FTimeouts.Buffer = 1;
    FTimeouts.Base = FBaseTimeout;
}

void TSettings::SortPorts() {
    // A stable sort keeps entries that compare equal, ignoring case, in their stored order.
    std::stable_sort(FPorts.begin(), FPorts.end(), LessText);
}

void TSettings::Load() {
    TIniFile Ini(FFileName);
    std::optional<EIniFileError> Failure;
    try {
        // A load failure is kept until the end, so all settings are still set to defaults before
        // the error is raised.
        Ini.Load();
    } catch (const EIniFileError& E) {
        // Go on with the defaults, but leave the file alone: it stays unloaded.
        Failure = E;
        // The fresh, unloaded file makes every read below return its default.
        Ini = TIniFile(FFileName);
    }
    // Clears the values of any earlier load, so keys missing from this file fall back to defaults.
    ResetToDefaults();

    auto ReadOptional = [&](const char* Key) -> std::optional<int32_t> {
        const auto Text = Ini.Value("GUI", Key);
        return Text ? ParseIniInteger(*Text) : std::nullopt;
    };
    FLeft = ReadOptional("Left");
    FTop = ReadOptional("Top");
    FWidth = ReadOptional("Width");
    FHeight = ReadOptional("Height");

    FPorts = Ini.ReadSectionValues("Ports");
    SortPorts();
    FBaudrates = Ini.ReadSectionValues("Baudrates");
    FFlashHistory = Ini.ReadRawSectionValues("FLASH");
    FEepromHistory = Ini.ReadRawSectionValues("EEPROM");
    FCommands = Ini.ReadSectionValues("Commands");

    FBaseTimeout = Ini.ReadInteger("Timeouts", "Base", 25);
    FTimeouts.Base = FBaseTimeout;
    FTimeouts.Erase = Ini.ReadInteger("Timeouts", "Erase", 10);
    FTimeouts.Flash = Ini.ReadInteger("Timeouts", "Flash", 15);
    FTimeouts.Eeprom = Ini.ReadInteger("Timeouts", "Eeprom", 10);
    FTimeouts.Buffer = Ini.ReadInteger("Timeouts", "Buffer", 1);
    FTimeouts.RTSPulse = Ini.ReadInteger("Timeouts", "RTSPulse", 0);
    FTimeouts.RTSInterval = Ini.ReadInteger("Timeouts", "RTSInterval", 0);

    FSign = Ini.ReadString("System", "Sign", "");
    FPassword = TPasswordStore(FKeyFile).Unprotect(Ini.ReadString("System", "Password", ""),
                                                   &FPasswordNotice);

    // The port and file names are applied through the setters, so they are trimmed, added to their
    // histories and, for files, checked for existence. FPort was emptied by ResetToDefaults, so a
    // stored empty port changes nothing.
    SetPort(Ini.ReadString("System", "Port", ""));
    SetBaudrate(Ini.ReadInteger("System", "Baudrate", DefaultBaudrate));
    SetFlashFile(Ini.ReadRawString("System", "FLASH", ""));
    SetEepromFile(Ini.ReadRawString("System", "EEPROM", ""));

    FASMFile = Ini.ReadRawString("System", "ASMFile", DefaultASMFile);
    ASMDialogFolder = FolderPart(FASMFile);

    FVerify = Ini.ReadBool("System", "Verify", false);
    FErase = Ini.ReadBool("System", "Erase", true);
    FOpenProtocol = Ini.ReadBool("System", "Protocol", false);

    // The dialogs start in the files' folders whether or not those files exist.
    FlashDialogFolder = FolderPart(FFlashFile);
    // The compile and EEPROM save dialogs start from the same folders as FLASH and EEPROM. The
    // EEPROM dialog falls back to the FLASH folder when no EEPROM file is named.
    CompileDialogFolder = FlashDialogFolder;
    EepromDialogFolder = FolderPart(FEepromFile);
    if (EepromDialogFolder.empty())
        EepromDialogFolder = FlashDialogFolder;
    EepromSaveDialogFolder = EepromDialogFolder;

    // A failed load leaves the settings unloaded, also after an earlier successful one.
    FLoaded = !Failure;
    if (Failure)
        throw *Failure;
}

std::optional<TRect> TSettings::RestoredBounds(const TRect& Current,
                                               const std::vector<TRect>& Screens) const {
    // Nothing is restored before a successful load. Each missing coordinate takes the current
    // window's value, and the result is used only if it fits wholly on one screen.
    if (!FLoaded)
        return std::nullopt;
    const TRect Stored{FLeft.value_or(Current.Left), FTop.value_or(Current.Top),
                       FWidth.value_or(Current.Width), FHeight.value_or(Current.Height)};
    if (!RectOnScreens(Stored, Screens))
        return std::nullopt;
    return Stored;
}

void TSettings::Save(const TRect& Window) {
    // Returns without writing unless a load succeeded and FLockCount is zero.
    if (!FLoaded || FLockCount != 0)
        return;
    // Lock lives until the method returns, so it covers the whole read, change and write of the
    // file.
    TLock Lock(*this);
    TIniFile Ini(FFileName);
    // The file is read first so that keys and sections this method does not write keep their
    // values. A load error here ends the save before anything is written.
    Ini.Load();
    Ini.WriteInteger("GUI", "Left", Window.Left);
    Ini.WriteInteger("GUI", "Top", Window.Top);
    Ini.WriteInteger("GUI", "Width", Window.Width);
    Ini.WriteInteger("GUI", "Height", Window.Height);
    Ini.WriteString("System", "Port", FPort);
    Ini.WriteInteger("System", "Baudrate", FBaudrate);
    Ini.WriteString("System", "FLASH", FFlashFile);
    Ini.WriteString("System", "EEPROM", FEepromFile);
    Ini.WriteString("System", "ASMFile", FASMFile);
    Ini.WriteBool("System", "Verify", FVerify);
    Ini.WriteBool("System", "Erase", FErase);
    Ini.WriteBool("System", "Protocol", FOpenProtocol);
    SaveList(Ini, "Ports", FPorts);
    SaveList(Ini, "FLASH", FFlashHistory);
    SaveList(Ini, "EEPROM", FEepromHistory);
    SaveList(Ini, "Commands", FCommands);
    Ini.Save();
}

void TSettings::SavePassword(const std::string& Password) {
    TIniFile Ini(FFileName);
    Ini.Load();
    // Only the password key is changed; the value is stored in the form produced by TPasswordStore
    // for this key file.
    Ini.WriteString("System", "Password", TPasswordStore(FKeyFile).Protect(Password));
    Ini.Save();
}

bool TSettings::SetPort(const std::string& Value) {
    // Returns false, and leaves the history unchanged, when the trimmed text equals the current
    // port.
    const std::string Port = TrimText(Value);
    if (Port == FPort)
        return false;
    FPort = Port;
    AddToHistory(FPorts, Port);
    // The shown text is the history's front entry, which can differ in case from FPort when the
    // port was already in the history.
    FPortText = FPorts.front();
    return true;
}

bool TSettings::SetBaudrate(int32_t Value) {
    if (Value == FBaudrate)
        return false;
    FBaudrate = Value;
    return true;
}

// Looks for the baud rate's plain decimal text among the stored entries and returns -1 when none
// matches exactly.
int TSettings::BaudrateIndex() const {
    const std::string Text = std::to_string(FBaudrate);
    const auto It = std::find(FBaudrates.begin(), FBaudrates.end(), Text);
    return It == FBaudrates.end() ? -1 : static_cast<int>(It - FBaudrates.begin());
}

bool TSettings::SetFlashFile(const std::string& Value) {
    const std::string Name = TrimText(Value);
    if (Name == FFlashFile)
        return false;
    FFlashFile = Name;
    // Resetting only this state to 0 makes ResolveFileStates check this file again and leave the
    // EEPROM state as it was.
    FFlashState = 0;
    ResolveFileStates();
    FFlashFileText = Name;
    // Only a file that exists updates the dialog folder and the history. A missing file is still
    // kept as the current name and shown as typed.
    if (FFlashState == 1) {
        FlashDialogFolder = FolderPart(Name);
        AddToHistory(FFlashHistory, Name);
        FFlashFileText = FFlashHistory.front();
    }
    return true;
}

bool TSettings::SetEepromFile(const std::string& Value) {
    const std::string Name = TrimText(Value);
    if (Name == FEepromFile)
        return false;
    FEepromFile = Name;
    FEepromState = 0;
    ResolveFileStates();
    FEepromFileText = Name;
    if (FEepromState == 1) {
        EepromDialogFolder = FolderPart(Name);
        AddToHistory(FEepromHistory, Name);
        FEepromFileText = FEepromHistory.front();
    }
    return true;
}

// Resolves only the states still at 0, using FileExists, which starts as DefaultFileExists. An
// empty name resolves to -1 without a file system check.
void TSettings::ResolveFileStates() {
    if (FFlashState == 0)
        FFlashState = !FFlashFile.empty() && FileExists(FFlashFile) ? 1 : -1;
    if (FEepromState == 0)
        FEepromState = !FEepromFile.empty() && FileExists(FEepromFile) ? 1 : -1;
}

} // namespace varnos
