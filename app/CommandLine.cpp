#include "app/CommandLine.h"

#include "app/IniFile.h"
#include "app/Settings.h"

#include <cctype>

namespace varnos {

namespace {

std::string UpperAscii(std::string Text) {
    for (char& C : Text)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
    return Text;
}

std::string JoinPath(const std::string& Folder, const std::string& Name) {
    if (Folder.empty())
        return Name;
    return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

} // namespace

std::string ResolveJobPath(const std::string& Value, const std::string& Folder,
                           const std::string& WorkingFolder) {
    if (Value.empty() || Value.front() == '/')
        return Value;
    // A relative name means the folder of the start that gave it, not this process's.
    return JoinPath(Folder.empty() ? WorkingFolder : Folder, Value);
}

TCommandLineJob ParseCommandLine(const std::vector<std::string>& Arguments,
                                 const std::string& WorkingFolder) {
    using TKind = TCommandLineSetting::TKind;
    TCommandLineJob Job;
    std::string Folder;
    for (std::size_t I = 1; I < Arguments.size(); ++I) {
        const std::string& Argument = Arguments[I];
        if (Argument.size() < 2 || Argument[0] != '-')
            continue;
        const char Letter =
            static_cast<char>(std::toupper(static_cast<unsigned char>(Argument[1])));
        const std::string Value = TrimText(Argument.substr(2));
        switch (Letter) {
        case 'A':
            Job.Actions = UpperAscii(Value);
            break;
        case 'B':
            // No number keeps the current rate: nothing to apply.
            if (const auto Rate = ParseIniInteger(Value))
                Job.Settings.push_back({TKind::Baudrate, {}, *Rate});
            break;
        case 'D':
            Folder = Value.empty() ? std::string() : ResolveJobPath(Value, {}, WorkingFolder);
            if (!Folder.empty() && Folder.back() != '/')
                Folder += '/';
            break;
        case 'E':
            Job.Settings.push_back(
                {TKind::EepromFile, ResolveJobPath(Value, Folder, WorkingFolder), 0});
            break;
        case 'F':
            Job.Settings.push_back(
                {TKind::FlashFile, ResolveJobPath(Value, Folder, WorkingFolder), 0});
            break;
        case 'K':
            Job.Key = Value;
            break;
        case 'P':
            Job.Settings.push_back({TKind::Port, Value, 0});
            break;
        default:
            break;
        }
    }
    return Job;
}

} // namespace varnos
