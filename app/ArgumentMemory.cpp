/*
 * Copies the process's arguments into owned strings and overwrites the one-time key values inside
 * Argv itself. TStartArguments must be built before anything reads or rearranges Argv. It records
 * each argument's pointer and a copy, then wipes Argv. Take later matches the pointers still in
 * Argv against those records to hand back the unwiped copies. Every copy that holds a key is
 * zeroed with explicit_bzero before it is dropped.
 */
#include "app/ArgumentMemory.h"

#include "app/CommandLine.h"

#include <algorithm>
#include <cstring>
#include <string.h>

namespace varnos {

std::vector<std::string> CopyArguments(int Argc, const char* const* Argv) {
    std::vector<std::string> Arguments;
    // Stops at the first null pointer, so fewer than Argc copies can come back.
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

TStartArguments::TStartArguments(int Argc, char** Argv)
    : FPlaces(Argv, Argv + std::max(Argc, 0)), FTexts(CopyArguments(Argc, Argv)) {
    // Keeps FPlaces index-aligned with FTexts when a null pointer cut the copying short; for
    // example, Argc 3 with Argv[1] null leaves one entry in each.
    FPlaces.resize(FTexts.size());
    WipeKeyValues(Argc, Argv);
}

TStartArguments::~TStartArguments() {
    WipeTexts(FTexts);
}

std::vector<std::string> TStartArguments::Take(int Argc, const char* const* Argv) {
    std::vector<std::string> Arguments;
    for (int I = 0; I < Argc && Argv[I]; ++I) {
        const auto Found = std::find(FPlaces.begin(), FPlaces.end(), Argv[I]);
        // An argument the toolkit put in itself is taken as it stands.
        Arguments.emplace_back(Found != FPlaces.end() ? FTexts[Found - FPlaces.begin()]
                                                      : std::string(Argv[I]));
    }
    WipeTexts(FTexts);
    FPlaces.clear();
    return Arguments;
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
