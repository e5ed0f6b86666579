/*
 * Saves the device's current render target as a TGA file. The pixels are copied into a
 * system-memory surface, locked there, converted if they are 16-bit, and handed to the writer.
 * Each step depends on the one before, and a failure ends the capture without a message. Scripts
 * enter through a wrapper that checks the path first.
 */
#include "engine/render/Screenshot.h"

#include <cstring>

#include "engine/render/RenderHelpers.h"
#include "engine/render/TGAImage.h"
#include "engine/support/FileUtils.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DSurface9.h"

namespace {

// Holds one reference on a surface and drops it when leaving.
class SurfaceHold {
public:
    SurfaceHold() = default;
    // A copy would release the same reference a second time.
    SurfaceHold(const SurfaceHold&) = delete;
    SurfaceHold& operator=(const SurfaceHold&) = delete;
    ~SurfaceHold()
    {
        if (surface)
            surface->Release();
    }
    // The address is for a device call to fill. It drops nothing already held, so use it once per
    // holder.
    platform::Direct3DSurface9** out() { return &surface; }
    platform::Direct3DSurface9* get() const { return surface; }

private:
    platform::Direct3DSurface9* surface = nullptr;
};

// R5G6B5 to X1R5G5B5, in place: green loses its lowest bit.
void convertRowsTo555(uint8_t* bits, UINT width, UINT height, INT pitch)
{
    for (UINT y = 0; y < height; ++y) {
        uint8_t* row = bits + size_t(y) * size_t(pitch);
        for (UINT x = 0; x < width; ++x) {
            uint16_t pixel;
            std::memcpy(&pixel, row + size_t(x) * 2, sizeof pixel);
            // Green has six bits from bit 5 up; shifting by 6 drops the lowest. Pure green 0x07E0
            // gives 0x1F here and 0x83E0 below, with the unused top bit set.
            const uint16_t red = (pixel >> 11) & 0x1F, green = (pixel >> 6) & 0x1F, blue = pixel & 0x1F;
            pixel = uint16_t(0x8000u | (red << 10) | (green << 5) | blue);
            std::memcpy(row + size_t(x) * 2, &pixel, sizeof pixel);
        }
    }
}

} // namespace

int getSnapShotBitsPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R5G6B5:
        return 16;
    case D3DFMT_X8R8G8B8:
        return 32;
    case D3DFMT_R8G8B8:
        return 24;
    default:
        return 0;
    }
}

void captureSnapShot(const char* path)
{
    platform::Direct3DDevice9* device = getRenderHelpersDevice();
    SurfaceHold target, copy;
    D3DSURFACE_DESC description;
    if (!path || !device || FAILED(device->GetRenderTarget(0, target.out())) || FAILED(target.get()->GetDesc(description)))
        return;
    const int bitsPerPixel = getSnapShotBitsPerPixel(description.Format);
    if (bitsPerPixel == 0 ||
        FAILED(device->CreateOffscreenPlainSurface(description.Width, description.Height, description.Format, D3DPOOL_SYSTEMMEM,
                                                  copy.out())) ||
        FAILED(device->GetRenderTargetData(target.get(), copy.get())))
        return;
    D3DLOCKED_RECT locked;
    // With D3DLOCK_DONOTWAIT a busy surface fails the lock instead of stalling the frame, and no
    // file is written.
    if (FAILED(copy.get()->LockRect(locked, nullptr, D3DLOCK_DONOTWAIT)))
        return;
    auto* bits = static_cast<uint8_t*>(locked.pBits);
    // This changes only the system-memory copy; the render target keeps its pixels.
    if (description.Format == D3DFMT_R5G6B5)
        convertRowsTo555(bits, description.Width, description.Height, locked.Pitch);
    writeTGA(path, int(description.Width), int(description.Height), bits, bitsPerPixel, locked.Pitch);
    copy.get()->UnlockRect();
}

void capture_snap_shot(const std::string& path)
{
    const std::string file = resolveScriptWrittenFile(path, "capture_snap_shot");
    if (!file.empty())
        captureSnapShot(file.c_str());
}
