#pragma once
#include <string>

#include "platform/Direct3DTypes.h"

namespace platform {
class Direct3DTexture9;
class Direct3DSurface9;
} // namespace platform
class CTexture;
class CTextureManager;
struct TImage;
struct TRenderContext;

// Where a frame is drawn: the back buffer, or a texture that post effects,
// the forest's billboard pictures and the motion blur read afterwards. All
// are driven alike: create on the device, begin drawing, end drawing.
class CRenderTarget {
public:
    CRenderTarget() = default;
    CRenderTarget(const CRenderTarget&) = delete;
    CRenderTarget& operator=(const CRenderTarget&) = delete;
    virtual ~CRenderTarget() = default;

    // Keeps the context; false when the target's device objects could not be made.
    virtual bool create(TRenderContext& renderContext);
    virtual HRESULT beginScene() = 0;
    virtual HRESULT endScene() = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;

protected:
    TRenderContext* context = nullptr;
};

// The device's back buffer; its scene is the device's scene.
class CBackBufferTarget : public CRenderTarget {
public:
    HRESULT beginScene() override;
    HRESULT endScene() override;
    int getWidth() const override;
    int getHeight() const override;
};

// A texture that can be drawn into and then sampled or copied. While its scene
// runs it is the device's render target, drawn with the device's current depth
// buffer (so the scene's depth carries over), and ending the scene gives the
// previous target and viewport back. Device scenes are the caller's business:
// drawing into the texture needs none of its own.
//
// Its device objects live in the default pool: `release` before a device
// reset, `create` again afterwards.
class CRenderTexture : public CRenderTarget {
public:
    // -1 for either size means the back buffer's size at `create`.
    CRenderTexture(int requestedWidth, int requestedHeight) : requestedWidth(requestedWidth), requestedHeight(requestedHeight) {}
    ~CRenderTexture() override;

    // Makes the texture at the requested size, or when the device refuses it,
    // once more at the next power of two from 512 up (see retrySize).
    bool create(TRenderContext& renderContext) override;
    // A failure is shown by its name in a message box; drawing goes on.
    HRESULT beginScene() override;
    HRESULT endScene() override;
    int getWidth() const override { return width; }
    int getHeight() const override { return height; }

    // Binds the texture (none while it is released) to the sampler stage.
    void setTexture(int stage);
    // Frees the device objects, ending a scene left open.
    void release();
    // A new managed texture with a full mip chain holding what was drawn, in
    // the format the texture manager's quality level gives the texture type;
    // null when it cannot be made.
    CTexture* makeManagedCopy(CTextureManager& textures, const std::string& textureType);

    // The size tried after the device refused `size`: the smallest of 512,
    // 1024, 2048 and 4096 above it, or 0 from 4096 on.
    static int retrySize(int size);
    platform::Direct3DTexture9* getTexture() const { return texture; }
    platform::Direct3DSurface9* getSurface() const { return surface; }
    bool isInScene() const { return previousTarget != nullptr; }

private:
    bool makeResources();
    // What was drawn, as one level of A8R8G8B8 pixels.
    bool readPixels(TImage& image) const;

    platform::Direct3DTexture9* texture = nullptr;
    platform::Direct3DSurface9* surface = nullptr;
    // The target and viewport to go back to while a scene runs.
    platform::Direct3DSurface9* previousTarget = nullptr;
    D3DVIEWPORT9 previousViewport;
    int width = 0;
    int height = 0;
    int requestedWidth;
    int requestedHeight;
};
