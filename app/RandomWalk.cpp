/*
 * Makes three bounded random walks, each advancing by a differently sized step, from one shared
 * generator. GraphRandom supplies that generator.
 */
#include "app/RandomWalk.h"

#include <algorithm>

namespace varnos {

namespace {

int Uniform(std::mt19937& Random, int Low, int High) {
    return std::uniform_int_distribution<int>(Low, High)(Random);
}

} // namespace

TRandomWalks RandomWalks(int Count, std::mt19937& Random) {
    TRandomWalks W;
    int A = Uniform(Random, -128, 127);
    int B = Uniform(Random, -128, 127);
    int C = Uniform(Random, -128, 127);
    // A negative Count reserves nothing and returns three empty walks.
    const auto Size = static_cast<std::size_t>(std::max(Count, 0));
    W.A.reserve(Size);
    W.B.reserve(Size);
    W.C.reserve(Size);
    for (int I = 0; I < Count; ++I) {
        W.A.push_back(A);
        W.B.push_back(B);
        W.C.push_back(C);
        // Each point is stored before the step is taken. The last step drawn in the loop is
        // therefore never stored, but it still advances the generator.
        A = std::clamp(A + Uniform(Random, -32, 31), -127, 127);
        B = std::clamp(B + Uniform(Random, -16, 15), -127, 127);
        C = std::clamp(C + Uniform(Random, -8, 7), -127, 127);
    }
    return W;
}

std::mt19937& GraphRandom() {
    // The seed comes from std::random_device once, on the first call; later calls return the same
    // generator.
    static std::mt19937 Random{std::random_device{}()};
    return Random;
}

} // namespace varnos
