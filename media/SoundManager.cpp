#include "media/SoundManager.h"

#include <algorithm>
#include <ostream>

#include "engine/math/Random.h"

namespace {

float clampFraction(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

} // namespace

CSoundManager::CSoundManager(HWND window) : window(window) {}

CSoundManager::~CSoundManager() = default;

bool CSoundManager::initDevice()
{
    deviceReady = true;
    return deviceReady;
}

void CSoundManager::setVolume(float fraction)
{
    volume = clampFraction(fraction);
}

void CSoundManager::setVoicesVolume(float fraction)
{
    voicesVolume = clampFraction(fraction);
}

void CSoundManager::addDefinition(const std::string& name, const std::string& file)
{
    definitions.push_back(std::make_unique<TSoundDefinition>(TSoundDefinition{name, file}));
}

const TSoundDefinition* CSoundManager::findSound(const std::string& name, int variant) const
{
    std::vector<const TSoundDefinition*> variants;
    for (const auto& definition : definitions) {
        if (definition->name == name)
            variants.push_back(definition.get());
    }
    if (variants.empty())
        return nullptr;
    if (variant < 0)
        variant = randomNumber() % int(variants.size());
    return variant < int(variants.size()) ? variants[variant] : nullptr;
}

void CSoundManager::playDefinition(const TSoundDefinition&)
{
    if (deviceReady)
        ++playCount;
}

TPlayedSound* CSoundManager::play3D(const TSoundDefinition& definition, const TPoint& position)
{
    if (!deviceReady)
        return nullptr;
    ++playCount;
    auto sound = std::make_unique<TPlayedSound>();
    sound->definition = &definition;
    sound->position = position;
    playing.push_back(std::move(sound));
    return playing.back().get();
}

void CSoundManager::stopAll()
{
    playing.clear();
}

void CSoundManager::writeStatus(std::ostream& stream) const
{
    stream << "<ambient_sounds_status><lua_code>\n";
    stream << "</lua_code></ambient_sounds_status>\n";
}

void CSoundManager::stopVoices(bool)
{
    // Voices are never started by the silent output.
}

void CSoundManager::clear()
{
    playing.clear();
    definitions.clear();
}

void CSoundManager::update(const TPoint& listenerPosition, const TPoint&)
{
    listener = listenerPosition;
}
