#pragma once
#include <string>
#include <vector>

#include "Motion.h"

// One animation of a character with what its definition says about it: its
// type (the group that behaviour tables name), its velocity (forward speed
// of a cycle, turning speed, and the value that picks it within its type)
// and the time windows that the game reads.
struct TClip {
    std::string name;
    std::string type;
    float duration = 1.0f;
    TPoseFunction pose;
    float keysPerSecond = kKeysPerSecond;
    CalVector velocity{0, 0, 0};
    float startRange = -1.0f;
    float endRange = -1.0f;
    bool autoblock = false;
    float rotationAllowedStart = -1.0f;
    float rotationAllowedEnd = -1.0f;
    int extraDamageLevels = 0;
};

// What a human character fights with, which chooses its attacks.
enum class EHumanKind { SwordAndShield, Bow, Staff, Wand };

std::vector<TClip> humanClips(const CRig& rig, EHumanKind kind);
std::vector<TClip> mountClips(const CRig& rig);
