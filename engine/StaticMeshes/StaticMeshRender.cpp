// How a static mesh core draws itself under the world matrix its caller put
// on the matrix stack.
#include <cmath>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMesh.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Color.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/Texture.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"

namespace {

// Reference of the alpha test of cores drawn with it.
constexpr int kAlphaTestReference = 127;

// Logs the broken expectation and returns false on every call, so a guard that tests a condition
// and then this function acts on the condition alone and merely adds a warning.
bool failed(const char* expression)
{
    logWarning("StaticMesh: assertion '%s' failed", expression);
    return false;
}

void stageState(platform::Direct3DDevice9* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    device->SetTextureStageState(stage, type, value);
}

} // namespace

// Lod 1 returns -1, which means this core itself, and lod 0 returns the last entry of _lods. With
// three levels and lod 0.5, x is 1.5, which rounds up to k = 2 and returns 1; lod 0.9 gives about
// 0.3, k = 0 and so -1. A core without levels also returns -1.
int StaticMesh::selectLOD(float lod) const
{
    if (lodCount == 0)
        return -1;
    const float x = (1.0f - lod) * float(lodCount);
    int k = int(x);
    if (x - float(k) >= 0.5f)
        ++k;
    // A lod below 0 would run past the last level: -1 with three levels gives k = 6, cut here to
    // 3.
    k = std::min(k, lodCount);
    return k - 1;
}

// An override shuts out the core's own list: if hasLightmap(0) refuses it, the core is drawn with
// no lightmap at all. fromIndex tells beginRender which kind it received, because the two are
// combined with the surface differently.
void StaticMesh::chooseLightmap(CTexture* lightmapOverride, int lightmapIndex, CTexture*& lightmap, bool& fromIndex) const
{
    lightmap = nullptr;
    fromIndex = false;
    if (lightmapOverride) {
        if (hasLightmap(0))
            lightmap = lightmapOverride;
        return;
    }
    if (_lightMaps.empty())
        return;
    // A bad index from a name or a script draws with the first lightmap
    // rather than reading past the list.
    if (lightmapIndex < 0 || lightmapIndex >= int(_lightMaps.size())) {
        failed("lightmap_index >= 0 && lightmap_index < ( int )_lightMaps.size( )");
        lightmapIndex = 0;
    }
    lightmap = _lightMaps[size_t(lightmapIndex)];
    fromIndex = true;
}

// Without an engine, a shader list or a shader called effectName, this returns with nothing set
// and beginRender carries on with the texture stages.
void StaticMesh::setShaderConstants(TRenderContext& context, D3DCOLOR colour)
{
    platform::Direct3DDevice9* device = context.device;
    CEngine* engine = CEngine::instance();
    CShader* shader = engine && engine->getShaders() ? engine->getShaders()->getShader(effectName) : nullptr;
    if (!shader)
        return;
    device->SetVertexDeclaration(shader->vertexDeclaration);
    // The matrix is read here, during beginRender, so a distortion core needs its world matrix on
    // the stack before beginRender and not just before the draw.
    const TMatrix world = context.matrixStack ? *context.matrixStack->getTop() : TMatrix::identity();
    if (shader->vertexConstants) {
        const CShaderConstants& constants = *shader->vertexConstants;
        if (context.camera) {
            constants.setMatrix(device, "world_view_proj", world * context.camera->getViewProjection());
            // The camera's front is taken into the mesh's own space. Translation means nothing to
            // a direction, so it is cleared before inverting. A matrix that cannot be inverted,
            // such as one with scale 0, leaves the world space direction in use.
            TMatrix rotation = world;
            rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
            TMatrix inverse;
            TPoint front = context.camera->getFront();
            if (rotation.getInverse(inverse))
                front = inverse.transformNormal(front);
            // Undoing the world scale changes the length as well: at scale 2 the direction comes
            // back half as long.
            front.normalize();
            const float cameraFront[4] = {front.x, front.y, front.z, context.gameTime};
            constants.setVector(device, "camera_front", cameraFront);
            // A letterbox of 0 gives -0.5 in the second component, and 0.2 gives -0.4.
            const float correction[4] = {0.5f, -0.5f * (1.0f - context.camera->getLetterbox()), 1.0f, 1.0f};
            constants.setVector(device, "texture_correction", correction);
        }
        const int backbuffer = shader->getSamplerIndex("backbuffer");
        if (backbuffer != -1 && engine)
            engine->bindSceneTexture(backbuffer);
        shader->set(device);
    }
    if (shader->pixelConstants && shader->pixelConstants->find("global_color")) {
        const TColor tint = TColor(uint32_t(colour));
        const float values[4] = {tint.r, tint.g, tint.b, tint.a};
        shader->pixelConstants->setVector(device, "global_color", values);
    }
}

// Sets the device state that all submeshes of one draw share, so renderLOD or drawSubMesh calls
// belong between this and endRender. The colour goes into the texture factor; colourSource names
// the stage argument that is multiplied with the texture, and must be D3DTA_TFACTOR for that
// factor to tint it.
void StaticMesh::beginRender(TRenderContext& context, D3DCOLOR colour, CTexture* lightmapOverride, int lightmapIndex,
                             DWORD colourSource)
{
    platform::Direct3DDevice9* device = context.device;
    if (!device)
        return;
    if (effectType == kDistortion)
        setShaderConstants(context, colour);
    CTexture* lightmap = nullptr;
    bool fromIndex = false;
    chooseLightmap(lightmapOverride, lightmapIndex, lightmap, fromIndex);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, colour);
    // Blending takes precedence when both flags are set. endRender tests them in the same order,
    // so the flags must not change between the two calls, or the wrong state is undone.
    if (use_alpha_blend)
        enableAlphaBlend();
    else if (use_alpha_test)
        setAlphaTest(colour, kAlphaTestReference);
    if (blackAndWhite)
        setColorWriteMask(false, false, false, true);
    if (lightmap && context.r_lightmaps) {
        // Untextured, the colour is taken once: from the factor when the
        // diffuse carries the white of the vertices, else the other way round.
        const DWORD plain = colourSource == D3DTA_DIFFUSE ? D3DTA_TFACTOR : D3DTA_DIFFUSE;
        stageState(device, 0, D3DTSS_COLORARG1, context.r_textures ? D3DTA_TEXTURE : plain);
        stageState(device, 0, D3DTSS_COLORARG2, colourSource);
        stageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        lightmap->set(1);
        stageState(device, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        stageState(device, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        // A lightmap from the core's list multiplies the surface colour. An override is laid over
        // it by its own alpha: at alpha 0.25 the result is a quarter lightmap and three quarters
        // surface.
        stageState(device, 1, D3DTSS_COLOROP, fromIndex ? D3DTOP_MODULATE : D3DTOP_BLENDTEXTUREALPHA);
    } else if (context.r_textures) {
        stageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        stageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        stageState(device, 0, D3DTSS_COLORARG2, colourSource);
        stageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        stageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        stageState(device, 0, D3DTSS_ALPHAARG2, colourSource);
    } else {
        stageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        stageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        stageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        stageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        stageState(device, 0, D3DTSS_ALPHAARG2, colourSource);
    }
}

// Turns a submesh's strip into separate triangles that all wind the same way. Every second strip
// triangle is reversed, so its first two corners are swapped: the strip 0 1 2 3 becomes 0 1 2 and
// 2 1 3. The strip must hold facesCount + 2 indices from firstIndex on; without an index list the
// result is empty.
std::vector<uint32_t> StaticMesh::triangleList(const TSubMesh& subMesh) const
{
    std::vector<uint32_t> list;
    const uint16_t* strip = getIndexList();
    for (int k = 0; strip && k < subMesh.facesCount; ++k) {
        const uint16_t* corner = strip + subMesh.firstIndex + k;
        // Triangles with a repeated corner have no area and are dropped. They still advance k,
        // which keeps the odd and even turns of the triangles after them right.
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
            continue;
        const bool odd = (k & 1) != 0;
        list.insert(list.end(), {corner[odd ? 1 : 0], corner[odd ? 0 : 1], corner[2]});
    }
    return list;
}

// Writes copies whose positions already include the world matrix, so they must not be transformed
// by it again. The target needs room for getVertexCount() vertices; the core's own list stays
// unchanged.
void StaticMesh::placeVertices(const TMatrix& world, D3DCOLOR colour, TMeshVertex* target) const
{
    const TMeshVertex* source = getVertexList();
    for (int v = 0; source && v < getVertexCount(); ++v) {
        target[v] = source[v];
        target[v].position = world.transformCoord(source[v].position);
        target[v].diffuse = colour;
    }
}

void StaticMesh::renderLOD(TRenderContext& context, float lod)
{
    if (!_ready && !failed("_ready"))
        return;
    // The negated range also catches NaN, which fails both comparisons. NaN and negative values
    // become 0, the last level, and values above 1 become 1.
    if (!(lod >= 0.0f && lod <= 1.0f)) {
        failed("lod >= 0.0f && lod <= 1.0f");
        lod = lod > 1.0f ? 1.0f : 0.0f;
    }
    const int level = selectLOD(lod);
    if (level < 0)
        renderSubMeshes(context);
    else
        _lods[size_t(level)]->renderSubMeshes(context);
}

void StaticMesh::renderSubMeshes(TRenderContext& context)
{
    if ((!_ready && !failed("_ready")) || !context.device)
        return;
    // Distortion cores take their material texture on stage 1, the others on stage 0, where
    // beginRender has set up the texture's colour operation.
    const int stage = effectType == kDistortion ? 1 : 0;
    for (const TSubMesh& subMesh : _subMeshes) {
        if (subMesh.facesCount <= 0 && !failed("subMesh.facesCount > 0"))
            continue;
        const int material = subMesh.material;
        if (material >= 0 && material < int(textures.size()) && textures[size_t(material)])
            textures[size_t(material)]->set(stage);
        drawSubMesh(context, material);
    }
}

void StaticMesh::drawSubMesh(TRenderContext& context, int index)
{
    if ((!_ready && !failed("_ready")) || !context.device)
        return;
    if (index < 0 || index >= int(_subMeshes.size())) {
        failed("subMeshIdx >= 0 && subMeshIdx < ( int )_subMeshes.size( )");
        return;
    }
    const TSubMesh& subMesh = _subMeshes[size_t(index)];
    if (subMesh.facesCount <= 0 && !failed("subMesh.facesCount > 0"))
        return;
    platform::Direct3DDevice9* device = context.device;
    indices.setIndices(device);
    // Distortion draws read a second stream, the normals, beside the vertices. Its layout must
    // agree with the vertex declaration that setShaderConstants took from the shader.
    if (effectType == kDistortion) {
        vertices.setStreamSource(device, 0);
        if (normals.hasDeviceBuffer())
            normals.setStreamSource(device, 1);
    }
    vertices.drawIndexedStrip(device, subMesh.firstIndex, subMesh.facesCount);
}

// Binds a texture without drawing. A material that has no texture leaves the stage as it was.
void StaticMesh::setMaterialTexture(int index, int stage)
{
    if (!_ready && !failed("_ready"))
        return;
    if (index < 0 || index >= int(textures.size())) {
        failed("index < textures.size( )");
        return;
    }
    if (textures[size_t(index)])
        textures[size_t(index)]->set(stage);
}

// Undoes beginRender by the same flags, so each beginRender needs its endRender before another
// core is drawn.
void StaticMesh::endRender(TRenderContext& context)
{
    platform::Direct3DDevice9* device = context.device;
    if (!device)
        return;
    if (effectType == kDistortion)
        CShaderManager::unsetShaders();
    if (use_alpha_blend)
        disableAlphaBlend();
    else if (use_alpha_test)
        disableAlphaTest();
    if (blackAndWhite)
        setColorWriteRGB();
    setModulateTextureStages();
    // Stage 1 may still hold the lightmap. Disabling it ends the stage chain there, so the next
    // draw does not get this core's lightmap mixed in.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// Draws one white line per normal, in the mesh's own space. Normals and vertices are paired by
// index, so the vertex list must be at least as long as _normalBuffer; length is in mesh units and
// grows with the world scale.
void StaticMesh::drawNormals(TRenderContext&, float length)
{
    if (!_ready && !failed("_ready"))
        return;
    const TMeshVertex* list = getVertexList();
    for (size_t i = 0; list && i < _normalBuffer.size(); ++i) {
        const TColouredVertex line[2] = {TColouredVertex(list[i].position, 0xFFFFFFFF),
                                         TColouredVertex(list[i].position + _normalBuffer[i] * length, 0xFFFFFFFF)};
        drawLineStrip(line, 1);
    }
}

void StaticMesh::drawOutlines(TRenderContext&)
{
    for (const TMeshOutline& outline : outlines) {
        if (outline.points.size() < 2)
            continue;
        std::vector<TColouredVertex> strip;
        for (const TPoint& point : outline.points)
            strip.emplace_back(point, 0xFFFFFFFF);
        // The second argument counts segments, not points: five points make four lines. Outlines
        // of fewer than two points were skipped above because they have no segment.
        drawLineStrip(strip.data(), int(strip.size()) - 1);
    }
}
