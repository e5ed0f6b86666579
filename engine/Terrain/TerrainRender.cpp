// The terrain's blocks: filling them after a load, drawing them through the
// "Terrain" shader, their device buffers, and the tree shadows baked into the
// colour and light maps.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Engine/Engine.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "platform/Direct3DBuffer9.h"
#include "platform/Direct3DDevice9.h"

namespace {

// Handed to setShader in prepareRender; the matching unsetShaders calls are in drawBlockMap and
// endRender.
const char kTerrainShader[] = "Terrain";
constexpr D3DCOLOR kBoxColour = 0xFFFF7FFF;

// Rows and Quadrants are triangle strips and Coarse is a plain triangle list. The joins between
// blocks, the primitive type and the primitive count in drawRun all follow from this answer.
bool isStrip(TTerrainMesh mesh)
{
    return mesh != TTerrainMesh::Coarse;
}

// Indices between one block's copy of a mesh and the next in a run.
int runJoin(TTerrainMesh mesh)
{
    // A strip needs two extra indices to jump to the next block without drawing a visible
    // triangle; a list needs none, because its triangles do not share indices.
    return isStrip(mesh) ? 2 : 0;
}

// A mesh repeated for `blocks` blocks of `VERTICES` vertices each, every
// block's copy moved to its vertices. A strip's copies are joined by
// repeating the last index and the next one's first; the strips have an even
// length, so every block's triangles keep their winding.
std::vector<uint32_t> runIndices(const std::vector<uint16_t>& mesh, TTerrainMesh kind, int blocks)
{
    std::vector<uint32_t> indices;
    if (mesh.empty())
        return indices;
    indices.reserve((mesh.size() + size_t(runJoin(kind))) * size_t(blocks));
    for (int b = 0; b < blocks; ++b) {
        // The indices are 32 bits wide because they address the vertices of all blocks in one
        // buffer, which can pass the 16-bit range a single block's mesh uses.
        const uint32_t base = uint32_t(b * CTerrainBlock::VERTICES);
        for (uint16_t index : mesh)
            indices.push_back(base + index);
        // With V vertices a block, the strip 0 1 2 3 becomes 0 1 2 3 3 V V V+1 V+2 V+3. The second
        // copy starts at position 6, an even one, so its winding matches the first. No join
        // follows the last block, and drawRun allows for that.
        if (b + 1 < blocks && isStrip(kind)) {
            indices.push_back(base + mesh.back());
            indices.push_back(base + uint32_t(CTerrainBlock::VERTICES) + mesh.front());
        }
    }
    return indices;
}

// The order has to match the `meshes` array in createBuffers and the enumerators' own values,
// since bindBuffers and drawRun pick a buffer by int(mesh).
constexpr TTerrainMesh kMeshes[3] = {TTerrainMesh::Rows, TTerrainMesh::Quadrants, TTerrainMesh::Coarse};

// A missing matrix stack or camera counts as identity. The product is transposed so that each of
// the four shader constants holds one column, ready for a dot product with the position.
TMatrix worldViewProjection(const TRenderContext& context)
{
    const TMatrix world = context.matrixStack ? *context.matrixStack->getTop() : TMatrix::identity();
    const TMatrix viewProjection = context.camera ? context.camera->getViewProjection() : TMatrix::identity();
    return (world * viewProjection).transposed();
}


} // namespace

// Sets the box, the texture coordinates of the first and last vertices, and every vertex's height
// and alpha. buildVertices is called only after all of these are in place, so new inputs belong
// above that call.
void CTerrain::fillBlock(int i, int j)
{
    CTerrainBlock& block = blocks[i][j];
    block.textures[0] = texture1;
    block.textures[1] = texture2;
    // The box runs from height 0 to the highest the settings allow, not to the block's own highest
    // sample, so the view test in renderBlock works with a box that may be taller than the ground
    // in it.
    block.minCorner = TPoint(minCorner.x + float(i) * blockSize.x, 0.0f, minCorner.z + float(j) * blockSize.z);
    block.maxCorner =
        TPoint(minCorner.x + float(i + 1) * blockSize.x, settings.maxHeight, minCorner.z + float(j + 1) * blockSize.z);
    TTerrainVertex& first = block.vertices[0];
    first.u1 = first.v1 = settings.scaleTexture1;
    first.u2 = first.v2 = settings.scaleTexture2;
    // The third set of coordinates spans the whole terrain once, with u running backwards. With
    // numcells 4, block i = 1 goes from u3 = 0.75 at its first vertex to 0.5 at its last.
    first.u3 = 1.0f - float(i) / float(numcells);
    first.v3 = float(j) / float(numcells);
    TTerrainVertex& last = block.vertices[CTerrainBlock::VERTICES - 1];
    last.u1 = last.v1 = last.u2 = last.v2 = 0.0f;
    last.u3 = 1.0f - float(i + 1) / float(numcells);
    last.v3 = float(j + 1) / float(numcells);
    for (int k = 0; k < CTerrainBlock::SIDE; ++k) {
        for (int l = 0; l < CTerrainBlock::SIDE; ++l) {
            // The sample maps are read from their far end. With nsamples 65, block j = 0 starts at
            // row 64 and block j = 1 at row 48, and columns follow i in the same way.
            const int row = nsamples - 1 - (16 * j + k);
            const int column = nsamples - 1 - (16 * i + l);
            TTerrainVertex& v = block.vertices[CTerrainBlock::SIDE * k + l];
            v.y = getSampleHeight(row, column);
            // The blend alpha goes in the top byte of the vertex colour; the other three bytes
            // stay white.
            v.diffuse = uint32_t(alphaAt(row, column)) << 24 | 0x00FFFFFFu;
        }
    }
    block.normal = TPoint();
    block.buildVertices();
    // The same number, i * numcells + j, indexes cellFlags and the block runs. Blocks next to each
    // other in that order are therefore next to each other in the vertex buffer, which is what
    // lets drawRun cover several with one call.
    block.baseVertex = (i * numcells + j) * CTerrainBlock::VERTICES;
}

// Without an alpha map the ground is texture1 alone.
uint8_t CTerrain::alphaAt(int row, int column) const
{
    if (!alphaMap || !alphaMap->getPixels())
        return 255;
    // The map is read as one byte per pixel, and row and column must lie within it.
    return alphaMap->getPixels()[size_t(row) * size_t(alphaMap->width) + size_t(column)];
}

void CTerrain::buildBlocks()
{
    for (int i = 0; i < numcells; ++i)
        for (int j = 0; j < numcells; ++j)
            fillBlock(i, j);
}

// One vertex buffer holds every block, one after the other, so a frame binds
// it once; the meshes are made once for all blocks.
void CTerrain::createBuffers(TRenderContext& context)
{
    platform::Direct3DDevice9& device = *context.device;
    const UINT blockBytes = UINT(CTerrainBlock::VERTICES * sizeof(TTerrainVertex));
    const UINT count = UINT(numcells * numcells);
    // A buffer that already exists is left alone, so bindBuffers can call this before every run
    // and pay only for what is missing.
    if (!vertexBuffer && SUCCEEDED(device.CreateVertexBuffer(blockBytes * count, D3DUSAGE_WRITEONLY, TTerrainVertex::FVF,
                                                             D3DPOOL_DEFAULT, &vertexBuffer))) {
        void* data = nullptr;
        if (SUCCEEDED(vertexBuffer->Lock(0, 0, &data, 0))) {
            for (int i = 0; i < numcells; ++i)
                for (int j = 0; j < numcells; ++j)
                    std::memcpy(static_cast<uint8_t*>(data) + size_t(blocks[i][j].baseVertex) * sizeof(TTerrainVertex),
                                blocks[i][j].vertices, blockBytes);
            vertexBuffer->Unlock();
        }
        context.vertexBufferBytes += int32_t(blockBytes * count);
    }
    // The element type decides the format: uint16_t meshes become 16-bit index buffers and the
    // uint32_t runs become 32-bit ones. An empty mesh gets no buffer, and bindBuffers then refuses
    // to draw with it.
    auto makeIndices = [&](platform::Direct3DIndexBuffer9*& buffer, const auto& indices) {
        const UINT size = UINT(sizeof(indices[0]));
        const UINT bytes = UINT(indices.size() * size);
        if (buffer || indices.empty() ||
            FAILED(device.CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, size == 4 ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                            D3DPOOL_DEFAULT, &buffer)))
            return;
        void* data = nullptr;
        if (SUCCEEDED(buffer->Lock(0, 0, &data, 0))) {
            std::memcpy(data, indices.data(), bytes);
            buffer->Unlock();
        }
        context.indexBufferBytes += int32_t(bytes);
    };
    const std::vector<uint16_t>* meshes[3] = {&gridStrip, &quadrantStrip, &coarseList};
    for (int m = 0; m < 3; ++m) {
        makeIndices(meshIndexBuffers[m], *meshes[m]);
        // Tested here as well as inside makeIndices, because the argument is built before the call
        // and would otherwise be worked out again for every run drawn.
        if (!runIndexBuffers[m])
            makeIndices(runIndexBuffers[m], runIndices(*meshes[m], kMeshes[m], int(count)));
    }
}

// Creates whatever is missing, then binds the shared vertex buffer and the mesh for a single
// block. On false nothing has been bound and the caller must not draw.
bool CTerrain::bindBuffers(TRenderContext& context, TTerrainMesh mesh)
{
    if (!valid || !context.device)
        return false;
    createBuffers(context);
    platform::Direct3DIndexBuffer9* indices = meshIndexBuffers[int(mesh)];
    if (!vertexBuffer || !indices)
        return false;
    context.device->SetStreamSource(0, vertexBuffer, 0, sizeof(TTerrainVertex));
    context.device->SetIndices(indices);
    return true;
}

void CTerrain::releaseDeviceObjects()
{
    releaseDeviceObject(vertexBuffer);
    for (int m = 0; m < 3; ++m) {
        releaseDeviceObject(meshIndexBuffers[m]);
        releaseDeviceObject(runIndexBuffers[m]);
    }
    // Runs still waiting to be drawn are dropped along with the buffers.
    openRun.count = 0;
    closedRuns.clear();
    // Goes over the full array rather than numcells, so blocks outside the current terrain size
    // are released too.
    for (int i = 0; i < MAX_CELLS; ++i)
        for (int j = 0; j < MAX_CELLS; ++j)
            blocks[i][j].release();
}

void CTerrain::restoreDeviceObjects(TRenderContext& context)
{
    if (valid && context.device)
        createBuffers(context);
}

void CTerrain::setTreeCullDistance(float distance)
{
    treeCullDistance = distance;
}

void CTerrain::prepareRender(TRenderContext& context)
{
    // r is the distance from a block's centre to its corner, seen from above. With blocks of 30 by
    // 40 it is 25; a tree distance of 100 then gives farLimit 125 * 125 = 15625 and nearLimit 105
    // * 105 = 11025. Both are squared, to be compared with squared distances.
    const float r = 0.5f * std::sqrt(blockSize.x * blockSize.x + blockSize.z * blockSize.z);
    const float d = treeCullDistance;
    farLimit = (d + r) * (d + r);
    nearLimit = (0.8f * d + r) * (0.8f * d + r);
    // The limits and flags are set before the early return below, because render goes on to
    // renderBlock even when there is no device or shader, and renderBlock writes to cellFlags.
    const size_t flags = size_t(numcells) * size_t(numcells);
    if (context.cellFlags.size() != flags)
        context.cellFlags.assign(flags, 0);
    CEngine* engine = CEngine::instance();
    CShaderManager* shaders = engine ? engine->getShaders() : nullptr;
    if (!valid || !context.device || !shaders)
        return;
    platform::Direct3DDevice9& device = *context.device;
    shaders->setShader(kTerrainShader);
    const TMatrix transform = worldViewProjection(context);
    device.SetVertexShaderConstantF(0, &transform.m[0][0], 4);
    const TPoint eye = context.camera ? context.camera->getPosition() : TPoint();
    const CAtmosphere* atmosphere = engine->getAtmosphere();
    // The fog density travels in the fourth component beside the eye position; it is 0 when r_fog
    // is off or there is no atmosphere.
    const float density = context.r_fog && atmosphere ? atmosphere->getFogDensity() : 0.0f;
    setVertexShaderVector(device, 4, eye.x, eye.y, eye.z, density);
    const TColor fog = atmosphere ? atmosphere->getFogColor() : TColor(1.0f, 1.0f, 1.0f, 1.0f);
    const float fogColour[4] = {fog.r, fog.g, fog.b, 1.0f};
    device.SetPixelShaderConstantF(0, fogColour, 1);
    // The colour map (two metres a texel) is magnified wherever the ground
    // can be seen, so it is read without choosing a mip level, which the
    // software rasteriser would otherwise work out for every pixel.
    for (DWORD stage = 0; stage < 3; ++stage) {
        setLinearFilter(stage);
        // Stages 0 and 1 hold the ground textures, whose coordinates run up to the texture scale
        // within one block and so have to repeat. Stage 2 holds the colour map, laid once over the
        // terrain; clamping keeps its borders from being filtered with the opposite edge.
        if (stage < 2) {
            setMipFilterPoint(stage);
            setWrapAddressing(stage);
        } else {
            disableMipFilter(stage);
            setClampAddressing(stage);
        }
    }
    for (int stage = 0; stage < 2; ++stage)
        if (texture1 && texture2)
            (stage == 0 ? texture1 : texture2)->set(stage);
    if (colorMapTexture)
        colorMapTexture->set(2);
}

// Classifies the block against the view, queues it if any of it may be seen, and leaves a flag in
// cellFlags: 0 for out of view, otherwise the frustum's answer, or 1 when there is no camera.
void CTerrain::renderBlock(TRenderContext& context, int i, int j)
{
    CTerrainBlock& block = blocks[i][j];
    uint8_t& flag = context.cellFlags[size_t(i * numcells + j)];
    flag = context.camera ? uint8_t(context.camera->getFrustum().classifyBox(block.box)) : uint8_t(1);
    if (flag == 0)
        return;
    const TTerrainMesh mesh = meshFor(context, i, j);
    const TPoint eye = context.camera ? context.camera->getPosition() : TPoint();
    queueBlock(i * numcells + j, mesh, eye.squaredDistance(block.centre));
    const float distance = eye.squaredDistanceXZ(block.centre);
    // The block is already queued, so this changes only the flag. With the limits 11025 and 15625,
    // a centre 110 away (12100) gets 3 and one 130 away (16900) gets 0, though its ground is still
    // drawn. Height is left out of this distance, while the mesh choice and the sorting include
    // it.
    if (distance > nearLimit)
        flag = distance > farLimit ? 0 : 3;
    ++context.stats[0].counters[kDrawnBlocksCounter];
    context.stats[0].counters[kTerrainTrianglesCounter] += meshPrimitiveCount(mesh);
}

TTerrainMesh CTerrain::meshFor(const TRenderContext& context, int i, int j) const
{
    const TPoint eye = context.camera ? context.camera->getPosition() : TPoint();
    // The limit grows with the longer side of a block, so the switch to the coarse mesh comes
    // after the same number of blocks whatever the terrain's scale.
    const float limit = kCoarseBlockDistance * std::max(blockSize.x, blockSize.z);
    if (eye.squaredDistance(blocks[i][j].centre) > limit * limit)
        return TTerrainMesh::Coarse;
    return context.groundMode == 1 ? TTerrainMesh::Quadrants : TTerrainMesh::Rows;
}

// Extends the open run only when the block directly follows it and uses the same mesh. Blocks 4,
// 5, 6 as Rows, then 7 and 9 as Coarse, give three runs: 4 to 6, 7 alone and 9 alone. A run may
// pass from the end of one column into the next.
void CTerrain::queueBlock(int index, TTerrainMesh mesh, float squaredDistance)
{
    if (openRun.count > 0 && (openRun.first + openRun.count != index || openRun.mesh != mesh)) {
        closedRuns.push_back(openRun);
        openRun.count = 0;
    }
    // The new run starts with a count of 0 because the increment below adds the current block.
    if (openRun.count == 0)
        openRun = TBlockRun{index, 0, mesh, squaredDistance};
    ++openRun.count;
    openRun.nearest = std::min(openRun.nearest, squaredDistance);
}

void CTerrain::flushRun(TRenderContext& context)
{
    if (openRun.count > 0)
        closedRuns.push_back(openRun);
    openRun.count = 0;
    // Nearer runs are drawn first, so ground hidden behind them can fail the depth test before it
    // is shaded. The stable sort keeps runs of equal distance in the order they were queued.
    std::stable_sort(closedRuns.begin(), closedRuns.end(),
                     [](const TBlockRun& a, const TBlockRun& b) { return a.nearest < b.nearest; });
    for (const TBlockRun& run : closedRuns)
        drawRun(context, run);
    closedRuns.clear();
}

void CTerrain::drawRun(TRenderContext& context, const TBlockRun& run)
{
    if (!bindBuffers(context, run.mesh))
        return;
    platform::Direct3DIndexBuffer9* indexBuffer = runIndexBuffers[int(run.mesh)];
    if (!indexBuffer)
        return;
    // The stride must match the layout runIndices makes. For a strip of 100 indices it is 102; a
    // run of 3 blocks from block 4 starts at index 408 and uses 3 * 102 - 2 = 304 indices, the
    // join after the last block left out, which makes 302 triangles.
    const int stride = meshIndexCount(run.mesh) + runJoin(run.mesh);
    const int indices = run.count * stride - runJoin(run.mesh);
    const bool strip = isStrip(run.mesh);
    // Replaces the single-block indices that bindBuffers has just set.
    context.device->SetIndices(indexBuffer);
    // The base vertex is 0 and the vertex range is the whole buffer, because the run's indices
    // already include each block's offset.
    context.device->DrawIndexedPrimitive(strip ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST, 0, 0,
                                         UINT(numcells * numcells * CTerrainBlock::VERTICES), UINT(run.first * stride),
                                         UINT(strip ? indices - 2 : indices / 3));
}

void CTerrain::render(TRenderContext& context)
{
    if (!valid)
        return;
    prepareRender(context);
    for (int i = 0; i < numcells; ++i)
        for (int j = 0; j < numcells; ++j)
            renderBlock(context, i, j);
    // The ground has to be drawn before the block map, which takes the shader off and changes the
    // fill mode.
    flushRun(context);
    if (context.r_helpers)
        drawBlockMap(context);
    endRender(context);
}

// A small map of the blocks in the top left corner: black not drawn, green
// wholly in view, red partly in view or distant.
void CTerrain::drawBlockMap(TRenderContext& context)
{
    CShaderManager::unsetShaders();
    setWireframeFill();
    for (int i = 0; i < numcells; ++i) {
        for (int j = 0; j < numcells; ++j) {
            const uint8_t flag = context.cellFlags[size_t(i * numcells + j)];
            // Flag 3, the distant blocks, shows red as well, but only flag 2 also gets its box
            // drawn in the world.
            const D3DCOLOR colour = flag == 0 ? 0xFF000000 : flag == 1 ? 0xFF00FF00 : 0xFFFF0000;
            const float left = 10.0f + 4.0f * float(i);
            const float top = 10.0f + 4.0f * float(j);
            drawRect2D(left, left + 4.0f, top, top + 4.0f, colour);
            if (flag == 2)
                drawSolidBox(blocks[i][j].minCorner, blocks[i][j].maxCorner, kBoxColour);
        }
    }
    if (!context.r_wireframe)
        setSolidFill();
}

void CTerrain::endRender(TRenderContext& context)
{
    // After render the queue is already empty and this draws nothing. Blocks queued through
    // renderBlock and not yet flushed are drawn here, while the shader and textures are still set.
    flushRun(context);
    CShaderManager::unsetShaders();
    if (!context.device)
        return;
    for (DWORD stage = 0; stage < 3; ++stage)
        context.device->SetTexture(stage, nullptr);
    setClampAddressing(2);
    setWrapAddressing(2);
    setModulateTextureStages();
    // Turns stage 2 off for fixed-function drawing that follows, since the terrain is what used a
    // third texture.
    context.device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

void CTerrain::createShadowBuffer()
{
    const int w = lightMap ? lightMap->width : 0;
    // 255 means no shadow. The buffer is a square with the light map's width as its side; without
    // a light map it is empty, and stampShadow and blendShadows then do nothing.
    shadowBuffer.assign(size_t(w) * size_t(w), 255);
}

void CTerrain::stampShadow(const TPoint& point, const uint8_t* pixels, int width, int height)
{
    const int w = lightMap ? lightMap->width : 0;
    if (!valid || !pixels || w <= 0 || width <= 0 || height <= 0 || shadowBuffer.size() != size_t(w) * size_t(w))
        return;
    float u, v;
    toUV(point, u, v);
    // The range is checked before the conversion to int, which is undefined for values that do not
    // fit. It reaches beyond 0..1 so that a shadow centred just outside the terrain can still fall
    // across its edge; the loops below cut off the rest.
    if (!std::isfinite(u) || !std::isfinite(v) || u < -1.0f || u > 2.0f || v < -1.0f || v > 2.0f)
        return;
    // The map runs against u and v. With w = 101, u = 0.25 and a picture 9 wide, the first column
    // is 75 - 4 + 1 = 72 and the last 80.
    const int column0 = int((1.0f - u) * float(w - 1)) - (width - 1) / 2 + 1;
    const int row0 = int((1.0f - v) * float(w - 1)) - (height - 1) / 2 + 1;
    for (int a = 0; a < height; ++a) {
        const int row = row0 + a;
        if (row < 0 || row >= w)
            continue;
        for (int b = 0; b < width; ++b) {
            const int column = column0 + b;
            if (column < 0 || column >= w)
                continue;
            uint8_t& cell = shadowBuffer[size_t(row) * size_t(w) + size_t(column)];
            // Shadows multiply, so overlapping ones get darker: a stamp value of 128 takes 255 to
            // 127, and a second one takes that to 63.
            cell = uint8_t((int(pixels[size_t(a) * size_t(width) + size_t(b)]) * int(cell)) >> 8);
        }
    }
}

// Pixels beyond the smaller of the colour and light maps are left as they are;
// the shadow buffer has the light map's size, so without one nothing blends.
void CTerrain::blendShadows()
{
    if (CEngine* engine = CEngine::instance())
        engine->reportProgressStep("Blending tree shadows with the terrain...");
    const int w = lightMap ? lightMap->width : 0;
    if (w > 0 && lightMap->getPixels() && colorMap && colorMap->getPixels() &&
        shadowBuffer.size() == size_t(w) * size_t(w)) {
        const int bytes = colorMap->bitsPerPixel / 8;
        uint8_t* pixels = colorMap->getPixels();
        uint8_t* light = lightMap->getPixels();
        for (int row = 0; row < std::min(colorMap->height, w); ++row) {
            for (int column = 0; column < std::min(colorMap->width, w); ++column) {
                const float s = float(shadowBuffer[size_t(row) * size_t(w) + size_t(column)]) / 255.0f;
                uint8_t* pixel = pixels + (size_t(row) * size_t(colorMap->width) + size_t(column)) * size_t(bytes);
                // Every byte of the pixel is scaled, whatever the map's depth. With a shadow value
                // of 127, a byte of 200 becomes 99, the fraction being cut off.
                for (int k = 0; k < bytes; ++k)
                    pixel[k] = uint8_t(float(pixel[k]) / 255.0f * s * 255.0f);
                uint8_t& l = light[size_t(row) * size_t(w) + size_t(column)];
                l = uint8_t(float(l) / 255.0f * s * 255.0f);
            }
        }
    }
    // The swap gives the memory back, which clear() would not. Stamps made after this are refused
    // until createShadowBuffer is called again.
    std::vector<uint8_t>().swap(shadowBuffer);
}

void CTerrain::uploadColorMap()
{
    CEngine* engine = CEngine::instance();
    CTextureManager* textures = engine ? engine->getTextures() : nullptr;
    if (!textures || !colorMapTexture || !colorMap || !colorMap->getFileImage() || !textures->getRenderContext())
        return;
    textures->setTextureType("terrain");
    engine->reportProgressStep("Loading terrain texture to VRAM...");
    // Released until it reports itself unloaded, as a single release need not be enough to do so;
    // the new image is loaded only then.
    while (colorMapTexture->isLoaded())
        colorMapTexture->release();
    colorMapTexture->LoadFromMemory(*textures->getRenderContext(), colorMap->getFileImage(), colorMap->getFileSize());
    // The copy in memory goes once the texture has been loaded, so blendShadows has to run before
    // this method; afterwards it finds no colour map and blends nothing.
    colorMap.reset();
    textures->setTextureType("");
}
