#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct TQuadVertex;
struct D3DCAPS9;
class CTextureManager;
class CVideoTexture;

// Plays one video file into a texture. The owner (the video control of a
// screen) opens the player first, then calls update once per frame with the
// seconds since the last one, forwards play, pause and stop, draws the
// texture on a quad mapped by getTextureCoords once hasFrame is set, and
// closes the player before deleting it.
//
// Pictures reach the texture only on the main thread, inside update. The
// texture belongs to the texture manager, registered under the video's path:
// close drops the player's reference, and a later player of the same file
// finds and reuses it.
class CVideoPlayer {
public:
    enum EState : int32_t {
        STATE_PLAYING = 0,
        STATE_STOPPED = 1,
        STATE_PAUSED = 2,
        STATE_NOT_OPENED = 3,
        STATE_CLOSED = 4, // closed, or finished for good
    };

    // The player for a file: Ogg Theora for the extension ".ogm" exactly as
    // written (from the last dot on), FFmpeg for every other; with the path,
    // repeat and audio-only flags set, not yet opened.
    static std::unique_ptr<CVideoPlayer> createForFile(CTextureManager& textures, const std::string& file, bool repeat,
                                                       bool audioOnly);

    explicit CVideoPlayer(CTextureManager& textures);
    virtual ~CVideoPlayer() = default;
    CVideoPlayer(const CVideoPlayer&) = delete;
    CVideoPlayer& operator=(const CVideoPlayer&) = delete;

    virtual CVideoTexture* getTexture();
    // Hundredths of a decibel; 0 is full volume.
    virtual void setVolume(int32_t volume);
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void update(float elapsedSeconds) = 0;
    virtual void close() = 0;
    virtual void open() = 0;
    // Seconds; -1 when the player cannot tell.
    virtual float getDuration();

    // Sets the path, closes and opens.
    void open(const std::string& file);
    void setPath(const std::string& file) { path = file; }
    void setRepeat(bool on) { repeat = on; }
    void setAudioOnly(bool on) { audioOnly = on; }
    void setHasFrame() { hasFrame = true; }

    // Writes the texture coordinates of the owner's quad (corners top left,
    // top right, bottom left, bottom right) so that only the part of the
    // texture that holds the picture shows, upright.
    void getTextureCoords(TQuadVertex* vertices) const;

    // The texture size for a picture on a device: rounded up to powers of two
    // (at least 2) when the device needs them.
    static void textureSizeFor(const D3DCAPS9& caps, int videoWidth, int videoHeight, int& width, int& height);

    EState getState() const { return state; }
    bool getHasFrame() const { return hasFrame; }
    bool getRepeat() const { return repeat; }
    bool getAudioOnly() const { return audioOnly; }
    const std::string& getPath() const { return path; }
    int getVideoWidth() const { return videoWidth; }
    int getVideoHeight() const { return videoHeight; }
    int getTextureWidth() const { return textureWidth; }
    int getTextureHeight() const { return textureHeight; }

protected:
    // Finds the texture registered under the path or makes it in the video's
    // size; reads back the size and format the device gave it.
    void createTexture();
    // Drops the player's reference to the texture.
    void releaseTexture();

    CTextureManager& textures;
    bool repeat = true;
    bool reachedEnd = false;
    bool audioOnly = false;
    bool hasFrame = false;
    std::string path;
    CVideoTexture* texture = nullptr;
    EState state = STATE_NOT_OPENED;
    int videoWidth = 0;
    int videoHeight = 0;
    bool bottomUp = false;
    int textureWidth = 0;
    int textureHeight = 0;
    int textureFormat = 0;
};
