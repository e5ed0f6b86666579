// Music and voices streamed from their files, and the cross-fades between them.
#include "engine/Engine/Engine.h"
#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/script/Sequencer.h"
#include "media/SoundCrossFade.h"
#include "media/SoundManager.h"
#include "media/SoundStream.h"

namespace {

// Music changes over six seconds, voices over one.
constexpr float MUSIC_FADE_SECONDS = 6.0f;
constexpr float VOICE_FADE_SECONDS = 1.0f;

bool plays(const std::shared_ptr<CSoundStream>& stream)
{
    return stream && stream->isPlaying();
}

} // namespace

std::shared_ptr<CSoundStream> CSoundManager::openStream(const std::string& path) const
{
    // Null comes back both without an audio device and for a file that cannot be decoded, so
    // callers have to test the result.
    return audioDevice ? CSoundStream::open(*audioDevice, path) : nullptr;
}

std::shared_ptr<CSoundStream> CSoundManager::startMusic(const std::string& path) const
{
    std::shared_ptr<CSoundStream> stream = openStream(path);
    if (stream) {
        stream->setVolume(volume);
        // Repeat has to be set before play, which decodes up to two seconds at once: a shorter
        // track would reach its end with repeat still off and be marked as fully decoded.
        stream->setRepeat(true);
        stream->play();
    }
    return stream;
}

void CSoundManager::crossFade(const std::shared_ptr<CSoundStream>& fadeIn, const std::shared_ptr<CSoundStream>& fadeOut,
                              float target, float seconds)
{
    auto fade = std::make_unique<CSoundCrossFade>(fadeIn, fadeOut, target);
    const CGame* game = CGame::instance();
    // Without a sequencer the fade finishes as it goes.
    if (CSequencer* sequencer = game ? game->getSequencer() : nullptr)
        sequencer->addAction(std::move(fade), seconds, 0.0f);
}

void CSoundManager::updateStreams()
{
    // Streams are fed here through their slots, so one that is fading out must stay in a slot
    // until it is silent. The queue holds two seconds, less than a music fade lasts.
    for (CSoundStream* stream : {ambientStream.get(), previousAmbientStream.get(), battleAmbientStream.get(),
                                 voiceStream.get(), previousVoiceStream.get()})
        if (stream)
            stream->update();
}

// Two slots hold the current track and the one fading out. If A is giving way to B when C starts,
// A stops at once, B moves to the previous slot and C fades in against it. When nothing was
// playing, the new track starts at full volume without a fade.
void CSoundManager::startAmbient(const CSoundDefinition& definition)
{
    if (plays(previousAmbientStream))
        previousAmbientStream->stop();
    previousAmbientStream = ambientStream;
    ambientStream = startMusic(definition.file);
    ambientName = definition.name;
    if (plays(previousAmbientStream))
        crossFade(ambientStream, previousAmbientStream, volume, MUSIC_FADE_SECONDS);
}

void CSoundManager::startBattleAmbient(const CSoundDefinition& definition)
{
    if (battleAmbientStream)
        battleAmbientStream->stop();
    battleAmbientStream = startMusic(definition.file);
    battleAmbientName = definition.name;
    // Battle music always rises from silence.
    crossFade(battleAmbientStream, nullptr, volume, MUSIC_FADE_SECONDS);
}

// Clears the name at once but leaves the streams in their slots, so updateStreams goes on feeding
// the track while it fades. An older track still fading out from an earlier change is cut short
// either way.
void CSoundManager::stopAmbient(bool fade)
{
    ambientName.clear();
    if (!fade) {
        for (CSoundStream* stream : {previousAmbientStream.get(), ambientStream.get()})
            if (stream)
                stream->stop();
        return;
    }
    if (previousAmbientStream)
        previousAmbientStream->stop();
    if (plays(ambientStream))
        crossFade(nullptr, ambientStream, volume, MUSIC_FADE_SECONDS);
}

void CSoundManager::stopBattleAmbient()
{
    battleAmbientName.clear();
    if (plays(battleAmbientStream))
        crossFade(nullptr, battleAmbientStream, volume, MUSIC_FADE_SECONDS);
}

void CSoundManager::loadVoices(const std::string& levelFolder)
{
    voices.clear();
    const CEngine* engine = CEngine::instance();
    const std::string named = levelFolder + "voices/";
    const std::string folder = resolveGameFile(engine ? engine->getLocalizedFileName(named) : named, "CSoundManager");
    if (folder.empty())
        return;
    VFileEntries listing(VFileEntries::kScanFiles);
    listing.addExtension(".ogg");
    listing.scanFolder(folder, false);
    for (const TFileEntry& entry : listing.getEntries()) {
        // The key is "@" and the file's title in upper case, and playVoice and getVoiceDuration
        // look it up exactly as given. Of two files with the same key, the later one replaces the
        // earlier.
        TVoice& voice = voices["@" + toUpper(getFileTitle(entry.filename))];
        voice.file = entry.filename;
        voice.stream = openStream(entry.filename);
        voice.duration = 0.0f;
        // Whole seconds, rounded down by the integer division: 110250 frames at 44100 a second
        // give 2. A voice that did not open stays listed with duration 0.
        if (voice.stream && voice.stream->getSampleRate() > 0)
            voice.duration = float(voice.stream->getLength() / voice.stream->getSampleRate());
    }
}

void CSoundManager::clearVoices()
{
    // A voice that is speaking goes on, since voiceStream shares its stream.
    voices.clear();
}

void CSoundManager::stopPreviousVoice()
{
    // Dropping the pointer alone would not silence it, as a running fade or the voices table may
    // still hold the stream.
    if (plays(previousVoiceStream))
        previousVoiceStream->stop();
    previousVoiceStream.reset();
}

// Returns whether the key is known, not whether sound came out: a listed voice without a stream
// gives true. With effects muted or no voices loaded it returns false and leaves the current voice
// alone.
bool CSoundManager::playVoice(const std::string& key, bool fade)
{
    if (voices.empty() || muteEffects)
        return false;
    const auto found = voices.find(key);
    if (found == voices.end()) {
        // An unknown key silences the voice that speaks.
        stopPreviousVoice();
        previousVoiceStream = voiceStream;
        voiceStream.reset();
        if (fade)
            crossFade(nullptr, previousVoiceStream, voicesVolume, VOICE_FADE_SECONDS);
        else
            stopPreviousVoice();
        return false;
    }
    const std::shared_ptr<CSoundStream>& stream = found->second.stream;
    if (stream && voiceStream == stream && stream->isPlaying())
        return true;
    stopPreviousVoice();
    previousVoiceStream = voiceStream;
    // Replaying a voice that has ended puts the same stream in both slots. Dropping the silent one
    // here keeps the fade-out or the stop below from acting on the stream that is about to start.
    if (!plays(previousVoiceStream))
        previousVoiceStream.reset();
    voiceStream = stream;
    if (voiceStream) {
        voiceStream->setVolume(voicesVolume);
        voiceStream->setRepeat(false);
        voiceStream->play();
    }
    if (fade)
        crossFade(voiceStream, previousVoiceStream, voicesVolume, VOICE_FADE_SECONDS);
    else
        stopPreviousVoice();
    return true;
}

void CSoundManager::stopVoices(bool fade)
{
    stopPreviousVoice();
    if (!fade) {
        if (voiceStream)
            voiceStream->stop();
        return;
    }
    if (plays(voiceStream))
        crossFade(nullptr, voiceStream, voicesVolume, VOICE_FADE_SECONDS);
}

float CSoundManager::getVoiceDuration(const std::string& key) const
{
    const auto found = voices.find(key);
    // -1 marks an unknown key, which keeps it apart from the 0 of a voice that could not be
    // opened.
    return found == voices.end() ? -1.0f : found->second.duration;
}
