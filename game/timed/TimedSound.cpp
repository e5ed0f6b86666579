/*
 * Picks a variant of a named sound in the constructor, remembers its index, and looks the
 * definition up again by name and index in onStart.
 */
#include "game/timed/TimedSound.h"

#include "game/Game.h"
#include "game/GameQueries.h"
#include "media/SoundManager.h"

namespace {

// The place of the definition among the variants of its name; -1 when none.
int variantOf(const CSoundManager& sounds, const std::string& name, const CSoundDefinition* definition)
{
    const auto found = sounds.getDefinitions().find(name);
    if (!definition || found == sounds.getDefinitions().end())
        return -1;
    for (size_t index = 0; index < found->second.size(); ++index)
        if (found->second[index].get() == definition)
            return int(index);
    return -1;
}

} // namespace

CTimedSound::CTimedSound(const std::string& name) : CTimedAction(SPACE_WORLD), name(name)
{
    // Passing -1 leaves the choice to the sound manager; variantOf then turns the chosen
    // definition into an index.
    if (CSoundManager* sounds = gameSounds())
        variant = variantOf(*sounds, name, sounds->findSound(name, -1));
}

void CTimedSound::onStart()
{
    CSoundManager* sounds = gameSounds();
    // The index is tested first because -1 would ask for a new choice instead of playing nothing.
    CSoundDefinition* definition = sounds && variant >= 0 ? sounds->findSound(name, variant) : nullptr;
    if (definition)
        sounds->playDefinition(*definition);
}

bool CTimedSound::update(float)
{
    return true;
}
