// The editor's frame: the level scene and the status overlay.
#include "editor/MainWnd.h"

#include "editor/EditorView.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/Engine/EditableManager.h"
#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Pvs.h"
#include "engine/Terrain/Terrain.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/ShadowBatch.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/items/ItemManager.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/waypoints/WaypointManager.h"
#include "models/animated/AnimatedMeshManager.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DFont.h"
#include "platform/Keyboard.h"
#include "editor/KeyState.h"

namespace {

constexpr float kMinFrameTime = 0.001f;
constexpr float kMaxFrameTime = 1.0f;
constexpr float kCameraGroundClearance = 5.0f;
constexpr float kFogStart = 1500.0f;
constexpr float kFogEnd = 5000.0f;
constexpr int kAlphaReference = 127;
constexpr int kOverlayX = 40;
constexpr int kOverlayY = 40;
constexpr int kCommandListX = 50;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kHoverFill = 0xFFE7D4A2;
constexpr int kHoverMargin = 2;

// Each component clamped to 0..1 and rounded to a byte.
uint32_t packColour(const TColor& colour)
{
    const auto byte = [](float component) { return uint32_t(std::lround(std::clamp(component, 0.0f, 1.0f) * 255.0f)); };
    // Alpha lands in the top byte, then red, green and blue, the layout of kWhite and kBlack: a =
    // 1, r = 0.5, g = b = 0 rounds 127.5 up to 128 and gives 0xFF800000.
    return (byte(colour.a) << 24) | (byte(colour.r) << 16) | (byte(colour.g) << 8) | byte(colour.b);
}

// A null manager draws nothing, so callers can pass a getter's result unchecked.
void renderManager(CEditableManager* manager, TRenderContext& context)
{
    if (manager)
        manager->render(context);
}

} // namespace

void CMainWnd::render()
{
    renderScene();
}

void CMainWnd::updateFrameTime()
{
    const float real = std::clamp(float(frameStopwatch.lap()), kMinFrameTime, kMaxFrameTime);
    renderContext.elapsed = real;
    renderContext.gameStep = real * CEngine::instance()->getTimeScale();
    renderContext.gameTime += renderContext.gameStep;
}

void CMainWnd::renderScene()
{
    if (!isLevelLoaded() || renderingScene)
        return;
    // Turns away a nested call while a frame is being drawn. Nothing below returns early, so the
    // last statement always gets to clear it; a new early return would have to clear it too.
    renderingScene = true;
    CEngine* engine = CEngine::instance();
    CGame* game = CGame::instance();
    updateFrameTime();
    IOManager* input = engine->getInput();
    if (input && (view->hasFocus() || firstFrame)) {
        input->update();
        // A tap between two frames counted for this one only: a key let go
        // stops its move from the next frame on.
        platform::settleKeyStates();
        // The move axes are zeroed before the camera is updated, so a Ctrl combination does not
        // also slide it. The look axes keep their values.
        if (isKeyHeld(VK_CONTROL)) {
            input->actions.moveX = 0.0f;
            input->actions.moveY = 0.0f;
        }
    }
    firstFrame = false;
    camera.update(renderContext.gameStep);
    const TPoint eye = camera.getPosition();
    const float ground = engine->getTerrainHeight(eye);
    // Lifts the camera only once it is below the terrain: with ground at 10, an eye at 9 goes to
    // 15, while one at 10.5 stays. This must precede apply, or the frame would be drawn from under
    // the ground.
    if (ground > eye.y)
        camera.setPosition(TPoint(eye.x, ground + kCameraGroundClearance, eye.z));
    camera.apply(renderContext, false);

    if (renderContext.r_wireframe)
        setWireframeFill();
    else
        setSolidFill();
    renderContext.stats[0].reset();
    const CAtmosphere* atmosphere = engine->getAtmosphere();
    const uint32_t fogColour = atmosphere ? packColour(atmosphere->getFogColor()) : 0;
    // True only with an atmosphere, so the fog branches below may dereference the pointer without
    // another check.
    const bool fog = renderContext.r_fog && atmosphere;
    if (fog) {
        enableFog(fogColour, kFogStart, kFogEnd, atmosphere->getFogDensity());
        engine->getShaders()->setFogDensity(atmosphere->getFogDensity());
    }
    // The background takes the fog colour even while r_fog is off; without an atmosphere it is 0.
    clearTargetAndDepth(fogColour);
    // Unless r_sky_fog is set, fog is lifted for the sky alone and put back with the same settings
    // for the terrain and what follows.
    if (fog && !renderContext.r_sky_fog)
        disableFog();
    engine->renderSky();
    if (fog && !renderContext.r_sky_fog)
        enableFog(fogColour, kFogStart, kFogEnd, atmosphere->getFogDensity());
    engine->renderTerrain();
    renderContext.r_forest = showFlags[SHOW_TREES];
    renderContext.r_static_meshes = showFlags[SHOW_MESHES];
    engine->renderStaticMeshes();
    if (showFlags[SHOW_ITEMS])
        renderManager(game->getItemManager(), renderContext);
    if (showFlags[SHOW_UNITS]) {
        // Units advance only in frames that show them, so hiding them also stops their update
        // here. The animated meshes below work the same way.
        game->getArmyManager()->update(renderContext.gameStep);
        game->getArmyManager()->render(renderContext);
    }
    engine->updateGlare();
    if (showFlags[SHOW_WAYPOINTS])
        renderManager(game->getWaypointManager(), renderContext);
    if (showFlags[SHOW_VOLUMES])
        renderManager(game->getVolumeManager(), renderContext);
    if (showFlags[SHOW_ANIMATED_MESHES]) {
        // SHOW_MESHES may have cleared this flag above. It is raised before the animated meshes
        // are drawn and stays raised for the later passes, until the next frame assigns it again.
        renderContext.r_static_meshes = true;
        game->getAnimatedMeshManager()->update(renderContext.gameStep);
        game->getAnimatedMeshManager()->render(renderContext);
    }
    disableFog();
    if (renderContext.r_collisions)
        drawCollisionShapes();

    // The passes below blend over the finished solid scene. With depth writes off, what they draw
    // cannot hide what is drawn after them.
    disableZWrite();
    disableAlphaTest();
    engine->getShadows()->render(renderContext);
    StaticMeshManager* meshes = engine->getStaticMeshes();
    meshes->renderGroup(renderContext, 1);
    game->getAnimatedMeshManager()->renderBlended(renderContext);
    engine->renderGlare();
    engine->presentSceneTarget();
    // Fog and the depth buffer are set anew after presentSceneTarget, so mesh group 2 and the
    // editor's marks do not depend on the state it leaves.
    disableFog();
    enableZBuffer();
    meshes->renderGroup(renderContext, 2);
    if (tools.isSelectingRegion()) {
        // Only the stencil flag is given, so colour and depth survive and the 0 and 1.0f arguments
        // are ignored. The region box starts from a stencil filled with kStencilClear.
        renderContext.device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, CEditTools::kStencilClear);
        tools.drawRegionBox(renderContext);
    }
    enableAlphaTest(kAlphaReference);
    // Off since the shadow pass. This is the only place in the frame that turns depth writes back
    // on, so the next frame's solid geometry depends on it.
    enableZWrite();
    if (CEditableManager* manager = getCurrentManager()) {
        manager->drawBoundingBoxes(renderContext, getSelection(), kSelectionColor);
        // The comparison also protects drawSquadronNames, which casts the selected elements to
        // units without a check.
        if (manager == game->getArmyManager() && showFlags[SHOW_SQUADRON_NAMES])
            drawSquadronNames();
    }
    disableAlphaTest();
    renderingScene = false;
}

// The level's collision shapes, each once: the grid lists a shape in every
// cell it covers.
void CMainWnd::drawCollisionShapes()
{
    const CCollisionGrid* grid = CGame::instance()->getCollisionGrid();
    if (!grid)
        return;
    std::vector<CCollisionShape*> listed;
    grid->collectAll(listed);
    std::set<CCollisionShape*> drawn;
    // A shape listed under four cells comes up four times, but insert succeeds only for the first.
    for (CCollisionShape* shape : listed)
        if (drawn.insert(shape).second)
            shape->renderDebug(renderContext);
}

// Each squadron of the selected units, named once over its first selected unit.
void CMainWnd::drawSquadronNames()
{
    std::set<const CSquadron*> named;
    for (CSpatialElem* element : getSelection()) {
        // Valid only while the army manager is current, which renderScene checks before calling.
        // Units without a squadron get no label.
        const CSquadron* squadron = static_cast<CUnitInstance*>(element)->getSquadron();
        if (squadron && named.insert(squadron).second)
            drawText3D(element->get_position(), renderContext, kWhite, squadron->get_name().c_str());
    }
}

// Reads the block counters and the camera matrix that renderScene leaves behind, so it belongs
// after the scene.
void CMainWnd::renderOverlay()
{
    if (!isLevelLoaded())
        return;
    drawOverlayLines();
    drawHoverText();
}

void CMainWnd::drawOverlayLines()
{
    CEngine* engine = CEngine::instance();
    CTerrain* terrain = engine->getTerrain();
    CPVS* pvs = engine->getPVS();
    const TPoint& pickedPoint = tools.getPickedPoint();
    drawText3Df(tools.getRegionStart(), renderContext, kWhite, "min_point");
    drawText3Df(tools.getRegionEnd(), renderContext, kWhite, "max_point");
    // Each drawText result is added to y, so a line starts where the previous one ended; a new
    // line must do the same.
    int y = kOverlayY;
    y += drawText(kOverlayX, y, kWhite, "%lf %lf %lf", double(pickedPoint.x), double(pickedPoint.y), double(pickedPoint.z));
    y += drawText(kOverlayX, y, kWhite, "Modified: %s", isModified() ? "YES" : "NO");
    int cameraColumn = 0, cameraRow = 0, pickedColumn = 0, pickedRow = 0;
    const TPoint eye = camera.getPosition();
    if (terrain) {
        terrain->getBlockCoords(eye, cameraColumn, cameraRow);
        terrain->getBlockCoords(pickedPoint, pickedColumn, pickedRow);
    }
    // -1 stands for a level without a PVS. Likewise, the block coordinates stay (0, 0) without
    // terrain.
    const float cellValue = pvs ? pvs->getValue(eye, pickedPoint) : -1.0f;
    // The last two numbers are block counts for the whole frame, reset in renderScene, not answers
    // about the picked block.
    y += drawText(kOverlayX, y, kWhite,
                  "Cell Height: %f Camera Y: %f (%d, %d)->(%d, %d) Occluded by PVS: %d Visible by frustum: %d",
                  double(cellValue), double(eye.y), cameraColumn, cameraRow, pickedColumn, pickedRow,
                  renderContext.stats[0].counters[CTerrain::kPVSCulledBlocksCounter],
                  renderContext.stats[0].counters[CTerrain::kDrawnBlocksCounter]);
    if (terrain) {
        const TPoint cameraTop = terrain->getBlockTopPoint(cameraColumn, cameraRow);
        const TPoint pickedTop = terrain->getBlockTopPoint(pickedColumn, pickedRow);
        y += drawText(kOverlayX, y, kWhite, "Cell Max Height: %1.2f", double(cameraTop.y));
        y += drawText(kOverlayX, y, kWhite, "Cell Max Height Dest: %1.2f", double(pickedTop.y));
        drawText3Df(pickedTop, renderContext, kWhite, "MaxPoint");
    }
    if (isKeyHeld(VK_SPACE) && isKeyHeld(VK_CONTROL)) {
        const CCommandStack& commands = getCommandStack();
        y += drawText(kOverlayX, y, kWhite, "Undo Commands");
        // Descriptions are passed through "%s", so a percent sign in one is printed rather than
        // read as a format.
        for (const CCommand* command : commands.getUndoList())
            y += drawText(kCommandListX, y, kWhite, "%s", CCommandStack::describe(*command).c_str());
        y += drawText(kOverlayX, y, kWhite, "Redo Commands");
        for (const CCommand* command : commands.getRedoList())
            y += drawText(kCommandListX, y, kWhite, "%s", CCommandStack::describe(*command).c_str());
        y += drawText(kOverlayX, y, kWhite, "%d Objects selected. GM = %p", int(getSelection().size()),
                      static_cast<const void*>(getCurrentManager()));
    }
}

void CMainWnd::drawHoverText()
{
    const std::string& hoverText = tools.getHoverText();
    if (hoverText.empty())
        return;
    const TPoint projected = camera.getViewProjection().transformCoord(tools.getHoverPosition());
    // Projected depth runs from 0 at the near plane to 1 at the far one; a point outside that
    // range gets no text.
    if (projected.z < 0.0f || projected.z > 1.0f)
        return;
    const float width = float(renderContext.backBufferWidth);
    const float height = float(renderContext.backBufferHeight);
    // Maps -1..1 to pixels, with y flipped because the screen counts downwards: on an 800 by 600
    // buffer, (0, 0.5) becomes (400, 150).
    const float x = width * (projected.x + 1.0f) / 2.0f;
    const float y = (1.0f - projected.y) * height / 2.0f;
    RECT measured = {0, 0, 0, 0};
    // DT_CALCRECT only fills in the rectangle's size and draws nothing.
    getFont()->DrawText(hoverText.c_str(), -1, &measured, platform::DT_CALCRECT, kBlack);
    const float left = x - float(measured.right - measured.left) / 2.0f;
    const float top = y - float(measured.bottom - measured.top) / 2.0f;
    const int32_t textLeft = int32_t(left), textTop = int32_t(top);
    // Only the corner is truncated; the measured size is kept, so the text still fits. Centred on
    // x = 400, a text 61 wide starts at 369 and ends at 430, and the box spans 367 to 432.
    RECT text = {textLeft, textTop, textLeft + measured.right - measured.left, textTop + measured.bottom - measured.top};
    const float l = float(text.left - kHoverMargin), r = float(text.right + kHoverMargin);
    const float t = float(text.top - kHoverMargin), b = float(text.bottom + kHoverMargin);
    disableZWrite();
    disableCulling();
    TScreenVertex quad[4];
    // Strip order, top pair and then bottom pair, so the two triangles share a diagonal and fill
    // the box.
    const float corners[4][2] = {{l, t}, {r, t}, {l, b}, {r, b}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].colour = kHoverFill;
    }
    drawScreenTriangleStrip(quad, nullptr, 2);
    drawRect2D(l, r, t, b, kBlack);
    getFont()->DrawText(hoverText.c_str(), -1, &text, platform::DT_LEFT | platform::DT_TOP, kBlack);
    restoreFaceCulling();
    enableZWrite();
}
