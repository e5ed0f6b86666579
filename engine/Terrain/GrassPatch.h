#pragma once
#include <cstdint>

// The shared set of grass blades drawn on every cell near the camera, and the
// settings that shape it. The level's "grass" element sets them; the r_grass_*
// variables tune them while the game runs.
class CGrassPatch {
public:
    // The maximum also becomes the limit of the density.
    void setMaxGrassCount(int count);
    int getMaxGrassCount() const { return maxGrassCount; }
    // Blades drawn per cell, clamped to 0..the maximum.
    void setDensity(int value);
    int getDensity() const { return density; }
    // Distance over which the grass fades; only values above 0 are taken.
    void setZFar(float value);
    float getZFar() const { return zFar; }
    float getInverseZFar() const { return inverseZFar; }
    void setUpperColor(uint32_t argb) { upperColor = argb; }
    uint32_t getUpperColor() const { return upperColor; }
    void setHeightVariance(float value) { heightVariance = value; }
    float getHeightVariance() const { return heightVariance; }
    void setWidth(float value) { width = value; }
    float getWidth() const { return width; }
    void setHeight(float value) { height = value; }
    float getHeight() const { return height; }
    void setAlphaRef(float value) { alphaRef = value; }
    float getAlphaRef() const { return alphaRef; }
    void setCollapse(float value) { collapse = value; }
    float getCollapse() const { return collapse; }
    void setWindStrengths(float first, float second);
    float getWindStrength1() const { return windStrength1; }
    float getWindStrength2() const { return windStrength2; }

private:
    int maxGrassCount = 200;
    int density = 200;
    float zFar = 1.0f;
    float inverseZFar = 1.0f;
    uint32_t upperColor = 0xFFFFFFFFu;
    float heightVariance = 0.2f;
    float width = 1.0f;
    float height = 1.0f;
    float alphaRef = 0.5f;
    float collapse = 0.5f;
    float windStrength1 = 0.5f;
    float windStrength2 = 0.5f;
};
