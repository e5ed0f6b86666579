#pragma once
#include <string>

#include "engine/Terrain/Terrain.h"
#include "engine/support/XMLParser.h"

// A level's ground, read from its level.xml as the game reads it, so that
// generated scenery stands on the terrain. Names in level.xml are relative to
// the game folder, the data folder's parent.
class CLevelGround : public CXMLParser {
public:
    // False when the level's terrain cannot be read.
    bool load(const std::string& dataFolder, const std::string& level);
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    // The height of the ground under the point, lowered by the depth.
    float heightAt(float x, float z, float depth) const;

private:
    CTerrain terrain;
};
