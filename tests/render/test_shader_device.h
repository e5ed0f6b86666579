#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/RenderContext.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/Log.h"
#include "platform/Direct3D9.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Window.h"

// Graphics hardware with the capabilities a test describes (an older pixel
// shader version, fewer constant registers, a smaller texture limit); its
// devices are real ones on the offscreen driver.
class DescribedDirect3D : public platform::Direct3D9 {
public:
    explicit DescribedDirect3D(const D3DCAPS9& described) { caps = described; }
    UINT GetAdapterCount() const override { return 1; }
};

// A real device on the offscreen driver (64 x 48, A8R8G8B8 with a D24S8 depth
// buffer), a render context over it, the render helpers on it, the warnings
// logged meanwhile, and a scratch folder for shader files. A derived fixture
// describes other hardware by overriding `describe`.
class ShaderDeviceFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    // A pre-transformed corner with colour and texture coordinates.
    struct ScreenVertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
        float u, v;
    };

    virtual void describe(D3DCAPS9&) {}

    void SetUp() override
    {
        current = this;
        setWarningHandler(recordWarning, 0);
        ASSERT_TRUE(platform::initializeVideo());
        platform::Direct3D9* real = platform::Direct3D9::create(32);
        ASSERT_NE(real, nullptr);
        D3DCAPS9 caps = real->hardwareCaps();
        real->Release();
        describe(caps);
        d3d = new DescribedDirect3D(caps);
        platform::registerWindowClass("Shader Test", ignoreMessages);
        window = platform::createWindow("Shader Test", "shaders", WS_OVERLAPPEDWINDOW | WS_VISIBLE, kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        params.Windowed = true;
        params.BackBufferWidth = kWidth;
        params.BackBufferHeight = kHeight;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        params.EnableAutoDepthStencil = true;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        params.hDeviceWindow = window;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, params, &device), S_OK);
        device->setMessageHandler([this](const std::string& text) { deviceMessages.push_back(text); });
        context.device = device;
        context.backBufferWidth = kWidth;
        context.backBufferHeight = kHeight;
        context.matrixStack = &matrixStack;
        initRenderHelpers(device);
        folder = std::filesystem::temp_directory_path() / ("velmora_shaders_" + std::to_string(getpid()) + "_" + std::to_string(++folders));
        std::filesystem::create_directories(folder);
        warnings.clear();
    }

    void TearDown() override
    {
        releaseRenderHelpers();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        platform::destroyWindow(window);
        setWarningHandler(nullptr, 0);
        current = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Writes a scratch file and answers its path.
    std::string writeFile(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // The registered name of a scratch shader file (the GLSL file is beside it).
    std::string scratchName(const std::string& name) const { return (folder / name).string(); }

    // Plain vertex colours, no depth test, no culling, no blending.
    void useVertexColours()
    {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }

    void clear(D3DCOLOR colour) { device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, colour, 1.0f, 0); }

    HRESULT drawScreenRect(float left, float top, float right, float bottom, D3DCOLOR colour, float z = 0.0f)
    {
        const ScreenVertex quad[4] = {{left, top, z, 1, colour, 0, 0},
                                      {right, top, z, 1, colour, 1, 0},
                                      {left, bottom, z, 1, colour, 0, 1},
                                      {right, bottom, z, 1, colour, 1, 1}};
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    }

    std::vector<uint32_t> readBack()
    {
        std::vector<uint32_t> pixels;
        UINT width = 0, height = 0;
        EXPECT_TRUE(device->readBackBuffer(pixels, width, height));
        return pixels;
    }
    uint32_t pixelAt(int x, int y) { return readBack().at(size_t(y) * kWidth + size_t(x)); }

    // Each channel within the tolerance (filtering and blending round); a
    // failure shows both colours.
    static ::testing::AssertionResult near(uint32_t actual, uint32_t expected, int tolerance = 2)
    {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
                return ::testing::AssertionFailure() << std::hex << "pixel 0x" << actual << ", expected 0x" << expected;
        return ::testing::AssertionSuccess();
    }

    // How many warnings contain the text.
    int warningsWith(const std::string& text) const
    {
        int count = 0;
        for (const std::string& warning : warnings)
            count += warning.find(text) != std::string::npos;
        return count;
    }

    DescribedDirect3D* d3d = nullptr;
    platform::Direct3DDevice9* device = nullptr;
    HWND window = nullptr;
    D3DPRESENT_PARAMETERS params;
    CMatrixStack matrixStack;
    TRenderContext context;
    std::filesystem::path folder;
    std::vector<std::string> warnings;
    std::vector<std::string> deviceMessages;

private:
    static int recordWarning(const char* text, int)
    {
        if (current)
            current->warnings.push_back(text);
        return 0;
    }
    static LRESULT ignoreMessages(HWND, UINT, WPARAM, LPARAM) { return 0; }

    static inline ShaderDeviceFixture* current = nullptr;
    static inline int folders = 0;
};

// Runs the test's body in another working folder (the game finds data/
// relative to it), and comes back.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder() { std::filesystem::current_path(previous); }

private:
    std::filesystem::path previous;
};
