// A window another toolkit owns: size, focus and cursor come from its host,
// it is never made full screen, and a device is made on the host's context
// and presents into the host's framebuffer.

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "platform/Cursor.h"
#include "platform/Direct3D9.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Window.h"

namespace {

// A host over an SDL window and context of the test's own.
class CTestHost : public platform::WindowHost {
public:
    // SDL video must be running first, so the tests call initializeVideo or Direct3D9::create
    // before building a host. The attributes have to precede the window, since SDL reads them on
    // creation. A failure leaves the members null, which the destructor and makeContextCurrent
    // allow for.
    CTestHost()
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        sdl = SDL_CreateWindow("host", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        context = sdl ? SDL_GL_CreateContext(sdl) : nullptr;
    }
    ~CTestHost() override
    {
        // The context goes before the window it was created for.
        if (context)
            SDL_GL_DeleteContext(context);
        if (sdl)
            SDL_DestroyWindow(sdl);
    }
    bool makeContextCurrent() override
    {
        // Counted before the attempt, so failed calls count too; the device test uses it to see
        // that the host was asked.
        ++makeCurrentCalls;
        return context && SDL_GL_MakeCurrent(sdl, context) == 0;
    }
    unsigned framebuffer() const override { return 0; }
    void drawableSize(int& width, int& height) const override { SDL_GL_GetDrawableSize(sdl, &width, &height); }
    void clientSize(int& width, int& height) const override
    {
        // The same 64 x 48 the SDL window is created with. This is the client size, while
        // drawableSize reports pixels, which can differ on scaled displays.
        width = 64;
        height = 48;
    }
    bool hasKeyboardFocus() const override { return focused; }
    // Differs from the SDL window's own position of 0, 0, so a window rectangle at 100, 200 can
    // only have come from the host.
    POINT screenOrigin() const override { return {100, 200}; }
    bool cursorScreenPos(POINT& point) const override
    {
        point = cursor;
        return true;
    }
    void setCursorScreenPos(int x, int y) override { cursor = {x, y}; }

    SDL_Window* sdl = nullptr;
    SDL_GLContext context = nullptr;
    bool focused = false;
    POINT cursor{0, 0};
    int makeCurrentCalls = 0;
};

TEST(HostedWindow, SizeFocusAndCursorComeFromTheHost)
{
    ASSERT_TRUE(platform::initializeVideo());
    CTestHost host;
    HWND window = platform::createHostedWindow("hosted", &host);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(platform::getWindowHost(window), &host);
    RECT client, bounds;
    ASSERT_TRUE(platform::getClientRect(window, client));
    EXPECT_EQ(client.width(), 64);
    EXPECT_EQ(client.height(), 48);
    ASSERT_TRUE(platform::getWindowRect(window, bounds));
    EXPECT_EQ(bounds.left, 100);
    EXPECT_EQ(bounds.top, 200);
    EXPECT_FALSE(platform::hasKeyboardFocus(window));
    host.focused = true;
    EXPECT_TRUE(platform::hasKeyboardFocus(window));
    // Positions are in screen coordinates: 130, 220 comes back unchanged, not as 30, 20 relative
    // to the window's origin.
    platform::setCursorScreenPos(window, 130, 220);
    POINT cursor{0, 0};
    ASSERT_TRUE(platform::getCursorScreenPos(window, cursor));
    EXPECT_EQ(cursor.x, 130);
    EXPECT_EQ(cursor.y, 220);
    // Entering full screen is refused for a hosted window, while leaving it succeeds, as the
    // window is already in that state.
    EXPECT_FALSE(platform::setWindowFullscreen(window, true, 640, 480, 60));
    EXPECT_TRUE(platform::setWindowFullscreen(window, false, 640, 480, 60));
    platform::destroyWindow(window);
    EXPECT_FALSE(platform::isWindow(window));
}

TEST(HostedWindow, TheDeviceDrawsWithTheHostsContextAndPresentsIntoItsFramebuffer)
{
    platform::Direct3D9* d3d = platform::Direct3D9::create(32);
    ASSERT_NE(d3d, nullptr);
    CTestHost host;
    // The constructor cannot report a failure, so it is checked here before a device is built on
    // the context.
    ASSERT_NE(host.context, nullptr);
    HWND window = platform::createHostedWindow("hosted", &host);
    D3DPRESENT_PARAMETERS params;
    params.Windowed = true;
    params.EnableAutoDepthStencil = true;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    platform::Direct3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, params, &device), S_OK);
    EXPECT_GT(host.makeCurrentCalls, 0);
    // CreateDevice writes the size it chose back into `params`; the test set none.
    EXPECT_EQ(params.BackBufferWidth, 64u) << "the back buffer takes the host's client size";
    // One colour over the whole buffer, so the pixel read below does not depend on which end rows
    // are counted from. 0xFF20C040 reads back as 20, C0, 40 in RGBA order.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF20C040, 1.0f, 0), S_OK);
    ASSERT_EQ(device->Present(), S_OK);
    // Present copied into the host's framebuffer (0 here) without swapping it.
    uint8_t pixel[4] = {};
    // glReadPixels reads whatever framebuffer is bound for reading, so the host's is bound
    // explicitly.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0x20);
    EXPECT_EQ(pixel[1], 0xC0);
    EXPECT_EQ(pixel[2], 0x40);
    // The device is released while the host's context still exists: `host` is a local and is
    // destroyed after the window, at the end of the test.
    device->Release();
    d3d->Release();
    platform::destroyWindow(window);
}

} // namespace
