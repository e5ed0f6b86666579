#pragma once
#include <map>
#include <utility>

#include "platform/Direct3DTypes.h"

namespace platform {

class Direct3DDevice9;
class Direct3DSurface9;

// Where the device draws: render target 0 and the depth-stencil surface, put
// together into OpenGL framebuffer objects (one per pair, kept while both
// surfaces live). A depth-stencil surface that OpenGL cannot combine with the
// target (another sample count) is replaced, for that target, by a private
// buffer of the target's size, reported once.
class Direct3DTargets {
public:
    explicit Direct3DTargets(Direct3DDevice9& device);
    ~Direct3DTargets();
    Direct3DTargets(const Direct3DTargets&) = delete;
    Direct3DTargets& operator=(const Direct3DTargets&) = delete;

    // Both hold a reference on their surface.
    void setColor(Direct3DSurface9* surface);
    void setDepth(Direct3DSurface9* surface);
    Direct3DSurface9* color() const { return colorSurface; }
    Direct3DSurface9* depth() const { return depthSurface; }
    // Binds the framebuffer of the current pair for drawing; false when
    // OpenGL refuses it.
    bool bind();
    // Something else bound another framebuffer.
    void invalidate() { bound = false; }
    // A framebuffer of one surface alone (colour or depth), for copies.
    unsigned framebufferOf(Direct3DSurface9& surface);
    // The surface is going away: drop the framebuffers that use it.
    void forget(const Direct3DSurface9* surface);
    // Drawing into the target ended (the target changes): textures with
    // automatic mipmaps make their levels again.
    void finishDrawing();
    void releaseAll();
    // Forgets the framebuffers without OpenGL calls (the context is gone).
    void abandon();

private:
    using SurfacePair = std::pair<const Direct3DSurface9*, const Direct3DSurface9*>;
    unsigned makeFramebuffer(Direct3DSurface9* color, Direct3DSurface9* depth);
    unsigned substituteDepth(Direct3DSurface9& color);

    Direct3DDevice9& device;
    Direct3DSurface9* colorSurface = nullptr;
    Direct3DSurface9* depthSurface = nullptr;
    std::map<SurfacePair, unsigned> framebuffers;
    std::map<const Direct3DSurface9*, unsigned> substituteDepths;
    bool bound = false;
};

} // namespace platform
