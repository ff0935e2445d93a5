/*
 * Builds the segments that a memory write or save uses from a THexModel. MarkedRuns gathers
 * consecutive marked positions into segments, and Block copies a stretch of the model when nothing
 * is marked.
 */
#include "app/MemoryRuns.h"

#include "app/MemoryMarks.h"

#include <algorithm>

namespace varnos {

namespace {

// The runs of marked positions from First on, each with the bytes the view holds.
TPrgData MarkedRuns(const THexModel& Model, int32_t First) {
    TPrgData Runs;
    TPrgSegment Run;
    // Close works out the run's start from the position just past it: marks at 5, 6 and 7 close at
    // 8, so Address is 8 - 3 = 5; an empty run is dropped.
    const auto Close = [&](int32_t End) {
        if (Run.Data.empty())
            return;
        Run.Address = End - static_cast<int32_t>(Run.Data.size());
        Runs.push_back(std::move(Run));
        Run = TPrgSegment();
    };
    for (int32_t Pos = First; Pos < Model.DataSize(); ++Pos) {
        if (Model.Changed(Pos))
            Run.Data.push_back(Model.Byte(Pos));
        else
            Close(Pos);
    }
    // A run that reaches the end of the data is closed here.
    Close(Model.DataSize());
    return Runs;
}

TByteArray Block(const THexModel& Model, int32_t Pos, int32_t Count) {
    TByteArray Bytes(static_cast<size_t>(std::max(Count, 0)));
    Model.ReadBuffer(Bytes.data(), Pos, Count);
    return Bytes;
}

} // namespace

TPrgData EepromSegments(const THexModel& Model) {
    if (Model.AnyChanged())
        return MarkedRuns(Model, 0);
    if (Model.DataSize() == 0)
        return {};
    return {TPrgSegment{0, Block(Model, 0, Model.DataSize())}};
}

TPrgData RamWriteBlocks(const THexModel& Model, int32_t RamStart, int32_t RamSize) {
    if (Model.AnyChanged())
        return MarkedRuns(Model, kRegisterFileSize);
    return {TPrgSegment{RamStart, Block(Model, RamStart, RamSize)}};
}

} // namespace varnos
