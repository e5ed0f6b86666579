#pragma once
#include <iosfwd>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/math/Point.h"
#include "engine/support/ScriptObject.h"
#include "engine/support/XMLParser.h"
#include "game/script/ObjectWatchRegistry.h"
#include "platform/WinTypes.h"

class CSoundBufferSet;
class CSoundDevice;
class CSoundStream;
class CSpatialElem;

namespace platform {
class SoundDevice;
}

// One variant of a named sound, as a definitions file gives it. The kinds
// played from buffers (effect, track, effect3D, ambient3D) hold the whole
// sound in a buffer set made at load; the streamed kinds (ambient,
// battle_ambient, voice) hold none.
class CSoundDefinition {
public:
    CSoundDefinition(const std::string& kind, const std::string& file);
    CSoundDefinition(const CSoundDefinition&) = delete;
    CSoundDefinition& operator=(const CSoundDefinition&) = delete;
    ~CSoundDefinition();

    std::unique_ptr<CSoundBufferSet> bufferSet;
    // The name it was last found under (findSound).
    std::string name;
    std::string kind;
    std::string file;
    float mindist = -1.0f;
    float maxdist = -1.0f;
};

// A sound playing at a place in the world: an entry of the sound manager's
// list, which owns it. Scripts see it as CEffect3D and only observe it: once
// the manager has deleted it (its sound ended, its object died, the sounds
// were reset), any use from Lua raises "object no longer exists".
class CEffect3D : public CScriptObject {
public:
    explicit CEffect3D(CSoundDefinition& definition) : definition(&definition) {}

    // Stops its buffer; the entry goes at the manager's next update.
    void stop();
    // The object it follows (ambient3D sounds); null for none or once the
    // object is gone.
    CSpatialElem* getObject() const { return object.get(); }
    const void* getFollowed() const { return followed; }
    void follow(CSpatialElem* element);
    CSoundDefinition* getDefinition() const { return definition; }
    int getBufferIndex() const { return bufferIndex; }
    void setBufferIndex(int index) { bufferIndex = index; }
    // Whether its buffer still plays.
    bool isPlaying() const;

private:
    TLiveRef<CSpatialElem> object;
    // The followed object's address, the key its death is announced by.
    const void* followed = nullptr;
    CSoundDefinition* definition;
    int bufferIndex = -1;
};

// A voice of the current level, keyed "@" + its file title upper-cased.
struct TVoice {
    std::string file;
    // Whole seconds.
    float duration = 0.0f;
    std::shared_ptr<CSoundStream> stream;
};

// The game's sound manager. It reads named sounds from definitions files,
// plays effects and tracks from sound buffers, plays sounds at objects in the
// world under a listener that follows the camera, and streams ambient music,
// battle music and the level's voices, cross-faded by timed actions on the
// sequencer of the game state on top.
//
// Without an output device it stays silent and everything else goes on:
// definitions of buffered kinds cannot be made (each is reported), streams do
// not open, and nothing that needs the device does anything.
class CSoundManager : public CXMLParser, public CObjectWatcher {
public:
    explicit CSoundManager(HWND window);
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;
    ~CSoundManager() override;

    // Opens the default output.
    void initialize();
    // The same over a device opened elsewhere (a loopback device that renders
    // into memory); null stands for no device.
    void initialize(std::unique_ptr<platform::SoundDevice> output);

    // Replaces every definition with those of the file; 0.
    int loadSounds(const std::string& path);
    void clearDefinitions();
    // The variant (-1: one at random from the game's sequence); null for an
    // unknown name or variant.
    CSoundDefinition* findSound(const std::string& name, int variant);
    void playDefinition(CSoundDefinition& definition);
    void stopSound(CSoundDefinition& definition);

    // Linear volumes; the effects volume also drives the music streams and
    // the sounds placed in the world (those that play change with it), the
    // voices volume the voice streams.
    void setVolume(float value);
    void setVoicesVolume(float value);
    void setVolumes(float effects, float voicesValue);
    float getVolume() const { return volume; }
    float getVoicesVolume() const { return voicesVolume; }
    // While on, only ambient music, battle music and ambient3D sounds play.
    void setMuteEffects(bool on);
    bool getMuteEffects() const { return muteEffects; }
    // Stops the music, the voices and the 3D sounds; effects and tracks play on.
    void resetSounds();
    // Bytes of the sound buffers made since the last load.
    int getSoundMemory() const;
    // The "ambient_sounds_status" section: Lua that restarts the music.
    void writeStatus(std::ostream& stream) const;
    // Appends the wave files of the 3D sounds that play.
    void getPlayingSoundFiles(std::vector<std::string>& files) const;

    // A sound at the object: null when it is out of reach, muted or has no
    // buffers. Owned by the manager.
    CEffect3D* play3D(CSoundDefinition& definition, CSpatialElem& object);
    // Once a frame: drops the 3D sounds that ended, moves those that follow
    // objects, and puts the listener at the camera (yaw in radians).
    void update(const TPoint& position, float yaw);
    void setListener(const TPoint& position, float yaw);
    void stopAll3DSounds();
    // The effects volume on the placed 3D sounds that play.
    void apply3DVolume();
    void onObjectDestroyed(const void* object);
    void onWatchedDestroyed(const void* object) override { onObjectDestroyed(object); }

    // Feeds the streams that play; once a frame, whatever the game state.
    void updateStreams();
    void stopAmbient(bool fade);
    void stopBattleAmbient();
    // The .ogg files of the level folder's "voices/" sub-folder.
    void loadVoices(const std::string& levelFolder);
    void clearVoices();
    // Whether the voice now plays.
    bool playVoice(const std::string& key, bool fade);
    void stopVoices(bool fade);
    // -1 for an unknown key.
    float getVoiceDuration(const std::string& key) const;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;

    HWND getWindow() const { return window; }
    CSoundDevice* getDevice() const { return device.get(); }
    const TPoint& getListenerPosition() const { return listenerPosition; }
    const std::vector<std::unique_ptr<CEffect3D>>& get3DSounds() const { return sounds3D; }
    const std::map<std::string, std::vector<std::unique_ptr<CSoundDefinition>>>& getDefinitions() const
    {
        return definitions;
    }
    const std::map<std::string, TVoice>& getVoices() const { return voices; }
    const std::string& getAmbientName() const { return ambientName; }
    const std::string& getBattleAmbientName() const { return battleAmbientName; }
    const std::shared_ptr<CSoundStream>& getAmbientStream() const { return ambientStream; }
    const std::shared_ptr<CSoundStream>& getPreviousAmbientStream() const { return previousAmbientStream; }
    const std::shared_ptr<CSoundStream>& getBattleAmbientStream() const { return battleAmbientStream; }
    const std::shared_ptr<CSoundStream>& getVoiceStream() const { return voiceStream; }
    const std::shared_ptr<CSoundStream>& getPreviousVoiceStream() const { return previousVoiceStream; }

private:
    // The rest of the opening once the output opened or failed.
    void finishInitialize(HRESULT opened);
    // The definition an element gives, or null after a warning.
    std::unique_ptr<CSoundDefinition> readDefinition(const std::string& kind, const CXMLAttributes& attributes);
    bool readDistances(CSoundDefinition& definition, const CXMLAttributes& attributes, const std::string& type);
    HRESULT createBuffers(CSoundDefinition& definition, int buffers);
    void startAmbient(const CSoundDefinition& definition);
    void startBattleAmbient(const CSoundDefinition& definition);
    void playBuffered(CSoundDefinition& definition);
    std::shared_ptr<CSoundStream> openStream(const std::string& path) const;
    // Music opened on the file, looping at the effects volume; null when it
    // does not open.
    std::shared_ptr<CSoundStream> startMusic(const std::string& path) const;
    void stopPreviousVoice();
    // Queues a cross-fade on the sequencer of the state on top; without one
    // the fade is over at once.
    void crossFade(const std::shared_ptr<CSoundStream>& fadeIn, const std::shared_ptr<CSoundStream>& fadeOut,
                   float target, float seconds);

    int algorithm3D = 2;
    // Random variants come from the sounds' own sequence, never the game's
    // (see CSoundBufferSet::busyChooser).
    std::minstd_rand variantChooser;
    std::unique_ptr<CSoundDevice> device;
    float volume = 0.5f;
    float voicesVolume = 0.5f;
    std::vector<std::unique_ptr<CEffect3D>> sounds3D;
    TPoint listenerPosition;
    HWND window;
    // Streams share the output of the buffers.
    platform::SoundDevice* audioDevice = nullptr;
    std::shared_ptr<CSoundStream> ambientStream;
    std::shared_ptr<CSoundStream> previousAmbientStream;
    std::shared_ptr<CSoundStream> voiceStream;
    std::shared_ptr<CSoundStream> previousVoiceStream;
    std::shared_ptr<CSoundStream> battleAmbientStream;
    bool muteEffects = false;
    std::map<std::string, TVoice> voices;
    std::map<std::string, std::vector<std::unique_ptr<CSoundDefinition>>> definitions;
    std::string ambientName;
    std::string battleAmbientName;
    // The definitions file being read, for the warnings.
    std::string loadingFile;
    // Whether this load already said that the device's sources ran out.
    bool noSourceReported = false;
};

// DirectSound's volume, in hundredths of a decibel, of a linear volume:
// 1 is full (0), 0 is -30 dB (-3000).
int32_t soundVolumeToDirectSound(float linear);
