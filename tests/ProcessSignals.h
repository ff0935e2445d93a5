// A running process's signal sets as /proc shows them, for tests of what a program's start-up
// sets before it does anything else.
#pragma once

#include <fstream>
#include <string>
#include <sys/types.h>

// True when the set named Field ("SigIgn:", "SigCgt:", ...) of process Pid holds Signal.
inline bool ProcessSignalSetHas(pid_t Pid, const std::string& Field, int Signal) {
    std::ifstream Status("/proc/" + std::to_string(Pid) + "/status");
    std::string Line;
    while (std::getline(Status, Line)) {
        if (Line.rfind(Field, 0) == 0) {
            const unsigned long long Mask = std::stoull(Line.substr(Field.size()), nullptr, 16);
            return (Mask >> (Signal - 1)) & 1U;
        }
    }
    return false;
}
