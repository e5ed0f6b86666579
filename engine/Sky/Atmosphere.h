#pragma once
#include <iosfwd>

#include "engine/math/Color.h"
#include "engine/math/Point.h"

class CXMLAttributes;

// The level's light, fog, glare and colour filters, from the "atmosphere"
// element of level.xml (a forest file may carry one too). The engine owns
// one for the life of the program; each level's element overwrites it.
class CAtmosphere {
public:
    CAtmosphere();
    virtual ~CAtmosphere() = default;

    // Every attribute is taken, a missing one as its default.
    void readElement(const CXMLAttributes& attributes);
    void writeElement(std::ostream& stream) const;

    void setFogDensity(float value) { fogDensity = value; }
    float getFogDensity() const { return fogDensity; }
    void setFogColor(float r, float g, float b, float a) { fogColor = TColor(r, g, b, a); }
    void setFogColorValue(TColor value) { fogColor = value; }
    TColor getFogColor() const { return fogColor; }
    void setModelsFilterColor(TColor value) { modelsFilterColor = value; }
    TColor getModelsFilterColor() const { return modelsFilterColor; }
    // The distance term the terrain stores in its vertices.
    float getDistanceFactor(const TPoint& point) const;

    TPoint sunDirection;
    TColor sunDiffuse{1.0f, 1.0f, 1.0f, 1.0f};
    TColor sunAmbient{1.0f, 1.0f, 1.0f, 1.0f};
    // The fog band; set by variables only, never by the element.
    float fogMinHeight = 0.0f;
    float fogMaxHeight = 600.0f;
    float fogAmplitude = 0.01f;
    float fogFrequency = 1.0f;
    TColor glareColor{0.0f, 0.0f, 0.0f, 0.0f};
    bool glareActive = false;
    TColor billboardsColor{0.0f, 0.0f, 0.0f, 0.0f};

private:
    float fogDensity = 0.001f;
    TColor fogColor{1.0f, 1.0f, 1.0f, 0.0f};
    TColor modelsFilterColor{1.0f, 1.0f, 1.0f, 1.0f};
};
