#include "engine/Terrain/GrassPatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Random.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/ShaderManager.h"
#include "engine/support/Log.h"
#include "platform/Direct3DBuffer9.h"
#include "platform/Direct3DDevice9.h"

// The blades of another maximum are scattered anew by the next build.
void CGrassPatch::setMaxGrassCount(int count)
{
    if (count < 0 || count > MAX_BLADES)
        logWarning("Grass: %d blades per patch is outside 0..%d", count, MAX_BLADES);
    clear();
    maxGrassCount = std::clamp(count, 0, MAX_BLADES);
    density = maxGrassCount;
}

void CGrassPatch::setDensity(int value)
{
    density = std::clamp(value, 0, maxGrassCount);
}

// A distance of 0 or below would make the fade factor infinite.
void CGrassPatch::setZFar(float value)
{
    if (!(value > 0.0f)) {
        logWarning("Grass: the fading distance must be above 0 (%g ignored)", value);
        return;
    }
    zFar = value;
    inverseZFar = 1.0f / value;
}

void CGrassPatch::setBladeExtents(const TBladeExtent& left, const TBladeExtent& right)
{
    extents[0] = left;
    extents[1] = right;
}

void CGrassPatch::setWindStrengths(float first, float second)
{
    windStrength1 = first;
    windStrength2 = second;
}

namespace {

uint32_t mixColour(uint32_t from, uint32_t to, float t)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = float(from >> shift & 0xFF);
        const float b = float(to >> shift & 0xFF);
        result |= uint32_t(std::lround(a + (b - a) * t)) << shift;
    }
    return result;
}

const char kGrassShader[] = "GrassPatch";
constexpr float kRandomScale = 1.0f / 32767.0f;
// The blades are scattered the same way at every build, in every run.
constexpr unsigned kBladeSeed = 1u;
// The shader manager's fog-like constant the grass shader receives in c85.
constexpr float kShaderConstant = 0.05f;
// Keeps rounding in the shader's distance from hiding a blade that shows.
constexpr float kVisibleMargin = 1.01f;
constexpr float kHalfAlphaStep = 0.5f / 255.0f;


} // namespace

CGrassPatch::~CGrassPatch()
{
    clear();
}

void CGrassPatch::clear()
{
    releaseDeviceObjects();
    std::vector<TGrassVertex>().swap(vertices);
    std::vector<uint16_t>().swap(indices);
}

void CGrassPatch::releaseDeviceObjects()
{
    releaseDeviceObject(vertexBuffer);
    releaseDeviceObject(indexBuffer);
}

void CGrassPatch::build()
{
    clear();
    if (maxGrassCount <= 0)
        return;
    vertices.resize(size_t(4 * maxGrassCount));
    indices.resize(size_t(6 * maxGrassCount));
    CRandomSequence random(kBladeSeed);
    for (int blade = 0; blade < maxGrassCount; ++blade) {
        float a = float(random.next()) * kRandomScale;
        const float hf = float(random.next()) * kRandomScale;
        float b = float(random.next()) * kRandomScale;
        float selector = 0.0f;
        if (a + b > 1.0f) {
            a = 1.0f - a;
            b = 1.0f - b;
            selector = 3.0f;
        }
        const float h = 1.0f + hf * heightVariance;
        const int half = random.next() & 1;
        const bool mirrored = (random.next() & 1) != 0;
        // The whole blade maps x = -width..width to the half's 0..1 across
        // (1..0 when mirrored) and y = h..0 to the texture's rows top to
        // bottom; the quad keeps that mapping over the extent alone.
        const TBladeExtent& extent = extents[half];
        const float u0 = 0.5f * float(half);
        const float leftPart = mirrored ? 1.0f - extent.right : extent.left;
        const float rightPart = mirrored ? 1.0f - extent.left : extent.right;
        auto x = [&](float part) { return width * (2.0f * part - 1.0f); };
        auto u = [&](float part) { return u0 + 0.5f * (mirrored ? 1.0f - part : part); };
        const float top = h * (1.0f - extent.top);
        const uint32_t topColour = mixColour(upperColor, 0xFFFFFFFFu, extent.top);
        const TGrassVertex corners[4] = {
            {x(leftPart), top, selector, topColour, u(leftPart), extent.top, a, b},
            {x(leftPart), 0.0f, selector, 0xFFFFFFFFu, u(leftPart), 1.0f, a, b},
            {x(rightPart), top, selector, topColour, u(rightPart), extent.top, a, b},
            {x(rightPart), 0.0f, selector, 0xFFFFFFFFu, u(rightPart), 1.0f, a, b},
        };
        const int c = 4 * blade;
        std::copy(corners, corners + 4, vertices.begin() + c);
        const uint16_t order[6] = {uint16_t(c), uint16_t(c + 1), uint16_t(c + 2),
                                   uint16_t(c + 2), uint16_t(c + 1), uint16_t(c + 3)};
        std::copy(order, order + 6, indices.begin() + 6 * blade);
    }
    clock = 0.0f;
}

void CGrassPatch::createBuffers(TRenderContext& context)
{
    platform::Direct3DDevice9& device = *context.device;
    if (!vertexBuffer) {
        const UINT bytes = UINT(vertices.size() * sizeof(TGrassVertex));
        void* data = nullptr;
        if (SUCCEEDED(device.CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, TGrassVertex::FVF, D3DPOOL_DEFAULT,
                                                &vertexBuffer)) &&
            SUCCEEDED(vertexBuffer->Lock(0, 0, &data, 0))) {
            std::memcpy(data, vertices.data(), bytes);
            vertexBuffer->Unlock();
        }
    }
    if (!indexBuffer) {
        const UINT bytes = UINT(indices.size() * sizeof(uint16_t));
        void* data = nullptr;
        if (SUCCEEDED(device.CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                               &indexBuffer)) &&
            SUCCEEDED(indexBuffer->Lock(0, 0, &data, 0))) {
            std::memcpy(data, indices.data(), bytes);
            indexBuffer->Unlock();
        }
    }
}

bool CGrassPatch::beginRender(TRenderContext& context, float terrainWidth)
{
    CEngine* engine = CEngine::instance();
    CShaderManager* shaders = engine ? engine->getShaders() : nullptr;
    if (maxGrassCount <= 0 || vertices.empty() || !context.device || !context.camera || !shaders)
        return false;
    platform::Direct3DDevice9& device = *context.device;
    createBuffers(context);
    if (!vertexBuffer || !indexBuffer)
        return false;
    disableCulling();
    setModulateAlpha();
    if (context.r_grass_transparent)
        enableAlphaTest(int(alphaRef * 255.0f));
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    device.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    setClampAddressing(1);
    // A blade reads the colour map at its root alone, the same coordinates at
    // every pixel, so the level a mip filter would choose is always the full
    // picture: without the filter the picture is the same, and the software
    // rasteriser no longer works a level out for every pixel of every blade.
    if (colourMapMipmapped)
        setMipFilterPoint(1);
    else
        disableMipFilter(1);
    shaders->setShader(kGrassShader);
    device.SetStreamSource(0, vertexBuffer, 0, sizeof(TGrassVertex));
    device.SetIndices(indexBuffer);
    const CCamera& camera = *context.camera;
    const TMatrix world = context.matrixStack ? *context.matrixStack->getTop() : TMatrix::identity();
    const TMatrix transform = (world * camera.getViewProjection()).transposed();
    device.SetVertexShaderConstantF(0, &transform.m[0][0], 4);
    const TMatrix& view = camera.getView();
    setVertexShaderVector(device, 4, view.m[0][0], view.m[1][0], view.m[2][0], view.m[0][1]);
    setVertexShaderVector(device, 5, 0.0f, height, 0.0f, 0.0f);
    setVertexShaderVector(device, 6, view.m[0][2], view.m[1][2], view.m[2][2], view.m[3][2]);
    setVertexShaderVector(device, 7, windStrength1 * std::sin(0.7f * clock), 0.0f, windStrength1 * std::cos(0.7f * clock), 0.0f);
    setVertexShaderVector(device, 8, windStrength2 * std::sin(1.1f * clock), 0.0f, windStrength2 * std::cos(1.1f * clock), 0.0f);
    const float inverseWidth = terrainWidth > 0.0f ? 1.0f / terrainWidth : 0.0f;
    setVertexShaderVector(device, 9, 1.0f, -inverseZFar, inverseWidth, -0.5f * terrainWidth);
    // The shader drops blades faded below it before the rasteriser sees them;
    // half a step of the test's 0..255 scale keeps rounding on the safe side.
    setVertexShaderVector(device, 85, collapse, getHidingFade(context) - kHalfAlphaStep, kShaderConstant, 0.0f);
    const TPoint target = camera.getPosition() + camera.getFront();
    setVertexShaderVector(device, 86, -100.0f * target.x, -100.0f * target.y, -100.0f * target.z, -0.0f);
    return true;
}

void CGrassPatch::draw(TRenderContext& context, const TPoint constants[6], float amount)
{
    if (density == 0 || !(amount > 0.0f) || !context.device)
        return;
    amount = std::min(amount, 1.0f);
    float values[6][4];
    for (int i = 0; i < 6; ++i) {
        values[i][0] = constants[i].x;
        values[i][1] = constants[i].y;
        values[i][2] = constants[i].z;
        values[i][3] = 0.0f;
    }
    const int blades = int(float(density) * amount);
    if (blades == 0)
        return;
    context.device->SetVertexShaderConstantF(10, &values[0][0], 6);
    context.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(vertices.size()), 0, UINT(2 * blades));
    context.stats[0].counters[CTerrain::kGrassTrianglesCounter] += 2 * blades;
}

// A blade's alpha is at most its fading factor, and the test keeps only
// alphas above the reference the device receives; below 0 when no fading
// factor hides a blade.
float CGrassPatch::getHidingFade(const TRenderContext& context) const
{
    if (!context.r_grass_transparent || !(alphaRef >= 0.0f && alphaRef <= 1.0f))
        return -1.0f;
    return float(int(alphaRef * 255.0f)) / 255.0f;
}

// Beyond z_far a blade has faded out wholly, whether the alpha test hides it
// sooner or not.
float CGrassPatch::getVisibleDistance(const TRenderContext& context) const
{
    const float hiding = std::max(getHidingFade(context), 0.0f);
    return zFar * (1.0f - hiding) * kVisibleMargin;
}

void CGrassPatch::endRender(TRenderContext& context)
{
    disableAlphaStates();
    if (context.device) {
        context.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        context.device->SetTexture(1, nullptr);
    }
    setWrapAddressing(1);
    setMipFilterPoint(1);
    restoreFaceCulling();
    CShaderManager::unsetShaders();
}
