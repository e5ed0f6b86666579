/*
 * Loads a level's terrain through the XML parser's callbacks, then answers height queries from it.
 */
#include "LevelGround.h"

#include <filesystem>

bool CLevelGround::load(const std::string& dataFolder, const std::string& level)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    // Made absolute before the working directory changes, since a relative data folder would no
    // longer resolve.
    const std::string file = std::filesystem::absolute(dataFolder + "Levels/" + level + "/level.xml").string();
    // Needs a trailing slash: "/g/data/" loses the slash, then "data", giving "/g".
    std::filesystem::current_path(std::filesystem::absolute(dataFolder).parent_path().parent_path());
    const bool read = parseFile(file) && terrain.isValid();
    std::filesystem::current_path(previous);
    return read;
}

void CLevelGround::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "terrain")
        terrain.startElement(name, attributes);
}

float CLevelGround::heightAt(float x, float z, float depth) const
{
    return terrain.getGroundPoint(TPoint(x, 0.0f, z)).y - depth;
}
