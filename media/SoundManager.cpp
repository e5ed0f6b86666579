/*
 * Loads named sounds from a definitions file, plays them and keeps the volumes. loadSounds parses
 * the file; startElement gets a definition from readDefinition, which checks it and builds its
 * buffers, and stores it under its type. To play, findSound picks a variant and playDefinition
 * sends it to a music stream or to its buffer set. The output has to be opened before loadSounds,
 * since buffers are made on it and handing over a new output drops the definitions. The 3D entries
 * point into the definitions, so no definition may go while an entry still uses it.
 */
#include "media/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLText.h"
#include "media/DirectSound.h"
#include "media/RiffWaveFile.h"
#include "media/SoundBufferSet.h"
#include "media/SoundDecoder.h"
#include "media/SoundStream.h"
#include "platform/SoundDevice.h"

namespace {

const char* const WHO = "CSoundManager";

// A new kind belongs here and, if it is streamed or placed in the world, in isStreamed or is3D
// too; otherwise it gets plain buffers and plays once like an effect.
const char* const KINDS[] = {"effect", "track", "ambient", "battle_ambient", "effect3D", "ambient3D", "voice"};

// More copies of one sound than any scene plays at once.
constexpr int MAX_BUFFERS = 64;

bool isKind(const std::string& name)
{
    return std::find(std::begin(KINDS), std::end(KINDS), name) != std::end(KINDS);
}

// The streamed kinds keep no buffers.
bool isStreamed(const std::string& kind)
{
    return kind == "ambient" || kind == "battle_ambient" || kind == "voice";
}

bool is3D(const std::string& kind)
{
    return kind == "effect3D" || kind == "ambient3D";
}

void registerUsedFile(const std::string& path)
{
    CEngine* engine = CEngine::instance();
    if (engine && engine->getUsedFiles())
        engine->getUsedFiles()->registerFile(path);
}

std::string localised(const std::string& path)
{
    const CEngine* engine = CEngine::instance();
    return engine ? engine->getLocalizedFileName(path) : path;
}

// Stores a new volume; false when it is the same, or no volume at all
// (refused with a warning).
bool changeVolume(float& volume, float value, const char* which)
{
    // NaN equals nothing, so it gets past this test and is refused by the next one.
    if (value == volume)
        return false;
    if (!std::isfinite(value) || value < 0.0f) {
        logWarning("%s: refusing %s volume of %g", WHO, which, double(value));
        return false;
    }
    volume = value;
    return true;
}

std::string rawText(const CXMLAttributes& attributes, const char* name)
{
    const std::string* text = attributes.findText(name);
    return text ? *text : std::string();
}

} // namespace

// Maps 0 to 1 linearly onto the decibel scale: 0.5 gives 0.5 * 3000 - 3000 = -1500, or -15 dB.
// Anything above 1 is held at full volume.
int32_t soundVolumeToDirectSound(float linear)
{
    // Truncated toward zero; a value no volume can have plays as silence.
    const float volume = linear * 3000.0f - 3000.0f;
    // Written as a negated comparison so that NaN, for which every ordering test is false, takes
    // this branch and never reaches the integer conversion.
    if (!(volume > float(DSBVOLUME_MIN)))
        return DSBVOLUME_MIN;
    return volume < float(DSBVOLUME_MAX) ? int32_t(volume) : DSBVOLUME_MAX;
}

CSoundDefinition::CSoundDefinition(const std::string& kind, const std::string& file) : kind(kind), file(file) {}

// Defined here because the header only forward-declares CSoundBufferSet, and the unique_ptr needs
// the complete type to delete it.
CSoundDefinition::~CSoundDefinition() = default;

CSoundManager::CSoundManager(HWND window) : device(std::make_unique<CSoundDevice>()), window(window) {}

CSoundManager::~CSoundManager()
{
    // The buffer sets are released while the device that made them still exists.
    clearDefinitions();
    device.reset();
}

void CSoundManager::initialize()
{
    if (!device) {
        logWarning("Initialize");
        return;
    }
    finishInitialize(device->initialize(window, DSSCL_PRIORITY));
}

void CSoundManager::initialize(std::unique_ptr<platform::SoundDevice> output)
{
    // What was made on the old output goes with it.
    clearDefinitions();
    clearVoices();
    ambientStream.reset();
    previousAmbientStream.reset();
    voiceStream.reset();
    previousVoiceStream.reset();
    battleAmbientStream.reset();
    if (!device) {
        logWarning("Initialize");
        return;
    }
    finishInitialize(device->initialize(std::move(output)));
}

void CSoundManager::finishInitialize(HRESULT opened)
{
    // Cleared first, so that a failure below leaves null rather than a pointer into the output
    // that was open before.
    audioDevice = nullptr;
    if (FAILED(opened)) {
        logWarning("Error initializing DirectSound. ");
        return;
    }
    // A failure here leaves audioDevice null even though the output itself opened.
    if (FAILED(device->setPrimaryBufferFormat(2, 22050, 16))) {
        logWarning("Error initializing DirectSound.  SetPrimaryBufferFormat.");
        return;
    }
    audioDevice = device->getDevice();
    if (!audioDevice)
        logWarning("Error initializing Device Sound");
}

int CSoundManager::loadSounds(const std::string& path)
{
    // The old sounds go before the path is resolved: a file that cannot be found leaves the
    // manager with no definitions, not with the previous ones.
    clearDefinitions();
    noSourceReported = false;
    if (device)
        device->resetBufferBytes();
    const std::string resolved = resolveGameFile(path, WHO);
    if (resolved.empty())
        return 0;
    loadingFile = resolved;
    parseFile(resolved);
    loadingFile.clear();
    return 0;
}

void CSoundManager::clearDefinitions()
{
    // The entries point at the definitions: they go first.
    sounds3D.clear();
    definitions.clear();
}

void CSoundManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (!isKind(name)) {
        // Containers carry no file; an element that does names a kind we do
        // not know.
        if (attributes.hasAttribute("file"))
            logWarning("%s: unknown sound kind '%s' (%s), skipped", WHO, name.c_str(), describePosition().c_str());
        return;
    }
    std::unique_ptr<CSoundDefinition> definition = readDefinition(name, attributes);
    if (definition) {
        // Elements that share a type become variants of one sound, numbered in file order. A
        // refused element takes no number: if the second of three is skipped, the third becomes
        // variant 1.
        const std::string type = rawText(attributes, "type");
        definitions[type].push_back(std::move(definition));
    }
}

std::unique_ptr<CSoundDefinition> CSoundManager::readDefinition(const std::string& kind,
                                                                const CXMLAttributes& attributes)
{
    const std::string named = rawText(attributes, "file");
    const std::string type = rawText(attributes, "type");
    if (named.empty()) {
        logWarning("%s: the %s '%s' names no file (%s), skipped", WHO, kind.c_str(), type.c_str(),
                   describePosition().c_str());
        return nullptr;
    }
    const std::string file = resolveGameFile(localised(named), WHO);
    if (file.empty())
        return nullptr;
    const int buffers = attributes.getInt("buffers", 1);
    // Registered before the checks below, so the file is listed as used even when its definition
    // is then refused.
    registerUsedFile(file);
    auto definition = std::make_unique<CSoundDefinition>(kind, file);
    // Streamed kinds return from this block, so their distances and buffer count are not checked.
    if (isStreamed(kind)) {
        if (!fileExists(file)) {
            logWarning("%s: the %s file '%s' of '%s' does not exist, skipped", WHO, kind.c_str(), file.c_str(),
                       type.c_str());
            return nullptr;
        }
        // Streamed when played; a file that cannot be decoded (the decoder
        // says why) is refused now rather than at every play.
        return CSoundDecoder::open(file) ? std::move(definition) : nullptr;
    }
    if (!readDistances(*definition, attributes, type))
        return nullptr;
    if (buffers < 1 || buffers > MAX_BUFFERS) {
        logWarning("%s: the %s '%s' asks for %d buffers, not 1 to %d, skipped", WHO, kind.c_str(), type.c_str(),
                   buffers, MAX_BUFFERS);
        return nullptr;
    }
    const HRESULT made = createBuffers(*definition, buffers);
    if (made == DSERR_ALLOCATED) {
        // Every later sound would say the same: the first one tells.
        if (!noSourceReported)
            logWarning("%s: no sound source is left for the %s '%s' (%s); it and the sounds that find none after it "
                       "will not play",
                       WHO, kind.c_str(), type.c_str(), describePosition().c_str());
        noSourceReported = true;
        return nullptr;
    }
    if (FAILED(made)) {
        logWarning("Could not create '%s' sound buffer '%s'", kind.c_str(), file.c_str());
        return nullptr;
    }
    return definition;
}

bool CSoundManager::readDistances(CSoundDefinition& definition, const CXMLAttributes& attributes,
                                  const std::string& type)
{
    // An absent attribute keeps the definition's -1. The second letter tells the two names apart
    // below: the i of mindist, the a of maxdist.
    for (const char* name : {"mindist", "maxdist"}) {
        if (!attributes.hasAttribute(name))
            continue;
        const float value = attributes.getFloat(name, -1.0f);
        if (!std::isfinite(value) || value < 0.0f) {
            logWarning("%s: the %s '%s' has %s '%s', not a distance, skipped", WHO, definition.kind.c_str(),
                       type.c_str(), name, rawText(attributes, name).c_str());
            return false;
        }
        (name[1] == 'i' ? definition.mindist : definition.maxdist) = value;
    }
    return true;
}

HRESULT CSoundManager::createBuffers(CSoundDefinition& definition, int buffers)
{
    if (!device)
        return CO_E_NOTINITIALIZED;
    // Only the placed kinds ask for 3D control and pass a 3D algorithm; the others are created
    // with neither.
    const bool placed = is3D(definition.kind);
    return device->createBufferSet(&definition.bufferSet, definition.file, placed ? DSBCAPS_CTRL3D : 0,
                                   placed ? algorithm3D : 0, DWORD(buffers));
}

CSoundDefinition* CSoundManager::findSound(const std::string& name, int variant)
{
    const auto found = definitions.find(name);
    if (found == definitions.end() || found->second.empty())
        return nullptr;
    const int count = int(found->second.size());
    // With three variants, a draw of 7 gives 7 % 3 = 1. Only -1 asks for a draw; other negative
    // numbers fall to the range check and return null.
    if (variant == -1)
        variant = int(variantChooser() % unsigned(count));
    if (variant < 0 || variant >= count)
        return nullptr;
    CSoundDefinition* definition = found->second[size_t(variant)].get();
    definition->name = name;
    return definition;
}

// Music starts even while effects are muted. A voice does nothing here, as voices are played by
// key through playVoice; any other kind goes to its buffers.
void CSoundManager::playDefinition(CSoundDefinition& definition)
{
    if (definition.kind == "ambient")
        startAmbient(definition);
    else if (definition.kind == "battle_ambient")
        startBattleAmbient(definition);
    else if (definition.kind != "voice" && !muteEffects)
        playBuffered(definition);
}

void CSoundManager::playBuffered(CSoundDefinition& definition)
{
    if (!definition.bufferSet)
        return;
    const bool looping = definition.kind == "track";
    // A track loops until something stops it, an effect ends by itself. At the default volume of
    // 0.5 the buffer gets -1500; the -1 keeps its frequency.
    definition.bufferSet->play(0, looping ? DSBPLAY_LOOPING : 0, soundVolumeToDirectSound(std::min(volume, 1.0f)), -1,
                               0);
}

void CSoundManager::stopSound(CSoundDefinition& definition)
{
    if (definition.bufferSet)
        definition.bufferSet->stopAll();
}

void CSoundManager::setVolume(float value)
{
    if (!changeVolume(volume, value, "an effects"))
        return;
    // The outgoing ambient stream is included, since it may still be heard during a cross-fade.
    for (CSoundStream* stream : {ambientStream.get(), previousAmbientStream.get(), battleAmbientStream.get()})
        if (stream)
            stream->setVolume(value);
    apply3DVolume();
}

void CSoundManager::setVoicesVolume(float value)
{
    if (changeVolume(voicesVolume, value, "a voices"))
        for (CSoundStream* stream : {voiceStream.get(), previousVoiceStream.get()})
            if (stream)
                stream->setVolume(value);
}

void CSoundManager::setVolumes(float effects, float voicesValue)
{
    setVolume(effects);
    setVoicesVolume(voicesValue);
}

void CSoundManager::setMuteEffects(bool on)
{
    // Only the voices are stopped; an effect already playing from its buffers runs on, because
    // playDefinition looks at the flag only when a sound starts.
    if (on)
        stopVoices(true);
    muteEffects = on;
}

void CSoundManager::resetSounds()
{
    // Without the names, a later writeStatus writes no music to restart, only the stop for the
    // battle music.
    battleAmbientName.clear();
    ambientName.clear();
    for (CSoundStream* stream : {ambientStream.get(), previousAmbientStream.get(), battleAmbientStream.get(),
                                 voiceStream.get()})
        if (stream)
            stream->stop();
    // The outgoing voice is left out of the loop above because this call deals with it.
    stopPreviousVoice();
    stopAll3DSounds();
}

int CSoundManager::getSoundMemory() const
{
    // The device's count is capped before it is narrowed: 3,000,000,000 bytes are reported as
    // 2,147,483,647 instead of wrapping to a negative number.
    return device ? int(std::min<int64_t>(device->getBufferBytes(), INT32_MAX)) : 0;
}

void CSoundManager::writeStatus(std::ostream& stream) const
{
    // Names are the data's own text: quoted for Lua, escaped for XML.
    std::ostringstream code;
    if (!ambientName.empty())
        code << "play_sound(" << luaStringLiteral(ambientName) << ",0);\n";
    // Silence is written out only for the battle music; missing ambient music simply adds no line.
    if (!battleAmbientName.empty())
        code << "play_sound(" << luaStringLiteral(battleAmbientName) << ",0);\n";
    else
        code << "stop_battle_ambient( );\n";
    stream << "<ambient_sounds_status><lua_code>\n"
           << escapeElementText(code.str()) << "</lua_code></ambient_sounds_status>\n";
}

void CSoundManager::getPlayingSoundFiles(std::vector<std::string>& files) const
{
    // Covers the placed sounds alone, not effects, tracks or streams. The buffer set is used
    // without a null check because play3D makes no entry for a definition that has no buffers.
    for (const auto& sound : sounds3D)
        if (sound->isPlaying())
            files.push_back(sound->getDefinition()->bufferSet->getWaveFile()->getPath());
}
