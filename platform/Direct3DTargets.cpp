/*
 * Builds and caches OpenGL framebuffers for pairs of colour and depth surfaces and binds the one
 * for the current pair. Changing either surface clears the bound flag; the next bind looks the
 * pair up, builds its framebuffer if there is none, and binds it. framebufferOf shares the same
 * cache, using a pair with one null half. The maps are keyed by surface address and hold no
 * references, so a surface must be passed to forget before it dies.
 */
#include "platform/Direct3DTargets.h"

#include <epoxy/gl.h>

#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DSurface9.h"
#include "platform/Direct3DTexture9.h"

namespace platform {

namespace {

void attach(GLenum attachment, Direct3DSurface9& surface)
{
    if (surface.kind() == Direct3DSurface9::Kind::TextureLevel)
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, surface.texture()->glTexture(), GLint(surface.level()));
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, surface.glRenderbuffer());
}

GLenum depthAttachment(const Direct3DSurface9& surface)
{
    return surface.hasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

} // namespace

Direct3DTargets::Direct3DTargets(Direct3DDevice9& owner) : device(owner) {}

Direct3DTargets::~Direct3DTargets()
{
    releaseAll();
}

void Direct3DTargets::setColor(Direct3DSurface9* surface)
{
    if (surface == colorSurface)
        return;
    // Must run while colorSurface is still the old target and still referenced, since it marks
    // that texture level as changed.
    finishDrawing();
    if (surface)
        surface->AddRef();
    if (colorSurface)
        colorSurface->Release();
    colorSurface = surface;
    bound = false;
}

void Direct3DTargets::setDepth(Direct3DSurface9* surface)
{
    if (surface == depthSurface)
        return;
    if (surface)
        surface->AddRef();
    if (depthSurface)
        depthSurface->Release();
    depthSurface = surface;
    bound = false;
}

void Direct3DTargets::finishDrawing()
{
    // Besides remaking mipmaps, this marks the level as written, so a later lock reads the drawn
    // pixels back instead of handing out zeros.
    if (colorSurface && colorSurface->kind() == Direct3DSurface9::Kind::TextureLevel)
        colorSurface->texture()->levelContentChanged(colorSurface->level());
}

unsigned Direct3DTargets::makeFramebuffer(Direct3DSurface9* color, Direct3DSurface9* depth)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (color) {
        attach(GL_COLOR_ATTACHMENT0, *color);
    } else {
        // Without a colour image, some OpenGL versions call the framebuffer incomplete unless it
        // names no draw or read buffer. The setting is stored in the framebuffer object, so making
        // it once is enough.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    if (depth)
        attach(depthAttachment(*depth), *depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return 0;
    }
    // The new framebuffer stays bound; bind relies on this when it attaches a substitute depth
    // buffer.
    return framebuffer;
}

unsigned Direct3DTargets::substituteDepth(Direct3DSurface9& color)
{
    // Keyed by the target alone, so several depth surfaces that do not fit one target share a
    // single substitute.
    auto found = substituteDepths.find(&color);
    if (found == substituteDepths.end()) {
        device.report("Direct3DDevice9: the depth-stencil surface does not fit the render target (sample count); drawing into the "
                      "target uses a depth buffer of its own");
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, color.sampleCount(), GL_DEPTH24_STENCIL8, GLsizei(color.width()),
                                         GLsizei(color.height()));
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        found = substituteDepths.emplace(&color, renderbuffer).first;
    }
    return found->second;
}

bool Direct3DTargets::bind()
{
    if (bound)
        return true;
    const SurfacePair key(colorSurface, depthSurface);
    auto found = framebuffers.find(key);
    if (found == framebuffers.end()) {
        unsigned framebuffer = makeFramebuffer(colorSurface, depthSurface);
        // The replacement is stored under the original pair, so the next bind with the same two
        // surfaces finds it without trying the refused combination again.
        if (!framebuffer && colorSurface && depthSurface) {
            framebuffer = makeFramebuffer(colorSurface, nullptr);
            if (framebuffer)
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, substituteDepth(*colorSurface));
        }
        if (!framebuffer) {
            device.report("Direct3DDevice9: OpenGL refuses the render target and depth-stencil surface");
            return false;
        }
        found = framebuffers.emplace(key, framebuffer).first;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, found->second);
    bound = true;
    return true;
}

unsigned Direct3DTargets::framebufferOf(Direct3DSurface9& surface)
{
    const SurfacePair key = surface.isDepthStencil() ? SurfacePair(nullptr, &surface) : SurfacePair(&surface, nullptr);
    auto found = framebuffers.find(key);
    if (found == framebuffers.end()) {
        const unsigned framebuffer = surface.isDepthStencil() ? makeFramebuffer(nullptr, &surface) : makeFramebuffer(&surface, nullptr);
        // makeFramebuffer changes the binding even when it fails, so the next bind must bind the
        // drawing pair again.
        bound = false;
        if (!framebuffer)
            return 0;
        found = framebuffers.emplace(key, framebuffer).first;
    }
    return found->second;
}

void Direct3DTargets::forget(const Direct3DSurface9* surface)
{
    for (auto it = framebuffers.begin(); it != framebuffers.end();) {
        // A later surface may be allocated at the same address; an entry left here would give it a
        // framebuffer with the old attachments.
        if (it->first.first == surface || it->first.second == surface) {
            glDeleteFramebuffers(1, &it->second);
            it = framebuffers.erase(it);
            bound = false;
        } else {
            ++it;
        }
    }
    const auto substitute = substituteDepths.find(surface);
    if (substitute != substituteDepths.end()) {
        glDeleteRenderbuffers(1, &substitute->second);
        substituteDepths.erase(substitute);
    }
}

void Direct3DTargets::releaseAll()
{
    // Needs the context, unlike abandon, which then empties the maps so that a second call finds
    // nothing to delete.
    for (auto& entry : framebuffers)
        glDeleteFramebuffers(1, &entry.second);
    for (auto& entry : substituteDepths)
        glDeleteRenderbuffers(1, &entry.second);
    abandon();
}

void Direct3DTargets::abandon()
{
    // Emptied before the references go, so a forget reached while a released surface is destroyed
    // finds no names and makes no OpenGL call.
    framebuffers.clear();
    substituteDepths.clear();
    if (colorSurface)
        colorSurface->Release();
    if (depthSurface)
        depthSurface->Release();
    colorSurface = depthSurface = nullptr;
    bound = false;
}

} // namespace platform
