#pragma once
#include <cstdint>

#include "engine/math/Color.h"
#include "platform/Direct3DTypes.h"

namespace platform {
class Direct3D9;
class Direct3DDevice9;
class D3DXFont;
} // namespace platform
class QWidget;

// The editor's own device, text font and frame loop. The owner (the main
// window) provides the scene and the overlay; renderFrame draws them around
// the engine's frame steps, writes the frame rate and presents:
//   beginFrame, render, "FPS: %d", postEffects, the engine's scene begin,
//   renderOverlay, the engine's scene end, Present, frame count + 1.
// The game does not use this class: its device comes from its framework.
class CBasicRenderer {
public:
    // The colour beginFrame clears the target to.
    static constexpr uint32_t kClearColor = 0xFF8080FF;
    static constexpr int kFontHeight = 16;

    CBasicRenderer() = default;
    CBasicRenderer(const CBasicRenderer&) = delete;
    CBasicRenderer& operator=(const CBasicRenderer&) = delete;
    virtual ~CBasicRenderer();

    // Creates the device and the font for the window; false when either is
    // missing afterwards. Nothing is reported.
    bool createDevice(HWND window);
    // Releases the font, the device and the Direct3D object, in this order.
    void releaseDevice();
    // Makes the back buffer again in the new size (the window was resized);
    // false when the device refused.
    bool resizeDevice(int width, int height);
    void renderFrame();
    // The formatted text (at most 511 characters) at (x, y), left and top
    // aligned; answers the height of its measured rectangle, so that callers
    // put the next line below.
    int drawText(int x, int y, uint32_t argb, const char* format, ...) __attribute__((format(printf, 5, 6)));
    // Called every second: the frames drawn since the last tick become the
    // frame rate.
    void tickFps();

    int getFramesPerSecond() const { return framesPerSecond; }
    int getFrameCount() const { return frameCount; }
    platform::Direct3DDevice9* getDevice() const { return device; }
    platform::D3DXFont* getFont() const { return font; }
    bool hasVertexShaders() const { return vertexShaders; }

protected:
    // The graphics system the device is made from (tests give another).
    virtual platform::Direct3D9* createDirect3D();
    virtual void beginFrame();
    virtual void render() = 0;
    virtual void renderOverlay() = 0;
    virtual void postEffects();

private:
    platform::Direct3D9* direct3D = nullptr;
    platform::Direct3DDevice9* device = nullptr;
    platform::D3DXFont* font = nullptr;
    bool vertexShaders = false;
    HWND window = nullptr;
    D3DPRESENT_PARAMETERS presentParams;
    int frameCount = 0;
    int framesPerSecond = 0;
    int frameCountAtTick = 0;
};

// Windows colours (0x00BBGGRR) and the engine's colours.
uint32_t colorRefToArgb(uint32_t colorRef);
uint32_t argbToColorRef(uint32_t argb);
TColor colorRefToColor(uint32_t colorRef);
uint32_t colorToColorRef(const TColor& color);
// Fills the widget's area, inset by 2 pixels on every side, with the colour;
// called from the widget's paint event.
void fillWindowColor(QWidget* widget, uint32_t colorRef);
