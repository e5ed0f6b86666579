#pragma once
#include <cstdint>
#include <string>

#include "engine/Trees/TreeModel.h"

// The kinds of tree the generator grows.
enum class ETreeKind { Broadleaf, Conifer, Bush };

// Deterministic random numbers for the generator.
class CGrowRandom {
public:
    explicit CGrowRandom(uint32_t seed) : state(seed ? seed : 1u) {}
    float next();
    float range(float low, float high) { return low + (high - low) * next(); }

private:
    uint32_t state;
};

// Grows a tree of the kind from the seed: a tapered trunk and branches as
// tubes in one strip (trunk first, so shorter prefixes are the lower levels
// of detail), leaf cards in the crown's outer shell, fronds of leaf texture
// along the branches (needle sprays on conifers), three leaf levels of
// detail with ever less card area (the fronds thinned with them) and the
// trunk cylinder for collisions. Colours are in the file's byte order.
TTreeFile growTree(ETreeKind kind, uint32_t seed, const std::string& barkTexture, const std::string& leafTexture);
