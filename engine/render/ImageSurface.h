#pragma once
#include <string>

namespace platform {
class Direct3DSurface9;
class Direct3DTexture9;
} // namespace platform
struct TPixels;
struct TRenderContext;

// One picture held in system memory for the whole run: a saved game captures
// the screen into it, shrinks it to a thumbnail and saves it as a TGA file, or
// loads a saved picture into it; the user interface shows it through a
// texture made from it.
//
// An operation that fails reports why through logWarning and answers false;
// it never leaves a blank picture or texture behind that would be saved or
// shown as if it were real. Capturing and loading drop the old picture first;
// a failed resize keeps it.
class CImageSurface {
public:
    // Larger pictures are refused: no screen or thumbnail comes near.
    static constexpr int kMaxSize = 8192;

    CImageSurface() = default;
    CImageSurface(const CImageSurface&) = delete;
    CImageSurface& operator=(const CImageSurface&) = delete;
    virtual ~CImageSurface();

    // The picture the saved games and the user interface share.
    static CImageSurface& instance();

    // Drops the picture and the texture; the size becomes 0 x 0.
    void release();
    // Copies the device's current render target, which must have the
    // context's back-buffer size, in its own format.
    bool captureRenderTarget(TRenderContext& context);
    // Copies the device's back buffer (the frame being drawn, or the last one
    // presented), whatever render target is bound.
    bool captureBackBuffer(TRenderContext& context);
    // Scales the whole picture to the size (a triangle filter), as A8R8G8B8.
    bool resize(TRenderContext& context, int width, int height);
    // An image file (any format the texture loader reads) scaled to the
    // context's back-buffer size, as A8R8G8B8; opaque black pixels become
    // transparent black, as the loader's colour key makes them.
    bool loadFromFile(TRenderContext& context, const std::string& path);
    // A managed A8R8G8B8 texture of the picture that makes its own mip levels.
    bool createTexture(TRenderContext& context);
    // Makes every pixel of the picture opaque and writes it as a 32-bit TGA
    // file stored top row first, for other programs to show the right way up
    // (replacing the file whole or not at all).
    bool saveTga(const std::string& path);

    bool hasPicture() const { return surface != nullptr; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    platform::Direct3DSurface9* getSurface() const { return surface; }
    // Null until createTexture.
    platform::Direct3DTexture9* getTexture() const { return texture; }

private:
    void releaseSurface();
    void releaseTexture();
    // Copies a render target of the back buffer's size into a memory surface.
    bool captureSurface(TRenderContext& context, platform::Direct3DSurface9* source);
    // The held picture as B, G, R, A bytes.
    bool readPicture(TPixels& pixels) const;
    // Holds the pixels as the new picture, in a new A8R8G8B8 memory surface.
    bool holdPicture(TRenderContext& context, const TPixels& pixels, const char* operation);

    int width = 0;
    int height = 0;
    platform::Direct3DSurface9* surface = nullptr;
    platform::Direct3DTexture9* texture = nullptr;
};
