#pragma once
#include <string>

// Structure checks of Cal3D's binary files (.csf skeleton, .caf animation,
// .cmf mesh) before the library reads them. The library's loaders trust the
// file: a count sizes an allocation before anything tells it the bytes are
// there, and a bone or vertex id indexes arrays unchecked (while loading, and
// later while animating and skinning). These walks read every record the
// way the loader does and check each count against the bytes left and each
// id against what it indexes, so a file that passes is safe to hand over.
//
// Only the layout that this build of the library writes (file version 1100,
// little-endian) is accepted. Each returns an empty text when the file is
// sound, else what is wrong with it.
namespace cal3dcheck {

std::string checkSkeleton(const std::string& bytes);
// Track bone ids must name bones of a skeleton of `boneCount` bones.
std::string checkAnimation(const std::string& bytes, int boneCount);
// Influences must name bones of a skeleton of `boneCount` bones.
std::string checkMesh(const std::string& bytes, int boneCount);

} // namespace cal3dcheck
