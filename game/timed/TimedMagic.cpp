/*
 * Runs a spell's particle systems and turns their touches into hits. The constructor builds the
 * primary system around the shared shock wave; each update advances the wave and then passes the
 * primary and any secondary through processHits, which filters touches through unitsHit. Removal
 * codes in matches may stop generation or drop the primary, and the next update notices. On the
 * server, onEnd finishes what is left. Anything reaching the owner must first respect
 * ownerDestroyed.
 */
#include "game/timed/TimedMagic.h"

#include <cstdint>
#include <ostream>

#include "engine/math/FloatText.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/script/Scripter.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"

namespace {

bool isClient()
{
    CGame* game = CGame::instance();
    return game && game->isClient();
}

} // namespace

CTimedMagic::CTimedMagic(int magicKind, const TPoint& centre, float damage, CUnitInstance* owner,
                         const std::string& startFunction, const std::string& hitFunction, int givenId)
    : CTimedAction(SPACE_POSTFX), shockWave(centre, 0.0f, 0.0f, damage, owner), magicKind(magicKind)
{
    if (owner)
        watch(owner);
    // The systems keep a pointer to shockWave, a member of this object. It is declared before
    // them, so it is destroyed after them; keep that order.
    primary = std::make_unique<CKillingParticleSystem>(magicKind, &shockWave, startFunction, hitFunction, givenId);
    // Copied out because the primary may be dropped early, while the id is still needed to look
    // the system up on a client.
    systemId = primary->getId();
    if (!isClient() && givenId == -1)
        primary->start();
    spareOwner(*primary);
}

CTimedMagic::~CTimedMagic() = default;

void CTimedMagic::spareOwner(const CKillingParticleSystem& system)
{
    // Listing the owner as already hit makes processHits skip it with no special case. This has to
    // be repeated whenever the set is cleared.
    if (!system.getAffectToOwner() && shockWave.get_owner())
        unitsHit.insert(shockWave.get_owner());
}

void CTimedMagic::enable_secondary_kps()
{
    // The secondary takes its function names from the primary, so there must be one. A second call
    // changes nothing.
    if (!primary || secondary)
        return;
    secondary = std::make_unique<CKillingParticleSystem>(0, &shockWave, primary->getStartFunction(),
                                                         primary->getHitFunction(), -1);
    primary->setSecondary(secondary.get());
}

void CTimedMagic::set_reset_units_hitted_interval(float seconds)
{
    resetInterval = seconds;
    resetCountdown = seconds;
}

void CTimedMagic::set_generate_particles(int count, float period)
{
    if (primary)
        primary->set_generate_particles(count, period);
}

void CTimedMagic::set_internal_state(double randomState, float currentTime, float generationTimer)
{
    // Saved games write the state unsigned; a script may also give it signed.
    if (!(randomState > -2147483649.0 && randomState < 4294967296.0)) {
        // The range test is written negated so that NaN, which fails every comparison, is refused
        // as well.
        logWarning("CTimedMagic: random state %g is no 32-bit value; the system keeps its own", randomState);
        return;
    }
    // Going through int64_t lets signed and unsigned spellings meet: -1 and 4294967295 give the
    // same 32 bits. Converting a negative double straight to uint32_t would be undefined.
    if (primary)
        primary->setInternalState(uint32_t(int64_t(randomState)), currentTime, generationTimer);
}

bool CTimedMagic::isEndless() const
{
    return isClient() || hitThisStep;
}

bool CTimedMagic::update(float dt)
{
    // Tested before the rest, so that the steps below do not work with an owner that is gone.
    if (ownerDestroyed || shockWave.hasLostOwner())
        return true;
    shockWave.update(getProgress());
    hitThisStep = false;
    CGame* game = CGame::instance();
    // A client has no end of its own to compute: it stops once the game no longer knows a system
    // with this id.
    if (isClient() && game && !game->getKillingParticleSystem(systemId))
        return true;
    // A removal finished the system: the magic has nothing left to do.
    if (!primary)
        return true;
    processHits(*primary, dt);
    if (secondary)
        processHits(*secondary, dt);
    // Having no live particles is not enough, as more may still be generated. Only a spell cut,
    // handled in matches, sets generationStopped.
    return primary->get_alive_particles() == 0 && generationStopped;
}

void CTimedMagic::processHits(CKillingParticleSystem& system, float dt)
{
    system.removeDeadParticles();
    CKillingParticleSystem::THitMap hits;
    system.update(dt, hits);
    // A client advances the particles so that they can be shown, but drops the touches found.
    if (isClient())
        return;
    if (resetInterval > 0.0f) {
        resetCountdown -= dt;
        if (resetCountdown < 0.0f) {
            // Adding the interval instead of assigning it carries the overshoot on: with interval
            // 1, a countdown of 0.1 and dt 0.3 give -0.2, then 0.8.
            resetCountdown += resetInterval;
            unitsHit.clear();
            // Clearing the set also removed the owner, who would otherwise be hit by its own spell
            // from here on.
            spareOwner(system);
        }
    }
    for (const auto& hit : hits) {
        // The set is shared by both systems, so a unit recorded through one is also passed over by
        // the other.
        if (unitsHit.count(hit.first))
            continue;
        if (!system.getAffectToOwner())
            unitsHit.insert(hit.first);
        system.onUnitHit(hit.first, hit.second);
        hitThisStep = true;
    }
}

void CTimedMagic::render(TRenderContext& context)
{
    if (primary)
        primary->renderDebug(context);
    if (secondary)
        secondary->renderDebug(context);
}

void CTimedMagic::onEnd()
{
    if (isClient())
        return;
    stopOwnersCast();
    if (primary)
        primary->finish();
    // The primary goes first because it holds a plain pointer to the secondary.
    primary.reset();
    secondary.reset();
}

void CTimedMagic::stopOwnersCast()
{
    // The owner's cast lasts as long as its magic: the one-shot cast after
    // the release ends with it.
    CUnitInstance* owner = ownerDestroyed ? nullptr : shockWave.get_owner();
    const TBehaviourEntry* behaviour = owner ? owner->getCurrentBehaviour() : nullptr;
    if (owner && owner->isAttacking() && behaviour && behaviour->behaviourId == CBehaviour::AFTER_SHOOT)
        owner->stopAttack();
}

bool CTimedMagic::matches(int code, int value)
{
    switch (code) {
    case REMOVE_SPELL_CUT: {
        const CUnitInstance* owner = shockWave.get_owner();
        if (primary && owner && !ownerDestroyed && owner->get_net_id() == value && primary->isCancellable()) {
            // Generation stops but the action stays, so particles already launched can run out.
            // Update ends the magic when none is alive.
            primary->set_generate_particles(0, 0.0f);
            generationStopped = true;
        }
        return false;
    }
    case REMOVE_PARTICLES_RELOADED:
    case REMOVE_LEVEL_LOGIC:
        return true;
    case REMOVE_KILLING_SYSTEM:
        if (primary && primary->getId() == value) {
            primary->finish();
            // The link is cut before the primary is dropped. The secondary stays owned here until
            // onEnd, and the next update ends the magic because the primary is null.
            if (secondary)
                primary->setSecondary(nullptr);
            primary.reset();
        }
        return false;
    default:
        return false;
    }
}

void CTimedMagic::onWatchedDestroyed(const void*)
{
    ownerDestroyed = true;
}

bool CTimedMagic::writeLua(std::ostream& out) const
{
    // A finished system cannot be given back its particles.
    if (!primary)
        return false;
    const CUnitInstance* owner = ownerDestroyed ? nullptr : shockWave.get_owner();
    // Passing the system id makes the constructor skip start on load, so no new particles are
    // launched. The calls written after it restore the generation settings and the internal state
    // instead.
    out << "local temp = new_timed_magic( " << magicKind << ", " << shockWave.get_center().to_net_code() << ", "
        << floatToText(shockWave.getMaximumDamage()) << ", " << CScripter::objectArgument(owner) << ", "
        << luaStringLiteral(primary->getStartFunction()) << " , " << luaStringLiteral(primary->getHitFunction())
        << ", " << systemId << " );";
    out << "temp:get_kps( ):set_generate_particles(" << primary->getGenerationCount() << ", "
        << floatToText(primary->getGenerationPeriod()) << " );";
    out << "temp:get_kps( ):set_speed_change(" << floatToText(primary->getSpeedChangeTime()) << ", "
        << floatToText(primary->getSpeedChangeFactor()) << " );";
    if (primary->areCollisionsDisabled())
        out << "temp:get_kps( ):disable_collisions( );";
    out << "temp:set_internal_state(" << primary->getRandomState() << ", " << floatToText(primary->get_current_time())
        << ", " << floatToText(primary->getGenerationTimer()) << " );";
    // A bare name is not a complete Lua statement, so the text relies on what is written around
    // it.
    out << "temp";
    return true;
}
