/*
 * Builds a character's cue table from a stream of elements and looks groups up by event. Group,
 * event and key elements choose the group held in the caller's `current`; a cue element is made by
 * its name, reads its attributes and is stored there, so the order of elements decides where a cue
 * ends up. The key and event maps hold plain pointers to groups that the table's list owns.
 */
#include "models/effects/AnimEffectCore.h"

#include <cmath>

#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "models/effects/AnimCameraEffect.h"
#include "models/effects/AnimCodeEffect.h"
#include "models/effects/AnimModelEffect.h"
#include "models/effects/AnimParticlesEffect.h"
#include "models/effects/AnimSoundEffect.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/CoreModel.h"

void CAnimEffectGroup::fire(CUnitInstance& unit, const THitRecord* hit) const
{
    for (const std::unique_ptr<CAnimEffect>& effect : effects)
        effect->fire(unit, hit);
}

int CAnimEffectCore::findEventId(const std::string& name)
{
    // The position is the id, so the order must match the constants of CAnimEffectPlayer: "dead"
    // gives 1, the value of kDead.
    static const char* const names[] = {"hurt", "dead", "weapon_collision", "spell_failed", "not_enough_mana", "born"};
    for (int id = 0; id < int(sizeof(names) / sizeof(names[0])); ++id)
        if (name == names[id])
            return id;
    return -1;
}

const CAnimEffectGroup* CAnimEffectCore::getEventGroup(int eventId) const
{
    const auto found = events.find(eventId);
    return found == events.end() ? nullptr : found->second;
}

CAnimEffectGroup* CAnimEffectCore::newGroup()
{
    // The list holds owning pointers, so when it grows these move and the groups do not: addresses
    // already in `keys` and `events` stay valid.
    groups.push_back(std::make_unique<CAnimEffectGroup>());
    return groups.back().get();
}

void CAnimEffectCore::readElement(const std::string& element, const CXMLAttributes& attributes,
                                  const CCoreModel& character, CAnimEffectGroup*& current)
{
    if (element == "group") {
        inGroup = true;
        current = newGroup();
    } else if (element == "event") {
        readEvent(attributes, current);
    } else if (element == "behaviour" || element == "animation") {
        readKey(element == "animation", attributes, character, current);
    } else if (std::unique_ptr<CAnimEffect> effect = newEffect(element)) {
        readEffect(element, std::move(effect), attributes, character, current);
    } else {
        logWarning("AnimEffectCore: Unknown element '%s' in character '%s' skipped", element.c_str(),
                   character.getName().c_str());
    }
}

void CAnimEffectCore::readEvent(const CXMLAttributes& attributes, CAnimEffectGroup*& current)
{
    const std::string name = attributes.getString("name", "");
    const int id = findEventId(name);
    if (id < 0) {
        // Its cues are dropped rather than fired at some other moment.
        logWarning("AnimEffectCore: Unknown event '%s' skipped", name.c_str());
        // With no group, readEffect refuses the cues that follow until a group, a known event or
        // an accepted key sets one.
        current = nullptr;
        return;
    }
    current = newGroup();
    // A repeated event takes over the entry, whereas a repeated key is refused in readKey.
    events[id] = current;
}

void CAnimEffectCore::readKey(bool animation, const CXMLAttributes& attributes, const CCoreModel& character,
                              CAnimEffectGroup*& current)
{
    const std::string name = attributes.getString("name", "");
    const int id = animation ? character.getAnimationId(name) : CBehaviour::getBehaviourId(name);
    if (id < 0) {
        logWarning("AnimEffectCore: Can't find animation of character or behaviour '%s'", name.c_str());
        return;
    }
    const float ratio = attributes.getFloat("ratio", 0.5f);
    // Negated so that NaN, which fails both comparisons, is refused too; 0 and 1 themselves pass.
    if (!(ratio >= 0.0f && ratio <= 1.0f)) {
        logWarning("AnimEffectCore: Ratio %f of '%s' is outside 0 to 1; key skipped", ratio, name.c_str());
        return;
    }
    // Animation 3 becomes 3 | 65536 = 65539, while behaviour 3 stays 3.
    const TAnimEffectKey key{animation ? id | TAnimEffectKey::kAnimationBit : id, ratio};
    if (keys.count(key)) {
        logWarning("Anim effects key '%s' for ratio %f already defined", name.c_str(), ratio);
        return;
    }
    // Keys inside a group element share the current group, so two keys followed by a sound both
    // fire that sound; outside one, each accepted key starts its own. The null test covers a key
    // that follows an unknown event within a group.
    if (!inGroup || !current)
        current = newGroup();
    keys[key] = current;
}

void CAnimEffectCore::readEffect(const std::string& element, std::unique_ptr<CAnimEffect> effect,
                                 const CXMLAttributes& attributes, const CCoreModel& character,
                                 CAnimEffectGroup* current)
{
    if (!current) {
        logWarning("AnimEffectCore: '%s' effect outside any event, key or group skipped", element.c_str());
        return;
    }
    // The group takes the cue over only when its attributes were accepted; otherwise the cue is
    // destroyed on return.
    if (effect->read(attributes, character))
        current->add(std::move(effect));
}

std::unique_ptr<CAnimEffect> CAnimEffectCore::newEffect(const std::string& element)
{
    if (element == "sound")
        return std::make_unique<CAnimSoundEffect>();
    if (element == "particles")
        return std::make_unique<CAnimParticlesEffect>();
    if (element == "camera")
        return std::make_unique<CAnimCameraEffect>();
    if (element == "code")
        return std::make_unique<CAnimCodeEffect>();
    if (element == "model")
        return std::make_unique<CAnimModelEffect>();
    return nullptr;
}
