#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Tarnwick/FVFBuffer.h"
#include "Tarnwick/IndexBuffer.h"
#include "engine/Engine/ManagedResource.h"
#include "engine/math/Matrix.h"
#include "models/skinned/SkinBatchPlan.h"
#include "models/skinned/TextureEffects.h"

class CalCoreModel;
class CalSkeleton;
class CCoreModel;
class CModelInstance;
class CTexture;
struct TRenderContext;

// Skin renderers draw a skinned mesh on the graphics card. The mesh's rest
// pose sits in a vertex buffer once; each drawn instance is described only by
// a block of vertex-shader constants: its transforms, colour, texture-effect
// offsets and the 3 x 4 matrices of the bones the mesh uses. The vertex
// buffer holds several copies of the mesh, each copy's vertices naming the
// first register of their own block, so one draw call draws as many
// instances as blocks fit in the constant registers (at most four).
//
// Constant block of one instance (registers from the block's first):
//   c0-c3  world x view-projection, transposed
//   c4     (1, 768, instance scale, 256); in a draw of instances in
//          different textures, w is the stage of the instance's texture
//   c5     depth row: the depth column of world x view times the shader
//          manager's depth factor
//   c6     texture-effect frame values (getTextureEffectValues)
//   c7     instance colour (r, g, b, a), each byte / 255
//   c8...  three registers per used bone: its skinning transform's rows
// The shaders "SkinModel" and "SkinModelBatched" read it.

// A 4-float vertex-shader constant register.
using TShaderRegister = std::array<float, 4>;

// The skinned vertex as the skin shaders read it (flexible format 0x28A:
// position with three blend weights, the specular colour's four bytes, two
// coordinate pairs).
struct TSkinMeshVertex {
    static constexpr DWORD FVF = 0x28A;
    float position[3];
    float weights[3]; // of the first three influences; 0 for missing ones
    uint8_t bones[3]; // positions of those bones in the used-bone list
    uint8_t firstRegister; // first register of this copy's constant block
    float uv[2];
    float effectSizes[kMaxTextureEffects]; // the step of each effect tagging the vertex, else 0
};
static_assert(sizeof(TSkinMeshVertex) == 44, "the skin shaders read 44-byte vertices");
static_assert(offsetof(TSkinMeshVertex, bones) == 24 && offsetof(TSkinMeshVertex, uv) == 28 &&
                  offsetof(TSkinMeshVertex, effectSizes) == 36,
              "the skin vertex matches flexible format 0x28A");

// The second stream of instances drawn with normals.
struct TSkinNormal {
    static constexpr DWORD FVF = 0x10;
    float normal[3];
};

// What a skin renderer reads from one instance to draw it (a model instance
// gives its own; tests and tools may describe a pose directly).
struct TSkinInstanceView {
    const CalSkeleton* skeleton = nullptr; // its bone states are the pose
    float scale = 1.0f;
    D3DCOLOR colour = 0xFFFFFFFFu;
    const std::vector<TTextureEffectState>* textureEffects = nullptr;
    bool needsNormals = false;
    // The texture it wears; null for its model's.
    CTexture* texture = nullptr;

    static TSkinInstanceView of(CModelInstance& instance);
};

// What a batched pass binds for each of its draw calls.
class CSkinBatchTextures {
public:
    virtual ~CSkinBatchTextures() = default;
    // The texture of the instances collected without one.
    virtual CTexture* getModelTexture() const = 0;
    // How many textures one draw call can bind; 1 when the instances of a
    // draw cannot each pick theirs.
    virtual int getMaxTextures() const = 0;
    // Binds a draw's textures, the k-th on stage k; with more than one, each
    // instance picks the stage its block names (c4.w).
    virtual void bind(CTexture* const* textures, int count) = 0;
};

// A renderer of instances described by constant blocks. Blocks collected
// during a frame are drawn together by renderBatched, as many per draw call
// as the renderer's instances per batch.
class CSkinRenderer : public CManagedResource {
public:
    // Forgets the blocks collected since the last batched pass.
    virtual void clearInstances() = 0;
    virtual int getRegistersPerInstance() const { return registersPerInstance; }
    // Sets the geometry of the pass on the device.
    virtual void begin(TRenderContext& context, int pass) = 0;
    // Draws `instances` copies, whose blocks are set from the first register.
    virtual void draw(TRenderContext& context, int instances, int pass) = 0;
    virtual void end(TRenderContext& context, int pass);
    // The blocks collected for the pass, one after the other.
    virtual const std::vector<TShaderRegister>& getConstants(int pass) const = 0;
    // The texture each collected block's instance wears (null: its model's).
    virtual const std::vector<CTexture*>& getTextures(int pass) const = 0;

    // Draws every collected block, runs of at most instances per batch per
    // call, then forgets them; answers the registers that were collected.
    // The caller has set the shader. With `textures`, the instances are
    // grouped by the texture they wear and each run's textures are bound
    // through it (CSkinBatchPlan); without, the caller binds the texture and
    // every instance is drawn in it.
    int renderBatched(TRenderContext& context, CSkinBatchTextures* textures = nullptr);

    int getInstancesPerBatch() const { return instancesPerBatch; }
    int getFirstConstantRegister() const { return firstConstantRegister; }
    int getPassCount() const { return passCount; }

protected:
    int instancesPerBatch = -1; // until built
    int firstConstantRegister = 0;
    int registersPerInstance = 1; // until built
    int passCount = 1;

private:
    // Draws the instances of one pass, starting at `blocks`, in runs of at
    // most a batch, all in the texture bound.
    void drawRuns(TRenderContext& context, const float* blocks, int instances, int pass);
    // Draws the instances of one pass as `plan` cuts them, binding each run's textures.
    void drawPlannedRuns(TRenderContext& context, const std::vector<TShaderRegister>& buffer, CSkinBatchTextures& textures,
                         int pass);

    CSkinBatchPlan plan;
    std::vector<TShaderRegister> runBlocks; // the blocks of a run gathered from the plan's order
};

// A renderer that keeps the collected blocks in one growing buffer.
class CInstancedSkinRenderer : public CSkinRenderer {
public:
    void clearInstances() override
    {
        constants.clear();
        textures.clear();
    }
    const std::vector<TShaderRegister>& getConstants(int) const override { return constants; }
    const std::vector<CTexture*>& getTextures(int) const override { return textures; }

protected:
    std::vector<TShaderRegister> constants;
    std::vector<CTexture*> textures; // one per collected block
};

// The renderer of one core mesh of a skinned model (its first submesh).
class CSkinMeshRenderer : public CInstancedSkinRenderer {
public:
    // Fills the renderer from submesh 0 of the model's core mesh: the rest
    // pose with at most three influences a vertex, the bones it uses, the
    // faces tagged by "texture_effects.xml" in `folder` (none when the file
    // is missing) and the copies for one batch, sized by the device's
    // `constantRegisters`. The device buffers are made at the first draw.
    void build(CalCoreModel& model, int meshIndex, const std::string& folder, const std::vector<TTextureEffectDef>& effects,
               int constantRegisters);
    // The same for one mesh of a loaded model: its folder and effects, and the
    // register count of the shaders' device.
    void build(CCoreModel& model, int meshIndex);
    // Built with bones to skin, no more than the constant registers hold.
    bool isReady() const;

    // Draws one instance at the matrix stack's top with the shader set
    // (with "SkinModel" when none is set), or, while the context collects
    // models, only collects its block for the batched pass. Instances that
    // need normals are always drawn at once.
    void render(TRenderContext& context, const TSkinInstanceView& instance);
    void render(TRenderContext& context, CModelInstance& instance);
    // Appends the instance's constant block.
    void collectInstance(TRenderContext& context, const TSkinInstanceView& instance);
    void collectInstance(TRenderContext& context, CModelInstance& instance);

    void releaseDeviceObjects() override;
    void restoreDeviceObjects(TRenderContext& context) override;
    void begin(TRenderContext& context, int pass) override;
    void draw(TRenderContext& context, int instances, int pass) override;

    const std::vector<int>& getUsedBones() const { return usedBones; }
    int getMaxBoneCount() const { return maxBoneCount; }
    // One copy's vertices and triangles.
    int getVertexCount() const { return vertexCount; }
    int getTriangleCount() const { return triangleCount; }
    // The system copies of the buffers (all copies), made when the renderer
    // is ready.
    TSkinMeshVertex* getSkinVertices() { return skinBuffer.getVertexCount() > 0 ? skinBuffer.getVertexs() : nullptr; }
    const IndexBuffer& getIndices() const { return indexBuffer; }

private:
    struct TSubmeshCopy; // the submesh as read, before replication

    void readSubmesh(CalCoreModel& model, int meshIndex, TSubmeshCopy& copy);
    void chooseUsedBones(TSubmeshCopy& copy);
    void readTextureEffects(const std::string& folder, const std::vector<TTextureEffectDef>& effects, TSubmeshCopy& copy);
    void replicate(const TSubmeshCopy& copy);
    bool makeDeviceBuffers(TRenderContext& context);
    void drawNormals();
    void drawAlone(TRenderContext& context, const TSkinInstanceView& instance);

    FVFBuffer<TSkinMeshVertex> skinBuffer;
    IndexBuffer indexBuffer;
    FVFBuffer<TSkinNormal> normalBuffer;
    bool built = false;
    std::vector<int> usedBones;
    int maxBoneCount = 0;
    int vertexCount = 0;
    int triangleCount = 0;
};
