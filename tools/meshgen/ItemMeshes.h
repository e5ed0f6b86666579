#pragma once
#include <cstdint>
#include <string>

class CLevelGround;

// The things that lie in the demo level for units to take, under
// <data>/geometry/items/: a healing herb and a banner on a pole. The herb is
// the mesh of its prop, which an item shows lying down one unit above the
// item (pitched a quarter turn about x): it is modelled so that, shown that
// way, it stands on the ground under the item. The banner is an item's own
// mesh, standing on the ground at its origin inside a ring of stones that
// marks where a unit stands to take it. False when a file cannot be written.
bool writeItemMeshes(const std::string& dataFolder, uint32_t seed);

// The "items" section of the demo level's logic.xml (replaced, or added
// before the root's end): the definitions of the herb, the banner and the
// weapons units drop, and the herbs and the banner placed on the ground.
bool placeDemoItems(const std::string& dataFolder, const CLevelGround& ground);
