#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Tarnwick/FVFBuffer.h"
#include "Tarnwick/IndexBuffer.h"
#include "engine/math/Color.h"
#include "engine/math/Point.h"

class CShaderManager;
struct TRenderContext;

// One corner of a billboard slot: XYZB1 | TEX1. The blend weight carries the
// first constant register of the slot's billboard, relative to the first
// billboard register.
struct TBillboardBatchVertex {
    static constexpr DWORD FVF = D3DFVF_XYZB1 | D3DFVF_TEX1;
    float x, y, z;
    float registerOffset;
    float u, v;
};
static_assert(sizeof(TBillboardBatchVertex) == 24, "the batch's vertex stride");

// The billboard record that sprites, viewports and blob shadows hand to a
// batch: five registers of shader data, then the visible flag at byte 80.
// Callers with longer records (particles) keep the same first 81 bytes.
struct TBillboard {
    TPoint position;
    float size = 1.0f;
    TColor colour;
    // Rotation of the quad in its plane as (cosine, sine), then the cell of
    // the texture sheet.
    float rotation[2] = {1.0f, 0.0f};
    float column = 0.0f;
    float row = 0.0f;
    // The plane of the quad for the 3D kinds (x along the first axis, y along
    // the second); the camera's right and up for the rotating kind.
    TPoint firstAxis{1.0f, 0.0f, 0.0f};
    // The game time a fading billboard (kind 3) starts to fade from.
    float fadeStart = 0.0f;
    TPoint secondAxis{0.0f, 0.0f, 1.0f};
    float unused = 0.0f;
    uint8_t visible = 1;
};
static_assert(sizeof(TBillboard) == 84 && offsetof(TBillboard, visible) == 80, "the record layout the batches read");

// Draws many small quads with one static mesh: each visible billboard record
// goes into its slot of the vertex-shader constants and one indexed draw
// covers every slot filled. The vertex shader of the batch's kind places each
// corner from its slot:
//     kind 1 "BillboardsRotating"     3 registers: facing the camera, turned in the view plane
//     kind 2 "Billboards3D"           5 registers: in the plane of the record's two axes
//     kind 3 "Billboards3DFadingOut"  5 registers: as kind 2, fading out over time
// Registers set by `begin`: c0-c3 the transposed world x view-projection,
// c4 (camera right, 0), c5 (camera up, 1), c6 (1 / period, 1 - time / period,
// sheet cell width, sheet cell height), c7 the fog row (fog density x the
// depth column of world x view) or, for distortion, (0, 0.5, -0.5 x (1 -
// letterbox), 1); billboards from c8.
//
// The engine keeps two process-wide batches (kinds 1 and 2); other owners
// make their own. A batch's device buffers are released before a device reset
// (`invalidate`) and made again afterwards (`restore`); `begin` makes them
// when missing.
class CBillboardBatch : public FVFBuffer<TBillboardBatchVertex> {
public:
    static constexpr int kFirstBillboardRegister = 8;
    static constexpr int kVisibleFlagOffset = 80;
    // Frame statistics counters: the batches' draw calls and the billboards
    // handed to them (hidden ones included).
    static constexpr int kDrawCallsCounter = 12;
    static constexpr int kBillboardsCounter = 13;

    // The slots fill the device's vertex-shader constants (read by the shader
    // manager) after the first eight registers.
    CBillboardBatch(int kind, CShaderManager& shaders);
    ~CBillboardBatch() override;

    static void createBatches(CShaderManager& shaders);
    static void destroyBatches();
    // The process-wide batches of kinds 1 and 2; null outside create/destroy.
    static CBillboardBatch* getRotatingBatch() { return rotatingBatch; }
    static CBillboardBatch* get3DBatch() { return batch3D; }

    // Prepares the device: no culling, no depth writes, the batch's buffers,
    // its shader (unless `distortion`: then the caller's), the constants,
    // the blend kind (1 additive, 2 alpha) and stage 0 alpha = texture x
    // diffuse.
    void begin(TRenderContext& context, int blendKind, float period, float a, float b, bool distortion = false);
    // Sets the distortion shader when it samples the scene through a
    // "backbuffer" sampler, binding the scene there with `bindSceneTexture`;
    // answers the stage for the caller's own texture (1 - that sampler), or 0
    // without touching anything when the shader has no such sampler.
    int beginDistortion(TRenderContext& context, const std::function<void(int sampler)>& bindSceneTexture);
    // Uploads the visible ones of `count` records `stride` bytes apart after
    // the `filled` slots already uploaded, drawing whenever every slot is
    // full; answers the slots uploaded but not drawn yet. Callers carry that
    // number from one call to the next and `flush` it before `end`.
    int addBillboards(TRenderContext& context, int filled, int count, const void* first, int stride);
    void flush(TRenderContext& context, int filled);
    void render(TRenderContext& context, int count, const void* first, int stride);
    // Back to the states of the context's render mode, shaders unset.
    void end(TRenderContext& context);

    void invalidate();
    bool restore(TRenderContext& context);
    static void setBlendMode(int blendKind);

    int getKind() const { return kind; }
    int getBatchSize() const { return batchSize; }
    int getRegistersPerBillboard() const { return registersPerBillboard; }
    const std::string& getShaderName() const { return shaderName; }

private:
    void setConstants(TRenderContext& context, float period, float a, float b, bool distortion) const;
    void drawSlots(TRenderContext& context, int filled);

    static CBillboardBatch* rotatingBatch;
    static CBillboardBatch* batch3D;

    IndexBuffer indices;
    int kind;
    int registersPerBillboard = 0;
    int batchSize = 0;
    std::string shaderName;
    CShaderManager& shaders;
};
