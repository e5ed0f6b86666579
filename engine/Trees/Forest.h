#pragma once
#include <string>
#include <vector>

#include "engine/math/Point.h"

class CAtmosphere;
struct TRenderContext;

// The level's trees: tree definitions (cores) and their placed instances.
// Tree files are not read yet, so the forest holds no trees; the engine's
// forest steps (shadows baked into the terrain, drawing, device resets) run
// over an empty forest.
class CForest {
public:
    virtual ~CForest() = default;

    // Resets the forest and readies its renderer for the level's light.
    void prepare(TRenderContext&, const CAtmosphere&) {}
    // Reads a forest file; false when it was not read.
    virtual bool load(const std::string& file);
    void clear() {}
    // Tree definition names, in the forest's order.
    std::vector<std::string> getCoreNames() const { return {}; }
    // Positions of the instances of one definition.
    std::vector<TPoint> instancePositionsOfCore(const std::string&) const { return {}; }
    virtual void render(TRenderContext&) {}
    void release() {}
    void restore(TRenderContext&) {}

    float windStrength = 0.0f;
    float zCull = 0.0f;
};
