/*
 * Carries out Direct3D 9 device calls in OpenGL. The device checks arguments and keeps the present
 * parameters, viewport and loss state, while the pipeline holds states, bindings and shaders and
 * the targets hold the framebuffers. A draw makes the context current, binds the targets, checks
 * that the streams hold the vertices and lets the pipeline prepare before it reaches OpenGL,
 * unless the pipeline gathers it for later. Code here that binds framebuffers or changes fixed
 * state directly has to invalidate the helper concerned, or its record of OpenGL's state would be
 * wrong. create sets the defaults and then applies the present parameters, and Reset repeats both
 * steps.
 */
#include "platform/Direct3DDevice9.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "platform/Direct3D9.h"
#include "platform/Direct3DBuffer9.h"
#include "platform/Direct3DPipeline.h"
#include "platform/Direct3DQuery9.h"
#include "platform/Direct3DShader9.h"
#include "platform/Direct3DSurface9.h"
#include "platform/Direct3DTargets.h"
#include "platform/Direct3DTexture9.h"
#include "platform/Direct3DVertexDeclaration9.h"
#include "platform/Window.h"

namespace platform {

namespace {

// What GetAvailableTextureMem starts from: OpenGL cannot tell free video
// memory, so the layer answers as a card of this size would.
constexpr UINT64 kTextureMemoryBudget = 512ull * 1024 * 1024;

// The most bytes one draw from user memory hands over.
constexpr UINT64 kMaxUserBytes = 0x7FFFFFFF;

// CreateTexture refuses a usage with any bit outside this set; the buffer functions do the same
// with the set below.
constexpr DWORD kTextureUsages = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_SOFTWAREPROCESSING;
constexpr DWORD kBufferUsages = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING | 0x20 /* DONOTCLIP */ |
                                0x40 /* POINTS */;

// OpenGL's primitive and vertex count of `count` Direct3D primitives.
struct PrimitiveRun {
    // False for an unknown primitive type; the draw calls test it before they use the other two
    // fields.
    bool valid;
    GLenum mode;
    UINT64 vertices;
};

// The vertex count is 64 bits wide, since 0xFFFFFFFF triangles of a list need 12884901885
// vertices. Ten triangles need 30 vertices as a list and 12 as a strip or fan. Strips and fans
// give 1 or 2 vertices even for a count of 0, so the draw calls test primitiveCount and not this
// number to find an empty draw.
PrimitiveRun primitiveRun(D3DPRIMITIVETYPE type, UINT count)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return {true, GL_POINTS, count};
    case D3DPT_LINELIST:
        return {true, GL_LINES, UINT64(count) * 2};
    case D3DPT_LINESTRIP:
        return {true, GL_LINE_STRIP, UINT64(count) + 1};
    case D3DPT_TRIANGLELIST:
        return {true, GL_TRIANGLES, UINT64(count) * 3};
    case D3DPT_TRIANGLESTRIP:
        return {true, GL_TRIANGLE_STRIP, UINT64(count) + 2};
    case D3DPT_TRIANGLEFAN:
        return {true, GL_TRIANGLE_FAN, UINT64(count) + 2};
    default:
        return {false, 0, 0};
    }
}

// Right and bottom are exclusive, so they may equal the width and height. Empty rectangles are
// refused. The signed comparisons come first, so the casts to UINT see positive values only.
bool validRect(const RECT& rect, UINT width, UINT height)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom && UINT(rect.right) <= width &&
           UINT(rect.bottom) <= height;
}

// The caller receives a reference of its own and must release it. A null object is a valid answer:
// nothing is bound, and the result is still S_OK.
template <typename T>
HRESULT handOut(T* object, T** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = object;
    if (object)
        object->AddRef();
    return S_OK;
}

RECT wholeRect(const Direct3DSurface9& surface)
{
    return {0, 0, int32_t(surface.width()), int32_t(surface.height())};
}

} // namespace

Direct3DDevice9::Direct3DDevice9(Direct3D9& owner, HWND window) : d3d(owner), deviceWindow(window)
{
    // The reference keeps the Direct3D9 object alive for as long as the device uses it; the
    // destructor gives it back last.
    d3d.AddRef();
}

Direct3DDevice9::~Direct3DDevice9()
{
    // The pipeline is null when create failed before building the helpers, and then only the
    // context and the reference are left to drop. Otherwise bindings and targets let go first,
    // then the back buffer goes, and whatever is still registered is detached at the end.
    if (pipeline && makeCurrent()) {
        pipeline->releaseAll();
        targets->releaseAll();
        releaseBackBuffer();
        detachResources(true);
    } else if (pipeline) {
        // Without a context (the window went first) nothing can be freed in
        // OpenGL; the objects go with the context.
        detachResources(false);
        pipeline->abandon();
        targets->abandon();
        // releaseBackBuffer calls OpenGL, so without a context the two surfaces are released by
        // hand.
        for (Direct3DSurface9* surface : {backBuffer, autoDepthStencil})
            if (surface)
                surface->Release();
    }
    // Both helpers go while the context still exists.
    pipeline.reset();
    targets.reset();
    if (context)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    d3d.Release();
}

// The behaviour flags are ignored. The new device starts with one reference, which passes to the
// caller; on failure *device is left as it was.
HRESULT Direct3DDevice9::create(Direct3D9& d3d, HWND window, DWORD, D3DPRESENT_PARAMETERS& presentParams, Direct3DDevice9** device)
{
    auto* created = new Direct3DDevice9(d3d, window);
    // A hosted window brings its own context; our windows get one of their own.
    if (!getWindowHost(window))
        created->context = SDL_GL_CreateContext(getSdlWindow(window));
    // Fails as well when SDL_GL_CreateContext returned null. Nobody else holds the object yet, so
    // it is deleted directly, and the destructor copes with the missing helpers.
    if (!created->makeCurrent()) {
        delete created;
        return D3DERR_NOTAVAILABLE;
    }
    created->targets.reset(new Direct3DTargets(*created));
    created->pipeline.reset(new Direct3DPipeline(*created));
    // Defaults come first, because applyPresentParams then sets the viewport and scissor rectangle
    // to the size of the new back buffer.
    created->pipeline->setDefaults(presentParams.EnableAutoDepthStencil);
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

// A hosted window uses its host's context; any other needs both the device's own context and a
// live SDL window. False means that no OpenGL call may follow, so callers test it before they
// touch OpenGL.
bool Direct3DDevice9::makeCurrent() const
{
    if (WindowHost* host = getWindowHost(deviceWindow))
        return host->makeContextCurrent();
    SDL_Window* sdl = getSdlWindow(deviceWindow);
    return context && sdl && SDL_GL_MakeCurrent(sdl, static_cast<SDL_GLContext>(context)) == 0;
}

void Direct3DDevice9::detachResources(bool freeObjects)
{
    // Whatever the game still holds loses its OpenGL objects now.
    const auto remaining = resources;
    // The set is emptied and a copy is walked, so that a removeResource call during the loop
    // cannot disturb the iteration.
    resources.clear();
    for (Direct3DResource9* resource : remaining)
        resource->detach(freeObjects);
}

void Direct3DDevice9::removeResource(Direct3DResource9* resource)
{
    resources.erase(resource);
}

void Direct3DDevice9::forgetSurface(const Direct3DSurface9* surface)
{
    if (makeCurrent())
        targets->forget(surface);
}

void Direct3DDevice9::forgetShader(unsigned shader)
{
    pipeline->forgetShader(shader);
}

void Direct3DDevice9::forgetBuffer()
{
    pipeline->forgetBuffer();
}

// Draws from user memory may wait in the pipeline. Whatever reads the target, changes it or draws
// directly calls this first, so that results appear in the order of the calls.
void Direct3DDevice9::flushGatheredDraws()
{
    if (pipeline && pipeline->hasGathered())
        pipeline->flushGathered();
}

void Direct3DDevice9::setMessageHandler(std::function<void(const std::string&)> handler)
{
    messageHandler = std::move(handler);
}

// Without a handler the message goes to the standard error stream, so that shader errors are not
// lost.
void Direct3DDevice9::report(const std::string& message) const
{
    if (messageHandler)
        messageHandler(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

// 0 means no multisampling. NONMASKABLE names no count and gets 4 samples; for the other types the
// value itself is the count, so 8 means 8 samples.
int Direct3DDevice9::sampleCount() const
{
    if (params.MultiSampleType == D3DMULTISAMPLE_NONE)
        return 0;
    if (params.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE)
        return 4;
    return int(params.MultiSampleType);
}

// Shared by create and Reset. The size and format chosen for zero or unknown fields are written
// back into the caller's structure.
HRESULT Direct3DDevice9::applyPresentParams(D3DPRESENT_PARAMETERS& presentParams)
{
    if (!makeCurrent())
        return D3DERR_INVALIDCALL;
    if (presentParams.BackBufferWidth == 0 || presentParams.BackBufferHeight == 0) {
        // Zero means "the window's client size", as for windowed devices.
        RECT client;
        getClientRect(deviceWindow, client);
        // A window without a client area still gets a back buffer of 1 by 1, because a size of 0
        // cannot be rendered to.
        presentParams.BackBufferWidth = UINT(std::max(1, client.width()));
        presentParams.BackBufferHeight = UINT(std::max(1, client.height()));
    }
    if (presentParams.BackBufferFormat == D3DFMT_UNKNOWN)
        presentParams.BackBufferFormat = D3DFMT_X8R8G8B8;
    // Stored before the back buffer is made: createBackBuffer and sampleCount read params, not the
    // argument.
    params = presentParams;
    setWindowFullscreen(deviceWindow, !params.Windowed, int(params.BackBufferWidth), int(params.BackBufferHeight),
                        int(params.FullScreen_RefreshRateInHz));
    // A host shows its framebuffer itself, so the swap interval matters for our own windows only.
    // Every interval other than IMMEDIATE waits for one refresh.
    if (!getWindowHost(deviceWindow))
        SDL_GL_SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    // The old surfaces must go first, since createBackBuffer overwrites the pointers without
    // releasing what they held.
    releaseBackBuffer();
    if (!createBackBuffer())
        return D3DERR_OUTOFVIDEOMEMORY;
    targets->setColor(backBuffer);
    targets->setDepth(autoDepthStencil);
    viewport = {0, 0, params.BackBufferWidth, params.BackBufferHeight, 0.0f, 1.0f};
    applyViewport();
    pipeline->setScissor(wholeRect(*backBuffer));
    return S_OK;
}

// Each object is stored in its member before its storage is allocated. A failure halfway can
// therefore just return false: releaseBackBuffer, from the next attempt or the destructor, frees
// what was made.
bool Direct3DDevice9::createBackBuffer()
{
    const Direct3DFormatInfo* colorInfo = findFormatInfo(params.BackBufferFormat);
    // An unknown, depth or unrenderable format falls back to X8R8G8B8, and the surface description
    // then names that format.
    if (!colorInfo || !colorInfo->renderable || colorInfo->depth)
        colorInfo = findFormatInfo(D3DFMT_X8R8G8B8);
    D3DSURFACE_DESC desc;
    desc.Format = colorInfo->format;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.MultiSampleType = params.MultiSampleType;
    desc.MultiSampleQuality = params.MultiSampleQuality;
    desc.Width = params.BackBufferWidth;
    desc.Height = params.BackBufferHeight;
    backBuffer = new Direct3DSurface9(*this, Direct3DSurface9::Kind::RenderBuffer, *colorInfo, desc);
    if (!backBuffer->allocateRenderBuffer(colorInfo->internalFormat, sampleCount(), false))
        return false;
    if (params.EnableAutoDepthStencil) {
        const Direct3DFormatInfo* depthInfo = findFormatInfo(params.AutoDepthStencilFormat);
        // Formats OpenGL lacks (D24X4S4, D15S1) get 24 bits of depth and 8 of stencil.
        if (!depthInfo || !depthInfo->depth)
            depthInfo = findFormatInfo(D3DFMT_D24S8);
        // The description keeps the format that was asked for, even where the storage uses the
        // D24S8 replacement.
        desc.Format = params.AutoDepthStencilFormat;
        desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        autoDepthStencil = new Direct3DSurface9(*this, Direct3DSurface9::Kind::RenderBuffer, *depthInfo, desc);
        if (!autoDepthStencil->allocateRenderBuffer(depthInfo->internalFormat, sampleCount(), depthInfo->stencil))
            return false;
    }
    if (sampleCount() > 0) {
        // A multisampled back buffer is resolved here before it is shown or read.
        glGenFramebuffers(1, &resolveFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
        glGenRenderbuffers(1, &resolveColorBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveColorBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, colorInfo->internalFormat, GLsizei(desc.Width), GLsizei(desc.Height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColorBuffer);
        // The resolve framebuffer was bound here directly. The targets are told before the check
        // below, so that the early return leaves them informed too.
        targets->invalidate();
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
    }
    targets->setColor(backBuffer);
    targets->setDepth(autoDepthStencil);
    return targets->bind();
}

void Direct3DDevice9::releaseBackBuffer()
{
    // The targets let go of the surfaces before the device gives up its references to them.
    targets->setColor(nullptr);
    targets->setDepth(nullptr);
    for (Direct3DSurface9** surface : {&backBuffer, &autoDepthStencil}) {
        if (*surface)
            (*surface)->Release();
        *surface = nullptr;
    }
    // OpenGL ignores the name 0 in these calls, so they are correct without multisampling as well.
    glDeleteRenderbuffers(1, &resolveColorBuffer);
    glDeleteFramebuffers(1, &resolveFramebuffer);
    resolveFramebuffer = resolveColorBuffer = 0;
}

// Gives the framebuffer to read the surface from, or 0 on failure. OpenGL cannot read pixels from
// a multisampled framebuffer, so a multisampled back buffer is first copied into the
// single-sampled resolve framebuffer. Bindings change on the way, so a caller must bind what it
// needs afterwards.
unsigned Direct3DDevice9::readFramebufferOf(Direct3DSurface9& surface)
{
    flushGatheredDraws();
    const unsigned framebuffer = targets->framebufferOf(surface);
    targets->invalidate();
    if (surface.sampleCount() == 0 || &surface != backBuffer || !resolveFramebuffer)
        return framebuffer;
    const GLint width = GLint(surface.width()), height = GLint(surface.height());
    // A blit obeys the scissor test, which would leave part of the resolve buffer stale.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
    // Source and destination have the same size because OpenGL does not allow scaling while it
    // resolves samples.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    pipeline->invalidateFixedState();
    return resolveFramebuffer;
}

// Asking moves the state on. After simulateDeviceLoss the first call answers D3DERR_DEVICELOST and
// the following ones D3DERR_DEVICENOTRESET, until a successful Reset brings back S_OK. A caller's
// loop of test, wait and reset so passes through both answers.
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
    if (!makeCurrent())
        return D3DERR_INVALIDCALL;
    // As in Direct3D, a reset returns every state to its default and unbinds
    // every resource.
    pipeline->releaseBindings();
    pipeline->setDefaults(presentParams.EnableAutoDepthStencil);
    // If this fails the loss state stays as it was, so a lost device keeps refusing Present until
    // a later Reset succeeds.
    const HRESULT result = applyPresentParams(presentParams);
    if (SUCCEEDED(result))
        loss = LossState::None;
    return result;
}

// Only the state changes; no resource is freed. Present fails from here on, while draws do not
// look at the state.
void Direct3DDevice9::simulateDeviceLoss()
{
    loss = LossState::Lost;
}

HRESULT Direct3DDevice9::Present()
{
    flushGatheredDraws();
    if (loss != LossState::None || !makeCurrent())
        return D3DERR_DEVICELOST;
    // Taken before the bindings below, because resolving binds framebuffers of its own.
    const GLuint source = readFramebufferOf(*backBuffer);
    WindowHost* host = getWindowHost(deviceWindow);
    // The drawable size is in real pixels and may differ from the back buffer's size; the blit
    // then scales the picture to fit.
    int drawableWidth = 0, drawableHeight = 0;
    if (host)
        host->drawableSize(drawableWidth, drawableHeight);
    else
        SDL_GL_GetDrawableSize(getSdlWindow(deviceWindow), &drawableWidth, &drawableHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    // Framebuffer 0 is the window's own; a host names the framebuffer it wants filled.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host ? host->framebuffer() : 0);
    glDisable(GL_SCISSOR_TEST);
    // The back buffer keeps its top row first: shown upside down, it is upright.
    glBlitFramebuffer(0, 0, GLint(params.BackBufferWidth), GLint(params.BackBufferHeight), 0, drawableHeight, drawableWidth, 0,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // A host shows its framebuffer itself, when its paint step ends.
    if (!host)
        SDL_GL_SwapWindow(getSdlWindow(deviceWindow));
    targets->invalidate();
    pipeline->invalidateFixedState();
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
    flushGatheredDraws();
    if (!inScene)
        return D3DERR_INVALIDCALL;
    inScene = false;
    // Hands the queued commands to the driver without waiting for them to finish.
    glFlush();
    return S_OK;
}

void Direct3DDevice9::applyViewport()
{
    pipeline->setViewport(viewport);
}

HRESULT Direct3DDevice9::SetViewport(const D3DVIEWPORT9& vp)
{
    const Direct3DSurface9* target = targets->color();
    // The sums are 64 bits wide: X 0xFFFFFFFF with Width 2 would wrap to 1 and pass. The rectangle
    // has to lie inside the current colour target.
    if (!target || UINT64(vp.X) + vp.Width > target->width() || UINT64(vp.Y) + vp.Height > target->height())
        return D3DERR_INVALIDCALL;
    viewport = vp;
    // The viewport is stored even without a context, so GetViewport and Clear see the new value
    // either way.
    if (makeCurrent())
        applyViewport();
    return S_OK;
}

HRESULT Direct3DDevice9::GetViewport(D3DVIEWPORT9& vp) const
{
    vp = viewport;
    return S_OK;
}

HRESULT Direct3DDevice9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    flushGatheredDraws();
    // A clear of nothing is an error here, and so is a rectangle count without rectangles.
    if (!flags || (count && !rects))
        return D3DERR_INVALIDCALL;
    if (!makeCurrent() || !targets->bind())
        return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        // The colour is packed as 0xAARRGGBB: 0x80FF0000 gives red 1.0, green 0, blue 0 and alpha
        // 128/255, about 0.5.
        glClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f, float(color & 0xFF) / 255.0f,
                     float(color >> 24) / 255.0f);
        // glClear obeys the write masks. A mask left by an earlier draw would keep some channels
        // from being cleared, so it is opened fully here, and so are the depth and stencil masks
        // below.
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
    // A clear touches the viewport only, within it the given rectangles, and
    // within the scissor rectangle when the scissor test is on.
    GLint x1 = GLint(viewport.X), y1 = GLint(viewport.Y);
    // The areas are intersected step by step. With the viewport from 0 to 640, the scissor from
    // 100 to 200 and a rectangle from 150 to 300, the columns 150 to 199 are cleared.
    GLint x2 = x1 + GLint(viewport.Width), y2 = y1 + GLint(viewport.Height);
    DWORD scissorOn = FALSE;
    pipeline->getRenderState(D3DRS_SCISSORTESTENABLE, scissorOn);
    if (scissorOn) {
        const RECT& scissor = pipeline->scissor();
        x1 = std::max<GLint>(x1, scissor.left);
        y1 = std::max<GLint>(y1, scissor.top);
        x2 = std::min<GLint>(x2, scissor.right);
        y2 = std::min<GLint>(y2, scissor.bottom);
    }
    // OpenGL's clear ignores the viewport and is limited by the scissor rectangle alone, so the
    // test goes on even when the caller's scissor state is off.
    glEnable(GL_SCISSOR_TEST);
    auto clearArea = [&](GLint left, GLint top, GLint right, GLint bottom) {
        // Areas that do not overlap give a negative size, which glScissor would reject while the
        // previous rectangle stayed in force for the clear.
        if (right <= left || bottom <= top)
            return;
        glScissor(left, top, right - left, bottom - top);
        glClear(mask);
    };
    if (count == 0)
        clearArea(x1, y1, x2, y2);
    for (DWORD i = 0; i < count; ++i)
        clearArea(std::max(x1, rects[i].x1), std::max(y1, rects[i].y1), std::min(x2, rects[i].x2), std::min(y2, rects[i].y2));
    // Masks, scissor rectangle and scissor test were changed directly, so the pipeline must set
    // them again before the next draw.
    pipeline->invalidateFixedState();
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
    desc.Pool = D3DPOOL_DEFAULT;
    desc.MultiSampleType = params.MultiSampleType;
    desc.MultiSampleQuality = params.MultiSampleQuality;
    desc.Width = params.BackBufferWidth;
    desc.Height = params.BackBufferHeight;
    return S_OK;
}

HRESULT Direct3DDevice9::GetDisplayMode(D3DDISPLAYMODE& mode) const
{
    // Answers for adapter 0, whichever display the window is on.
    return d3d.GetAdapterDisplayMode(0, mode);
}

void Direct3DDevice9::SetCursorPosition(int, int, DWORD)
{
    // The window system draws the cursor itself.
}

UINT Direct3DDevice9::GetAvailableTextureMem() const
{
    // With 100 MB of textures the answer is 412 MB, or 432013312 bytes. Past the budget it stays 0
    // instead of wrapping to a huge number.
    return UINT(textureByteCount < kTextureMemoryBudget ? kTextureMemoryBudget - textureByteCount : 0);
}

// A new texture starts with one reference. It passes to the caller on success and is released here
// if the storage cannot be made, and *texture is written on success only.
HRESULT Direct3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       Direct3DTexture9** texture)
{
    const Direct3DFormatInfo* info = findFormatInfo(format);
    const D3DCAPS9& caps = d3d.hardwareCaps();
    if (!texture || !info || info->depth || width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
        (usage & ~kTextureUsages) || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    // A render target needs a format OpenGL can draw to and must live in the default pool.
    if ((usage & D3DUSAGE_RENDERTARGET) && (!info->renderable || pool != D3DPOOL_DEFAULT))
        return D3DERR_INVALIDCALL;
    // S3TC is an extension, not part of core OpenGL 3.3. The code differs from the one for bad
    // arguments, so a caller can tell a missing feature from a wrong call.
    if (info->isCompressed() && !epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"))
        return D3DERR_NOTAVAILABLE;
    if (!makeCurrent())
        return D3DERR_INVALIDCALL;
    auto* created = new Direct3DTexture9(*this, *info, width, height, levels, usage, pool);
    if (!created->allocate()) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = created;
    return S_OK;
}

HRESULT Direct3DDevice9::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, Direct3DVertexBuffer9** buffer)
{
    if (!buffer || length == 0 || (usage & ~kBufferUsages) || pool > D3DPOOL_SCRATCH || !makeCurrent())
        return D3DERR_INVALIDCALL;
    auto* created = new Direct3DVertexBuffer9(*this, length, usage, fvf, pool);
    // A failed allocation has not been added to the byte total, and the release leaves that total
    // alone.
    if (!created->allocate()) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = created;
    return S_OK;
}

HRESULT Direct3DDevice9::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, Direct3DIndexBuffer9** buffer)
{
    // Direct3DIndexBuffer9 takes every format other than INDEX32 as 2 bytes per index, so only the
    // two real index formats are let in.
    if (!buffer || length == 0 || (usage & ~kBufferUsages) || pool > D3DPOOL_SCRATCH || !makeCurrent() ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    auto* created = new Direct3DIndexBuffer9(*this, length, usage, format, pool);
    if (!created->allocate()) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = created;
    return S_OK;
}

// The multisample and lockable arguments are ignored: the surface is made with 0 samples.
HRESULT Direct3DDevice9::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD, bool,
                                            Direct3DSurface9** surface)
{
    const Direct3DFormatInfo* info = findFormatInfo(format);
    if (!surface || !info || !info->renderable || info->depth || width == 0 || height == 0 || !makeCurrent())
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    desc.Format = format;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.Width = width;
    desc.Height = height;
    auto* created = new Direct3DSurface9(*this, Direct3DSurface9::Kind::RenderBuffer, *info, desc);
    if (!created->allocateRenderBuffer(info->internalFormat, 0, false)) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = created;
    return S_OK;
}

HRESULT Direct3DDevice9::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                                   DWORD quality, bool, Direct3DSurface9** surface)
{
    const Direct3DFormatInfo* info = findFormatInfo(format);
    if (!surface || !info || !info->depth || width == 0 || height == 0 || !makeCurrent())
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    desc.Format = format;
    desc.Usage = D3DUSAGE_DEPTHSTENCIL;
    desc.MultiSampleType = multiSample;
    desc.MultiSampleQuality = quality;
    desc.Width = width;
    desc.Height = height;
    // The same mapping as in sampleCount, so a depth surface asked for with the back buffer's type
    // gets as many samples as the back buffer. OpenGL needs equal counts on all attachments of a
    // framebuffer.
    const int samples = multiSample == D3DMULTISAMPLE_NONMASKABLE ? 4 : int(multiSample);
    auto* created = new Direct3DSurface9(*this, Direct3DSurface9::Kind::RenderBuffer, *info, desc);
    if (!created->allocateRenderBuffer(info->internalFormat, samples, info->stencil)) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = created;
    return S_OK;
}

HRESULT Direct3DDevice9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, Direct3DSurface9** surface)
{
    const Direct3DFormatInfo* info = findFormatInfo(format);
    // The surface lives in memory only, which is why other pools are refused and no context is
    // needed.
    if (!surface || !info || info->depth || width == 0 || height == 0 || (pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH))
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    desc.Format = format;
    desc.Pool = pool;
    desc.Width = width;
    desc.Height = height;
    *surface = new Direct3DSurface9(*this, Direct3DSurface9::Kind::SystemMemory, *info, desc);
    return S_OK;
}

HRESULT Direct3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, Direct3DVertexDeclaration9** declaration)
{
    std::vector<D3DVERTEXELEMENT9> layout;
    // readElements fills layout and decides whether the list is usable; the declaration then takes
    // the vector over.
    if (!elements || !declaration || !Direct3DVertexDeclaration9::readElements(elements, layout))
        return D3DERR_INVALIDCALL;
    *declaration = new Direct3DVertexDeclaration9(*this, std::move(layout));
    return S_OK;
}

HRESULT Direct3DDevice9::createShader(const std::string& source, bool vertex, Direct3DShader9** shader, std::string* log)
{
    if (!shader || !makeCurrent())
        return D3DERR_INVALIDCALL;
    Direct3DShader9* created = vertex ? static_cast<Direct3DShader9*>(new Direct3DVertexShader9(*this))
                                      : static_cast<Direct3DShader9*>(new Direct3DPixelShader9(*this));
    std::string compileLog;
    // A failed compile always goes to report, and also to the caller's log if one was given. The
    // log is left untouched on success.
    if (!created->compile(source, compileLog)) {
        created->Release();
        report(std::string("Direct3DDevice9: the ") + (vertex ? "vertex" : "pixel") + " shader does not compile: " + compileLog);
        if (log)
            *log = compileLog;
        return D3DXERR_INVALIDDATA;
    }
    *shader = created;
    return S_OK;
}

HRESULT Direct3DDevice9::CreateVertexShader(const std::string& source, Direct3DVertexShader9** shader, std::string* log)
{
    Direct3DShader9* created = nullptr;
    // A null shader pointer is passed on as null, so that createShader refuses it before anything
    // is compiled. The cast below matches the class that the true or false argument selects.
    const HRESULT result = createShader(source, true, shader ? &created : nullptr, log);
    if (SUCCEEDED(result))
        *shader = static_cast<Direct3DVertexShader9*>(created);
    return result;
}

HRESULT Direct3DDevice9::CreatePixelShader(const std::string& source, Direct3DPixelShader9** shader, std::string* log)
{
    Direct3DShader9* created = nullptr;
    const HRESULT result = createShader(source, false, shader ? &created : nullptr, log);
    if (SUCCEEDED(result))
        *shader = static_cast<Direct3DPixelShader9*>(created);
    return result;
}

HRESULT Direct3DDevice9::CreateQuery(D3DQUERYTYPE type, Direct3DQuery9** query)
{
    if (type != D3DQUERYTYPE_OCCLUSION)
        return D3DERR_NOTAVAILABLE;
    // A null pointer only asks whether this type of query exists, and the answer is yes without
    // creating one.
    if (!query)
        return S_OK;
    if (!makeCurrent())
        return D3DERR_INVALIDCALL;
    auto* created = new Direct3DQuery9(*this);
    if (!created->allocate()) {
        created->Release();
        return D3DERR_NOTAVAILABLE;
    }
    *query = created;
    return S_OK;
}

HRESULT Direct3DDevice9::GetRenderTarget(DWORD index, Direct3DSurface9** surface)
{
    // Index 0 is the single colour target, as the NumSimultaneousRTs capability says. The caller
    // receives a reference and must release it.
    if (index != 0 || !surface || !targets->color())
        return D3DERR_INVALIDCALL;
    *surface = targets->color();
    (*surface)->AddRef();
    return S_OK;
}

HRESULT Direct3DDevice9::SetRenderTarget(DWORD index, Direct3DSurface9* surface)
{
    // Gathered draws belong to the old target, so they are drawn before it changes.
    flushGatheredDraws();
    // A null surface is refused here, whereas SetDepthStencilSurface takes null to mean no depth
    // buffer.
    if (index != 0 || !surface || !surface->isRenderTarget() || surface->getDevice() != this || !makeCurrent())
        return D3DERR_INVALIDCALL;
    targets->setColor(surface);
    // The texture is told once, when its level becomes the target, and not at each draw into it.
    if (surface->kind() == Direct3DSurface9::Kind::TextureLevel)
        surface->texture()->levelContentChanged(surface->level());
    // As in Direct3D, a new target resets the viewport and scissor rectangle to its full size, so
    // a caller that wants others must set them after this call.
    viewport = {0, 0, surface->width(), surface->height(), 0.0f, 1.0f};
    applyViewport();
    pipeline->setScissor(wholeRect(*surface));
    return S_OK;
}

HRESULT Direct3DDevice9::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, Direct3DSurface9** surface)
{
    if (swapChain != 0 || index != 0 || !surface)
        return D3DERR_INVALIDCALL;
    *surface = backBuffer;
    // The device keeps its own reference, and this one belongs to the caller.
    backBuffer->AddRef();
    return S_OK;
}

HRESULT Direct3DDevice9::GetDepthStencilSurface(Direct3DSurface9** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    // Having no depth surface bound is not a bad call, so it gets a code of its own.
    if (!targets->depth())
        return D3DERR_NOTFOUND;
    *surface = targets->depth();
    (*surface)->AddRef();
    return S_OK;
}

HRESULT Direct3DDevice9::SetDepthStencilSurface(Direct3DSurface9* surface)
{
    flushGatheredDraws();
    if (surface && (!surface->isDepthStencil() || surface->getDevice() != this))
        return D3DERR_INVALIDCALL;
    targets->setDepth(surface);
    return S_OK;
}

HRESULT Direct3DDevice9::StretchRect(Direct3DSurface9* source, const RECT* sourceRect, Direct3DSurface9* destination,
                                     const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter)
{
    flushGatheredDraws();
    // Memory surfaces have no framebuffer to blit with, colour and depth cannot be mixed, and the
    // destination must be single-sampled.
    if (!source || !destination || source == destination || source->kind() == Direct3DSurface9::Kind::SystemMemory ||
        destination->kind() == Direct3DSurface9::Kind::SystemMemory || source->isDepthStencil() != destination->isDepthStencil() ||
        destination->sampleCount() > 0 || !makeCurrent())
        return D3DERR_INVALIDCALL;
    const RECT from = sourceRect ? *sourceRect : wholeRect(*source);
    const RECT to = destinationRect ? *destinationRect : wholeRect(*destination);
    if (!validRect(from, source->width(), source->height()) || !validRect(to, destination->width(), destination->height()))
        return D3DERR_INVALIDCALL;
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (source->isDepthStencil()) {
        // Depth is copied whole only, as Direct3D allows.
        if (sourceRect || destinationRect || source->width() != destination->width() || source->height() != destination->height())
            return D3DERR_INVALIDCALL;
        // Stencil is copied only when both sides have it; otherwise depth goes alone.
        mask = GL_DEPTH_BUFFER_BIT | (source->hasStencil() && destination->hasStencil() ? GL_STENCIL_BUFFER_BIT : 0);
    }
    // Both framebuffers are fetched before either is bound below, because fetching the source may
    // resolve the back buffer and change the bindings.
    const GLuint read = readFramebufferOf(*source);
    const GLuint draw = targets->framebufferOf(*destination);
    if (!read || !draw)
        return D3DERR_INVALIDCALL;
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    // OpenGL accepts only nearest filtering when depth or stencil is copied. Colour uses linear
    // filtering unless the caller asked for point or none.
    const GLenum glFilter = mask == GL_COLOR_BUFFER_BIT && filter != D3DTEXF_POINT && filter != D3DTEXF_NONE ? GL_LINEAR : GL_NEAREST;
    glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom, mask, glFilter);
    targets->invalidate();
    pipeline->invalidateFixedState();
    if (destination->kind() == Direct3DSurface9::Kind::TextureLevel)
        destination->texture()->levelContentChanged(destination->level());
    return glGetError() == GL_NO_ERROR ? S_OK : D3DERR_INVALIDCALL;
}

// Reads the whole surface, so pixels must have room for width times height pixels of the given
// format and type.
bool Direct3DDevice9::readPixels(Direct3DSurface9& surface, unsigned format, unsigned type, void* pixels)
{
    flushGatheredDraws();
    const GLuint framebuffer = readFramebufferOf(surface);
    if (!framebuffer)
        return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // Rows are written without padding. At OpenGL's default alignment of 4, a row of 5 pixels of 3
    // bytes would take 16 bytes instead of 15.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(surface.width()), GLsizei(surface.height()), format, type, pixels);
    targets->invalidate();
    return glGetError() == GL_NO_ERROR;
}

HRESULT Direct3DDevice9::GetRenderTargetData(Direct3DSurface9* renderTarget, Direct3DSurface9* destination)
{
    // Size and format must match exactly, since the pixels are read straight into the
    // destination's memory with no conversion or scaling.
    if (!renderTarget || !destination || !renderTarget->isRenderTarget() || destination->kind() != Direct3DSurface9::Kind::SystemMemory ||
        renderTarget->width() != destination->width() || renderTarget->height() != destination->height() ||
        renderTarget->formatInfo().format != destination->formatInfo().format || !makeCurrent())
        return D3DERR_INVALIDCALL;
    const Direct3DFormatInfo& info = renderTarget->formatInfo();
    std::vector<uint8_t>& bytes = destination->systemBytes();
    if (!readPixels(*renderTarget, info.pixelFormat, info.pixelType, bytes.data()))
        return D3DERR_INVALIDCALL;
    fillUnusedBits(info, bytes.data(), bytes.size());
    return S_OK;
}

HRESULT Direct3DDevice9::UpdateSurface(Direct3DSurface9* source, const RECT* sourceRect, Direct3DSurface9* destination,
                                       const POINT* destinationPoint)
{
    flushGatheredDraws();
    if (!source || !destination || source == destination || source->kind() == Direct3DSurface9::Kind::RenderBuffer ||
        destination->kind() != Direct3DSurface9::Kind::TextureLevel || source->formatInfo().format != destination->formatInfo().format ||
        !makeCurrent())
        return D3DERR_INVALIDCALL;
    const RECT from = sourceRect ? *sourceRect : wholeRect(*source);
    const POINT at = destinationPoint ? *destinationPoint : POINT{0, 0};
    // The copy never scales, so the target rectangle takes its size from the source: 16 by 8
    // pixels at point (32, 0) cover columns 32 to 47 and rows 0 to 7.
    const RECT to{at.x, at.y, at.x + from.width(), at.y + from.height()};
    // Compressed formats store blocks of 4 by 4 pixels, so the destination must start on a
    // multiple of 4 in both directions.
    if (!validRect(from, source->width(), source->height()) || !validRect(to, destination->width(), destination->height()) ||
        (source->formatInfo().isCompressed() && (to.left % 4 || to.top % 4)))
        return D3DERR_INVALIDCALL;
    // The source is a memory surface or a texture level of any pool: its
    // lock hands out the rectangle (and checks block alignment).
    D3DLOCKED_RECT locked;
    if (FAILED(source->LockRect(locked, &from, D3DLOCK_READONLY)))
        return D3DERR_INVALIDCALL;
    destination->texture()->uploadRegion(destination->level(), UINT(to.left), UINT(to.top), UINT(from.width()), UINT(from.height()),
                                         static_cast<const uint8_t*>(locked.pBits), UINT(locked.Pitch));
    // Each successful lock is paired with this unlock, otherwise the source would stay locked.
    source->UnlockRect();
    return S_OK;
}

HRESULT Direct3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The pipeline decides which states and values it takes. Its false becomes D3DERR_INVALIDCALL
    // here and in the similar functions below.
    return pipeline->setRenderState(state, value) ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Direct3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD& value) const
{
    return pipeline->getRenderState(state, value) ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Direct3DDevice9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    return pipeline->setStageState(stage, type, value) ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Direct3DDevice9::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD& value) const
{
    return pipeline->getStageState(stage, type, value) ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Direct3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    return pipeline->setSamplerState(sampler, type, value) ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Direct3DDevice9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD& value) const
{
    return pipeline->getSamplerState(sampler, type, value) ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Direct3DDevice9::SetTexture(DWORD stage, Direct3DTexture9* texture)
{
    // A texture of another device is refused, because its OpenGL name belongs to that device's
    // context. Null unbinds the stage.
    if (stage >= kTextureStageCount || (texture && texture->getDevice() != this))
        return D3DERR_INVALIDCALL;
    pipeline->setTexture(stage, texture);
    return S_OK;
}

HRESULT Direct3DDevice9::GetTexture(DWORD stage, Direct3DTexture9** texture)
{
    if (stage >= kTextureStageCount)
        return D3DERR_INVALIDCALL;
    return handOut(pipeline->texture(stage), texture);
}

HRESULT Direct3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix)
{
    return pipeline->setTransform(state, matrix) ? S_OK : D3DERR_INVALIDCALL;
}

// For callers that hold a plain array. Its rows are copied in order, 16 floats, so the layout must
// be that of D3DMATRIX.
HRESULT Direct3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const float (&rows)[4][4])
{
    D3DMATRIX matrix;
    std::memcpy(matrix.m, rows, sizeof matrix.m);
    return SetTransform(state, matrix);
}

HRESULT Direct3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX& matrix) const
{
    return pipeline->getTransform(state, matrix) ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Direct3DDevice9::SetScissorRect(const RECT& rect)
{
    // An empty rectangle is allowed here, unlike in validRect, and the size of the target is not
    // checked.
    if (rect.left < 0 || rect.top < 0 || rect.right < rect.left || rect.bottom < rect.top)
        return D3DERR_INVALIDCALL;
    pipeline->setScissor(rect);
    return S_OK;
}

HRESULT Direct3DDevice9::GetScissorRect(RECT& rect) const
{
    rect = pipeline->scissor();
    return S_OK;
}

HRESULT Direct3DDevice9::SetStreamSource(UINT stream, Direct3DVertexBuffer9* buffer, UINT offsetBytes, UINT stride)
{
    // Offset and stride are not checked against the buffer's size here; the draw calls do that
    // through streamsHold. A null buffer is accepted.
    if (stream >= kVertexStreamCount || (buffer && buffer->getDevice() != this))
        return D3DERR_INVALIDCALL;
    pipeline->setStream(stream, buffer, offsetBytes, stride);
    return S_OK;
}

HRESULT Direct3DDevice9::SetIndices(Direct3DIndexBuffer9* buffer)
{
    if (buffer && buffer->getDevice() != this)
        return D3DERR_INVALIDCALL;
    pipeline->setIndices(buffer);
    return S_OK;
}

HRESULT Direct3DDevice9::SetFVF(DWORD fvf)
{
    if (!makeCurrent())
        return D3DERR_INVALIDCALL;
    return pipeline->setFVF(fvf) ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Direct3DDevice9::GetFVF(DWORD& fvf) const
{
    fvf = pipeline->fvf();
    return S_OK;
}

HRESULT Direct3DDevice9::SetVertexDeclaration(Direct3DVertexDeclaration9* declaration)
{
    if (declaration && declaration->getDevice() != this)
        return D3DERR_INVALIDCALL;
    pipeline->setDeclaration(declaration);
    return S_OK;
}


HRESULT Direct3DDevice9::GetVertexDeclaration(Direct3DVertexDeclaration9** declaration)
{
    // The answer may be null with S_OK, when the pipeline has no explicit declaration.
    return handOut(pipeline->explicitDeclaration(), declaration);
}

HRESULT Direct3DDevice9::GetVertexShader(Direct3DVertexShader9** shader)
{
    return handOut(pipeline->currentVertexShader(), shader);
}

HRESULT Direct3DDevice9::GetPixelShader(Direct3DPixelShader9** shader)
{
    return handOut(pipeline->currentPixelShader(), shader);
}

HRESULT Direct3DDevice9::SetVertexShader(Direct3DVertexShader9* shader)
{
    if (shader && shader->getDevice() != this)
        return D3DERR_INVALIDCALL;
    pipeline->setVertexShader(shader);
    return S_OK;
}

HRESULT Direct3DDevice9::SetPixelShader(Direct3DPixelShader9* shader)
{
    if (shader && shader->getDevice() != this)
        return D3DERR_INVALIDCALL;
    pipeline->setPixelShader(shader);
    return S_OK;
}

HRESULT Direct3DDevice9::SetVertexShaderConstantF(UINT start, const float* data, UINT count)
{
    return pipeline->setVertexConstants(start, data, count) ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Direct3DDevice9::SetPixelShaderConstantF(UINT start, const float* data, UINT count)
{
    return pipeline->setPixelConstants(start, data, count) ? S_OK : D3DERR_INVALIDCALL;
}

// The context has to be current before the targets are bound, so the order of the two calls
// matters.
bool Direct3DDevice9::beginDraw()
{
    return makeCurrent() && targets->bind();
}

HRESULT Direct3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    const PrimitiveRun run = primitiveRun(type, primitiveCount);
    flushGatheredDraws();
    // The checks run from left to right and stop at the first failure. streamsHold comes before
    // the draw because OpenGL may read past the end of a buffer that is too short.
    if (!run.valid || !beginDraw() || !pipeline->streamsHold(startVertex, run.vertices) || !pipeline->prepare())
        return D3DERR_INVALIDCALL;
    // A draw of zero primitives is checked like any other but is not counted in drawCalls.
    if (primitiveCount == 0)
        return S_OK;
    glDrawArrays(run.mode, GLint(startVertex), GLsizei(run.vertices));
    ++drawCalls;
    return S_OK;
}

// The vertex count argument is ignored and minIndex serves only one check; the vertices the draw
// really uses are worked out from the index buffer.
HRESULT Direct3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minIndex, UINT, UINT startIndex,
                                              UINT primitiveCount)
{
    const PrimitiveRun run = primitiveRun(type, primitiveCount);
    const Direct3DIndexBuffer9* indices = pipeline->indices();
    // A negative base is allowed as long as minIndex makes up for it: base -10 with minIndex 10
    // passes, with minIndex 9 it does not.
    if (!run.valid || !indices || int64_t(baseVertexIndex) + minIndex < 0)
        return D3DERR_INVALIDCALL;
    const UINT size = indices->indexSize();
    // Start index 6 and 12 triangles of a list with 16-bit indices need (6 + 36) * 2 = 84 bytes in
    // the buffer.
    if ((UINT64(startIndex) + run.vertices) * size > indices->size())
        return D3DERR_INVALIDCALL;
    // Every index the draw reads must address a vertex the streams hold.
    const IndexRange range = indices->indexRange(startIndex, run.vertices);
    // With base 100 and a largest index of 23 the last vertex is 123, so the streams must hold 124
    // vertices.
    const int64_t lastVertex = int64_t(baseVertexIndex) + int64_t(range.largest);
    // Draws gathered earlier must reach the target before this one.
    flushGatheredDraws();
    if (lastVertex < 0 || !beginDraw() || !pipeline->streamsHold(0, UINT64(lastVertex) + 1) || !pipeline->prepare())
        return D3DERR_INVALIDCALL;
    // In the call below the pointer argument is a byte offset into the bound index buffer: start
    // index 6 with 16-bit indices becomes 12.
    if (primitiveCount == 0)
        return S_OK;
    // The range tells the driver which vertices the draw reads, so that it
    // need not work it out from the indices on every draw.
    glDrawRangeElementsBaseVertex(run.mode, range.smallest, range.largest, GLsizei(run.vertices),
                                  size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                  reinterpret_cast<const void*>(uintptr_t(UINT64(startIndex) * size)), baseVertexIndex);
    ++drawCalls;
    return S_OK;
}

HRESULT Direct3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride)
{
    const PrimitiveRun run = primitiveRun(type, primitiveCount);
    if (!run.valid || !vertices || stride == 0 || run.vertices * stride > kMaxUserBytes || !beginDraw())
        return D3DERR_INVALIDCALL;
    HRESULT result = S_OK;
    // Stream 0 is unset first, as after every draw from memory, so that a
    // gathered draw joins the batch without a change.
    pipeline->endUserMemory(false);
    // The pipeline is first offered the draw for its batch. A gathered draw is drawn later by a
    // flush and is not counted here; one the pipeline turns down is prepared and drawn at once.
    if (primitiveCount > 0 && !pipeline->gatherUserMemory(run.mode, vertices, UINT(run.vertices), stride, nullptr, 0, 0)) {
        if (pipeline->prepareUserMemory(vertices, UINT(run.vertices * stride), stride, nullptr, 0) &&
            pipeline->streamsHold(0, run.vertices)) {
            glDrawArrays(run.mode, 0, GLsizei(run.vertices));
            ++drawCalls;
        } else {
            result = D3DERR_INVALIDCALL;
        }
    }
    // As in Direct3D, stream 0 is unset after a draw from user memory, so a caller must set its
    // vertex buffer again before the next DrawPrimitive.
    pipeline->endUserMemory(false);
    return result;
}

HRESULT Direct3DDevice9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                                const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride)
{
    const PrimitiveRun run = primitiveRun(type, primitiveCount);
    if (!run.valid || !indices || !vertices || stride == 0 || numVertices == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) || !beginDraw())
        return D3DERR_INVALIDCALL;
    const UINT size = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // Indices count from the start of the caller's array, not from minIndex, so the vertices
    // before minIndex are included: minIndex 4 with 20 vertices makes 24.
    const UINT64 vertexCount = UINT64(minIndex) + numVertices;
    if (vertexCount * stride > kMaxUserBytes || run.vertices * size > kMaxUserBytes)
        return D3DERR_INVALIDCALL;
    HRESULT result = S_OK;
    if (primitiveCount > 0) {
        // Stream 0 and the indices are unset first, as after every draw from
        // memory, so that a gathered draw joins the batch without a change.
        pipeline->endUserMemory(true);
        // With 24 vertices the highest index allowed is 23. The scan runs before anything is
        // gathered, so an index past the array never gets into the batch.
        if (largestIndexOf(indices, run.vertices, size) >= vertexCount) {
            result = D3DERR_INVALIDCALL;
        } else if (!pipeline->gatherUserMemory(run.mode, vertices, UINT(vertexCount), stride, indices, UINT(run.vertices), size)) {
            if (pipeline->prepareUserMemory(vertices, UINT(vertexCount * stride), stride, indices, UINT(run.vertices * size)) &&
                pipeline->streamsHold(0, vertexCount)) {
                // The null pointer means offset 0 in the index buffer that prepareUserMemory
                // filled.
                glDrawElements(run.mode, GLsizei(run.vertices), size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
                ++drawCalls;
            } else {
                result = D3DERR_INVALIDCALL;
            }
        }
    }
    // Runs for an empty or refused draw too, so stream 0 and the index buffer end up unset in each
    // of these cases.
    pipeline->endUserMemory(true);
    return result;
}

bool Direct3DDevice9::readBackBuffer(std::vector<uint32_t>& pixels, UINT& width, UINT& height)
{
    if (!makeCurrent() || !backBuffer)
        return false;
    width = backBuffer->width();
    height = backBuffer->height();
    pixels.resize(size_t(width) * height);
    // This format and type give one 32-bit word per pixel, 0xAARRGGBB, with the top row first, as
    // the back buffer keeps it.
    if (!readPixels(*backBuffer, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data()))
        return false;
    // A format without alpha reads its fourth channel as one, but the stored bits may hold
    // anything. They are made opaque here: 0x00123456 becomes 0xFF123456.
    if (backBuffer->formatInfo().swizzle[3] == GL_ONE)
        for (uint32_t& pixel : pixels)
            pixel |= 0xFF000000u;
    return true;
}

} // namespace platform
