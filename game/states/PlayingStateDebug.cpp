// The playing state's debug overlay: what the running game shows whoever
// tunes it, as lines of text on the screen log.
#include <cstdarg>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/Profiler/Profiler.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/Frustum.h"
#include "engine/render/BillboardBatch.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/OcclusionQuery.h"
#include "engine/render/ShadowBatch.h"
#include "game/Game.h"
#include "game/combat/ProjectileManager.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitOrders.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/waypoints/PolygonShape.h"
#include "game/script/Sequencer.h"
#include "game/states/PlayingState.h"
#include "media/SoundManager.h"
#include "models/particles/ParticleManager.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"
#include "platform/Keyboard.h"
#include "platform/WinTypes.h"
#include "ui/Container.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"

// Prints the running game's figures as text lines and draws a few of them into the 3D scene.
// drawDebugOverlay runs the sequence: it feeds the profiler's series, reads the page keys, prints
// the page that debugPage selects, and then shows or closes the statistics screen. Text goes
// through printLine to the screen log or, failing that, to the application. The page number is
// static, so every playing state shares it and a new one opens on the page last chosen. The
// figures page also resets some of the timers it prints, so viewing it changes what is measured
// next.
int CPlayingState::debugPage = 0;

namespace {

// Pages 0 and 1 are text, 2 to 6 are the sequencer spaces, and 7 and 8 are the screens. The keys 1
// to 9 cover exactly nine pages; a tenth would test the character after '9', which is no digit. A
// change here must keep this count equal to kFirstScreenPage plus the number of screens.
constexpr int kPageCount = 9;
// The pages from here on show a screen of controls, one each.
constexpr int kFirstScreenPage = 7;
// Indexed by page minus kFirstScreenPage, so it needs one name for each page from there up to
// kPageCount.
const char* const kStatisticsScreens[] = {"statistics_panes", "statistics_graphs"};
// The unit orders' slots listed on the state page.
constexpr int kShownSquadronSlots = 10;
constexpr float kDegreesPerRadian = 57.295776f;
// The forest's counters in the frame statistics block.
constexpr int kTreesCounter = 4;
constexpr int kForestBillboardsCounter = 6;
// The skinned models' timing block: seconds of their updates in all, then of
// the animation, skeleton, physique and spring-system steps.
enum { kAdvanceTiming, kAnimationTiming, kSkeletonTiming, kPhysiqueTiming, kSpringTiming };

// The index doubles as the space number handed to the sequencer and as the page number minus two,
// so the order matters and the five names must fill pages 2 to 6.
const char* const kSequencerSpaces[] = {"World", "PostFX", "Screen", "PreRender", "Backbuffer"};
// Indexed by a player's state number. printPlayerLines checks that number against a literal 4,
// which must grow together with this list.
const char* const kPlayerStates[] = {"IN_LOBBY", "LOADING", "PLAYING", "EXITING"};

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

float sectionTotal(const char* name)
{
    // Finds the mark by its text, so a name printed here has to match the one used where the
    // section is timed.
    return CProfiler::instance()->getMarkTime(name);
}

bool keyDown(int virtualKey)
{
    return platform::getAsyncKeyState(virtualKey) != 0;
}

// Over each domination point, the name of the side that holds it: sides in
// their order, up to the default side that answers past the last one.
void drawDominationPoints(TRenderContext& context)
{
    // Each label is a text in the scene, five units above its point, so it shows only where the
    // camera can see the point, unlike the lines of the log.
    const CGame& game = *CGame::instance();
    const CArmyManager* army = game.getArmyManager();
    const CItemManager* items = game.getItemManager();
    if (!army || !items)
        return;
    // The loop has no upper bound of its own. It ends only because the army answers an index past
    // its last side with a side whose id is -1.
    for (int index = 0;; ++index) {
        const TArmySide& side = army->getSide(index);
        if (side.id == -1)
            return;
        for (const CItemInstance* point : items->getDominationPointsOfSide(side.id))
            drawText3Df(point->get_position() + TPoint(0.0f, 5.0f, 0.0f), context, 0xFFFFFFFF,
                        "DOMINATION POINT OF SIDE %s", side.name.c_str());
    }
}

const char* statisticsScreenOf(int page)
{
    // Page 7 gives index 0, statistics_panes, and page 8 gives index 1, statistics_graphs. The
    // empty name for the lower pages tells showStatisticsScreen to close whatever is open.
    return page >= kFirstScreenPage ? kStatisticsScreens[page - kFirstScreenPage] : "";
}

float framesPerSecond()
{
    const CGameApplication* application = CGameApplication::instance();
    return application ? application->getFramesPerSecond() : 0.0f;
}

} // namespace

// A page outside 0 to 8 is ignored and the current one stays. The check matters because debugPage
// later indexes the name tables without another test.
void CPlayingState::setDebugPage(int page)
{
    if (page >= 0 && page < kPageCount)
        debugPage = page;
}

// Formats like printf, so the arguments must match the format's types. The line is built in a
// fixed buffer of 1024 characters, which is why long listings are better printed line by line.
void CPlayingState::printLine(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    formatDebugText(text, sizeof text, format, args);
    va_end(args);
    // A screenLog that has been set takes the line in place of the application. With neither
    // present the line is dropped.
    if (screenLog)
        screenLog(text);
    else if (CGameApplication* application = CGameApplication::instance())
        application->printScreenText("%s", text);
}

// Needs to run each frame even while nothing is shown, since the profiler's series are fed from
// here and a screen left open is closed from here.
void CPlayingState::drawDebugOverlay(TRenderContext& context)
{
    const CNetSession* session = CGame::instance()->getSession();
    if (session && session->isTraceEnabled())
        printLine("Nettrace Enabled");
    // Comes before the display switches are tested, so that hiding the overlay does not interrupt
    // the series.
    feedProfilerSeries(context);
    if (context.r_display_fps)
        printLine("fps %f", framesPerSecond());
    // With the overlay off, the empty name closes a statistics screen that an earlier frame
    // opened. The page number stays, so switching the overlay on again returns to the same page.
    if (!context.r_display_stats) {
        showStatisticsScreen("");
        return;
    }
    // Read before the page is chosen, so a key press takes effect in this same frame.
    readDebugPageKeys();
    if (debugPage == 0)
        printStatePage(context);
    else if (debugPage == 1)
        printFiguresPage(context);
    else if (debugPage < kFirstScreenPage)
        printSequencerSpace(kSequencerSpaces[debugPage - 2], debugPage - 2);
    // Called for the text pages too: they pass an empty name, which removes the screen when the
    // player leaves page 7 or 8.
    showStatisticsScreen(statisticsScreenOf(debugPage));
    drawStatisticsScreen(context);
    // Both text pages print these counters, so the reset has to follow them.
    resetVisibilityCounters();
}

// Brings the open screen in line with the wanted name, where an empty name means none. The name is
// taken by value because an undefined screen turns it into the empty one, which closes the screen
// shown before. The message about an undefined screen repeats each frame while its page is
// selected.
void CPlayingState::showStatisticsScreen(std::string name)
{
    CEngine* engine = CEngine::instance();
    const ScreenManager* screens = engine ? engine->getScreens() : nullptr;
    if (!name.empty() && !(screens && screens->hasScreen(name))) {
        printLine("Screen '%s' not defined", name.c_str());
        name.clear();
    }
    // Comparing names keeps replaceScreen to actual changes; without it the screen would be built
    // anew each frame and never get past its first one.
    const std::string shown = statisticsScreen ? statisticsScreen->getScreenName() : std::string();
    if (name != shown)
        replaceScreen(statisticsScreen, name);
}

// Only looked at: the screen takes no input, so keys and pointer stay the
// game's.
void CPlayingState::drawStatisticsScreen(TRenderContext& context)
{
    if (!statisticsScreen)
        return;
    UI::CContainer* root = statisticsScreen->getRoot();
    // On the screen's first frame the controls are not updated, only rendered; updates with the
    // frame's time begin after that.
    if (root && !statisticsScreen->isFirstFrame())
        root->update(context.frameTime);
    statisticsScreen->render(context);
}

// Fed whether or not the overlay shows, so the graphs stay continuous.
void CPlayingState::feedProfilerSeries(const TRenderContext& context)
{
    CProfiler* profiler = CProfiler::instance();
    profiler->addSample("Elapsed", context.frameTime);
    profiler->addSample("Skinned models animation", float(CModelInstance::getTimingBlock()[kAnimationTiming]));
    profiler->addSample("FPS", framesPerSecond());
    const CNetSession* session = CGame::instance()->getSession();
    // Without a session a default traffic record stands in, so the network series still get a
    // sample each frame and stay in step with the others.
    const CNetSession::TTraffic lastSecond = session ? session->getTrafficLastSecond() : CNetSession::TTraffic();
    profiler->addSample("Net Recv Bytes", float(lastSecond.bytesReceived));
    profiler->addSample("Net Recv Calls", float(lastSecond.messagesReceived));
    profiler->addSample("Net Send Bytes", float(lastSecond.bytesSent));
    profiler->addSample("Net Send Calls", float(lastSecond.messagesSent));
    profiler->addSample("UnitDirector", float(CUnitInstance::getExtraThinks()));
}

// With Shift held, each of the keys 1 to 9 held picks its page; the highest wins.
void CPlayingState::readDebugPageKeys()
{
    if (!keyDown(VK_SHIFT))
        return;
    // Page 0 answers to key 1, so the key is one above the page: Shift and 8 select page 7. The
    // loop does not stop at the first key found, which is how the highest one wins.
    for (int page = 0; page < kPageCount; ++page)
        if (keyDown('1' + page))
            debugPage = page;
}

// Shows the state of input, camera, network and orders as it stands now. Parts that may be missing
// are either replaced by a blank value or have their line left out, so the number of lines varies.
void CPlayingState::printStatePage(const TRenderContext& context)
{
    CGame& game = *CGame::instance();
    printLine("InCinematic: %s", boolText(game.inCinematic));
    printLine("Pointing: %d", targetIndicator.isPointing() ? 1 : 0);
    printLine("CmdBtn1: %d", activeCommandButton ? 1 : 0);
    printLine("CmdBtn2: %d", activeAttackButton ? 1 : 0);
    const TVisibilityCounters& visibility = getVisibilityCounters();
    printLine("Visibility: %d / %d objects visible  PVS: %s", visibility.visible, visibility.tests,
              boolText(context.r_pvs));
    const IOManager* input = CEngine::instance() ? CEngine::instance()->getInput() : nullptr;
    // Blank input takes the place of a missing input manager, so the lines below can read the axes
    // and buttons without testing for one.
    const TInputActions& actions = input ? input->actions : CCameraWorld::blankInput();
    printLine("AlignCamera: %s", boolText(actions.weaponFlag));
    if (context.camera) {
        std::ostringstream status;
        context.camera->writeStatus(status);
        printLine("CameraControllers: %s", status.str().c_str());
    }
    printLine("Time: %1.4f", context.gameTime);
    const TButtonState& action = actions.buttons[SLOT_ACTION];
    const TButtonState& toggle = actions.buttons[SLOT_TOGGLE];
    printLine("IOManager x: %1.2f y: %1.2f x2: %1.2f y: %1.2f a: %d (%d) t %d (%d)", actions.moveX, actions.moveY,
              actions.lookX, actions.lookY, action.down, int(action.wasDown), toggle.down, int(toggle.wasDown));
    const CNetSession* session = game.getSession();
    if (session) {
        const CNetSession::TTraffic& total = session->getTrafficTotals();
        printLine("Net Total  - Recv: %d (%d bytes) Sent: %d (%d bytes) Errors: %d", total.messagesReceived,
                  total.bytesReceived, total.messagesSent, total.bytesSent, total.errors);
        const CNetSession::TTraffic& second = session->getTrafficLastSecond();
        printLine("Net last/s - Recv: %d (%d bytes) Sent: %d (%d bytes) Errors: %d", second.messagesReceived,
                  second.bytesReceived, second.messagesSent, second.bytesSent, second.errors);
    }
    if (const CUnitInstance* unit = game.getPlayerUnit())
        printLine("FrozenTime: %1.4f State: %d", unit->getFrozenTime(), unit->getVisualState());
    if (session)
        printLine("Game rules: %s", session->getServerInfo().getRules().c_str());
    const CUnitOrders& orders = *game.getUnitOrders();
    // Empty slots print nothing, and the number shown is the slot's index, counted from 0, while
    // the squad key '1' also stands for slot 0.
    for (int slot = 0; slot < kShownSquadronSlots; ++slot)
        if (const CSquadron* squadron = orders.getSquadronInSlot(slot))
            printLine("Squadron(%d): %s", slot, squadron->get_name().c_str());
}

// Prints timings and counts, most of them from profiler marks and from the render statistics in
// stats[0]. It is not a pure display: it resets the skinned models' timing block and two marks,
// and it draws the domination points' labels into the scene.
void CPlayingState::printFiguresPage(TRenderContext& context)
{
    CGame& game = *CGame::instance();
    CProfiler* profiler = CProfiler::instance();
    printLine("Update: %f PreRender: %f Render: %f RenderFX: %f Present: %f", sectionTotal("Update"),
              sectionTotal("PreRender"), sectionTotal("Render"), sectionTotal("RenderPostFX"), sectionTotal("Present"));
    const CSoundManager* sound = game.getSoundManager();
    printLine("Sound memory %d (%s)", sound ? sound->getSoundMemory() : 0, context.s_enable_sounds ? "" : "Disabled");
    printLine("Scripts: %f   Commands: %f", sectionTotal("Scripts"), sectionTotal("Commands"));
    printLine("ServerTime: %1.2f (%f) LocalTime: %1.2f (%f)", lastServerTime, serverTimeStep, localTimeAtServerTime,
              serverTimeLead);
    printLine("Projectiles Count: %d", int(game.getProjectileManager()->getCount()));
    printPlayerLines();

    const CArmyManager* army = game.getArmyManager();
    std::string inGame, inValhalla;
    if (army) {
        // A unit may be listed by the army and be in valhalla as well. The test keeps its id out
        // of the first line, so that it appears only in the second.
        for (const CUnitInstance* unit : army->getUnits())
            if (unit && !army->isInValhalla(unit))
                inGame += std::to_string(unit->get_net_id()) + " ";
        for (const CUnitInstance* unit : army->getValhalla())
            inValhalla += std::to_string(unit->get_net_id()) + " ";
    }
    printLine("NetIDs in game: %s", inGame.c_str());
    printLine("NetIDs in valhalla: %s", inValhalla.c_str());
    drawDominationPoints(context);

    const CCamera* camera = context.camera;
    if (camera) {
        const TPoint& eye = camera->getPosition();
        // The camera's angles are held in radians and shown in degrees, so 1.5708 reads as 90.00.
        // The player's yaw further down is printed unconverted.
        printLine("Camera: %.2f %.2f %.2f (%d) Yaw:%.2f Pitch:%.2f", eye.x, eye.y, eye.z,
                  int(camera->getControllerCount()), camera->getYaw() * kDegreesPerRadian,
                  camera->getPitch() * kDegreesPerRadian);
    }
    if (const CUnitInstance* unit = game.getPlayerUnit()) {
        const TPoint& at = unit->get_position();
        // Without a camera the distance reads 0.00, which then does not mean that the camera sits
        // on the unit.
        const float toCamera = camera ? camera->getPosition().distance(at) : 0.0f;
        printLine("Player: Pos(%.2f %.2f %.2f) Yaw(%.3f) NID(%d) Limits Level: %d (%s) DistanceToCamera: %1.2f", at.x,
                  at.y, at.z, unit->get_yaw(), unit->get_net_id(), limitLevel, outsideLimits ? "Unsafe" : "Safe",
                  toCamera);
    }
    printLine("elapsed %lf", double(context.elapsed));
    const TRenderStats& frame = context.stats[0];
    printLine("Terrain render: %f Faces: %d", sectionTotal("Terrain"), frame.counters[CTerrain::kTerrainTrianglesCounter]);
    printLine("Terrain Grass: %f Faces: %d", sectionTotal("TerrainGrass"),
              frame.counters[CTerrain::kGrassTrianglesCounter]);
    const int sprites = frame.counters[CBillboardBatch::kBillboardsCounter];
    const int calls = frame.counters[CBillboardBatch::kDrawCallsCounter];
    // The average is a whole-number division, so 250 sprites in 4 calls show 62. The test for zero
    // calls avoids dividing by zero in a frame without particles.
    printLine("Particles: %f (%d sprites in %d calls (%d s/c)) %d Meshes", sectionTotal("Particles"), sprites, calls,
              calls == 0 ? 0 : sprites / calls, frame.counters[CParticleManager::kParticleMeshesCounter]);
    printLine("Trees render: %f (%d Trees %d Billboards)", sectionTotal("Trees"), frame.counters[kTreesCounter],
              frame.counters[kForestBillboardsCounter]);
    printLine("OcclusionQuery: %f (%d occluded)", sectionTotal("OcclusionQuery"),
              frame.counters[COcclusionQuery::kOccludedObjectsCounter]);
    printLine("StaticMeshes render: %f", sectionTotal("StaticMeshes"));
    printLine("Items render: %f", sectionTotal("Items Render"));
    // The skinned models' updates since this page was last drawn.
    const double* advance = CModelInstance::getTimingBlock();
    printLine("Skinned models advance: %f (animation %f skeleton %f physique %f spring %f)", advance[kAdvanceTiming],
              advance[kAnimationTiming], advance[kSkeletonTiming], advance[kPhysiqueTiming], advance[kSpringTiming]);
    // The block adds up until it is cleared, so this must follow the print above.
    // feedProfilerSeries reads the same block earlier in the frame, before this reset.
    CModelInstance::resetTimingBlock();
    printLine("- Update Items: %f Animated Meshes: %f Projectiles: %f", sectionTotal("Items Update"),
              sectionTotal("Animated Meshes"), sectionTotal("Projectiles Update"));
    printLine("- IA Update: %f  AI Render: %f", sectionTotal("AI Update"), sectionTotal("AI Render"));
    // These two are summed over many short calls: each drawing starts them afresh.
    printLine(" - Searching Riders %f", sectionTotal("SearchRiders"));
    // Reset after its line is printed; the other way round the line would lose the time gathered
    // since the last drawing.
    profiler->resetMark("SearchRiders");
    printLine("- Can See Any Enemy: %f", sectionTotal("CanSeeAnyEnemy"));
    profiler->resetMark("CanSeeAnyEnemy");
    printLine("Skinned models render: %f (%s) %d units %d faces", frame.timings[CModelInstance::kTotalTiming],
              context.r_hardware_skinning ? "Vertex Shader" : "Software", frame.counters[CModelInstance::kModelsCounter],
              frame.counters[CModelInstance::kFacesCounter]);
    printLine("  - Transform Vtx: %lf", frame.timings[CModelInstance::kSkinningTiming]);
    printLine("  - Draw Primitive: %lf", frame.timings[CModelInstance::kDrawTiming]);
    printLine("Shadows: %lf", frame.timings[CShadowBatch::kShadowsTiming]);
    const TVisibilityCounters& visibility = getVisibilityCounters();
    printLine("Visibility: %d / %d objects visible", visibility.visible, visibility.tests);
    const CAtmosphere* atmosphere = CEngine::instance() ? CEngine::instance()->getAtmosphere() : nullptr;
    // With no atmosphere, or no camera for the next line, a default point is printed instead of
    // leaving the line out.
    const TPoint sun = atmosphere ? atmosphere->sunDirection : TPoint();
    const TPoint look = camera ? camera->getFront() : TPoint();
    printLine("SunDirection: %1.2f %1.2f %1.2f CamDirection: %1.2f %1.2f %1.2f", sun.x, sun.y, sun.z, look.x, look.y,
              look.z);
    printLine("Sequencer Update: %f  RenderFX: %f  RenderScr: %f", sectionTotal("Sequencer"),
              sectionTotal("SequencerFX"), sectionTotal("SequencerScreen"));
    printLine("UI: Update: %f Render: %f", sectionTotal("UI Update"), sectionTotal("UI Render"));
}

// One line for each player of the session, including those without a unit. Without a session
// nothing is printed; without an army the lines still appear, with a life of 0 and an empty side
// name.
void CPlayingState::printPlayerLines()
{
    CGame& game = *CGame::instance();
    const CNetSession* session = game.getSession();
    const CArmyManager* army = game.getArmyManager();
    if (!session)
        return;
    for (const TNetPlayer& player : session->getPlayers()) {
        // A unit id of -1 means the player has no unit, so the army is not asked. The result may
        // still be null, which is why the life below is tested separately.
        const CUnitInstance* unit = army && player.unitId != -1 ? army->getUnit(player.unitId) : nullptr;
        const bool knownState = player.state >= 0 && player.state < 4;
        // Having no unit outranks the state: such a player shows as SPECTATE whatever his state
        // number is. A number outside 0 to 3 gives an empty text instead of reading past the
        // table.
        const char* state = player.unitId == -1 ? "SPECTATE" : knownState ? kPlayerStates[player.state] : "";
        // Side -1 means none was chosen. The number is printed beside the name, so a side can be
        // told even when its name is empty.
        const std::string side = player.side == -1 ? "<NOT_SET>" : army ? army->getSideName(player.side) : "";
        const std::string address = session->getPlayerAddress(player.userId);
        printLine("Player (UserID: %d) NetID: %d (%s) Life: %1.2f Side: %s (%d) DP: %d Name:%s Addr:%s Since:%1.2f "
                  "Last:%1.2f",
                  player.userId, player.unitId, state, unit ? unit->getLife() : 0.0f, side.c_str(), player.side,
                  player.dpValue, player.name.c_str(), address.empty() ? "x.x.x.x" : address.c_str(),
                  player.joinTime, player.lastHeardTime);
    }
}

// Prints one space of the sequencer. The name only heads the listing; the number selects what is
// listed, so the caller must pass a matching pair.
void CPlayingState::printSequencerSpace(const char* name, int space)
{
    printLine("Sequencer Space: %s", name);
    const CSequencer* sequencer = CGame::instance()->getSequencer();
    if (!sequencer)
        return;
    // The sequencer writes its whole listing into one text, which is then cut into lines, since
    // each printLine call makes one line and has a limited buffer.
    std::ostringstream listing;
    sequencer->writeSpace(listing, space);
    const std::string text = listing.str();
    // Text after the last line break is not a whole line and is not shown.
    size_t start = 0;
    // For "ab\ncd\n" the breaks are at 2 and 5: the first pass prints "ab" and moves start to 3,
    // the second prints "cd" and moves it to 6, where no break is left and the loop ends. Two
    // breaks in a row print an empty line.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        printLine("%s", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// Draws how a unit's way ahead looks to the collision grid: a line to a probe point, the shape
// that supports the unit, and the obstacle found on the route. The direction is the camera's, not
// the unit's own, so turning the view aims the probe.
void drawUnitSteeringDebug(TRenderContext& context, const CUnitInstance& unit)
{
    constexpr float kProbeDistance = 20.0f;
    CGame& game = *CGame::instance();
    const TPoint& position = unit.get_position();
    TPoint ahead = context.camera ? context.camera->getFront() : TPoint(0.0f, 0.0f, 1.0f);
    // Flattened so that the probe's distance is measured along the ground whatever the pitch: a
    // front of (0.6, -0.8, 0) becomes (1, 0, 0) once normalized, and the probe lies the full 20
    // units away.
    ahead.y = 0.0f;
    // A camera looking straight up or down leaves no horizontal part, and a zero vector cannot be
    // normalized. The probe then stays at the unit's own place.
    if (ahead.length() > 0.0f)
        ahead.normalize();
    TPoint probe = position + ahead * kProbeDistance;
    // Set after the horizontal position is final, because the terrain's height is looked up at
    // that place.
    probe.y = game.getTerrainHeight(probe);
    drawLine3D(position, probe, 0xFFFF0000, 1.0f);

    if (const CCollisionShape* support = unit.getSupport()) {
        // Only a polygon shape has edges to outline. A support of another kind still gets the
        // label with its address, which lets two units be compared for standing on the same shape.
        if (const CPolygonShape* outline = dynamic_cast<const CPolygonShape*>(support)) {
            std::vector<TPathLineVertex> vertices;
            // Only the start of each edge is taken, and it fills both points of the vertex.
            for (const TOutlineEdge& edge : outline->getEdges())
                vertices.push_back(TPathLineVertex{edge.start, edge.start, false});
            drawPathLines(vertices, 0xFFFF7F00);
        }
        drawText3Df(position + TPoint(0.0f, 2.0f, 0.0f), context, 0xFFFFFFFF, "Shape: %p",
                    static_cast<const void*>(support));
    }

    const CCollisionGrid* grid = game.getCollisionGrid();
    TCollisionHit hit;
    // The hit is filled by the search and read only when an obstacle was reported.
    if (grid && grid->findObstacleOnRoute(position, probe, hit, true)) {
        drawText3D(hit.point, context, 0xFFFFFFFF, "<>");
        // The X is moved from the steering point along the hit's normal by the unit's radius, so a
        // unit of radius 1.5 has its mark 1.5 normal lengths off that point, while "<>" marks the
        // hit itself.
        drawText3D(hit.steeringPoint + hit.normal * unit.get_radius(), context, 0xFF80FF80, "X");
    }
}
