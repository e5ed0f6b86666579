#pragma once
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Point.h"
#include "engine/support/ScriptObject.h"
#include "platform/WinTypes.h"

// One variant of a named sound: the name it is found by and its file.
struct TSoundDefinition {
    std::string name;
    std::string file;
};

// A sound being played at a place in the world; scripts see it as CEffect3D.
struct TPlayedSound : public CScriptObject {
    const TSoundDefinition* definition = nullptr;
    TPoint position;
};

// The game's sound manager as the game flow drives it: definitions found by
// name, effect and voice volumes, sounds played flat or at a place. This one
// is silent: it keeps the definitions and what is playing, so the game runs
// and saves the same, but nothing reaches a speaker (the audio layer replaces
// the output and reads the definitions from the sounds files).
class CSoundManager {
public:
    explicit CSoundManager(HWND window);
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;
    ~CSoundManager();

    // Prepares the output; true when it can play.
    bool initDevice();

    // The effects volume, a fraction 0..1; setting it re-applies it to what
    // plays when it changed.
    float getVolume() const { return volume; }
    void setVolume(float fraction);
    float getVoicesVolume() const { return voicesVolume; }
    void setVoicesVolume(float fraction);

    // Adds a variant under the name (variants count from 0 in adding order).
    void addDefinition(const std::string& name, const std::string& file);
    // The variant of the name (-1: one at random from the game's sequence);
    // null when the name or the variant is unknown.
    const TSoundDefinition* findSound(const std::string& name, int variant) const;
    void playDefinition(const TSoundDefinition& definition);
    // Owned by the manager until it stops or is cleared.
    TPlayedSound* play3D(const TSoundDefinition& definition, const TPoint& position);
    // Stops and deletes every playing sound.
    void stopAll();
    void stopVoices(bool fade);
    // Forgets every definition and everything playing (a level ends).
    void clear();
    // The "ambient_sounds_status" section: Lua code that starts the level's
    // ambient sounds again (none is kept yet).
    void writeStatus(std::ostream& stream) const;
    // The listener follows the camera.
    void update(const TPoint& listenerPosition, const TPoint& listenerForward);
    int getMemoryUsed() const { return 0; }
    HWND getWindow() const { return window; }
    const TPoint& getListenerPosition() const { return listener; }

    int getPlayCount() const { return playCount; }
    const std::vector<std::unique_ptr<TPlayedSound>>& getPlaying() const { return playing; }

private:
    HWND window;
    bool deviceReady = false;
    float volume = 0.75f;
    float voicesVolume = 0.75f;
    std::vector<std::unique_ptr<TSoundDefinition>> definitions;
    std::vector<std::unique_ptr<TPlayedSound>> playing;
    TPoint listener;
    int playCount = 0;
};
