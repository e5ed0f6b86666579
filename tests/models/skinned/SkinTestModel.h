#pragma once
#include <cal3d/cal3d.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

// Cal3D core models made in memory for the skinning tests: a skeleton of
// root bones whose rest pose is the identity (so a bone's skinning transform
// is its posed transform), and one core mesh of one submesh.
struct TTestInfluence {
    int bone;
    float weight;
};

struct TTestVertex {
    float x, y, z;
    float u, v;
    std::vector<TTestInfluence> influences;
};

using TTestFace = std::array<int, 3>;

inline std::unique_ptr<CalCoreModel> makeTestCoreModel(int boneCount, const std::vector<TTestVertex>& vertices,
                                                       const std::vector<TTestFace>& faces)
{
    auto model = std::make_unique<CalCoreModel>("test");
    auto* skeleton = new CalCoreSkeleton();
    for (int b = 0; b < boneCount; ++b) {
        auto* bone = new CalCoreBone("bone " + std::to_string(b));
        bone->setParentId(-1);
        bone->setCoreSkeleton(skeleton);
        skeleton->addCoreBone(bone);
    }
    skeleton->calculateState();
    model->setCoreSkeleton(skeleton);

    auto* submesh = new CalCoreSubmesh();
    submesh->reserve(int(vertices.size()), 1, int(faces.size()), 0);
    for (size_t i = 0; i < vertices.size(); ++i) {
        CalCoreSubmesh::Vertex vertex;
        vertex.position = CalVector(vertices[i].x, vertices[i].y, vertices[i].z);
        vertex.normal = CalVector(0, 0, -1);
        vertex.collapseId = -1;
        vertex.faceCollapseCount = 0;
        for (const TTestInfluence& influence : vertices[i].influences)
            vertex.vectorInfluence.push_back({influence.bone, influence.weight});
        submesh->setVertex(int(i), vertex);
        submesh->setTextureCoordinate(int(i), 0, {vertices[i].u, vertices[i].v});
    }
    for (size_t f = 0; f < faces.size(); ++f) {
        CalCoreSubmesh::Face face;
        for (int c = 0; c < 3; ++c)
            face.vertexId[c] = faces[f][size_t(c)];
        submesh->setFace(int(f), face);
    }
    auto* mesh = new CalCoreMesh();
    mesh->addCoreSubmesh(submesh);
    model->addCoreMesh(mesh);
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
