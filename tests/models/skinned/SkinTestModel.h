#pragma once
#include <cal3d/cal3d.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "models/skinned/CalTestModels.h"

// Cal3D core models for the skin-renderer tests: a skeleton of root bones
// whose rest pose is the identity (so a bone's skinning transform is its
// posed transform), and one core mesh of one submesh.
struct TTestVertex {
    float x, y, z;
    float u, v;
    std::vector<caltest::TInfluence> influences;
};

using TTestFace = std::array<int, 3>;

inline void fillTestCoreModel(CalCoreModel& model, int boneCount, const std::vector<TTestVertex>& vertices,
                              const std::vector<TTestFace>& faces)
{
    for (int b = 0; b < boneCount; ++b)
        caltest::addBone(model, "bone " + std::to_string(b), -1, CalVector(0, 0, 0));
    caltest::finishSkeleton(model);
    std::vector<caltest::TVertex> meshVertices;
    for (const TTestVertex& vertex : vertices)
        meshVertices.push_back({CalVector(vertex.x, vertex.y, vertex.z), vertex.influences, vertex.u, vertex.v});
    std::vector<int> corners;
    for (const TTestFace& face : faces)
        corners.insert(corners.end(), face.begin(), face.end());
    caltest::addMesh(model, meshVertices, corners);
}

inline std::unique_ptr<CalCoreModel> makeTestCoreModel(int boneCount, const std::vector<TTestVertex>& vertices,
                                                       const std::vector<TTestFace>& faces)
{
    auto model = std::make_unique<CalCoreModel>("test");
    fillTestCoreModel(*model, boneCount, vertices, faces);
    return model;
}

// Poses a skeleton: each listed bone gets the rotation and translation, the
// others their rest pose.
struct TTestBonePose {
    int bone;
    CalQuaternion rotation;
    CalVector translation;
};

inline void poseSkeleton(CalSkeleton& skeleton, const std::vector<TTestBonePose>& pose)
{
    skeleton.clearState();
    for (const TTestBonePose& entry : pose)
        skeleton.getBone(entry.bone)->blendState(1.0f, entry.translation, entry.rotation);
    skeleton.lockState();
    skeleton.calculateState();
}
