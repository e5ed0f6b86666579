/*
 * Keeps the player's squadron selection, numbered slots and commander, and turns them into a
 * formation preview, scan callbacks and a text of Lua calls. Selecting a squadron takes its mean
 * facing as the preview's yaw; each update then fades the preview, applies the turning input and
 * can take the link point from the squadron's tracker. Rendering draws one marker per living unit
 * from that link point, yaw and scale. Squadrons and units are held as live references, which can
 * turn null between calls, so they are fetched and tested again at each use. A scan runs from
 * activate to releaseTarget, which builds the callback text before the base class ends the scan.
 */
#include "game/orders/UnitOrders.h"

#include <algorithm>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Angles.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/Destination.h"
#include "game/orders/Formator.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedMeshTransition.h"

namespace {

const char kArrowMeshName[] = "dev_squadron_arrow";
const char kEnemyIcon[] = "on_enemy_preview_";
const char kFriendIcon[] = "on_friend_preview_";

// Null counts as having no living units, so the result of a live reference can be passed in
// untested.
bool hasLivingUnits(const CSquadron* squadron)
{
    return squadron && squadron->get_alive_units_count() > 0;
}

StaticMeshManager* staticMeshManager()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getStaticMeshes() : nullptr;
}

} // namespace

CUnitOrders::CUnitOrders() = default;
CUnitOrders::~CUnitOrders() = default;

void CUnitOrders::clearTarget()
{
    CPlayerTargetMarker::clearTarget();
    slots.clear();
    currentSquadron = TLiveRef<CSquadron>();
    // activate returns early while arrowMesh is set, so it must be nulled together with the arrow
    // for the next scan to look the mesh up again.
    arrowMesh = nullptr;
    arrow.reset();
    commander = TLiveRef<CUnitInstance>();
}

void CUnitOrders::setCurrentSquadron(CSquadron* squadron)
{
    // This test comes before any change, so a refused squadron leaves the old selection and its
    // preview untouched. Null passes on and deselects.
    if (squadron && !hasLivingUnits(squadron))
        return;
    // A new selection fades its preview in from nothing.
    previewAlpha = 0.0f;
    // Only a fully shown preview restarts its fade. A hidden one stays hidden, and one that was
    // fading out goes below zero at the next step and becomes hidden.
    if (previewState == PREVIEW_SHOWN)
        previewState = PREVIEW_FADING_IN;
    setSquadron(squadron);
    currentSquadron = TLiveRef<CSquadron>(squadron);
    if (!squadron)
        return;
    // Must follow the assignment of currentSquadron, because resetFormationYaw reads the squadron
    // from there.
    resetFormationYaw();
    CGame* game = CGame::instance();
    CSequencer* sequencer = game ? game->getSequencer() : nullptr;
    // The selection is complete by now; without a sequencer only the selection mark is left out.
    if (!sequencer)
        return;
    for (CUnitInstance* unit : squadron->getUnits())
        if (!unit->has_died())
            sequencer->addAction(new CTimedMeshTransition(unit, kSelectionTransition, kSelectionMark),
                                 kSelectionMarkSeconds, 0.0f);
}

// The facing is computed into a local and copied only on success. With no squadron, no living
// units or a failed computation, the preview keeps its previous yaw.
void CUnitOrders::resetFormationYaw()
{
    const CSquadron* squadron = getCurrentSquadron();
    TPoint centre;
    float yaw = 0.0f;
    if (hasLivingUnits(squadron) && squadron->computeMeanPositionAndYaw(centre, yaw))
        formationYaw = yaw;
}

CSquadron* CUnitOrders::getSquadronInSlot(int slot) const
{
    // A lookup with find leaves the map alone, where the index operator would add an entry for
    // each slot asked about, and writeStatus walks that map.
    const auto found = slots.find(slot);
    return found == slots.end() ? nullptr : found->second.get();
}

void CUnitOrders::setSquadronInSlot(int slot, CSquadron* squadron)
{
    // Keeps a squadron in one slot at most. Moving one from slot 1 to slot 3 leaves slot 1 in the
    // map with an empty reference. Passing null just empties the given slot.
    for (auto& entry : slots)
        if (entry.second.get() == squadron)
            entry.second = TLiveRef<CSquadron>();
    slots[slot] = TLiveRef<CSquadron>(squadron);
}

void CUnitOrders::setCommanderUnit(CUnitInstance* unit)
{
    commander = TLiveRef<CUnitInstance>(unit);
}

void CUnitOrders::setCommander(CUnitInstance* unit)
{
    const CUnitInstance* last = getCommanderUnit();
    const CSquadron* lastSquadron = last ? last->getSquadron() : nullptr;
    const CSquadron* next = unit ? unit->getSquadron() : nullptr;
    // The selection survives only when both the old and the new commander have a squadron and the
    // two are on the same side. A null unit, a unit without a squadron or an old commander that is
    // gone also drops the selection and the slots. The old commander has to be read before
    // setCommanderUnit replaces him.
    if (!lastSquadron || !next || lastSquadron->side != next->side) {
        setCurrentSquadron(nullptr);
        slots.clear();
    }
    setCommanderUnit(unit);
}

void CUnitOrders::lightSquadron(bool on)
{
    const CSquadron* squadron = getCurrentSquadron();
    if (!squadron)
        return;
    for (CUnitInstance* unit : squadron->getUnits())
        if (!unit->has_died())
            unit->setSelectionIndicator(on ? kSquadronLight : 0);
}

std::string CUnitOrders::buildScanCall(const std::string& functionName) const
{
    const CUnitInstance* target = getTarget();
    // With the function name "pick" and nothing under the scan this gives "pick( <point>, nil )",
    // so the Lua function receives two arguments either way.
    return functionName + "( " + getGroundPoint().to_net_code() + ", " + (target ? target->to_net_code() : "nil") +
           " )";
}

void CUnitOrders::enablePreview(bool on)
{
    // Only the direction changes; the alpha goes on from its present value. Switching off at alpha
    // 0.4 therefore takes 0.4 seconds to hide the preview.
    previewState = on ? PREVIEW_FADING_IN : PREVIEW_FADING_OUT;
}

void CUnitOrders::enableYawChange(bool on)
{
    yawChangeEnabled = on;
    CGame* game = CGame::instance();
    if (!game)
        return;
    IOManager* input = CEngine::instance() ? CEngine::instance()->getInput() : nullptr;
    // Null detaches the input from the player's unit while the look axis turns the preview. The
    // test of input also keeps its address from being formed when there is no input manager.
    game->setInputActions(on || !input ? nullptr : &input->actions);
}

void CUnitOrders::activate(int filter)
{
    if (CGame* game = CGame::instance())
        game->getSettings().scanKind = SCAN_ORDER;
    CPlayerTargetMarker::activate(filter);
    // The mesh is looked up once and kept until clearTarget. If it was not found, arrowMesh is
    // still null and the next activate tries again; until then renderPreview leaves the arrow out.
    if (arrowMesh)
        return;
    StaticMeshManager* meshes = staticMeshManager();
    if (meshes && meshes->hasMesh(kArrowMeshName)) {
        arrowMesh = meshes->getCore(kArrowMeshName);
        arrow.reset(meshes->createMeshInstance(kArrowMeshName));
    }
}

CUnitInstance* CUnitOrders::releaseTarget()
{
    // The call text reads the target and the ground point, so it is built before the base class
    // ends the scan. Clearing the name afterwards makes the callback run for one scan only, and it
    // is cleared even when there is no game to queue it.
    if (!scanCallback.empty()) {
        if (CGame* game = CGame::instance())
            game->getScripter()->queueScript(buildScanCall(scanCallback));
        scanCallback.clear();
    }
    actionIconsEnabled = true;
    return CPlayerTargetMarker::releaseTarget();
}

void CUnitOrders::update(float elapsed)
{
    CPlayerTargetMarker::update(elapsed);
    fadePreview(elapsed);
    if (yawChangeEnabled)
        changeFormation();
    const CSquadron* squadron = getCurrentSquadron();
    const CUnitDestinationTracker* tracker = squadron ? squadron->getDestinationTracker() : nullptr;
    // While the flag is on and a tracker exists, this overwrites whatever setLinkPoint stored, at
    // every update.
    if (linkPointFromSquadron && tracker)
        linkPoint = tracker->getPosition();
}

void CUnitOrders::fadePreview(float elapsed)
{
    if (previewState == PREVIEW_FADING_IN) {
        // Alpha changes by one per second. From 0.95, a step of 0.1 gives 1.05, which is cut to 1
        // and ends the fade.
        previewAlpha += elapsed;
        if (previewAlpha > 1.0f) {
            previewAlpha = 1.0f;
            previewState = PREVIEW_SHOWN;
        }
    } else if (previewState == PREVIEW_FADING_OUT) {
        previewAlpha -= elapsed;
        if (previewAlpha < 0.0f) {
            previewAlpha = 0.0f;
            previewState = PREVIEW_HIDDEN;
        }
    }
}

// The look axis turns the preview; each frame "command1" or "command2" is
// down widens or narrows it by one.
void CUnitOrders::changeFormation()
{
    const CEngine* engine = CEngine::instance();
    const IOManager* input = engine ? engine->getInput() : nullptr;
    if (!input)
        return;
    const TInputActions& actions = input->actions;
    // The axis value is scaled to degrees and then to radians: an axis value of 2 turns the
    // preview by 10 degrees. The wrap keeps the sum from growing without bound.
    formationYaw = wrap_angle(formationYaw + actions.lookX * PI_F / 180.0f * kYawDegreesPerAxis);
    if (actions.buttons[SLOT_COMMAND1].down)
        formationScale += 1.0f;
    if (actions.buttons[SLOT_COMMAND2].down)
        formationScale -= 1.0f;
    const CGame* game = CGame::instance();
    const float upper = game ? game->getOptions().formationScaleUpperLimit : kMaxFormationScale;
    // std::clamp requires its lower bound not to exceed the upper one. An option of 0.5 is
    // therefore raised to 1, which fixes the scale at 1.
    formationScale = std::clamp(formationScale, kMinFormationScale, std::max(kMinFormationScale, upper));
}

void CUnitOrders::render(TRenderContext& context)
{
    CPlayerTargetMarker::render(context);
    CSquadron* squadron = getCurrentSquadron();
    // renderPreview dereferences the formator without a test, so a squadron without one has to be
    // stopped here.
    if (previewState != PREVIEW_HIDDEN && squadron && squadron->getFormator())
        renderPreview(context, *squadron);
}

// Where the formator would put each unit around the link point, at the
// preview's scale; the squadron's own scale is left as it was.
void CUnitOrders::renderPreview(TRenderContext& context, const CSquadron& squadron)
{
    const int alpha = int(previewAlpha * 255.0f);
    const D3DCOLOR colour = D3DCOLOR_ARGB(alpha, 255, 255, 255);
    CFormator& formator = *squadron.getFormator();
    // The formator is the squadron's own object, not a copy. The old scale is saved here and put
    // back at the end, so a return added in between would leave the real formation at the
    // preview's scale.
    const float squadronScale = formator.getScale();
    formator.setScale(formationScale);
    enableAlphaBlend();
    for (CUnitInstance* unit : squadron.getUnits())
        if (!unit->has_died())
            renderPreviewSpot(context, placePreviewSpot(formator, *unit), colour);
    if (arrow)
        renderArrow(context, colour);
    disableAlphaBlend();
    formator.setScale(squadronScale);
}

TPoint CUnitOrders::placePreviewSpot(CFormator& formator, const CUnitInstance& unit) const
{
    TDestination spot;
    formator.place(linkPoint, formationYaw, spot, unit.getPlaceIndex());
    const CEngine* engine = CEngine::instance();
    const CTerrain* terrain = engine ? engine->getTerrain() : nullptr;
    // The formator's height is replaced by the ground's only inside the terrain; a spot beyond its
    // edge keeps the height the formator gave it.
    if (terrain && terrain->isInside(spot.loc))
        spot.loc.y = CGame::instance()->getGroundHeight(spot.loc);
    return spot.loc;
}

void CUnitOrders::renderPreviewSpot(TRenderContext& context, const TPoint& spot, D3DCOLOR colour)
{
    CMeshInstance* marker = getMarkerMesh();
    if (!marker)
        return;
    // One mesh serves all the spots and is moved from one to the next. Position and size have to
    // be set before the frustum test, because that test uses the mesh's world box. Without a
    // camera the marker is drawn untested.
    marker->set_position(spot);
    marker->setSize(kPreviewMarkerSize);
    if (!context.camera || marker->getWorldBox().isInFrustum(context.camera->getFrustum()))
        marker->renderWithColor(context, colour, nullptr);
}

// The arrow tilts with the ground under the link point, turns with the
// preview and floats over it.
void CUnitOrders::renderArrow(TRenderContext& context, D3DCOLOR colour)
{
    // A temporary element that only carries the position and yaw which getGroundAlignedMatrix asks
    // for. Without an engine the arrow is turned but not tilted.
    CSpatialElem standing;
    standing.set_position(linkPoint);
    standing.set_yaw(formationYaw);
    TMatrix turn;
    turn.setRotationY(formationYaw);
    const CEngine* engine = CEngine::instance();
    const TMatrix rotation = engine ? engine->getGroundAlignedMatrix(standing) * turn : turn;
    arrow->buildWorldMatrix(linkPoint + TPoint(0.0f, kArrowRise, 0.0f), rotation, TPoint(1.0f, 1.0f, 1.0f), true);
    arrow->renderWithColor(context, colour, nullptr);
}

void CUnitOrders::renderActionIcon(TRenderContext& context)
{
    const CUnitInstance* target = getTarget();
    CGame* game = CGame::instance();
    const CUnitInstance* player = game ? game->getPlayerUnit() : nullptr;
    CTextureManager* textures = CEngine::instance() ? CEngine::instance()->getTextures() : nullptr;
    if (!actionIconsEnabled || !target || !player || !textures || !context.camera)
        return;
    // An enemy target with the suffix "attack" asks for the texture "on_enemy_preview_attack". A
    // name findTexture does not know is not remembered as unreadable, so it is looked up again at
    // the next call.
    const std::string name = (player->is_my_enemy(*target) ? kEnemyIcon : kFriendIcon) + iconSuffix;
    CTexture* texture = textures->findTexture(name);
    // The level names the icons; the first one drawn is read then, and one
    // that cannot be read is not tried again.
    if (!texture || unreadableIcons.count(name))
        return;
    if (!texture->isLoaded() && !textures->loadTexture(texture)) {
        unreadableIcons.insert(name);
        return;
    }
    TPoint over = target->get_position();
    over.y += kIconRise * target->get_height();
    const TPoint projected = context.camera->getViewProjection().transformCoord(over);
    // A projected depth outside 0 to 1 lies before the near plane or past the far plane, and no
    // icon is drawn for it.
    if (projected.z < 0.0f || projected.z > 1.0f)
        return;
    const float width = float(context.backBufferWidth);
    const float height = float(context.backBufferHeight);
    // Maps projected coordinates from -1 to 1 onto pixels, with y flipped because screen rows
    // count downwards: x = 0 is the middle column and y = 1 the top row. On a screen 1280 wide the
    // half side is 25.6, cut to 25, so the icon is 50 pixels wide.
    drawIcon(texture, int((projected.x + 1.0f) * width * 0.5f), int((1.0f - projected.y) * height * 0.5f),
             int(kIconWidth * 0.5f * width));
}

void CUnitOrders::drawIcon(CTexture* texture, int centreX, int centreY, int halfSide)
{
    TScreenVertex quad[4];
    // Strip order: top left, top right, bottom left, bottom right, which makes two triangles. The
    // same pairs serve as texture coordinates and, times the full side, as pixel offsets: a centre
    // of 100 and a half side of 25 span 75 to 125.
    const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = float(centreX - halfSide) + corners[i][0] * float(2 * halfSide);
        quad[i].y = float(centreY - halfSide) + corners[i][1] * float(2 * halfSide);
        quad[i].u = corners[i][0];
        quad[i].v = corners[i][1];
        quad[i].colour = 0xFFFFFFFFu;
    }
    setModulateTextureStages();
    enableAlphaBlend();
    setModulateAlpha();
    disableCulling();
    // With the depth test off the icon shows through whatever stands before the target. These
    // states are shared by all drawing, so each is set back after the strip.
    disableZBuffer();
    disableZWrite();
    drawScreenTriangleStrip(quad, texture, 2);
    enableZWrite();
    enableZBuffer();
    restoreFaceCulling();
    disableAlphaStates();
}

void CUnitOrders::writeStatus(std::ostream& stream) const
{
    // Squadron names are the armies file's text.
    std::ostringstream code;
    // The slot call names no squadron, only the slot number, so each one is preceded by a call
    // that selects the squadron meant for it. Slots whose reference is empty are not written.
    for (const auto& entry : slots)
        if (const CSquadron* squadron = entry.second.get())
            code << "\nset_current_squadron( " << squadron->to_net_code() << " );set_current_squadron_in_slot( "
                 << entry.first << " );";
    const CSquadron* current = getCurrentSquadron();
    // Has to follow the slot lines, which leave the last slot's squadron selected. That is also
    // why "nil" is written out when nothing is selected.
    code << "\nset_current_squadron( " << (current ? current->to_net_code() : "nil") << " );";
    if (const CUnitInstance* unit = getCommanderUnit())
        code << "\nset_current_commander( " << unit->to_net_code() << " );";
    stream << "<unit_orders_status><lua_code>" << escapeElementText(code.str())
           << "\n</lua_code></unit_orders_status>\n";
}
