#pragma once
#include <array>
#include <string>

#include "engine/support/XMLParser.h"
#include "models/skinned/Behaviour.h"

class CCoreModel;

// What a model plays for one behaviour at one alert level: an animation type
// of the model, once (an action) or looping (the cycle).
struct TBehaviourEntry {
    // Index of the model's animation type; -1 for none.
    int animationType = -1;
    bool isAction = false;
    // The behaviour whose definition the entry holds; 0 while undefined.
    int behaviourId = CBehaviour::NONE;
};

// One named behaviour table of a model (one per weapon configuration, say):
// for every behaviour and both alert levels, the entry to play, and the
// movement thresholds the unit reads with it. The model-definition reader
// hands the children of a "behaviours" element to the table's element
// handler; the model completes its tables when its definition ends.
class CBehavioursTable : public CXMLParser {
public:
    static constexpr int ALERT_LEVELS = 2;

    CBehavioursTable();

    void setModel(CCoreModel* owner) { model = owner; }
    // Copies the entries and thresholds of another table; the model stays.
    void copyContent(const CBehavioursTable& base);
    // Every entry plays the animation type of that name.
    void applyDefaultUses(const std::string& typeName);
    // Fills undefined entries from their fallbacks; with `reportMissing`
    // names the mandatory behaviours ("impact", "step_back") still undefined.
    void complete(bool reportMissing);

    // The entry for the behaviour id and alert level (0 or 1); both must lie
    // inside the table.
    const TBehaviourEntry& getEntry(int behaviourId, int alertLevel) const { return entries[behaviourId][alertLevel]; }

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;

    float aproximation = 2.0f;
    float shortDistance = 0.3f;
    // Radians.
    float selfRotationThresholdBots = 1.5707964f;
    float selfRotationThresholdPlayers = 1.0472f;

private:
    void readEntry(int id, int alert, const CXMLAttributes& attributes);
    void checkRules(int id, const TBehaviourEntry& entry) const;
    int findAnimationType(const std::string& typeName) const;
    const std::string& modelName() const;

    std::array<std::array<TBehaviourEntry, ALERT_LEVELS>, CBehaviour::COUNT> entries;
    CCoreModel* model = nullptr;
};
