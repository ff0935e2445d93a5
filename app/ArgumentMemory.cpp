#include "app/ArgumentMemory.h"

#include "app/CommandLine.h"

#include <cstring>
#include <string.h>

namespace varnos {

std::vector<std::string> CopyArguments(int Argc, const char* const* Argv) {
    std::vector<std::string> Arguments;
    for (int I = 0; I < Argc && Argv[I]; ++I)
        Arguments.emplace_back(Argv[I]);
    return Arguments;
}

void WipeKeyValues(int Argc, char** Argv) {
    std::vector<std::string> Arguments = CopyArguments(Argc, Argv);
    for (const TArgumentPlace& Place : KeyValuePlaces(Arguments)) {
        char* Value = Argv[Place.Argument] + Place.Offset;
        ::explicit_bzero(Value, std::strlen(Value));
    }
    WipeTexts(Arguments);
}

void WipeText(std::string& Text) {
    ::explicit_bzero(Text.data(), Text.size());
    Text.clear();
}

void WipeTexts(std::vector<std::string>& Texts) {
    for (std::string& Text : Texts)
        WipeText(Text);
    Texts.clear();
}

} // namespace varnos
