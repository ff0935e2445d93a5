// A second face of a serial link on a real line, where every byte takes its time: what the
// wake-up needs beyond ICOM. The engine asks for it with std::dynamic_pointer_cast; a link
// without it (an in-memory one) has no line time to wait for and no bytes left over on a line.
#pragma once

#include <cstddef>
#include <functional>

namespace varnos {

class IPacedLine {
public:
    virtual ~IPacedLine() = default;

    // While set, every read of the link also ends, failing, as soon as Stop returns true;
    // Stop is asked whenever the read serves the user interface. Empty: reads run their time.
    virtual void SetStop(std::function<bool()> Stop) = 0;
    // Throws away what is on its way in until the line has been quiet for two character
    // times, at most MaxBytes bytes; ends early when Stop says so.
    virtual void Drain(size_t MaxBytes) = 0;
};

} // namespace varnos
