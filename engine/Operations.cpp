// The five complete operations of the engine object. Not built yet: each reports failure.
#include "engine/Varnostelica.h"

namespace varnos {

bool TVarnostelica::Program(bool /*Erase*/, bool /*Verify*/) {
    return false;
}

bool TVarnostelica::Compile(bool /*Erase*/, bool /*Verify*/) {
    return false;
}

bool TVarnostelica::Verify() {
    return false;
}

bool TVarnostelica::EraseFlash() {
    return false;
}

bool TVarnostelica::EraseEeprom() {
    return false;
}

} // namespace varnos
