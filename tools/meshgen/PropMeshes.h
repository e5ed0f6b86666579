#pragma once
#include <cstdint>
#include <string>

// The props units hold (sword, shield, bow, arrow, spear, staff) as IMesh files
// under <data>/geometry/items/ with their textures under its textures/
// folder. Each prop is one material, so its mesh is one strip: the props'
// instanced batches replicate a single strip. The grip sits at the origin
// and the prop points along +y. False when a file cannot be written.
bool writePropMeshes(const std::string& dataFolder, uint32_t seed);
