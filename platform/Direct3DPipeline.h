#pragma once
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "platform/Direct3DFixedFunction.h"
#include "platform/Direct3DProgram.h"
#include "platform/Direct3DTypes.h"
#include "platform/Direct3DVertexFormat.h"

namespace platform {

class Direct3DDevice9;
class Direct3DTexture9;
class Direct3DVertexBuffer9;
class Direct3DIndexBuffer9;
class Direct3DVertexDeclaration9;
class Direct3DVertexShader9;
class Direct3DPixelShader9;

// The device's drawing state, as Direct3D keeps it, and its translation to
// OpenGL at draw time: fixed OpenGL state from the render states, sampler
// objects from the sampler states, the program (the game's shaders and
// generated fixed-function halves), its uniforms and the vertex attributes
// from the declaration and the streams. Everything is applied lazily: a
// change marks its group, the next draw sends the marked groups. Setting a
// value that is already set changes nothing, and what OpenGL already holds
// (fixed state, uniforms of each program, attribute bindings, the index
// buffer) is not sent again, so a draw after no change is the draw call alone.
//
// Small fixed-function draws from user memory of list primitives are gathered
// while no state changes and drawn together: every change of state (and every
// device operation that reads or writes pixels) draws what was gathered
// first, with the states it was gathered under.
class Direct3DPipeline {
public:
    explicit Direct3DPipeline(Direct3DDevice9& device);
    ~Direct3DPipeline();
    Direct3DPipeline(const Direct3DPipeline&) = delete;
    Direct3DPipeline& operator=(const Direct3DPipeline&) = delete;

    // Direct3D's defaults; `depthBuffer` whether an automatic depth buffer
    // exists (D3DRS_ZENABLE starts TRUE then).
    void setDefaults(bool depthBuffer);

    bool setRenderState(DWORD state, DWORD value);
    bool getRenderState(DWORD state, DWORD& value) const;
    bool setStageState(DWORD stage, DWORD type, DWORD value);
    bool getStageState(DWORD stage, DWORD type, DWORD& value) const;
    bool setSamplerState(DWORD sampler, DWORD type, DWORD value);
    bool getSamplerState(DWORD sampler, DWORD type, DWORD& value) const;
    void setTexture(DWORD stage, Direct3DTexture9* texture);
    Direct3DTexture9* texture(DWORD stage) const { return textures[stage]; }
    bool setTransform(DWORD state, const D3DMATRIX& matrix);
    bool getTransform(DWORD state, D3DMATRIX& matrix) const;
    void setScissor(const RECT& rect);
    const RECT& scissor() const { return scissorRect; }
    // The viewport and the size of the render target it lies in.
    void setViewport(const D3DVIEWPORT9& viewport);

    void setStream(UINT stream, Direct3DVertexBuffer9* buffer, UINT offset, UINT stride);
    void setIndices(Direct3DIndexBuffer9* buffer);
    Direct3DIndexBuffer9* indices() const { return indexBuffer; }
    bool setFVF(DWORD fvf);
    DWORD fvf() const { return fvfCode; }
    void setDeclaration(Direct3DVertexDeclaration9* declaration);
    Direct3DVertexDeclaration9* explicitDeclaration() const { return declaration; }
    void setVertexShader(Direct3DVertexShader9* shader);
    void setPixelShader(Direct3DPixelShader9* shader);
    Direct3DVertexShader9* currentVertexShader() const { return vertexShader; }
    Direct3DPixelShader9* currentPixelShader() const { return pixelShader; }
    bool setVertexConstants(UINT start, const float* data, UINT count);
    bool setPixelConstants(UINT start, const float* data, UINT count);

    // Whether the streams hold `count` vertices from `first` for every
    // element of the declaration; false without a declaration.
    bool streamsHold(UINT64 first, UINT64 count) const;
    // Makes OpenGL ready to draw from the bound streams and indices.
    bool prepare();
    // The same for vertices (and indices) in memory: uploaded to buffers of
    // the layer's, bound to stream 0 for this draw only.
    bool prepareUserMemory(const void* vertices, UINT bytes, UINT stride, const void* indices, UINT indexBytes);
    // The draw from memory is over: stream 0 (and the indices of an indexed
    // draw) are unset.
    void endUserMemory(bool indexed);
    // Gathers a draw from memory (`vertices` of `stride` bytes, in the layout
    // of the current declaration, `indices` of `indexSize` bytes or null)
    // into the pending batch, as a list of `mode` (strips become lists); false
    // when the draw cannot be gathered (shaders set, another layout, too
    // large) and must be drawn at once.
    bool gatherUserMemory(unsigned mode, const void* vertices, UINT vertexCount, UINT stride, const void* indices, UINT indexCount,
                          UINT indexSize);
    // Draws what was gathered, with the states it was gathered under.
    void flushGathered();
    bool hasGathered() const { return gatheredVertices > 0; }
    // A buffer object goes away: nothing that refers to it is kept as sent.
    void forgetBuffer();
    // OpenGL's fixed state was changed by someone else (clears, copies).
    void invalidateFixedState();
    // A shader is going away: forget its programs.
    void forgetShader(unsigned shader);
    // Unsets every texture, stream, index buffer, declaration and shader.
    void releaseBindings();
    // releaseBindings, then frees the layer's own OpenGL objects (the device
    // goes).
    void releaseAll();
    // releaseBindings, forgetting the OpenGL objects without OpenGL calls
    // (the context is gone).
    void abandon();

private:
    struct Stream {
        Direct3DVertexBuffer9* buffer = nullptr;
        unsigned glBuffer = 0;
        UINT64 size = 0;
        UINT offset = 0;
        UINT stride = 0;
    };

    // What OpenGL's fixed state is set to, as last sent.
    struct FixedState {
        bool depthTest, blend, cull, stencilTest, scissorTest;
        bool depthMask;
        unsigned depthFunc, blendSource, blendDestination, blendEquation, cullFace, polygonMode;
        std::array<bool, 4> colorMask;
        unsigned stencilFunc, stencilFail, stencilDepthFail, stencilPass;
        int stencilRef;
        DWORD stencilMask, stencilWriteMask;
        RECT scissor;
    };
    // The streams' part of the attribute bindings last sent.
    struct StreamBinding {
        unsigned glBuffer = 0;
        UINT offset = 0;
        UINT stride = 0;
        bool operator==(const StreamBinding& other) const
        {
            return glBuffer == other.glBuffer && offset == other.offset && stride == other.stride;
        }
    };

    // A state is about to change: what was gathered is drawn first.
    void beforeChange()
    {
        if (gatheredVertices)
            flushGathered();
    }
    Direct3DVertexDeclaration9* currentDeclaration() const;
    FixedState wantedFixedState() const;
    void applyFixedState();
    void applySampler(DWORD sampler);
    void bindTextures();
    Direct3DProgram* selectProgram();
    void sendUniforms(Direct3DProgram& program);
    void bindAttributes();
    void bindIndexBuffer(unsigned glBuffer);
    void setAttributeDefaults();
    FixedVertexKey vertexKey() const;
    FixedPixelKey pixelKey() const;
    // The fog of the vertex half (d3d_vertexFog) and of the pixel finish
    // (PixelFinishKey::fogMode) the states ask for.
    struct FogModes {
        int vertex, pixel;
    };
    FogModes fogModes() const;
    PixelFinishKey finishKey() const;

    Direct3DDevice9& device;
    Direct3DProgramCache programs;
    std::array<DWORD, kRenderStateCount> renderStates{};
    std::array<std::array<DWORD, kTextureStageStateCount>, kTextureStageCount> stageStates{};
    std::array<std::array<DWORD, kSamplerStateCount>, kTextureStageCount> samplerStates{};
    std::array<unsigned, kTextureStageCount> samplers{};
    std::array<bool, kTextureStageCount> samplerDirty{};
    std::array<Direct3DTexture9*, kTextureStageCount> textures{};
    std::array<bool, kTextureStageCount> textureDirty{};
    D3DMATRIX world, view, projection;
    std::array<D3DMATRIX, kTextureStageCount> textureTransforms;
    RECT scissorRect;
    D3DVIEWPORT9 viewport;
    std::array<Stream, kVertexStreamCount> streams;
    Direct3DIndexBuffer9* indexBuffer = nullptr;
    Direct3DVertexDeclaration9* declaration = nullptr;
    DWORD fvfCode = 0;
    std::map<DWORD, Direct3DVertexDeclaration9*> fvfDeclarations;
    Direct3DVertexShader9* vertexShader = nullptr;
    Direct3DPixelShader9* pixelShader = nullptr;
    std::unique_ptr<float[]> vertexConstants;
    std::unique_ptr<float[]> pixelConstants;

    // Change tracking: groups of OpenGL state, and versions of the uniform
    // groups that programs compare with what they last received.
    bool fixedStateDirty = true;
    bool programDirty = true;
    bool attributesDirty = true;
    Direct3DProgram* currentProgram = nullptr;
    uint64_t transformVersion = 1, viewportVersion = 1, stateVersion = 1, vertexConstantVersion = 1, pixelConstantVersion = 1;
    // The kind of vertices the state uniforms were last computed for.
    bool uniformsPreTransformed = false;

    // What OpenGL holds: fixed state (unknown after someone else changed
    // it), the attribute bindings and the index buffer of the vertex array.
    FixedState sentFixedState{};
    bool fixedStateKnown = false;
    const Direct3DVertexDeclaration9* boundDeclaration = nullptr;
    std::array<StreamBinding, kVertexStreamCount> boundStreams{};
    uint32_t enabledAttributes = 0;
    unsigned boundIndexBuffer = ~0u;
    int attributeSlots = 16;

    // The draws gathered from user memory: vertices as one list of
    // `gatheredMode` with `gatheredStride` bytes a vertex.
    std::vector<uint8_t> gathered;
    UINT gatheredVertices = 0;
    UINT gatheredStride = 0;
    unsigned gatheredMode = 0;

    unsigned vertexArray = 0;
    unsigned userVertices = 0;
    unsigned userIndices = 0;
};

} // namespace platform
