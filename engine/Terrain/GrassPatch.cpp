#include "engine/Terrain/GrassPatch.h"

#include <algorithm>

#include "engine/support/Log.h"

void CGrassPatch::setMaxGrassCount(int count)
{
    maxGrassCount = std::max(count, 0);
    density = std::min(density, maxGrassCount);
}

void CGrassPatch::setDensity(int value)
{
    density = std::clamp(value, 0, maxGrassCount);
}

// A distance of 0 or below would make the fade factor infinite.
void CGrassPatch::setZFar(float value)
{
    if (!(value > 0.0f)) {
        logWarning("Grass: the fading distance must be above 0 (%g ignored)", value);
        return;
    }
    zFar = value;
    inverseZFar = 1.0f / value;
}

void CGrassPatch::setWindStrengths(float first, float second)
{
    windStrength1 = first;
    windStrength2 = second;
}
