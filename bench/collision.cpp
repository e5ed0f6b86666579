// Segment queries against a 100,000-triangle collision mesh: the mesh's tree
// through the shared ray collider beside a loop over every triangle with the
// same triangle test. The ratio of the two is what the tree saves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/StaticMeshes/RayCollider.h"
#include "engine/app/RenderContext.h"

namespace {

constexpr int kQuadsPerSide = 224; // 2 x 224 x 224 = 100,352 triangles
constexpr float kCell = 1.0f;
constexpr int kSegments = 1024;

struct TScene {
    CollisionableMesh mesh;
    std::vector<TPoint> starts;
    std::vector<TPoint> ends;

    TScene()
    {
        // Rolling ground, like a level's rocks and walls stitched together.
        std::vector<TPoint> vertices;
        std::vector<uint16_t> triangles;
        for (int z = 0; z <= kQuadsPerSide; ++z) {
            for (int x = 0; x <= kQuadsPerSide; ++x) {
                const float height = 3.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 0.5f * std::sin(x * 1.3f + z);
                vertices.emplace_back(x * kCell, height, z * kCell);
            }
        }
        const int row = kQuadsPerSide + 1;
        for (int z = 0; z < kQuadsPerSide; ++z) {
            for (int x = 0; x < kQuadsPerSide; ++x) {
                const uint16_t a = uint16_t(z * row + x);
                const uint16_t b = uint16_t(a + 1);
                const uint16_t c = uint16_t(a + row);
                const uint16_t d = uint16_t(c + 1);
                triangles.insert(triangles.end(), {a, c, d, a, d, b});
            }
        }
        TRenderContext context;
        mesh.build(triangles, vertices, context);

        // Steps of units and projectiles: from 1 to 40 units long, some
        // passing above the ground, some through it.
        std::mt19937 random(2026);
        const float size = kQuadsPerSide * kCell;
        std::uniform_real_distribution<float> position(0.0f, size);
        std::uniform_real_distribution<float> height(-5.0f, 8.0f);
        std::uniform_real_distribution<float> length(1.0f, 40.0f);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        for (int i = 0; i < kSegments; ++i) {
            const TPoint start(position(random), height(random), position(random));
            const float heading = angle(random);
            const float reach = length(random);
            starts.push_back(start);
            ends.push_back(start + TPoint(std::cos(heading) * reach, height(random) - start.y, std::sin(heading) * reach));
        }
    }
};

TScene& scene()
{
    static TScene* shared = [] {
        CollisionableMesh::createRayCollider();
        return new TScene();
    }();
    return *shared;
}

void BM_TreeQuery(benchmark::State& state)
{
    TScene& s = scene();
    const TMatrix identity = TMatrix::identity();
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        TPoint hit;
        hits += s.mesh.intersectRay(s.starts[i], s.ends[i], identity, identity, 1.0f, &hit);
        benchmark::DoNotOptimize(hit);
        i = (i + 1) % s.starts.size();
    }
    state.counters["hit_share"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(BM_TreeQuery)->Unit(benchmark::kMicrosecond);

void BM_BruteForceQuery(benchmark::State& state)
{
    TScene& s = scene();
    const TMeshInterface& mesh = s.mesh.getMeshInterface();
    // The same triangle test the tree walk runs, culling off as the meshes use it.
    CRayCollider collider;
    collider.setCulling(false);
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        TPoint direction = s.ends[i] - s.starts[i];
        const float limit = direction.length();
        direction.normalize();
        collider.setMaxDistance(limit);
        float best = -1.0f;
        for (int t = 0; t < mesh.getTriangleCount(); ++t) {
            TPoint q0, q1, q2;
            mesh.getTriangle(t, q0, q1, q2);
            TCollisionFace face;
            if (collider.hitTriangle(s.starts[i], direction, q0, q1, q2, face) && (best < 0.0f || face.distance < best))
                best = face.distance;
        }
        hits += best >= 0.0f;
        benchmark::DoNotOptimize(best);
        i = (i + 1) % s.starts.size();
    }
    state.counters["hit_share"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(BM_BruteForceQuery)->Unit(benchmark::kMicrosecond);

} // namespace
