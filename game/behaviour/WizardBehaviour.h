#pragma once
#include <string>

#include "game/army/CoreUnit.h"
#include "game/behaviour/BowController.h"
#include "game/orders/Destination.h"

class CSpellDef;
struct TMagicTable;

// The weapon controller "magic" of every wizard: a spell is cast the way an
// arrow is shot (an invocation that charges it, the release, a recovery), and
// the wizard may also strike with the bow's swing. What it casts is chosen
// from outside: by level scripts (launch_spell, close_combat,
// force_to_launch_spell), by a player through selectSpell, and for computer
// wizards by the Lua hook "on_wizard_<model>_thinks", which the wizard queues
// every kThinkPeriod seconds while it idles, pursues or fights. The spells,
// their costs and ranges are the magic table's (CMagicManager).
//
// A cast: launch_spell (spell, action LAUNCH_SPELL, target) -> the pursuit
// brings the wizard to the middle of the spell's range -> canAttack within
// the range -> the attack starts the invocation (CHARGING) -> once the
// recovery time has passed updateShot casts (CAST_DONE, or CAST_HELD for a
// spell that keeps the wizard busy until released) -> the spell name is
// cleared, so the next pursuit is the destination after the spell or a
// standing position, and the hook runs again.
class CWizardBehaviour : public CBowController {
public:
    // What the wizard was told to do.
    enum TAction { NO_ACTION = 0, LAUNCH_SPELL = 1, CLOSE_COMBAT = 2 };
    // The bow's state, as a cast.
    enum TCastState { CAST_READY = 0, CHARGING = 1, CAST_DONE = 2, CAST_HELD = 3 };
    // Seconds between two "on_wizard_<model>_thinks" hooks.
    static constexpr float kThinkPeriod = 10.0f;
    // The range of a spell the unit's table does not hold, and the close-
    // combat circling of a model without a table.
    static constexpr float kDefaultMinRadius = 3.0f;
    static constexpr float kDefaultMaxRadius = 5.0f;
    // The staff's reach in close combat.
    static constexpr float kCloseCombatMinReach = 1.0f;
    static constexpr float kCloseCombatMaxReach = 2.0f;
    // Recovery of a cast: this share of the invocation, or this many
    // seconds without one.
    static constexpr float kInvocationShare = 0.9f;
    static constexpr float kDefaultRecovery = 2.0f;
    static constexpr float kActionFadeOut = 0.3f;
    static constexpr float kAimRange = 100.0f;

    const char* getTypeName() const override { return "magic"; }
    int getWeaponSet() const override { return CCoreUnit::NO_WEAPON_SET; }

    bool canHitRiders() const override { return true; }
    // LAUNCH_SPELL: a spell is chosen and its target within the spell's
    // range; CLOSE_COMBAT: the enemy within the staff's reach.
    bool canAttack() const override;
    // Queues the model's hook, unless riding, and waits kThinkPeriod.
    void think() override;
    bool thinksWhenIdle() const override { return true; }
    TDestination getPursuitDestination() override;
    void onAttackEnded() override;
    void onAttackStopped() override;
    void renderDebug(TRenderContext& context) override;
    void startAttack(int mode) override;
    // The bow's attributes, then "current_action".
    void save(CXMLAttributes& attributes) const override;
    void load(const CXMLAttributes& attributes) override;
    bool usesDefaultAimButton() const override { return false; }
    // No lead: a spell goes where it is aimed.
    void setTargetPoint(const TPoint& point, CSpatialElem* object) override;
    void selectSpell(const std::string& spellName) override;
    void fillCurrentDestination(TDestination& destination) override;
    void blindAttack() override {}
    void onIdleEnded() override;
    void reset() override;
    float getAimRange() const override { return kAimRange; }
    // The cast, while the invocation charges.
    void updateShot() override;

    void setSpellName(const std::string& name) { spellName = name; }
    // LAUNCH_SPELL takes the spell's range as reach, CLOSE_COMBAT the staff's.
    void setAction(int action);
    // Where the wizard goes once its spell is cast.
    void setDestinationAfterSpell(const TPoint& point);
    // Within the recovery of the last cast or selection; a player's unit
    // only while it holds its aim.
    bool isRecovering() const;
    bool hasRecoveredFromLastSpell() const;

    const std::string& getSpellName() const { return spellName; }
    int getCurrentAction() const { return currentAction; }
    float getRecoveryEnd() const { return recoveryEnd; }
    float getCastRecoveryEnd() const { return castRecoveryEnd; }
    const TDestination& getDestinationAfterSpell() const { return destinationAfterSpell; }

private:
    // The unit's magic table, quietly; null without one.
    const TMagicTable* findMagicTable() const;
    // The chosen spell in the unit's table, quietly; null without one.
    const CSpellDef* findChosenSpell() const;
    // The target object's position, else the stored target point.
    TPoint getAimPoint() const;
    TDestination getSpellDestination();
    TDestination getCloseCombatDestination();
    // The wizard stands where it is, facing its enemy, and thinks at once.
    TDestination getStandingDestination();
    // The magic table casts the chosen spell for the unit.
    void cast();
    // The charge ends: the spell leaves, or fails without one.
    void release();
    float getRecoveryTime() const;
    void startInvocationParticles();
    void sendSpellCut() const;

    std::string spellName;
    float recoveryEnd = 0.0f;
    int currentAction = NO_ACTION;
    float castRecoveryEnd = 0.0f;
    TDestination destinationAfterSpell;
};
