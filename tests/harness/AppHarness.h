#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SDL2/SDL_scancode.h>

class CGameApplication;

// Runs the real game application in-process against the offscreen video
// driver and the null sound device: start it, run frames, push input events
// as the window system would deliver them, and read back the last frame.
class CAppHarness {
public:
    CAppHarness();
    ~CAppHarness();

    // Creates the window and the device; false when the framework refused.
    // The start-up script starts the demo level; unless `runStartupScript`,
    // it is marked as run already, so the boot state stays on top and the
    // test drives the states itself.
    bool start(bool runStartupScript = false);
    // Runs message-loop turns until `frames` more frames were presented or the
    // program quit; answers the frames presented.
    int runFrames(int frames);
    // Sends a close request and runs the loop until the program quits;
    // answers the loop's exit code.
    int close();
    bool isRunning() const;

    void pushKey(SDL_Scancode key, bool down, uint16_t modifiers = 0);
    void pushText(const std::string& utf8);
    void pushWindowResize(int width, int height);

    // The last presented frame as A8R8G8B8, top row first.
    bool readFrame(std::vector<uint32_t>& pixels, unsigned& width, unsigned& height) const;
    uint32_t pixel(unsigned x, unsigned y) const;

    CGameApplication& app() { return *application; }

private:
    std::unique_ptr<CGameApplication> application;
    bool quit = false;
    int exitCode = 0;
};
