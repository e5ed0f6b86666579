#pragma once
#include <string>

class CCoreModel;
class CSequencer;
class CUnitInstance;
class CXMLAttributes;
struct THitRecord;

// One cue of a character's animation-effects file: what happens when its
// group fires (a sound, particles, a camera shake, a Lua call, a model
// look). Each kind reads its attributes once, when the file is loaded, and
// keeps no state between firings: the lasting work goes to timed actions of
// the game's sequencer.
class CAnimEffect {
public:
    virtual ~CAnimEffect() = default;

    // Acts on the unit; the hit is the one that raised the event (null for
    // keys and for events without a hit).
    virtual void fire(CUnitInstance& unit, const THitRecord* hit) = 0;
    // Reads the element's attributes for the character of that model;
    // false (after a warning) when the cue cannot work and is skipped.
    virtual bool read(const CXMLAttributes& attributes, const CCoreModel& character) = 0;

    const std::string& getName() const { return name; }

protected:
    // `name` and `onlyplayer`; `in_vehicle` too for kinds that read it.
    void readCommon(const CXMLAttributes& attributes, bool readsVehicle);
    // Player-only cues fire for units a player controls; every gated cue
    // fires only while the unit's vehicle state matches its flag (on foot
    // by default).
    bool passesGate(const CUnitInstance& unit) const;
    // The sequencer of the running state; null when none runs (the cue
    // then makes no timed action).
    static CSequencer* runningSequencer();
    // Reports a cue whose required attribute is missing; false.
    static bool reportMissing(const char* kind, const char* attribute);
    // Reports an out-of-range number; false.
    static bool reportBadNumber(const char* kind, const char* attribute, float value);

    std::string name;
    bool onlyPlayer = false;
    bool inVehicle = false;
};
