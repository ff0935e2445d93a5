// Files and command streams of the engine object. Not built yet: every entry refuses.
#include "engine/Varnostelica.h"

namespace varnos {

void TVarnostelica::LoadHex(TPrgData& /*Data*/, const std::string& /*FileName*/,
                            int32_t /*MaxSize*/, int32_t /*Align*/, bool /*SplitFF*/) {
    throw Exception("not available");
}

void TVarnostelica::SaveHex(const TPrgData& /*Data*/, const std::string& /*FileName*/) {
    throw Exception("not available");
}

bool TVarnostelica::ExecuteCompiled(TStream& /*Stream*/, bool /*Quiet*/) {
    throw Exception("not available");
}

void TVarnostelica::PatchRJMP(TPrgData& /*Data*/) {
    throw Exception("not available");
}

void TVarnostelica::CompileData(TStream& /*Stream*/, const TPrgData& /*Flash*/,
                                const TPrgData& /*Eeprom*/, bool /*ProgFlash*/, bool /*Erase*/,
                                bool /*Verify*/, bool /*EepromFull*/, bool /*ProgEeprom*/) {
    throw Exception("not available");
}

void TVarnostelica::CompileFiles(TStream& /*Stream*/, const std::string& /*FlashFile*/,
                                 const std::string& /*EepromFile*/, bool /*ProgFlash*/,
                                 bool /*Erase*/, bool /*Verify*/, bool /*EepromFull*/) {
    throw Exception("not available");
}

void TVarnostelica::CheckPassword() {
    throw Exception("not available");
}

} // namespace varnos
