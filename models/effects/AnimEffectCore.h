#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "models/effects/AnimEffect.h"

class CCoreModel;
class CXMLAttributes;

// What a character's cue is keyed to: a behaviour of the unit (its id) or an
// animation of the model (its id with kAnimationBit set, so the two never
// meet), at a fraction of the animation played.
struct TAnimEffectKey {
    static constexpr int kAnimationBit = 65536;

    int id;
    float ratio;

    bool operator<(const TAnimEffectKey& other) const
    {
        return id < other.id || (id == other.id && ratio < other.ratio);
    }
};

// The cues that fire together, in file order.
class CAnimEffectGroup {
public:
    void add(std::unique_ptr<CAnimEffect> effect) { effects.push_back(std::move(effect)); }
    void fire(CUnitInstance& unit, const THitRecord* hit) const;
    const std::vector<std::unique_ptr<CAnimEffect>>& getEffects() const { return effects; }

private:
    std::vector<std::unique_ptr<CAnimEffect>> effects;
};

// The cue table of one character: groups keyed to its behaviours and
// animations, and one group per event. The table owns every group it made,
// also those a later element left without a key or event, so a group is
// freed exactly once, with the table.
//
// Reading goes element by element through `readElement`; the group that
// cue elements go to is the reader's (the manager's) and is passed in.
class CAnimEffectCore {
public:
    using TKeys = std::map<TAnimEffectKey, const CAnimEffectGroup*>;

    // One element inside the character whose model is `character`;
    // `current` is the group cue elements go to, and it changes with group,
    // event and key elements.
    void readElement(const std::string& element, const CXMLAttributes& attributes, const CCoreModel& character,
                     CAnimEffectGroup*& current);
    // The end of a "group" element.
    void endGroup() { inGroup = false; }

    const TKeys& getKeys() const { return keys; }
    // The group of the event; null when the character has none.
    const CAnimEffectGroup* getEventGroup(int eventId) const;

    // The event names of the files and their ids; -1 for a name that is none.
    static int findEventId(const std::string& name);

private:
    CAnimEffectGroup* newGroup();
    void readEvent(const CXMLAttributes& attributes, CAnimEffectGroup*& current);
    void readKey(bool animation, const CXMLAttributes& attributes, const CCoreModel& character,
                 CAnimEffectGroup*& current);
    static void readEffect(const std::string& element, std::unique_ptr<CAnimEffect> effect,
                           const CXMLAttributes& attributes, const CCoreModel& character, CAnimEffectGroup* current);
    static std::unique_ptr<CAnimEffect> newEffect(const std::string& element);

    bool inGroup = false;
    TKeys keys;
    std::map<int, const CAnimEffectGroup*> events;
    std::vector<std::unique_ptr<CAnimEffectGroup>> groups;
};
