// The three random walks of the demonstration graph.
#pragma once

#include <random>
#include <vector>

namespace varnos {

struct TRandomWalks {
    std::vector<int> A; // steps of -32..31
    std::vector<int> B; // steps of -16..15
    std::vector<int> C; // steps of -8..7
};

// Count points of each walk. The start values are uniform in -128..127 (drawn a, b, c); after
// each point the three steps are drawn in the order a, b, c and every value is clamped to
// -127..127, so only a first point can be -128.
TRandomWalks RandomWalks(int Count, std::mt19937& Random);

// The general-purpose generator of the graph, seeded once when first used.
std::mt19937& GraphRandom();

} // namespace varnos
