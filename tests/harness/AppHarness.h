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
//
// Time is the harness's own: while it lives, the high-resolution counter
// moves only when the harness runs a frame, by a fixed step per frame, so
// what a test sees after N frames does not depend on how fast the machine
// draws them.
class CAppHarness {
public:
    // The window size of a harnessed run unless it is given one.
    static constexpr int kWindowWidth = 640;
    static constexpr int kWindowHeight = 480;
    // The window, and whether frames are drawn in it at all. A test that reads
    // no picture has a small one (a quarter as wide and high, of the same
    // shape), or moves the world without drawing it: the game goes the same
    // way in every window, drawn or not, and a long battle undrawn costs
    // about a tenth of its drawn time.
    struct TWindowSize {
        int width, height;
        bool undrawn;
    };
    static constexpr TWindowSize kPictureWindow{kWindowWidth, kWindowHeight, false};
    static constexpr TWindowSize kUnseenWindow{kWindowWidth / 4, kWindowHeight / 4, false};
    static constexpr TWindowSize kUndrawn{kWindowWidth / 4, kWindowHeight / 4, true};

    explicit CAppHarness(TWindowSize window = kPictureWindow);
    ~CAppHarness();

    // Creates the window and the device; false when the framework refused.
    // Servers the game starts listen on loopback, on a port the system picks.
    // The start-up script starts the demo level (the harness sets start_demo,
    // so the title screen is skipped); unless `runStartupScript`,
    // it is marked as run already, so the boot state stays on top and the
    // test drives the states itself.
    bool start(bool runStartupScript = false);
    // Creates the window and the device and leaves the start-up script to
    // run as it does for a player: the title screen opens.
    bool startAtTitle();
    // Runs message-loop turns until `frames` more frames were run (presented,
    // or moved undrawn) or the program quit; answers the frames run. A turn
    // that runs a frame moves the clock on by the frame step first; one that
    // handles a waiting message leaves it.
    int runFrames(int frames);
    // The time one frame takes on the harness's clock (1/60 s unless set).
    void setFrameStep(double seconds);
    // Sends a close request and runs the loop until the program quits;
    // answers the loop's exit code.
    int close();
    bool isRunning() const;

    void pushKey(SDL_Scancode key, bool down, uint16_t modifiers = 0);
    void pushText(const std::string& utf8);
    // The left button, where the pointer is.
    void pushLeftButton(bool down);
    void pushWindowResize(int width, int height);

    // The last presented frame as A8R8G8B8, top row first.
    bool readFrame(std::vector<uint32_t>& pixels, unsigned& width, unsigned& height) const;
    uint32_t pixel(unsigned x, unsigned y) const;

    CGameApplication& app() { return *application; }

private:
    bool runLoopTurn();

    std::unique_ptr<CGameApplication> application;
    int64_t frameStep;
    bool quit = false;
    int exitCode = 0;
};
