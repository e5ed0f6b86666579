/*
 * Builds a model's behaviour table from XML elements and fills its gaps. Each element names a
 * behaviour and defines one alert level or both, resolving its animation type through the owning
 * model, so the model has to be set and its types known before elements are read. Completion runs
 * last and copies fallback entries into whatever is still undefined. Broken data is reported in
 * the log and loading goes on.
 */
#include "models/skinned/BehaviourTable.h"

#include "engine/support/Log.h"
#include "models/skinned/CoreModel.h"

CBehavioursTable::CBehavioursTable()
{
    // The name tables are built with the first table.
    CBehaviour::getBehaviourId("");
}

void CBehavioursTable::copyContent(const CBehavioursTable& base)
{
    entries = base.entries;
    aproximation = base.aproximation;
    shortDistance = base.shortDistance;
    selfRotationThresholdBots = base.selfRotationThresholdBots;
    selfRotationThresholdPlayers = base.selfRotationThresholdPlayers;
}

const std::string& CBehavioursTable::modelName() const
{
    static const std::string none;
    return model ? model->getName() : none;
}

// Also gives -1, with the warning, when no model is set. Callers rely on this: a type of 0 or more
// proves that there is a model.
int CBehavioursTable::findAnimationType(const std::string& typeName) const
{
    const int type = model ? model->getAnimationTypeId(typeName) : -1;
    if (type < 0)
        logWarning("Animation Type '%s' is not defined for model '%s'", typeName.c_str(), modelName().c_str());
    return type;
}

void CBehavioursTable::applyDefaultUses(const std::string& typeName)
{
    const int type = findAnimationType(typeName);
    if (type < 0)
        return;
    // Only the type changes and behaviourId stays as it was, so an undefined entry still counts as
    // undefined and complete can replace it by its fallback.
    for (auto& levels : entries) {
        for (TBehaviourEntry& entry : levels)
            entry.animationType = type;
    }
}

void CBehavioursTable::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    const int id = CBehaviour::getBehaviourId(name);
    if (id < 0) {
        logWarning("CBehavioursTable: Can't recognize behaviour '%s'", name.c_str());
        return;
    }
    // Without an alert, or with -1, the element defines both levels alike.
    const std::string* alertText = attributes.findText("alert");
    if (!alertText || *alertText == "-1") {
        for (int alert = 0; alert < ALERT_LEVELS; ++alert)
            readEntry(id, alert, attributes);
        return;
    }
    if (*alertText != "0" && *alertText != "1") {
        logWarning("CBehavioursTable: behaviour '%s' of model '%s' has alert '%s'; only 0 and 1 exist", name.c_str(),
                   modelName().c_str(), alertText->c_str());
        return;
    }
    readEntry(id, *alertText == "1" ? 1 : 0, attributes);
}

// Overwrites the whole entry. Without "uses" the type becomes -1, even if a default was applied
// before, and complete leaves it so because the entry now counts as defined.
void CBehavioursTable::readEntry(int id, int alert, const CXMLAttributes& attributes)
{
    TBehaviourEntry& entry = entries[size_t(id)][size_t(alert)];
    const std::string uses = attributes.getString("uses", "");
    entry.isAction = attributes.getBool("is_action", false);
    entry.behaviourId = id;
    entry.animationType = uses.empty() ? -1 : findAnimationType(uses);
    checkRules(id, entry);
}

// Only warns; the entry is kept as read. The model is reached directly further down because a
// valid animation type implies one.
void CBehavioursTable::checkRules(int id, const TBehaviourEntry& entry) const
{
    if (id == CBehaviour::DEFEND && entry.isAction)
        logWarning("While loading model '%s', 'defend' behaviour can't be an action", modelName().c_str());
    if (id == CBehaviour::DEFEND_ACTION && !entry.isAction)
        logWarning("While loading model '%s', 'defend_action' behaviour must be an action", modelName().c_str());
    if (id != CBehaviour::ON_DESTINATION || entry.animationType < 0)
        return;
    const TAnimationType& type = model->getAnimationType(entry.animationType);
    for (int animation : type.animationIds) {
        if (model->getAnimationInfo(animation).velocityX != 0.0f)
            logWarning("While loading model '%s', a behaviour of type 'on_destination' uses an animation type '%s' "
                       "which has included the animation '%s' which has a nonzero speed. First parameter of the "
                       "velocity attribute should be zero. If you have a good reason to assign a velocity different "
                       "than zero, report this as a bug.",
                       modelName().c_str(), type.name.c_str(), model->getAnimationNames()[size_t(animation)].c_str());
    }
}

// Going up in id order lets a fallback be settled before the entries that use it. An undefined
// run_back, 30, takes the entry of step_back, 17, together with its behaviourId, so the entry
// tells whose definition it holds.
void CBehavioursTable::complete(bool reportMissing)
{
    for (int id = 0; id < CBehaviour::COUNT; ++id) {
        for (int alert = 0; alert < ALERT_LEVELS; ++alert) {
            TBehaviourEntry& entry = entries[size_t(id)][size_t(alert)];
            // A behaviour that is its own fallback copies itself here and stays undefined, keeping
            // any default type it was given.
            if (entry.behaviourId == CBehaviour::NONE)
                entry = entries[size_t(CBehaviour::getFallback(id))][size_t(alert)];
            const bool mandatory = id == CBehaviour::IMPACT || id == CBehaviour::STEP_BACK;
            if (reportMissing && mandatory && entry.behaviourId == CBehaviour::NONE)
                logWarning("Behaviour '%s' is mandatory. Check model %s", CBehaviour::getBehaviourName(id).c_str(),
                           modelName().c_str());
        }
    }
}
