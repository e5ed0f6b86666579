/*
 * Bakes the trees' billboard images into one atlas texture and draws trees as flat quads cut from
 * it. createBillboards does the slow work: it finds the images, lays them out in tiles, crops and
 * tints them, and fills each matched tree's record with its tile, size and position. During a
 * frame the forest appends those records, and the batch methods draw them with one replicated
 * quad. beginBatch sets the shader, constants and alpha states that drawInstances relies on, and
 * endBatch puts the states back. None of the three binds the atlas, so CForest::render sets it on
 * stage 0 first.
 */
#include "engine/Trees/ForestBillboards.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Tarnwick/Assertion.h"
#include "engine/Engine/Engine.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Trees/CoreTree.h"
#include "engine/Trees/Forest.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/Texture.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DTexture9.h"

namespace {

const char kBillboardShader[] = "BillboardsTrees";
constexpr int kTilePixels = 128;
constexpr int kMaxAtlasSide = 512;

// An image of the atlas, decoded to A8R8G8B8 rows.
struct TBillboardImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The other code here steps through the pixels four bytes at a time, so an image stored in another
// format is refused, not converted. A pixel array shorter than width * height * 4 also gives
// false, which keeps later indexing inside it.
bool decodeToArgb(const std::string& path, TBillboardImage& out)
{
    std::vector<uint8_t> bytes;
    std::string error;
    TImage image;
    if (!readImageFile(path, bytes, error) || !decodeImage(bytes.data(), bytes.size(), image, error) ||
        image.storedFormat != D3DFMT_A8R8G8B8 || image.levels.empty()) {
        logWarning("Forest: billboard image '%s' not read: %s", path.c_str(), error.c_str());
        return false;
    }
    out.width = image.info.width;
    out.height = image.info.height;
    out.pixels = std::move(image.levels[0]);
    return out.pixels.size() >= size_t(out.width) * size_t(out.height) * 4;
}

uint8_t colourByte(float c)
{
    // Rounds to the nearest step and clamps outside 0..1: 0.5 gives floor(128.0) = 128, and 1.3
    // gives 255.
    return c >= 1.0f ? 255 : c <= 0.0f ? 0 : uint8_t(std::floor(c * 255.0f + 0.5f));
}

// Bilinear-free sampling is enough: tiles are at most the images' size.
const uint8_t* texel(const TBillboardImage& image, float u, float v)
{
    // The clamp matters at the far edge: u = 1.0 on a 64 pixel image would give column 64, one
    // past the last, and becomes 63.
    const int x = std::clamp(int(u * float(image.width)), 0, image.width - 1);
    const int y = std::clamp(int(v * float(image.height)), 0, image.height - 1);
    return &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
}

} // namespace

TBillboardAtlasLayout ForestBillboards::computeLayout(int images)
{
    TBillboardAtlasLayout layout;
    if (images <= 0)
        return layout;
    // The grid is as near to square as whole tiles allow. 17 images give ceil(4.12) = 5 columns
    // and (17 + 4) / 5 = 4 rows; the side starts at 5 * 128 = 640 and is halved once to 320, so
    // the tiles shrink and the number of images is never cut. No images leave all fields 0, so
    // callers must not divide by them.
    layout.columns = int(std::ceil(std::sqrt(double(images))));
    layout.rows = (images + layout.columns - 1) / layout.columns;
    layout.side = layout.columns * kTilePixels;
    while (layout.side > kMaxAtlasSide)
        layout.side /= 2;
    return layout;
}

// Both borders are measured inwards from the edges and the smaller one counts, so the crop stays
// symmetrical and the trunk keeps its place. In a 64 pixel wide image with opaque columns 10 to
// 55, left is 10 and right is 64 - 55 = 9; one column is kept as a rim, giving 8 / 64 = 0.125. A
// side with nothing opaque in its half counts as 0, and then nothing is cropped.
float ForestBillboards::measureImageMargin(const uint8_t* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0)
        return 0.0f;
    auto opaqueColumn = [&](int c) {
        for (int r = 0; r < height; ++r)
            if (pixels[(size_t(r) * size_t(width) + size_t(c)) * 4 + 3] != 0)
                return true;
        return false;
    };
    int left = 0;
    // Column 0 never ends this search, so an image opaque up to both edges gets 1 from each side
    // and a margin of 1 / width.
    for (int c = 0; c < width / 2; ++c)
        if (opaqueColumn(c) && c != 0) {
            left = c;
            break;
        }
    int right = 0;
    for (int c = width - 1; c > width / 2; --c)
        if (opaqueColumn(c)) {
            right = width - c;
            break;
        }
    int margin = std::min(left, right);
    if (margin > 1)
        margin -= 1;
    return float(margin) / float(width);
}

void ForestBillboards::init(TRenderContext& context)
{
    // The quad is centred on x and stands on y = 0, so a record's position is the foot of the
    // tree. The u coordinate runs from 1 at the left to 0 at the right.
    static const TBillboardVertex quad[4] = {{-0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
                                             {-0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f},
                                             {0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
                                             {0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}};
    // The two triangles wind in opposite directions, so the quad is whole only with culling off,
    // as beginBatch sets it.
    static const uint16_t triangles[6] = {0, 1, 3, 3, 2, 1};
    setFirstConstantIndex(kFirstConstant);
    setMaxInstances(kMaxInstances, 1);
    replicateBuffers(quad, 4, vertices, triangles, 6, indices);
    // Must follow replicateBuffers: restoreDeviceObjects does nothing while the vertex buffer is
    // empty.
    restoreDeviceObjects(context);
}

// The record is copied, so a change to a tree's billboard after this call does not reach the
// pending draw. CForest::renderRun therefore sets the alpha first.
void ForestBillboards::append(const TForestBillboardRecord& record)
{
    TInstanceRecord copy;
    std::memcpy(copy.values, &record, sizeof(copy.values));
    instances.push_back(copy);
}

void ForestBillboards::setTiles(float columns, float rows)
{
    checkAssertion(columns > 0.0f, "ForestBillboards", "ahorizontal_tiles > 0.0f");
    checkAssertion(rows > 0.0f, "ForestBillboards", "avertical_tiles > 0.0f");
    // After a failed assertion the old tile size stays in force, which avoids a division by zero.
    if (columns > 0.0f)
        tileU = 1.0f / columns;
    if (rows > 0.0f)
        tileV = 1.0f / rows;
}

void ForestBillboards::beginBatch(TRenderContext& context, int)
{
    if (!context.device)
        return;
    platform::Direct3DDevice9& device = *context.device;
    disableCulling();
    CEngine* engine = CEngine::instance();
    if (engine && engine->getShaders())
        engine->getShaders()->setShader(kBillboardShader);
    if (CCamera* camera = context.camera) {
        device.SetVertexShaderConstantF(0, &camera->getViewProjectionTransposed().m[0][0], 4);
        const TPoint right = camera->getRight();
        // Spare fourth components carry the tile size. The quad's axes are the camera's right
        // vector and the fixed world up, so billboards turn towards the camera but stay upright
        // when it looks up or down.
        const float c4[4] = {right.x, right.y, right.z, tileU};
        const float c5[4] = {0.0f, 1.0f, 0.0f, tileV};
        const float c6[4] = {tileU, tileV, 0.0f, 0.0f};
        const float density = engine && engine->getShaders() && context.r_fog ? engine->getShaders()->getFogDensity() : 0.0f;
        const TMatrix& view = camera->getViewTransposed();
        // The view's depth row scaled by the fog density: its dot product with a world position
        // gives depth times density in one step. Without fog the density is 0 and so is the row.
        const float c7[4] = {density * view.m[2][0], density * view.m[2][1], density * view.m[2][2],
                             density * view.m[2][3]};
        device.SetVertexShaderConstantF(4, c4, 1);
        device.SetVertexShaderConstantF(5, c5, 1);
        device.SetVertexShaderConstantF(6, c6, 1);
        device.SetVertexShaderConstantF(7, c7, 1);
    }
    device.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // A pixel survives only where its texture alpha exceeds the diffuse alpha. With a diffuse
    // alpha of 128, a texel of 200 leaves 72 and is drawn, while one of 100 leaves nothing above 0
    // and is dropped. No blending or sorting is needed for this.
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SUBTRACT);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // Together with D3DCMP_GREATER, a reference of 0 rejects exactly the pixels whose subtraction
    // left nothing.
    device.SetRenderState(D3DRS_ALPHAREF, 0);
    indices.setIndices(&device);
    vertices.setStreamSource(&device, 0);
}

void ForestBillboards::drawInstances(TRenderContext& context, int count, int)
{
    // Each instance is two triangles, so a full batch of 128 trees draws 256. Without device
    // buffers, as between a release and a restore, the call draws nothing.
    if (context.device && vertices.hasDeviceBuffer() && indices.hasDeviceBuffer())
        context.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(vertices.getVertexCount()), 0,
                                             UINT(count * 2));
}

void ForestBillboards::endBatch(TRenderContext& context, int)
{
    // Clamping kept the tiles' outer edge from wrapping; later draws expect the wrapping mode
    // back.
    if (context.device)
        context.device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    disableAlphaStates();
    setModulateTextureStages();
    CShaderManager::unsetShaders();
}

void ForestBillboards::releaseDeviceObjects()
{
    vertices.release();
    indices.release();
}

void ForestBillboards::restoreDeviceObjects(TRenderContext& context)
{
    // Before init has filled the buffers there is nothing to restore.
    if (vertices.getVertexCount() > 0) {
        vertices.restore(context);
        indices.restore(context);
    }
}

// Dropping the collector with the atlas makes the next createBillboards build a new one with the
// tile counts of its new layout.
void CForest::destroyBillboards()
{
    atlas.reset();
    billboards.reset();
}

// The atlas is baked on the processor: every image is stretched into its
// tile with its transparent border cropped, tinted by the atmosphere's
// billboard colour, and its alpha multiplied by the noise image so that a
// billboard fading by its alpha reference dissolves pixel by pixel.
void CForest::createBillboards()
{
    atlas.reset();
    std::vector<std::vector<int>> imagesOfCore(cores.size());
    std::vector<std::string> paths;
    for (size_t k = 0; k < cores.size(); ++k) {
        const std::string& name = cores[k]->getName();
        // Numbering starts at 0 and the first missing number ends the search, so an image after a
        // gap is not found. Indices run on across cores: with 3 images for the first core and 2
        // for the second, they hold 0 to 2 and 3 to 4.
        for (int i = 0;; ++i) {
            const std::string path = dataPath + name + "/" + name + "_" + std::to_string(i) + ".tga";
            const std::string resolved = resolveGameFile(path, "Forest");
            if (resolved.empty() || !fileExists(resolved))
                break;
            imagesOfCore[k].push_back(int(paths.size()));
            paths.push_back(resolved);
        }
        if (imagesOfCore[k].empty())
            logWarning("Billboards for tree %s not found. Looking for files in the form %s%s/%s_[0-9]%s", name.c_str(),
                       dataPath.c_str(), name.c_str(), name.c_str(), ".tga");
    }
    // The atlas is already gone at this point, so CForest::render draws no billboards.
    if (paths.empty())
        return;
    const TBillboardAtlasLayout layout = ForestBillboards::computeLayout(int(paths.size()));
    // Tiles need not be square: 10 images make 4 columns and 3 rows in 512 pixels, so 128 by 170.
    // The tree's own width and height restore the proportions when it is drawn.
    const int tileWidth = layout.side / layout.columns;
    const int tileHeight = layout.side / layout.rows;
    TBillboardImage noise;
    const std::string noisePath = resolveGameFile(dataPath + "noise.dds", "Forest");
    const bool hasNoise = !noisePath.empty() && decodeToArgb(noisePath, noise);
    CEngine* engine = CEngine::instance();
    const TColor tint = engine && engine->getAtmosphere() ? engine->getAtmosphere()->billboardsColor : TColor(1, 1, 1, 1);
    // Blue first, because an A8R8G8B8 pixel lies in memory as blue, green, red, alpha.
    const uint8_t tintBytes[3] = {colourByte(tint.b), colourByte(tint.g), colourByte(tint.r)};
    TImage atlasImage;
    atlasImage.info.width = atlasImage.info.height = layout.side;
    atlasImage.info.format = atlasImage.storedFormat = D3DFMT_A8R8G8B8;
    // Starting from zero leaves the tile of an unreadable image fully transparent, while the other
    // images keep their indices.
    atlasImage.levels.assign(1, std::vector<uint8_t>(size_t(layout.side) * size_t(layout.side) * 4, 0));
    std::vector<float> margins(paths.size(), 0.0f);
    for (size_t j = 0; j < paths.size(); ++j) {
        TBillboardImage image;
        if (!decodeToArgb(paths[j], image))
            continue;
        const float m = ForestBillboards::measureImageMargin(image.pixels.data(), image.width, image.height);
        margins[j] = m;
        const int x0 = int(j % size_t(layout.columns)) * tileWidth;
        const int y0 = int(j / size_t(layout.columns)) * tileHeight;
        for (int y = 0; y < tileHeight; ++y) {
            for (int x = 0; x < tileWidth; ++x) {
                const float s = (float(x) + 0.5f) / float(tileWidth), t = (float(y) + 0.5f) / float(tileHeight);
                // Samples at pixel centres and maps the tile onto the cropped part of the image:
                // with m = 0.125, s from 0 to 1 covers 0.125 to 0.875.
                const uint8_t* source = texel(image, m + s * (1.0f - 2.0f * m), t);
                uint8_t* target = &atlasImage.levels[0][(size_t(y0 + y) * size_t(layout.side) + size_t(x0 + x)) * 4];
                for (int c = 0; c < 3; ++c)
                    target[c] = uint8_t(source[c] * tintBytes[c] / 255);
                // The whole noise image is stretched over each tile. An image alpha of 200 with a
                // noise alpha of 128 gives 25600 / 255 = 100; without noise the image's alpha is
                // used as it is.
                const int alpha = hasNoise ? source[3] * texel(noise, s, t)[3] / 255 : source[3];
                target[3] = uint8_t(alpha);
            }
        }
    }
    TRenderContext* context = renderContext ? renderContext : engine ? engine->getRenderContext() : nullptr;
    if (context && context->device) {
        platform::Direct3DTexture9* texture = nullptr;
        std::string error;
        if (SUCCEEDED(createTextureFromImage(*context->device, atlasImage, 0, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                             &texture, error)))
            atlas = std::make_unique<CTexture>(texture);
        else
            logWarning("Forest: the billboard atlas was not made: %s", error.c_str());
    }
    if (!billboards && context) {
        billboards = std::make_unique<ForestBillboards>();
        billboards->init(*context);
        billboards->setTiles(float(layout.columns), float(layout.rows));
    }
    size_t counter = 0;
    for (CTreeInstance* instance : instances) {
        const CCoreTree* core = instance->getCore();
        size_t k = 0;
        for (; k < cores.size(); ++k)
            if (cores[k]->getName() == instance->get_core_name())
                break;
        if (k == cores.size() || imagesOfCore[k].empty()) {
            logWarning("There is no billboard registered for coreTree's '%s'", instance->get_core_name().c_str());
            ++counter;
            continue;
        }
        // The tree's place in the list picks the image, so neighbours in the list differ: with 3
        // images, positions 0, 1, 2, 3 take images 0, 1, 2, 0. Skipped trees advance the counter
        // too, so a warning does not shift the others.
        const int index = imagesOfCore[k][counter % imagesOfCore[k].size()];
        ++counter;
        TForestBillboardRecord& record = instance->getBillboard();
        const CTreeModel* tree = core ? core->getTree() : nullptr;
        // Packs row and column into one number: index 5 in 4 columns is 1.25, where 1 is the row
        // and 0.25 the left edge of the column.
        record.tile = float(index) / float(layout.columns);
        // Narrowed by the same share that was cropped from the image, so the tree is not
        // stretched: a width of 8 with margin 0.125 becomes 6.
        record.width = tree ? tree->getBillboardWidth() * (1.0f - 2.0f * margins[size_t(index)]) : 0.0f;
        record.height = tree ? tree->getBillboardHeight() : 0.0f;
        record.light = float(instance->getColour() & 0xFF) * (1.0f / 255.0f);
        const TPoint& p = instance->get_position();
        record.x = p.x;
        record.y = p.y + instance->getHeightOffset();
        record.z = p.z;
        record.alpha = 255.0f;
    }
}
