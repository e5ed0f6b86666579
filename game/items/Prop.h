#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tarnwick/FVFBuffer.h"
#include "Tarnwick/IndexBuffer.h"
#include "engine/Engine/ManagedResource.h"
#include "engine/math/Matrix.h"

class CMeshInstance;
class CTexture;
struct TRenderContext;

// The weapon trail a held prop leaves while it strikes.
struct TPropTrail {
    float maxSampleLifeTime = 0.0f;
    float sampleTime = 0.0f;
    int maxSamples = 0;
    uint32_t colours[3] = {0, 0, 0};
    CTexture* edge = nullptr;
};

struct TShieldData {
    float protection_radius = 0.0f;
    float protection_radius2 = 0.0f;
    float offset = 0.0f;
};

struct TMeleeData {
    float min_radius = 0.0f;
    float max_radius = 0.0f;
};

struct TLongDistanceData {
    float min_radius = 0.0f;
    float max_radius = 0.0f;
    std::string projectile;
    float accuracy_error = 0.0f;
    float accuracy_error_moving = 0.0f;
    float speed = 1.0f;
    float latency_time = 0.0f;
    float min_loft = 0.0f;
    float max_loft = 0.0f;
    float distance_min_loft = 0.0f;
    float distance_max_loft = 100.0f;
    float overture_angle = 0.0f;
};

struct TProjectileData {
    bool throw_lua_event = false;
    float time_attached = 0.0f;
    std::string particles;
    float life_time_particles_after_hit = 0.7f;
};

struct TPropBonus {
    float life = 0.0f;
    float mana = 0.0f;
};

// One vertex of a prop's replicated mesh: position, the mesh's two texture
// pairs and, last, the first constant register of its copy.
struct TPropVertex {
    static constexpr DWORD FVF = 0x300302;
    float x, y, z;
    float u, v, u2, v2;
    float instanceRegister;
};
static_assert(sizeof(TPropVertex) == 32, "the Weapons shader reads 32-byte vertices");

// A thing units hold or carry: a weapon, a shield, a bow, a projectile...
// Its definition is what the props file says of it. Every copy units hold in
// a frame is drawn in few draw calls: the mesh is replicated into one vertex
// buffer up to kMaxInstancesPerDraw times, each copy tagged with its
// constant register, and the copies' transforms go up as vertex-shader
// constants.
class CProp : public CManagedResource {
public:
    enum EKind {
        ONE_HAND = 1,
        TWO_HANDS = 2,
        SPEAR = 3,
        SHIELD = 4,
        TWIN = 5,
        LONG_DISTANCE = 6,
        PROJECTILE = 7,
        ENERGY = 8,
        SUPPORT = 9,
        TRIGGER = 10,
    };
    // Six registers a copy: the transposed world x view-projection, the
    // fog row, (alpha, 1, -, -).
    static constexpr int kRegistersPerInstance = 6;
    static constexpr int kMaxInstancesPerDraw = 20;
    // The registers below hold nothing of the props'.
    static constexpr int kFirstInstanceRegister = 0;

    CProp();
    ~CProp() override;

    // The mesh core of that name from the engine's static meshes, and its
    // batch; none when the manager has no such mesh.
    void setMesh(const std::string& meshName);
    // Copies `count` times: with `constantRegisters` device registers from
    // the first instance register on, at most kMaxInstancesPerDraw.
    static int instancesPerDraw(int constantRegisters);
    // One copy's strip out of the mesh's strip, even in length so copies
    // join without turning the winding: the first index twice, the strip,
    // the last index once more (odd strips) or twice (even strips).
    static std::vector<uint16_t> copyStrip(const uint16_t* strip, int count);

    // Queues one copy at the world matrix for this frame's batch, or draws
    // it at once when the context does not collect instances.
    void addInstance(TRenderContext& context, int alpha, const TMatrix& world, uint32_t colour);
    // Draws the copies queued this frame, in batches, and forgets them;
    // answers the draw calls made.
    int renderInstances(TRenderContext& context);
    size_t getPendingInstances() const { return instances.size() / (kRegistersPerInstance * 4); }

    void releaseDeviceObjects() override;
    void restoreDeviceObjects(TRenderContext& context) override;

    // The loft of a shot over the distance, between the two lofts.
    float getLoft(float distance) const;
    // Whether items may offer the prop: a mesh name and a pickable kind.
    bool isPickable() const;
    // Props of kinds 1 to 6 are weapons; 1 to 5 short ones.
    bool isWeapon() const { return kind >= ONE_HAND && kind <= LONG_DISTANCE; }
    bool isShortWeapon() const { return kind >= ONE_HAND && kind <= TWIN; }

    const TShieldData& getShieldData() const { return shield; }
    const TMeleeData& getMeleeData() const { return melee; }
    const TLongDistanceData& getLongDistanceData() const { return longDistance; }
    const TProjectileData& getProjectileData() const { return projectile; }
    const TPropBonus& getBonus() const { return bonus; }
    CMeshInstance* getMeshInstance() const { return mesh.get(); }
    int getCopiesPerDraw() const { return copiesPerDraw; }
    int getIndicesPerCopy() const { return indicesPerCopy; }

    std::string name;
    std::string meshName;
    TPropTrail trail;
    bool use_emblem = false;
    float attack = 0.0f;
    float defense = 0.0f;
    TShieldData shield;
    TMeleeData melee;
    TLongDistanceData longDistance;
    TProjectileData projectile;
    TPropBonus bonus;
    int kind = 0;
    std::string twin;
    int minimum_level = 0;
    int required_slots = 0;

private:
    void buildBatch();
    void beginRender(TRenderContext& context);
    void drawInstances(TRenderContext& context, int count);
    void endRender(TRenderContext& context);

    std::unique_ptr<CMeshInstance> mesh;
    FVFBuffer<TPropVertex> vertices;
    IndexBuffer indices;
    int copiesPerDraw = 0;
    int indicesPerCopy = 0;
    // The queued copies' registers, kRegistersPerInstance x 4 floats each.
    std::vector<float> instances;
};
