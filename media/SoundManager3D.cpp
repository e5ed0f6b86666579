// Sounds at places in the world and the listener that hears them.
#include <algorithm>
#include <cmath>

#include "engine/math/SpatialElem.h"
#include "media/DirectSound.h"
#include "media/SoundBufferSet.h"
#include "media/SoundManager.h"

void CEffect3D::stop()
{
    if (bufferIndex >= 0 && definition->bufferSet)
        definition->bufferSet->stop(bufferIndex);
}

// Keeps the element twice: object is a live reference that can turn null, followed is the bare
// address. update takes a set address with a null reference to mean the element has gone, while
// onObjectDestroyed compares the address alone.
void CEffect3D::follow(CSpatialElem* element)
{
    object = TLiveRef<CSpatialElem>(element);
    followed = element;
}

bool CEffect3D::isPlaying() const
{
    return bufferIndex >= 0 && definition->bufferSet && definition->bufferSet->isPlaying(bufferIndex);
}

CEffect3D* CSoundManager::play3D(CSoundDefinition& definition, CSpatialElem& object)
{
    const bool ambient = definition.kind == "ambient3D";
    const float distance = listenerPosition.distance(object.get_position());
    // Ambient sounds skip both the mute and the distance test. Written as a negated <=, the test
    // also turns away a distance that is not a number.
    if (!ambient && (muteEffects || !(distance <= definition.maxdist)))
        return nullptr;
    if (!definition.bufferSet)
        return nullptr;
    auto sound = std::make_unique<CEffect3D>(definition);
    int index = -1;
    if (definition.kind == "effect") {
        // A flat buffer: the distance only lowers its volume.
        float level = volume;
        // The fall is measured from zero distance, not from mindist: with mindist 10 and maxdist
        // 100, a sound at 50 plays at half the volume and one at 100 at none.
        if (distance > definition.mindist)
            level *= 1.0f - distance / definition.maxdist;
        index = definition.bufferSet->play(0, 0, soundVolumeToDirectSound(level), -1, 0);
    } else {
        TSound3DParams params;
        params.position = object.get_position();
        params.minDistance = std::max(definition.mindist, 1.0f);
        params.maxDistance = definition.maxdist;
        DWORD flags = 0;
        if (ambient) {
            flags = DSBPLAY_LOOPING;
            sound->follow(&object);
            watch(&object);
        }
        index = definition.bufferSet->play3D(params, 0, flags, 0);
        // The battle's hits, hooves and cries are effects: the player's
        // effects volume governs them as it does the flat ones.
        if (index >= 0)
            definition.bufferSet->setVolume(index, soundVolumeToDirectSound(std::min(volume, 1.0f)));
    }
    // A play that failed is still listed, with index -1; isPlaying is then false and the next
    // update removes it. The returned pointer belongs to sounds3D and dies with its entry.
    sound->setBufferIndex(index < 0 ? -1 : index);
    sounds3D.push_back(std::move(sound));
    return sounds3D.back().get();
}

void CSoundManager::update(const TPoint& position, float yaw)
{
    for (auto entry = sounds3D.begin(); entry != sounds3D.end();) {
        CEffect3D& sound = **entry;
        // A followed object that went without a word ends its sound too.
        const bool orphaned = sound.getFollowed() && !sound.getObject();
        if (!sound.isPlaying() || orphaned) {
            sound.stop();
            entry = sounds3D.erase(entry);
            continue;
        }
        if (CSpatialElem* object = sound.getObject()) {
            TSound3DParams params;
            params.position = object->get_position();
            // isPlaying has already shown that the index and the buffer set are there. Sounds that
            // follow nothing stay at the place they were started.
            sound.getDefinition()->bufferSet->setSoundParams(sound.getBufferIndex(), params);
        }
        ++entry;
    }
    // The commit comes after the sounds and the listener have their new places, so that deferred
    // changes take effect together.
    setListener(position, yaw);
    if (device)
        device->commitDeferredSettings();
}

void CSoundManager::setListener(const TPoint& position, float yaw)
{
    TListenerParams params;
    params.position = position;
    // Yaw 0 faces along +z, and a quarter turn faces along +x.
    params.front = TPoint(std::sin(yaw), 0.0f, std::cos(yaw));
    params.top = TPoint(0.0f, 1.0f, 0.0f);
    if (device)
        device->setListenerParams(params);
    // Kept even without a device, because play3D measures its distances from here.
    listenerPosition = position;
}

void CSoundManager::stopAll3DSounds()
{
    for (const auto& sound : sounds3D)
        if (sound->getDefinition()->bufferSet)
            sound->getDefinition()->bufferSet->stopAll();
    sounds3D.clear();
}

void CSoundManager::apply3DVolume()
{
    // Flat plays keep the level their distance gave them.
    for (const auto& sound : sounds3D)
        if (sound->getDefinition()->kind != "effect" && sound->isPlaying())
            sound->getDefinition()->bufferSet->setVolume(sound->getBufferIndex(),
                                                         soundVolumeToDirectSound(std::min(volume, 1.0f)));
}

// Matches by address and does not dereference object, so the call does not depend on the object
// still being whole.
void CSoundManager::onObjectDestroyed(const void* object)
{
    for (auto entry = sounds3D.begin(); entry != sounds3D.end();) {
        if ((*entry)->getFollowed() != object) {
            ++entry;
            continue;
        }
        (*entry)->stop();
        entry = sounds3D.erase(entry);
    }
}
