#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/support/XMLParser.h"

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

// One step of a chain: pressing `button` while the running attack is between
// `start` and `end` seconds switches to `new_attack`. Animations are kept by
// name until the model's animations give them their ids.
struct TChangeToAttack {
    float start = 0.0f;
    float end = 100.0f;
    // 0 until a valid button is read: such a step never fires.
    int button = 0;
    std::string new_attack;
    std::string new_attack_facing;
    std::string new_vehicle_attack;
};

// An attack animation (or the idle state) and the steps out of it.
struct TComboAttack {
    std::string animation;
    float can_move_after = -1.0f;
    float blend_time_action_to_move = 0.3f;
    std::vector<TChangeToAttack> steps;
};

// The chains of one model with one weapon configuration.
struct TComboTable {
    std::map<std::string, TComboAttack> attacks;
    TComboAttack idle;
    bool hasIdle = false;
};

// The combo tables, by model name + "-" + weapon configuration, read from
// combo_table.xml files. Reading a table again replaces the one of the same
// key.
class CComboManager : public CXMLParser {
public:
    // The file a model's table is looked up in when only its name is given.
    static std::string modelTablePath(const std::string& model);

    void clear();
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

    // Null when there is no table of that key.
    const TComboTable* findTable(const std::string& key) const;
    const std::map<std::string, TComboTable>& getTables() const { return tables; }

private:
    void readStep(const CXMLAttributes& attributes);

    std::map<std::string, TComboTable> tables;
    TComboTable building;
    std::string currentKey;
    TComboAttack* currentAttack = nullptr;
};
