#include "platform/Direct3DDevice9.h"

#include <algorithm>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "platform/Direct3D9.h"
#include "platform/Window.h"

namespace platform {

namespace {

GLenum depthStorageOf(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D16:
        return GL_DEPTH_COMPONENT16;
    case D3DFMT_D24X8:
        return GL_DEPTH_COMPONENT24;
    case D3DFMT_D32:
        return GL_DEPTH_COMPONENT32;
    default:
        return GL_DEPTH24_STENCIL8;
    }
}

bool hasStencil(D3DFORMAT format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D15S1;
}

} // namespace

Direct3DDevice9::Direct3DDevice9(Direct3D9& owner, HWND window) : d3d(owner), deviceWindow(window)
{
    d3d.AddRef();
}

Direct3DDevice9::~Direct3DDevice9()
{
    if (makeCurrent())
        releaseBackBuffer();
    if (context)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    d3d.Release();
}

HRESULT Direct3DDevice9::create(Direct3D9& d3d, HWND window, DWORD, D3DPRESENT_PARAMETERS& presentParams,
                                Direct3DDevice9** device)
{
    auto* created = new Direct3DDevice9(d3d, window);
    created->context = SDL_GL_CreateContext(getSdlWindow(window));
    if (!created->context) {
        delete created;
        return D3DERR_NOTAVAILABLE;
    }
    const HRESULT result = created->applyPresentParams(presentParams);
    if (FAILED(result)) {
        delete created;
        return result;
    }
    *device = created;
    return S_OK;
}

ULONG Direct3DDevice9::AddRef()
{
    return ++references;
}

ULONG Direct3DDevice9::Release()
{
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

bool Direct3DDevice9::makeCurrent() const
{
    SDL_Window* sdl = getSdlWindow(deviceWindow);
    return context && sdl && SDL_GL_MakeCurrent(sdl, static_cast<SDL_GLContext>(context)) == 0;
}

int Direct3DDevice9::sampleCount() const
{
    if (params.MultiSampleType == D3DMULTISAMPLE_NONE)
        return 0;
    if (params.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE)
        return 4;
    return int(params.MultiSampleType);
}

HRESULT Direct3DDevice9::applyPresentParams(D3DPRESENT_PARAMETERS& presentParams)
{
    if (!makeCurrent())
        return D3DERR_INVALIDCALL;
    if (presentParams.BackBufferWidth == 0 || presentParams.BackBufferHeight == 0) {
        // Zero means "the window's client size", as for windowed devices.
        RECT client;
        getClientRect(deviceWindow, client);
        presentParams.BackBufferWidth = UINT(std::max(1, client.width()));
        presentParams.BackBufferHeight = UINT(std::max(1, client.height()));
    }
    if (presentParams.BackBufferFormat == D3DFMT_UNKNOWN)
        presentParams.BackBufferFormat = D3DFMT_X8R8G8B8;
    params = presentParams;
    setWindowFullscreen(deviceWindow, !params.Windowed, int(params.BackBufferWidth), int(params.BackBufferHeight),
                        int(params.FullScreen_RefreshRateInHz));
    SDL_GL_SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    releaseBackBuffer();
    if (!createBackBuffer())
        return D3DERR_OUTOFVIDEOMEMORY;
    viewport = {0, 0, params.BackBufferWidth, params.BackBufferHeight, 0.0f, 1.0f};
    setGlViewport(viewport);
    return S_OK;
}

bool Direct3DDevice9::createBackBuffer()
{
    const GLsizei width = GLsizei(params.BackBufferWidth), height = GLsizei(params.BackBufferHeight);
    const GLsizei samples = sampleCount();
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    if (params.EnableAutoDepthStencil) {
        glGenRenderbuffers(1, &depthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthStorageOf(params.AutoDepthStencilFormat), width, height);
        const GLenum attachment = hasStencil(params.AutoDepthStencilFormat) || depthStorageOf(params.AutoDepthStencilFormat) == GL_DEPTH24_STENCIL8
                                      ? GL_DEPTH_STENCIL_ATTACHMENT
                                      : GL_DEPTH_ATTACHMENT;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, depthBuffer);
    }
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete && samples > 0) {
        // A multisampled back buffer is resolved here before it is shown or read.
        glGenFramebuffers(1, &resolveFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
        glGenRenderbuffers(1, &resolveColorBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveColorBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColorBuffer);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return complete;
}

void Direct3DDevice9::releaseBackBuffer()
{
    const GLuint renderbuffers[] = {colorBuffer, depthBuffer, resolveColorBuffer};
    const GLuint framebuffers[] = {framebuffer, resolveFramebuffer};
    glDeleteRenderbuffers(3, renderbuffers);
    glDeleteFramebuffers(2, framebuffers);
    framebuffer = colorBuffer = depthBuffer = resolveFramebuffer = resolveColorBuffer = 0;
}

unsigned Direct3DDevice9::resolvedFramebuffer() const
{
    if (!resolveFramebuffer)
        return framebuffer;
    const GLint width = GLint(params.BackBufferWidth), height = GLint(params.BackBufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return resolveFramebuffer;
}

HRESULT Direct3DDevice9::TestCooperativeLevel()
{
    switch (loss) {
    case LossState::Lost:
        loss = LossState::NotReset;
        return D3DERR_DEVICELOST;
    case LossState::NotReset:
        return D3DERR_DEVICENOTRESET;
    default:
        return S_OK;
    }
}

HRESULT Direct3DDevice9::Reset(D3DPRESENT_PARAMETERS& presentParams)
{
    const HRESULT result = applyPresentParams(presentParams);
    if (SUCCEEDED(result))
        loss = LossState::None;
    return result;
}

void Direct3DDevice9::simulateDeviceLoss()
{
    loss = LossState::Lost;
}

HRESULT Direct3DDevice9::Present()
{
    if (loss != LossState::None)
        return D3DERR_DEVICELOST;
    if (!makeCurrent())
        return D3DERR_DEVICELOST;
    const GLuint source = resolvedFramebuffer();
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(getSdlWindow(deviceWindow), &drawableWidth, &drawableHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, GLint(params.BackBufferWidth), GLint(params.BackBufferHeight), 0, 0, drawableWidth, drawableHeight,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(getSdlWindow(deviceWindow));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    ++presents;
    return S_OK;
}

HRESULT Direct3DDevice9::BeginScene()
{
    if (inScene)
        return D3DERR_INVALIDCALL;
    inScene = true;
    return S_OK;
}

HRESULT Direct3DDevice9::EndScene()
{
    if (!inScene)
        return D3DERR_INVALIDCALL;
    inScene = false;
    glFlush();
    return S_OK;
}

void Direct3DDevice9::setGlViewport(const D3DVIEWPORT9& vp) const
{
    const GLint flippedY = GLint(params.BackBufferHeight) - GLint(vp.Y) - GLint(vp.Height);
    glViewport(GLint(vp.X), flippedY, GLsizei(vp.Width), GLsizei(vp.Height));
    glDepthRange(vp.MinZ, vp.MaxZ);
}

HRESULT Direct3DDevice9::SetViewport(const D3DVIEWPORT9& vp)
{
    if (vp.X + vp.Width > params.BackBufferWidth || vp.Y + vp.Height > params.BackBufferHeight)
        return D3DERR_INVALIDCALL;
    viewport = vp;
    setGlViewport(vp);
    return S_OK;
}

HRESULT Direct3DDevice9::GetViewport(D3DVIEWPORT9& vp) const
{
    vp = viewport;
    return S_OK;
}

HRESULT Direct3DDevice9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if (!flags || (count && !rects))
        return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        glClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f, float(color & 0xFF) / 255.0f,
                     float(color >> 24) / 255.0f);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glClearDepth(z);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glClearStencil(GLint(stencil));
        glStencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // A clear touches the viewport only, and within it the given rectangles.
    glEnable(GL_SCISSOR_TEST);
    const GLint height = GLint(params.BackBufferHeight);
    auto clearArea = [&](GLint x1, GLint y1, GLint x2, GLint y2) {
        if (x2 <= x1 || y2 <= y1)
            return;
        glScissor(x1, height - y2, x2 - x1, y2 - y1);
        glClear(mask);
    };
    const GLint vx1 = GLint(viewport.X), vy1 = GLint(viewport.Y);
    const GLint vx2 = vx1 + GLint(viewport.Width), vy2 = vy1 + GLint(viewport.Height);
    if (count == 0)
        clearArea(vx1, vy1, vx2, vy2);
    for (DWORD i = 0; i < count; ++i)
        clearArea(std::max(vx1, rects[i].x1), std::max(vy1, rects[i].y1), std::min(vx2, rects[i].x2), std::min(vy2, rects[i].y2));
    glDisable(GL_SCISSOR_TEST);
    return S_OK;
}

HRESULT Direct3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (state != D3DRS_FILLMODE)
        return D3DERR_INVALIDCALL;
    glPolygonMode(GL_FRONT_AND_BACK, value == D3DFILL_WIREFRAME ? GL_LINE : value == D3DFILL_POINT ? GL_POINT : GL_FILL);
    return S_OK;
}

HRESULT Direct3DDevice9::GetDeviceCaps(D3DCAPS9& caps) const
{
    caps = d3d.hardwareCaps();
    return S_OK;
}

HRESULT Direct3DDevice9::GetBackBufferDesc(D3DSURFACE_DESC& desc) const
{
    desc.Format = params.BackBufferFormat;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.MultiSampleType = params.MultiSampleType;
    desc.MultiSampleQuality = params.MultiSampleQuality;
    desc.Width = params.BackBufferWidth;
    desc.Height = params.BackBufferHeight;
    return S_OK;
}

HRESULT Direct3DDevice9::GetDisplayMode(D3DDISPLAYMODE& mode) const
{
    return d3d.GetAdapterDisplayMode(0, mode);
}

HRESULT Direct3DDevice9::CreateQuery(D3DQUERYTYPE type, void** query)
{
    if (type != D3DQUERYTYPE_OCCLUSION)
        return D3DERR_NOTAVAILABLE;
    // Occlusion query objects arrive with the render resources; the capability
    // test passes no out pointer.
    return query ? D3DERR_NOTAVAILABLE : S_OK;
}

void Direct3DDevice9::SetCursorPosition(int, int, DWORD)
{
    // The window system draws the cursor itself.
}

bool Direct3DDevice9::readBackBuffer(std::vector<uint32_t>& pixels, UINT& width, UINT& height) const
{
    if (!makeCurrent())
        return false;
    width = params.BackBufferWidth;
    height = params.BackBufferHeight;
    std::vector<uint32_t> rows(size_t(width) * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolvedFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    pixels.resize(rows.size());
    for (UINT y = 0; y < height; ++y)
        std::copy_n(rows.begin() + std::ptrdiff_t(size_t(height - 1 - y) * width), width, pixels.begin() + std::ptrdiff_t(size_t(y) * width));
    return glGetError() == GL_NO_ERROR;
}

} // namespace platform
