// The shipped characters' faces are wound as the game's other meshes are:
// under the device's usual culling only the faces turned towards the viewer
// are drawn, so a character is seen from outside, never through its back.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <cal3d/cal3d.h>
#include <gtest/gtest.h>

#include "render/test_shader_device.h"

namespace {

constexpr D3DCOLOR kBackground = 0xFF000000u, kTowardsViewer = 0xFFFF0000u, kAway = 0xFF00FF00u;

struct TColouredVertex {
    float x, y, z;
    D3DCOLOR colour;
};

class CharacterWindingTest : public ShaderDeviceFixture {
protected:
    // The character in its rest pose as the game loads it, fitted into clip
    // space, every face coloured by whether its vertex normals point at the
    // viewer (who looks along +z).
    std::vector<TColouredVertex> facesOf(const std::string& name)
    {
        const std::string folder = "data/geometry/characters/" + name + "/";
        CalLoader::setLoadingMode(LOADER_ROTATE_X_AXIS);
        CalCoreModel core(name);
        EXPECT_TRUE(core.loadCoreSkeleton(folder + name + ".csf"));
        const int mesh = core.loadCoreMesh(folder + name + ".cmf");
        EXPECT_GE(mesh, 0);
        CalModel model(&core);
        model.attachMesh(mesh);
        model.update(0.0f);
        CalRenderer* renderer = model.getRenderer();
        renderer->beginRendering();
        renderer->selectMeshSubmesh(0, 0);
        std::vector<float> positions(size_t(renderer->getVertexCount()) * 3), normals(positions.size());
        std::vector<CalIndex> faces(size_t(renderer->getFaceCount()) * 3);
        renderer->getVertices(positions.data());
        renderer->getNormals(normals.data());
        renderer->getFaces(faces.data());
        renderer->endRendering();

        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        for (size_t i = 0; i < positions.size(); ++i) {
            low[i % 3] = std::min(low[i % 3], positions[i]);
            high[i % 3] = std::max(high[i % 3], positions[i]);
        }
        const float extent = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
        const float scale = 1.8f / extent;
        std::vector<TColouredVertex> vertices;
        for (size_t f = 0; f < faces.size(); f += 3) {
            float towards = 0;
            for (size_t k = 0; k < 3; ++k)
                towards -= normals[size_t(faces[f + k]) * 3 + 2];
            for (size_t k = 0; k < 3; ++k) {
                const float* p = &positions[size_t(faces[f + k]) * 3];
                // Uniform scale and a shift only: nothing turns or mirrors.
                vertices.push_back({(p[0] - (low[0] + high[0]) / 2) * scale, (p[1] - (low[1] + high[1]) / 2) * scale,
                                    0.5f + (p[2] - (low[2] + high[2]) / 2) * scale * 0.25f,
                                    towards > 0 ? kTowardsViewer : kAway});
            }
        }
        return vertices;
    }

    // Pixels drawn in each colour with the depth test on and the cull mode.
    std::pair<int, int> draw(const std::vector<TColouredVertex>& vertices, D3DCULL cull)
    {
        useVertexColours();
        const TMatrix identity = TMatrix::identity();
        device->SetTransform(D3DTS_WORLD, identity.m);
        device->SetTransform(D3DTS_VIEW, identity.m);
        device->SetTransform(D3DTS_PROJECTION, identity.m);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_CULLMODE, cull);
        clear(kBackground);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(),
                                          sizeof(TColouredVertex)),
                  S_OK);
        int towards = 0, away = 0;
        for (uint32_t pixel : readBack()) {
            towards += near(pixel, kTowardsViewer, 8);
            away += near(pixel, kAway, 8);
        }
        return {towards, away};
    }
};

TEST_F(CharacterWindingTest, TheUsualCullingShowsOnlyFacesTurnedTowardsTheViewer)
{
    for (const char* name : {"militia", "archer", "druid", "hedge_witch", "horse"}) {
        SCOPED_TRACE(name);
        const std::vector<TColouredVertex> vertices = facesOf(name);
        const auto [towards, away] = draw(vertices, D3DCULL_CCW);
        EXPECT_GT(towards, 200) << "the character covers part of the picture";
        // A few pixels of thin parts (tail, hooves) show faces whose smoothed
        // normals lean away.
        EXPECT_LE(away, towards / 10);
        // Culling the other way shows the insides instead: the colours tell.
        const auto [insideTowards, insideAway] = draw(vertices, D3DCULL_CW);
        EXPECT_LE(insideTowards, insideAway / 10);
    }
    EXPECT_TRUE(deviceMessages.empty()) << deviceMessages.front();
}

} // namespace
