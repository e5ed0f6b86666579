// Drawing the forest: the wind, the per-block choice between full trees,
// trees culled one by one and billboards only, and the three passes over the
// trees drawn in 3D.

#include <algorithm>
#include <cmath>

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Trees/CoreTree.h"
#include "engine/Trees/Forest.h"
#include "engine/Trees/ForestBillboards.h"
#include "engine/Trees/TreeInstance.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Matrix.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/Texture.h"
#include "platform/Direct3DDevice9.h"

namespace {

constexpr int kWindConstantsRegister = 53;
constexpr int kFirstWindMatrixRegister = 54;
constexpr int kFogRowRegister = 82;
// Counters of the statistics blocks the forest fills.
constexpr int kTreesCounter = 4;
// The forest counts these in stats[1] during a frame, and endRender adds them to stats[0].
constexpr int kTreeTrianglesCounter = 5;
constexpr int kBillboardsCounter = 6;
constexpr float kDegrees = 3.14159265f / 180.0f;
// For each matrix, the speed factor of the pitch and then of the yaw. They differ so that the four
// matrices do not sway in step.
const float kWindPairs[CForest::kWindMatrices][2] = {{0.15f, 0.17f}, {0.25f, 0.15f}, {0.19f, 0.05f}, {0.15f, 0.22f}};

// The terrain's cell flags are passed on as these modes, so the values must agree with the flags.
// A flag of 0 means the block is not drawn.
enum { kModeWhole = 1, kModeCulled = 2, kModeBillboards = 3 };

// Yaw about y, then pitch about x, as rows for the shader (transposed).
void uploadSway(platform::Direct3DDevice9& device, int reg, float yaw, float pitch)
{
    TMatrix a, b;
    a.setRotationY(yaw);
    b.setRotationX(pitch);
    const TMatrix rotation = (b * a).transposed();
    device.SetVertexShaderConstantF(UINT(reg), &rotation.m[0][0], 4);
}

} // namespace

void CForest::updateWind(TRenderContext& context)
{
    if (!context.device)
        return;
    const float constants[4] = {1020.01f, 1020.01f, 1020.01f, 1020.01f};
    context.device->SetVertexShaderConstantF(kWindConstantsRegister, constants, 1);
    // Strength scales both the swing and its speed. At 0.3 the swing is 0.3 * 35 = 10.5 degrees,
    // and the first pair's pitch advances 0.3 * 20 * 0.15 = 0.9 radians per unit of time. Because
    // strength multiplies the whole elapsed time, changing it makes the sway jump to another
    // phase. A strength of 0 gives rotations by zero.
    windPhase = windTime;
    for (int k = 0; k < kWindMatrices; ++k) {
        const float yaw = kDegrees * windStrength * 35.0f * std::cos(windStrength * 20.0f * kWindPairs[k][1] * windPhase);
        const float pitch =
            kDegrees * windStrength * 35.0f * std::sin(windStrength * 20.0f * kWindPairs[k][0] * windPhase);
        uploadSway(*context.device, kFirstWindMatrixRegister + 4 * k, yaw, pitch);
    }
}

void CForest::beginRender(TRenderContext& context)
{
    // Runs even with the wind disabled, so the sway resumes at the current time when it is enabled
    // again.
    windTime += context.elapsed;
    // The terrain marks its distant band from the culling distance, which
    // the console may change between frames.
    if (CEngine* engine = CEngine::instance())
        if (CTerrain* terrain = engine->getTerrain())
            terrain->setTreeCullDistance(zCull);
    CCamera* camera = context.camera;
    // Without a camera the trees are told to face along +z.
    TPoint direction(0.0f, 0.0f, 1.0f);
    if (camera) {
        direction = camera->getTarget() - camera->getPosition();
        direction.normalize();
    }
    // Clones hold their own tree models, so each needs the direction as well as the core it was
    // made from.
    for (CCoreTree* core : cores) {
        if (core->getTree())
            core->getTree()->setCamera(direction);
        for (CCoreTree* clone : core->getClones())
            clone->getTree()->setCamera(direction);
    }
    // Paired with the pop in endRender under the same condition; changing one alone would
    // unbalance the stack.
    if (context.matrixStack)
        context.matrixStack->push();
    // render has already checked the device, which this method and drawInstances rely on.
    platform::Direct3DDevice9& device = *context.device;
    if (!windDisabled)
        updateWind(context);
    if (camera)
        device.SetVertexShaderConstantF(0, &camera->getViewProjectionTransposed().m[0][0], 4);
    device.SetRenderState(D3DRS_COLORVERTEX, TRUE);
    // With textures switched off, the stage passes only the diffuse colour; endRender restores
    // modulation.
    if (!context.r_textures) {
        device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    }
    disableAlphaStates();
    CEngine* engine = CEngine::instance();
    const float density = engine && engine->getShaders() && context.r_fog ? engine->getShaders()->getFogDensity() : 0.0f;
    float fogRow[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (camera) {
        const TMatrix& view = camera->getViewTransposed();
        for (int i = 0; i < 4; ++i)
            fogRow[i] = density * view.m[2][i];
    }
    // Uploaded even when all zero, so that a row from an earlier frame does not keep fogging the
    // trees.
    device.SetVertexShaderConstantF(kFogRowRegister, fogRow, 1);
    if (context.r_wireframe)
        setWireframeFill();
    // This block collects one frame only. Without the reset, endRender would add earlier frames to
    // the totals again.
    context.stats[1].reset();
}

void CForest::endRender(TRenderContext& context)
{
    if (!context.r_textures)
        setModulateTextureStages();
    disableAlphaTest();
    restoreFaceCulling();
    if (context.r_wireframe)
        setSolidFill();
    if (context.matrixStack) {
        context.matrixStack->pop();
        context.matrixStack->apply();
    }
    for (int counter : {kTreesCounter, kTreeTrianglesCounter, kBillboardsCounter})
        context.stats[0].counters[counter] += context.stats[1].counters[counter];
}

// The order matters: the runs fill the list of 3D trees and queue far billboards, drawNearestFirst
// may queue more for trees in that list, and only then are all billboards drawn in one go. With no
// device or no trees nothing happens, and the wind time stands still.
void CForest::render(TRenderContext& context)
{
    if (!context.device || instances.empty())
        return;
    beginRender(context);
    culled.clear();
    // Without blocks, or in whole-forest mode, the terrain's flags are ignored, but distance and
    // frustum still cull each tree.
    if (wholeForest || blocks.empty())
        renderRun(context, 0, int(instances.size()), kModeCulled);
    else
        renderVisibleBlocks(context);
    drawNearestFirst(context);
    if (billboards && atlas) {
        atlas->set(0);
        context.stats[1].counters[kBillboardsCounter] += billboards->render(context);
    }
    endRender(context);
}

void CForest::renderVisibleBlocks(TRenderContext& context)
{
    // Blocks and flags match by index; the shorter list sets the limit, so neither is read past
    // its end.
    const size_t count = std::min(blocks.size(), context.cellFlags.size());
    for (size_t i = 0; i < count; ++i)
        if (context.cellFlags[i] != 0)
            renderRun(context, blocks[i].first, blocks[i].count, context.cellFlags[i]);
}

// Billboard-only runs go to the collector at once; the trees of the other
// runs join the frame's list of trees drawn in 3D.
void CForest::renderRun(TRenderContext& context, int first, int count, int mode)
{
    // A run that does not fit the tree list is refused whole. The sum is formed in size_t so that
    // large values cannot overflow an int.
    if (count <= 0 || first < 0 || size_t(first) + size_t(count) > instances.size())
        return;
    const TPoint eye = context.camera ? context.camera->getPosition() : TPoint();
    if (mode == kModeBillboards) {
        if (billboards)
            for (int i = first; i < first + count; ++i) {
                // Written into the tree's own record, before append copies it.
                instances[size_t(i)]->getBillboard().alpha = 128.0f;
                billboards->append(instances[size_t(i)]->getBillboard());
            }
        return;
    }
    if (mode == kModeCulled) {
        const float limit = zCull * zCull;
        for (int i = first; i < first + count; ++i) {
            CTreeInstance* instance = instances[size_t(i)];
            CVolAABBox box = instance->getWorldBox();
            const TPoint& p = instance->get_position();
            const float dx = p.x - eye.x, dz = p.z - eye.z;
            // Distance is measured on the ground plane, ignoring height, and the limit itself is
            // already out: with zCull 100, offsets of 60 and 80 give 10000 and the tree is
            // dropped. A zCull of 0 drops every tree in this mode. The cheap distance test comes
            // before the frustum test.
            if (dx * dx + dz * dz >= limit || (context.camera && !context.camera->getFrustum().isBoxVisible(box)))
                continue;
            instance->updateLod(eye);
            culled.push_back(instance);
        }
    } else {
        // Blocks marked whole skip both tests, so their trees are drawn even beyond zCull.
        for (int i = first; i < first + count; ++i) {
            instances[size_t(i)]->updateLod(eye);
            culled.push_back(instances[size_t(i)]);
        }
    }
}

// All blocks' trees at once, nearer trees first: the depth test then drops
// most of the leaves they hide before those are shaded, whichever block the
// hidden trees belong to, and the passes' states are set once a frame.
void CForest::drawNearestFirst(TRenderContext& context)
{
    if (culled.empty())
        return;
    const TPoint eye = context.camera ? context.camera->getPosition() : TPoint();
    // Squared distances sort the same as real ones and save the square root. Unlike the culling
    // test, height counts here.
    std::sort(culled.begin(), culled.end(), [&eye](const CTreeInstance* a, const CTreeInstance* b) {
        return eye.squaredDistance(a->get_position()) < eye.squaredDistance(b->get_position());
    });
    drawInstances(context, culled);
}

// Goes through the list once per pass, not once per tree, so shader and culling are set once for
// each pass. The nearest-first order of the list holds within both the branch and the leaf pass.
void CForest::drawInstances(TRenderContext& context, const std::vector<CTreeInstance*>& list)
{
    platform::Direct3DDevice9& device = *context.device;
    TRenderStats& pass = context.stats[1];
    if (context.r_collisions)
        for (CTreeInstance* instance : list)
            instance->renderDebug(context);
    device.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // A tree counts once, by its branches; every pass adds its triangles.
    auto count = [&](int triangles, bool tree) {
        // A call that drew no triangles adds no tree either.
        if (triangles > 0) {
            pass.counters[kTreesCounter] += tree ? 1 : 0;
            pass.counters[kTreeTrianglesCounter] += triangles;
        }
    };
    if (context.r_forest_branches) {
        setLinearFilter(0);
        setCullCW();
        for (CTreeInstance* instance : list) {
            CCoreTree* core = instance->getCore();
            // Trees of one kind share a core, so the core must be told which tree is next before
            // each begin and render.
            core->setCurrentInstance(instance);
            core->beginBranches();
            count(core->renderBranches(), true);
        }
    }
    // Fronds need no pass of their own: they draw in the leaves' calls.
    CShaderManager::unsetShaders();
    CEngine* engine = CEngine::instance();
    if (context.r_forest_leaves && engine && engine->getShaders()) {
        engine->getShaders()->setShader(CCoreTree::kLeafShader);
        // Leaves are visible from both sides; endRender restores face culling.
        disableCulling();
        for (CTreeInstance* instance : list) {
            CCoreTree* core = instance->getCore();
            core->setCurrentInstance(instance);
            core->beginLeaves();
            count(core->renderLeaves(), false);
        }
        CShaderManager::unsetShaders();
    }
    // Only queues the records; render draws them after this method returns. A tree can thus appear
    // in 3D and as a billboard in the same frame.
    if (context.r_forest_billboards && billboards)
        for (CTreeInstance* instance : list)
            if (instance->isBillboardVisible())
                billboards->append(instance->getBillboard());
}

// Elements that are not trees are skipped. Depth writes are off so that the translucent boxes do
// not hide each other or what is drawn later, and the states are put back at the end.
void CForest::drawBoundingBoxes(TRenderContext&, const VInstances& list, D3DCOLOR colour)
{
    enableAdditiveBlend();
    disableCulling();
    disableZWrite();
    for (CSpatialElem* element : list)
        if (const CTreeInstance* instance = dynamic_cast<const CTreeInstance*>(element))
            drawSolidBox(instance->getWorldBox().worldMin(), instance->getWorldBox().worldMax(), colour);
    enableZWrite();
    disableAlphaBlend();
    restoreFaceCulling();
}
