#pragma once
#include <memory>
#include <string>

#include "ui/Image.h"

class CVideoPlayer;

namespace UI {

// "video": an image whose picture is a video played into a texture. The file opens with the screen's resources, plays while the
// screen is shown and stops when it is hidden; scripts send "play", "pause",
// "stop" and "set <file>", which opens the new file at once. Every frame the video is not playing (ended,
// paused, stopped or never opened) the control raises its "_on_event" event.
class CVideo : public CImage {
public:
    CVideo();
    ~CVideo() override;

    void readAttributes(const CXMLAttributes& attributes) override;
    void loadResources() override;
    void unloadResources() override;
    void show() override;
    void hide() override;
    void update(float elapsed) override;
    void render(CUIRenderer& renderer) override;
    void send_msg(const std::string& message) override;

    const std::string& getFileName() const { return fileName; }
    CVideoPlayer* getPlayer() const { return player.get(); }

private:
    // A player for `fileName`, not yet opened; none without a texture manager.
    void makePlayer();
    // Opens the player once, and shows its texture.
    void openPlayer();
    void closePlayer();

    std::string fileName;
    std::unique_ptr<CVideoPlayer> player;
    bool opened = false;
    bool repeat = true;
    bool onlyAudio = false;
};

} // namespace UI
