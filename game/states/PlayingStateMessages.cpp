// What the game messages do to the level being played.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Random.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/NetStatus.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/HumanDirector.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "game/items/ItemStatus.h"
#include "game/behaviour/WeaponController.h"
#include "game/script/Sequencer.h"
#include "game/states/GameMessages.h"
#include "game/states/LevelLoadingState.h"
#include "game/states/PlayingState.h"
#include "game/states/RestoreResourcesState.h"
#include "game/timed/Timed3DMessage.h"
#include "models/skinned/ModelInstance.h"
#include "models/particles/KillingParticleSystem.h"
#include "net/NetManager.h"
#include "net/NetSession.h"
#include "ui/Screen.h"

namespace {

// Passed on by coverServerPause() as a progress step, which is how the text reaches the covering
// state.
const char kPausedText[] = "The server has paused the game";
// The game screen's control that shows the chat.
const char kChatHistoryControl[] = "historic_messages";
// The leading byte of a chat line that onChatMessage() passes on; the sender, the target and the
// text follow it.
constexpr uint8_t kChatMessage = 0xA0;
constexpr uint8_t kPlayerLeavesMessage = 0x42;
// Why a joined game ended, as the menus show it.
const char kHostLeftText[] = "ID_NET_HOST_LEFT_THE_GAME";
const char kConnectionLostText[] = "ID_NET_CONNECTION_LOST";
// Side colours are made for banners and markers: as text over the dark
// forest they are too dark to read, so a chat line takes its sender's side
// colour halfway to white.
uint32_t chatColourOf(uint32_t sideColour)
{
    // Each of the three low bytes becomes the average of itself and 0xFF, rounded down: 0x40 gives
    // (64 + 255) / 2 = 159, or 0x9F, and 0x00 gives 0x7F. The top byte of the side colour is
    // dropped and replaced by 0xFF, so the result is opaque whatever came in.
    uint32_t lighter = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        lighter |= ((((sideColour >> shift) & 0xFFu) + 0xFFu) / 2u) << shift;
    return lighter;
}

// The timed actions that belong to a killing particle system.
constexpr int kKillingParticleActions = 4;
// How long the network helpers' marks stay (l_net_helpers).
constexpr float kNetHelperSeconds = 2.0f;
// The action progress mark floats this far over the unit, and up to 1.0 more.
constexpr float kNetHelperRise = 2.0f;

// The reading procedure has checked the id of the unit a message is about.
CUnitInstance& unitOf(int unitId)
{
    // Dereferenced without a test, so use this only for ids that passed that check. For an id that
    // may be absent use optionalUnit().
    return *CArmyManager::current()->getUnit(unitId);
}

// A second unit named by a message: -1 is none; an unknown id is none too.
CUnitInstance* optionalUnit(int unitId)
{
    // Also null while there is no current army, so callers need a single test for both cases.
    const CArmyManager* army = CArmyManager::current();
    return army ? army->getUnit(unitId) : nullptr;
}

float groundHeightAt(float x, float z)
{
    // Without an engine the ground counts as height 0.
    CEngine* engine = CEngine::instance();
    return engine ? engine->getTerrainHeight(TPoint(x, 0.0f, z)) : 0.0f;
}

} // namespace

void CPlayingState::onUnitPosition(const TUnitPositionMessage& message)
{
    // The message carries only x and z; the height is taken from the terrain loaded here.
    const TPoint point(message.x, groundHeightAt(message.x, message.z), message.z);
    unitOf(message.unitId).placeByServer(point);
    CSequencer* sequencer = getSequencer();
    if (CGame::instance()->netHelpers && sequencer)
        sequencer->addAction(std::make_unique<CTimed3DMessage>("x", point, -1), kNetHelperSeconds, 0.0f);
}

void CPlayingState::onChangeWeapon(const TChangeWeaponMessage& message)
{
    unitOf(message.unitId).request_change_weapon(message.weaponName);
}

void CPlayingState::onUnitHit(const TUnitHitMessage& message)
{
    // The attacker may turn out null, when the message names none or one unknown here; the hit and
    // its damage are passed on all the same.
    THitRecord hit;
    hit.volumeIndex = message.volumeIndex;
    hit.point = message.point;
    unitOf(message.targetId).receiveHit(optionalUnit(message.attackerId), hit, message.damage);
}

void CPlayingState::onUnitRemoved(int unitId)
{
    CUnitInstance& unit = unitOf(unitId);
    // Removed, the unit waits for Valhalla; it leaves play at once.
    unit.removeFromGame();
    CArmyManager::current()->flushValhalla();
}

void CPlayingState::onUnitVitalState(const TUnitVitalStateMessage& message)
{
    CUnitInstance& unit = unitOf(message.unitId);
    unit.setLifeAndMana(message.life, message.mana);
    // Compared after life and mana are set, so setDied() runs only if the unit still disagrees
    // with the message. A repeated message about a dead unit does not kill it twice, and died =
    // false on a unit dead here goes through setDied(false).
    if (message.died != unit.has_died())
        unit.setDied(message.died);
}

void CPlayingState::onUnitEnemy(const TUnitEnemyMessage& message)
{
    CUnitInstance& unit = unitOf(message.unitId);
    // There are three outcomes: -1 clears the enemy, an unknown id is logged and a fallen enemy is
    // passed over silently. In the last two cases the unit keeps the enemy it had.
    if (message.enemyId == -1) {
        unit.setNetEnemy(nullptr);
        return;
    }
    CUnitInstance* enemy = optionalUnit(message.enemyId);
    if (!enemy) {
        logWarning("Network message 0x15 names unknown enemy unit %d: ignored", message.enemyId);
        return;
    }
    if (!enemy->has_died())
        unit.setNetEnemy(enemy);
}

void CPlayingState::onUnitStatus(const CNetStatus& status)
{
    CUnitInstance& unit = unitOf(status.unitId);
    // Tested before anything is applied, so a late status cannot alter a unit that has already
    // left play.
    if (unit.is_in_valhalla()) {
        logNetwork("CNetStatus received for a unit in Valhalla");
        return;
    }
    unit.applyNetStatus(status);
    unit.resetIdleInputCounter();
    CGame* game = CGame::instance();
    // The unit is up to date by now; everything below only draws the network helpers' marks, and a
    // riding unit gets none.
    if (!game->netHelpers || status.kind == CNetStatus::RIDING)
        return;
    // A status without a point puts its mark at x = 0, z = 0, on the ground there.
    const float x = status.hasPoint() ? status.x : 0.0f;
    const float z = status.hasPoint() ? status.z : 0.0f;
    // The mark is created by a script call, so the point has to be written out as script text.
    game->runScript("new_timed_mesh( 'rock', " + TPoint(x, groundHeightAt(x, z), z).to_net_code()
                    + ", 0.0, 0.0, 0.0, 0.5):attach( 2.0 );");
    CSequencer* sequencer = getSequencer();
    if (status.kind != CNetStatus::ACTING || !sequencer)
        return;
    // How far the client's copy of the action is beside the server's.
    const CModelInstance* model = unit.getModel();
    // The unit's own progress stands left and the server's right, for instance "0.250 - 0.3125". A
    // unit without a model shows 1.000 on the left. snprintf cuts the text to the buffer if the
    // numbers are unusually long.
    char text[48];
    std::snprintf(text, sizeof text, "%1.3f - %1.4f", model ? model->getActionProgress() : 1.0f,
                  status.actionProgress);
    // A random number at half of RANDOM_MAX gives a rise of 2.5. The spread keeps marks that
    // follow one another within their two seconds from all landing on the same spot.
    const float rise = kNetHelperRise + float(randomNumber()) / float(RANDOM_MAX);
    sequencer->addAction(std::make_unique<CTimed3DMessage>(text, unit.get_position() + TPoint(0, rise, 0), -1),
                         kNetHelperSeconds, 0.0f);
}

void CPlayingState::onPlayerInput(const TPlayerInputMessage& message)
{
    CNetSession* session = CGame::instance()->getSession();
    const TNetPlayer* player = session->getPlayer(message.playerId);
    if (!player)
        return;
    // The watched player's input is also kept in remoteInput, unless he is the local user. This
    // comes before the unit is looked up, so it works even when his unit is unknown here or has no
    // human director.
    if (watchedPlayerId != session->getOwnUserId() && watchedPlayerId == message.playerId)
        remoteInput.unpack(message.input);
    CUnitInstance* unit = optionalUnit(player->unitId);
    CHumanDirector* director = unit ? unit->getHumanDirector() : nullptr;
    if (!director)
        return;
    // Unpacked over the director's present state and not over a blank one, so whatever unpack()
    // does not write keeps its value.
    TInputActions input = director->getInputState();
    input.unpack(message.input);
    director->setInputState(input);
    unit->resetIdleInputCounter();
}

void CPlayingState::onServerTime(float serverTime)
{
    // The step must be taken before lastServerTime is overwritten. With a last time of 10.0, a new
    // one of 10.5 and a local game time of 9.0, the step is 0.5 and the lead 1.5; a positive lead
    // means the server's clock is ahead.
    serverTimeStep = serverTime - lastServerTime;
    lastServerTime = serverTime;
    const TRenderContext* context = CEngine::instance() ? CEngine::instance()->getRenderContext() : nullptr;
    // Without a render context the local time counts as 0, and the lead is then the whole server
    // time.
    localTimeAtServerTime = context ? context->gameTime : 0.0f;
    serverTimeLead = serverTime - localTimeAtServerTime;
    CGameState::onServerTime(serverTime);
}

void CPlayingState::onActionFlag(const TActionFlagMessage& message)
{
    if (CWeaponController* weapon = unitOf(message.unitId).getWeaponController())
        weapon->setActionFlag(message.flag);
}

void CPlayingState::onAimOrder(const TAimOrderMessage& message)
{
    // The order goes to the weapon of the unit's acting body, which need not be the unit itself.
    // An unknown target is passed as null, like -1, and the aim point still counts.
    CUnitInstance* body = unitOf(message.unitId).getActingBody();
    if (CWeaponController* weapon = body ? body->getWeaponController() : nullptr)
        weapon->setTargetPoint(message.aim, message.targetId == -1 ? nullptr : optionalUnit(message.targetId));
}

void CPlayingState::onCastSpell(const TCastSpellMessage& message)
{
    // Only the choice of spell is made here; a unit without a weapon controller ignores the
    // message.
    if (CWeaponController* weapon = unitOf(message.unitId).getWeaponController())
        weapon->selectSpell(message.spellName);
}

void CPlayingState::onRemoveTimedActions(const TRemoveTimedActionsMessage& message)
{
    if (CSequencer* sequencer = CGame::instance()->getSequencer())
        sequencer->removeActionsMatching(message.actionKind, message.argument);
}

void CPlayingState::onServerPaused()
{
    // With the options screen open no cover is pushed over it: this state waits for the resume
    // itself, just as it does when the player leaves the cover with Escape.
    if (optionsScreen)
        awaitServerResume();
    else
        coverServerPause();
}

void CPlayingState::coverServerPause()
{
    // From here on the cover stands for the pause, and its own onServerResumed() takes it off the
    // stack.
    serverPaused = false;
    CGame::instance()->getStateStack().push(
        new CRestoreResourcesState(getKind(), CRestoreResourcesState::SERVER_PAUSED));
    // Reported once the cover observes the progress.
    if (CEngine* engine = CEngine::instance())
        engine->reportProgressStep(kPausedText);
}

void CPlayingState::onResynchronise()
{
    // The same level folder is loaded again by a state laid over this one, which stays on the
    // stack beneath it.
    CGame::instance()->getStateStack().push(new CLevelLoadingState(levelFolder, ""));
    skipNextUpdate = true;
}

void CPlayingState::onChatMessage(const TChatMessage& message)
{
    CGame* game = CGame::instance();
    CNetSession* session = game->getSession();
    // A server passes every line on to everybody once.
    if (!session->isClient()) {
        // Passed on before the side check below, so a line this player may not see still goes out
        // to the others.
        session->beginMessage(kChatMessage);
        session->writeInt(message.senderId);
        session->writeInt(message.target);
        session->writeString(message.text);
    }
    const TNetPlayer* sender = session->getPlayer(message.senderId);
    const CUnitInstance* senderUnit = sender ? optionalUnit(sender->unitId) : nullptr;
    // A unit's side is its squadron's.
    const int side = senderUnit ? senderUnit->getSquadronSide() : -1;
    const CUnitInstance* ownUnit = game->getPlayerUnit();
    // A sender without a unit has side -1, so his side-only lines are hidden from a player whose
    // unit belongs to a real side. A local player without a unit sees every line.
    if (message.target == TChatMessage::kSenderSide && ownUnit && ownUnit->getSquadronSide() != side)
        return;
    // A sender without a unit has no side colour: all bits set.
    const uint32_t colour = senderUnit ? chatColourOf(CArmyManager::current()->getSideColor(side)) : 0xFFFFFFFFu;
    // The top byte is 0xFF in both cases, so %x yields eight digits without padding and fits with
    // its terminator. A black side colour gives "#ff7f7f7f#" before the text.
    char text[16];
    std::snprintf(text, sizeof text, "%x", unsigned(colour));
    addChatLine("#" + std::string(text) + "#" + message.text);
}

void CPlayingState::addChatLine(const std::string& line)
{
    // One line is added per call, so testing for equality is enough to hold the limit as long as
    // lines are added only here. The oldest line goes first.
    if (chatLines.size() == kMaxChatLines)
        chatLines.erase(chatLines.begin());
    chatLines.push_back(line);
    // The control gets only the new line. Without a game screen the line is still kept in
    // chatLines.
    if (UI::CControl* history = gameScreen ? gameScreen->get_control(kChatHistoryControl) : nullptr)
        history->send_msg(line);
}

void CPlayingState::tellPeersOfPause()
{
    // Opening the options counts as a pause only if the game is set to stop for them.
    // peersToldPaused remembers what was last sent, so repeated calls send one message per change.
    const bool paused = optionsScreen && CGame::instance()->stopGameOnUiOptions;
    if (paused == peersToldPaused)
        return;
    peersToldPaused = paused;
    pausedKeepAlive.restart();
    CNetSession* session = CGame::instance()->getSession();
    // On the stream: a server takes a request for its status from nothing
    // else, since a datagram could come from anybody.
    const int previous = session->selectChannel(CNetSession::kStreamChannel);
    if (paused)
        session->gamePaused();
    else
        session->gameResumed();
    // Flushed while the stream is still selected; only then does the caller get back the channel
    // it had.
    session->flush();
    session->selectChannel(previous);
}

void CPlayingState::tellPeersOfLeaving()
{
    CNetSession* session = CGame::instance()->getSession();
    // Only a server with remote peers announces its own player here; a client returns at once.
    if (session->isClient() || !session->hasRemotePeers())
        return;
    session->selectChannel(CNetSession::kStreamChannel);
    session->beginMessage(kPlayerLeavesMessage);
    session->writeInt(session->getLocalUserId());
    session->flush();
}

void CPlayingState::reportLostServer()
{
    CGame* game = CGame::instance();
    CNetManager* manager = game->getNetManager();
    if (!manager || !game->isClient())
        return;
    const std::vector<TNetPlayer>& players = game->getSession()->getPlayers();
    // A host who announced his leaving is off the client's player list by the time the link ends.
    // One still listed went without a word, so the connection is reported as lost.
    const bool hostListed =
        std::any_of(players.begin(), players.end(), [](const TNetPlayer& player) { return player.host; });
    manager->setLastError(hostListed ? kConnectionLostText : kHostLeftText);
}

void CPlayingState::keepAliveWhilePaused()
{
    CGame* game = CGame::instance();
    // Serves a client whose own options paused the game; keepSessionWhileCovered() has a timer of
    // its own for the covered state.
    if (peersToldPaused && game->isClient() && pausedKeepAlive.isDue())
        game->getSession()->secondTick();
}

void CPlayingState::keepSessionWhileCovered()
{
    CGame* game = CGame::instance();
    CNetSession* session = game->getSession();
    // The waiting messages are handled first and the client's tick follows when due. The session's
    // update comes last, after both have had their chance to write.
    session->selectChannel(CNetSession::kDatagramChannel);
    processNetworkMessages(0);
    if (game->isClient() && coveredKeepAlive.isDue())
        session->secondTick();
    session->update();
}

void CPlayingState::onItemStatus(const TItemStatus& status)
{
    // Items are the server's to decide: a peer's status never changes its own.
    CGame* game = CGame::instance();
    if (!game->isClient()) {
        logWarning("Item status from a peer ignored: only the server sends them");
        return;
    }
    // A picker that is -1 or unknown here reaches the item manager as null.
    if (CItemManager* items = game->getItemManager())
        items->receiveStatus(status, optionalUnit(status.pickerId));
}

void CPlayingState::onKillingParticleSystem(const TKillingParticleMessage& message)
{
    CGame* game = CGame::instance();
    CKillingParticleSystem* system = game->getKillingParticleSystem(message.systemId);
    if (!system) {
        logWarning("Particle System Msg received for undefined kps %d", message.systemId);
        return;
    }
    // The meaning of message.value depends on the kind: a particle's id when removing or hitting,
    // the argument of set_generate_particles() when starting, and unused when finishing.
    switch (message.kind) {
    case TKillingParticleMessage::REMOVE_PARTICLE:
        // A second request for a particle already gone is only logged.
        if (system->hasParticle(message.value))
            system->removeParticle(message.value);
        else
            logWarning("Server request to delete a non-existing particle %d", message.value);
        break;
    case TKillingParticleMessage::START:
        // Set before start(), so the system begins with the server's value.
        system->set_generate_particles(message.value, 0.0f);
        system->start();
        break;
    // Both the unit and the particle must be known here, or the hit is logged and dropped.
    case TKillingParticleMessage::HIT_UNIT: {
        CUnitInstance* unit = optionalUnit(message.unitId);
        if (!unit)
            logWarning("Network message 0x80 about unknown unit %d ignored", message.unitId);
        else if (!system->hasParticle(message.value))
            logWarning("Server request to hit a unit with a non-existing magic particle %d", message.value);
        else
            system->hitUnit(unit, message.value);
        break;
    }
    case TKillingParticleMessage::FINISH:
        // Finishing removes the timed actions that carry this system's id; the system itself is
        // not touched here.
        if (CSequencer* sequencer = game->getSequencer())
            sequencer->removeActionsMatching(kKillingParticleActions, message.systemId);
        break;
    }
}

void CPlayingState::onPlayersAssigned()
{
    CGame::instance()->restorePlayerControl();
}
