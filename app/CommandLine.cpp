#include "app/CommandLine.h"

#include "app/IniFile.h"
#include "app/Settings.h"

#include <algorithm>
#include <cctype>
#include <cstring>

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

bool IsSeparator(char C) {
    return C == ' ' || C == ',' || C == '-' || C == ';';
}

// Names, folders, ports and keys keep their blanks and minus signs: their values run to the end
// of the argument.
bool ValueRunsToEnd(char Letter) {
    return Letter != '\0' && std::strchr("DEFKP", Letter) != nullptr;
}

// Calls OnOption(Letter, Value, Place) for every option of Arguments in the order they stand;
// Letter is in upper case, Value untrimmed, Place where the value begins.
template <typename TOnOption>
void ScanOptions(const std::vector<std::string>& Arguments, TOnOption&& OnOption) {
    constexpr char None = '\0';
    constexpr char Waiting = '-'; // a minus sign was seen, the letter comes next
    for (std::size_t I = 1; I < Arguments.size(); ++I) {
        const std::string& Argument = Arguments[I];
        if (Argument.empty() || Argument[0] != '-')
            continue;
        char Option = None;
        std::size_t Start = 0;
        std::string Token;
        const auto Apply = [&] {
            if (Option != None && Option != Waiting)
                OnOption(Option, Token, TArgumentPlace{I, Start});
            Option = None;
            Token.clear();
        };
        for (std::size_t Pos = 0; Pos < Argument.size(); ++Pos) {
            const char C = Argument[Pos];
            if (IsSeparator(C)) {
                Apply();
                if (C == '-')
                    Option = Waiting;
            } else if (Option == Waiting) {
                Option = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
                Start = Pos + 1;
                if (ValueRunsToEnd(Option)) {
                    Token = Argument.substr(Start);
                    break;
                }
            } else if (Option != None) {
                Token += C;
            }
            // text that no option precedes is ignored
        }
        Apply();
    }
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
    ScanOptions(Arguments, [&](char Letter, const std::string& Token, TArgumentPlace) {
        const std::string Value = TrimText(Token);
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
    });
    return Job;
}

std::vector<std::string> JobArguments(std::vector<std::string> Arguments) {
    if (Arguments.empty())
        return Arguments;
    Arguments.erase(std::remove_if(Arguments.begin() + 1, Arguments.end(),
                                   [](const std::string& A) { return A.empty() || A[0] != '-'; }),
                    Arguments.end());
    return Arguments;
}

std::vector<TArgumentPlace> KeyValuePlaces(const std::vector<std::string>& Arguments) {
    std::vector<TArgumentPlace> Places;
    ScanOptions(Arguments, [&](char Letter, const std::string& Token, TArgumentPlace Place) {
        if (Letter != 'K')
            return;
        Places.push_back(Place);
        // A K value runs to the end of its argument, so an empty one ends it.
        const std::size_t Next = Place.Argument + 1;
        if (TrimText(Token).empty() && Next < Arguments.size() &&
            Arguments[Next].compare(0, 1, "-") != 0)
            Places.push_back({Next, 0});
    });
    return Places;
}

} // namespace varnos
