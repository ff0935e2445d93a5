// The process's own arguments: copied as raw bytes (a file name need not be UTF-8), and the
// one-time key overwritten where the process keeps them, since every user of the machine can
// read them in /proc/<pid>/cmdline.
#pragma once

#include <string>
#include <vector>

namespace varnos {

std::vector<std::string> CopyArguments(int Argc, const char* const* Argv);

// Overwrites the value of every K option in Argv (found as the command-line job finds it) with
// NUL bytes, in place; the rest of the arguments stays as it is.
void WipeKeyValues(int Argc, char** Argv);

// Overwrites Text's bytes before emptying it, so a secret does not linger in freed memory.
void WipeText(std::string& Text);
void WipeTexts(std::vector<std::string>& Texts);

} // namespace varnos
