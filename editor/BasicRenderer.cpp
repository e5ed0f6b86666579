/*
 * Sets up a Direct3D 9 device and a text font for an editor window, draws frames with them and
 * converts between Windows colours and the engine's. Without a device renderFrame returns at once,
 * and without a font drawText writes nothing. createDevice leaves its settings in presentParams,
 * where resizeDevice changes just the size before the reset. renderFrame counts the frames it
 * presents, and tickFps turns that count into the rate printed by later frames.
 */
#include "editor/BasicRenderer.h"

#include <cstdarg>
#include <cstdio>

#include <QColor>
#include <QPainter>
#include <QWidget>

#include "engine/Engine/Engine.h"
#include "platform/Direct3D9.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DFont.h"

namespace {

constexpr UINT kSdkVersion = 32;
constexpr UINT kDefaultAdapter = 0;
// The adapter name under which the NVPerfHUD analysis tool offers itself; the
// device is then made on it with the reference device type.
constexpr const char* kPerfHudAdapter = "NVIDIA NVPerfHUD";
constexpr const char* kFontFace = "Arial";
constexpr int kTextBufferSize = 512;
constexpr int kFpsX = 5;
constexpr int kFpsY = 5;
constexpr uint32_t kFpsColor = 0xFFFF0000;

} // namespace

CBasicRenderer::~CBasicRenderer()
{
    releaseDevice();
}

void CBasicRenderer::releaseDevice()
{
    if (font) {
        font->Release();
        font = nullptr;
    }
    if (device) {
        device->Release();
        device = nullptr;
    }
    if (direct3D) {
        direct3D->Release();
        direct3D = nullptr;
    }
}

// Any earlier device is dropped first, so this can be called again for another window. A false
// answer can leave objects behind: if the caps query or the font fails, the device stays set until
// releaseDevice or the next call.
bool CBasicRenderer::createDevice(HWND target)
{
    releaseDevice();
    window = target;
    direct3D = createDirect3D();
    D3DDISPLAYMODE mode;
    if (!direct3D || FAILED(direct3D->GetAdapterDisplayMode(kDefaultAdapter, mode)))
        return false;
    D3DPRESENT_PARAMETERS params;
    params.BackBufferFormat = mode.Format;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = true;
    params.EnableAutoDepthStencil = true;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    UINT adapter = kDefaultAdapter;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    for (UINT i = 0; i < direct3D->GetAdapterCount(); ++i) {
        D3DADAPTER_IDENTIFIER9 identifier;
        if (SUCCEEDED(direct3D->GetAdapterIdentifier(i, 0, identifier)) && identifier.Description == kPerfHudAdapter) {
            adapter = i;
            type = D3DDEVTYPE_REF;
            break;
        }
    }
    presentParams = params;
    if (FAILED(direct3D->CreateDevice(adapter, type, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, presentParams, &device))) {
        // The second try starts from the local params again, so nothing the first call may have
        // written carries over. It also gives up a PerfHUD adapter for the default one.
        presentParams = params;
        if (FAILED(direct3D->CreateDevice(kDefaultAdapter, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                          presentParams, &device)))
            return false;
    }
    D3DCAPS9 caps;
    if (FAILED(direct3D->GetDeviceCaps(kDefaultAdapter, D3DDEVTYPE_HAL, caps)))
        return false;
    // Strictly above 1.0: caps of version 1.1 set the flag, while 1.0 or no vertex shaders (0)
    // leave it false.
    vertexShaders = caps.VertexShaderVersion > D3DVS_VERSION(1, 0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    platform::D3DXFONT_DESC description;
    description.Height = kFontHeight;
    description.Weight = 0;
    description.FaceName = kFontFace;
    return SUCCEEDED(platform::D3DXCreateFontIndirect(device, description, &font));
}

bool CBasicRenderer::resizeDevice(int width, int height)
{
    // Sizes are tested before presentParams changes, as a negative one would turn into a huge
    // UINT.
    if (!device || width <= 0 || height <= 0)
        return false;
    presentParams.BackBufferWidth = UINT(width);
    presentParams.BackBufferHeight = UINT(height);
    return SUCCEEDED(device->Reset(presentParams));
}

// createDevice keeps the answer and releaseDevice calls Release on it, so an override hands over
// one reference; null makes createDevice fail.
platform::Direct3D9* CBasicRenderer::createDirect3D()
{
    return platform::Direct3D9::create(kSdkVersion);
}

void CBasicRenderer::beginFrame()
{
    CEngine::instance()->beginFrame();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kClearColor, 1.0f, 0);
}

void CBasicRenderer::postEffects()
{
    CEngine::instance()->applyPostEffects();
}

void CBasicRenderer::renderFrame()
{
    if (!device)
        return;
    beginFrame();
    render();
    drawText(kFpsX, kFpsY, kFpsColor, "FPS: %d", framesPerSecond);
    postEffects();
    CEngine::instance()->beginDeviceScene();
    renderOverlay();
    CEngine::instance()->endDeviceScene();
    device->Present();
    ++frameCount;
}

int CBasicRenderer::drawText(int x, int y, uint32_t argb, const char* format, ...)
{
    if (!font)
        return 0;
    char text[kTextBufferSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // DT_CALCRECT makes the first call grow the empty rectangle to the text's size without
    // drawing; the second call draws inside it. With y 5 and a measured bottom of 21, the answer
    // is 16.
    RECT rect = {x, y, x, y};
    font->DrawText(text, -1, &rect, platform::DT_CALCRECT | platform::DT_LEFT | platform::DT_TOP, argb);
    font->DrawText(text, -1, &rect, platform::DT_LEFT | platform::DT_TOP, argb);
    return rect.bottom - rect.top;
}

void CBasicRenderer::tickFps()
{
    // With 300 frames now and 240 at the last tick, the rate is 60; frameCount itself keeps
    // growing.
    framesPerSecond = frameCount - frameCountAtTick;
    frameCountAtTick = frameCount;
}

// Red and blue trade places: 0x00112233 becomes 0xFF332211. The input's top byte is dropped and
// the result is opaque.
uint32_t colorRefToArgb(uint32_t colorRef)
{
    const uint32_t red = colorRef & 0xFF;
    const uint32_t green = (colorRef >> 8) & 0xFF;
    const uint32_t blue = (colorRef >> 16) & 0xFF;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

uint32_t argbToColorRef(uint32_t argb)
{
    const uint32_t red = (argb >> 16) & 0xFF;
    const uint32_t green = (argb >> 8) & 0xFF;
    const uint32_t blue = argb & 0xFF;
    return red | (green << 8) | (blue << 16);
}

TColor colorRefToColor(uint32_t colorRef)
{
    return TColor(float(colorRef & 0xFF) / 255.0f, float((colorRef >> 8) & 0xFF) / 255.0f,
                  float((colorRef >> 16) & 0xFF) / 255.0f, 1.0f);
}

// Fractions are cut, not rounded: 0.5 gives 127.5 and so 127. Alpha is ignored, and NaN fails both
// comparisons and becomes 0.
uint32_t colorToColorRef(const TColor& color)
{
    // Out-of-range components stop at the byte's ends instead of wrapping.
    const auto byte = [](float component) {
        const float scaled = component * 255.0f;
        return scaled >= 255.0f ? 255u : scaled > 0.0f ? uint32_t(scaled) : 0u;
    };
    return byte(color.r) | (byte(color.g) << 8) | (byte(color.b) << 16);
}

void fillWindowColor(QWidget* widget, uint32_t colorRef)
{
    constexpr int kInset = 2;
    QPainter painter(widget);
    const QColor colour(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
    painter.fillRect(QRect(kInset, kInset, widget->width() - 2 * kInset, widget->height() - 2 * kInset), colour);
}
