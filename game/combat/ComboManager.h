#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/support/XMLParser.h"

class CComboPlayer;
class CCoreModel;
class CUnitInstance;

// Buttons of combo steps: the attack actions, the movement directions and
// their double taps (a direction's value shifted by four bits).
enum EComboButton {
    COMBO_FIRE1 = 1,
    COMBO_FIRE2 = 2,
    COMBO_FIRE3 = 4,
    COMBO_LEFT = 16,
    COMBO_RIGHT = 32,
    COMBO_FRONT = 64,
    COMBO_BACK = 128,
    COMBO_DBL_LEFT = 256,
    COMBO_DBL_RIGHT = 512,
    COMBO_DBL_FRONT = 1024,
    COMBO_DBL_BACK = 2048,
};

// The animation ids a step may name besides the model's own.
enum EComboAnimation {
    // No animation: the step only commands the vehicle.
    COMBO_NO_ATTACK = -2,
    // "default": the weapon controller's own attack.
    COMBO_DEFAULT_ATTACK = -1,
};

// One step of a chain: pressing `button` while the running attack is between
// `start` (included) and `end` (excluded) seconds switches to `new_attack`,
// or to `new_attack_facing` while the unit has an enemy.
struct TChangeToAttack {
    float start = 0.0f;
    float end = 100.0f;
    int button = 0;
    int new_attack = COMBO_NO_ATTACK;
    int new_attack_facing = COMBO_NO_ATTACK;
    // An animation type of the ridden vehicle's model, or "default".
    std::string new_vehicle_attack;
};

// An attack animation (or the idle state, animation -1) and the steps out
// of it, in file order.
struct TComboAttack {
    int animation = COMBO_DEFAULT_ATTACK;
    // Movement cancels the attack after this many seconds; never when not
    // above 0.
    float can_move_after = -1.0f;
    // The fade-out of an attack that movement cancels.
    float blend_time_action_to_move = 0.3f;
    std::vector<TChangeToAttack> steps;
};

// The chains of one model with one weapon configuration.
struct TComboTable {
    std::map<int, TComboAttack> attacks;
    TComboAttack idle;
    bool hasIdle = false;
};

// The combo tables, by model name + "-" + weapon configuration, read from
// combo_table.xml files against the models already loaded. Reading a table
// again replaces the one of the same key. What a file names wrongly (a
// model not loaded, an animation the model lacks, a button outside the
// vocabulary) is reported and left out; the rest of the file is read. A
// chain may come back to an attack it passed (cut, thrust, cut): every step
// waits for a new press, so it never goes round by itself.
class CComboManager : public CXMLParser {
public:
    // The loaded model of a name; null when there is none.
    using TModelLookup = std::function<const CCoreModel*(const std::string& name)>;

    // Looks models up in the engine's model manager, reading an indexed one
    // that is not loaded yet.
    CComboManager();
    explicit CComboManager(TModelLookup lookup);

    // The file a model's table is looked up in when only its name is given.
    static std::string modelTablePath(const std::string& model);
    // The button of a name in the files; 0 for a name outside the vocabulary.
    static int buttonValue(const std::string& name);

    void clear();
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

    // Null when there is no table of that key.
    const TComboTable* findTable(const std::string& key) const;
    const std::map<std::string, TComboTable>& getTables() const { return tables; }
    // The manager's table that a player holds, for tuning its timings while
    // the game runs; null for a table the manager does not hold.
    TComboTable* findHeldTable(const TComboTable* held);
    // Binds the player to the table of the unit's model and weapon
    // configuration (its seat's, while it rides); without one the player
    // stays reset and plays no combos.
    void attachPlayer(CComboPlayer& player, CUnitInstance& unit) const;
    // The weapon configuration the unit's table is keyed by.
    static std::string weaponConfigOf(CUnitInstance& unit);

private:
    void startModel(const std::string& modelName, const CXMLAttributes& attributes);
    void startIdle();
    void startAttack(const std::string& animationName, const CXMLAttributes& attributes);
    void readStep(const CXMLAttributes& attributes);
    // The id of a step's animation attribute; false (reported) when the
    // model lacks it.
    bool readStepAnimation(const std::string& text, int& id) const;

    TModelLookup lookup;
    std::map<std::string, TComboTable> tables;
    TComboTable building;
    std::string currentKey;
    const CCoreModel* currentModel = nullptr;
    TComboAttack* currentAttack = nullptr;
};
