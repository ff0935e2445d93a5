// The process's own arguments: copied as raw bytes (a file name need not be UTF-8), and the
// one-time key overwritten where the process keeps them, since every user of the machine can
// read them in /proc/<pid>/cmdline.
#pragma once

#include <string>
#include <vector>

namespace varnos {

std::vector<std::string> CopyArguments(int Argc, const char* const* Argv);

// Overwrites every place KeyValuePlaces names in Argv (the K values, and the argument after a K
// without a value) with NUL bytes, in place; the rest of the arguments stays as it is.
void WipeKeyValues(int Argc, char** Argv);

// The arguments as the process got them, kept before their keys are wiped in Argv: the key has
// to leave Argv before the toolkit starts, which only later takes its own options out of Argv.
class TStartArguments {
public:
    // Copies Argv, then wipes its keys (WipeKeyValues).
    TStartArguments(int Argc, char** Argv);
    ~TStartArguments();
    TStartArguments(const TStartArguments&) = delete;
    TStartArguments& operator=(const TStartArguments&) = delete;

    // The copies of the arguments that Argv still holds, in Argv's order, keys unwiped. The
    // toolkit takes its options out by moving the pointers of Argv, not the strings, so each
    // argument left is found by where its string lies. Wipes the copies kept here.
    std::vector<std::string> Take(int Argc, const char* const* Argv);

private:
    std::vector<const char*> FPlaces;
    std::vector<std::string> FTexts;
};

// Overwrites Text's bytes before emptying it, so a secret does not linger in freed memory.
void WipeText(std::string& Text);
void WipeTexts(std::vector<std::string>& Texts);

} // namespace varnos
