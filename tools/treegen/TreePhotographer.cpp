/*
 * Renders one tree core at a time on an offscreen device and turns the frame into either a
 * billboard picture or a grid of shadow values. The constructor builds window, device and engine
 * in that order and leaves device null when a step fails, which isReady reports and the caller
 * must check first. takeBillboard and takeShadow each build an orthographic matrix scaled to the
 * tree's billboard size and pass it to draw, which renders into the top left square of the back
 * buffer and copies it out. The alpha of that copy links the steps: zero means no tree was drawn
 * there.
 */
#include "TreePhotographer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/Engine/Engine.h"
#include "engine/Trees/CoreTree.h"
#include "engine/Trees/TreeInstance.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/ShaderManager.h"
#include "engine/support/Log.h"
#include "platform/Direct3D9.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Window.h"

namespace {

constexpr int kFirstWindMatrixRegister = 54;
constexpr int kWindMatrices = 4;
constexpr int kFogRowRegister = 82;
// A cell wholly under the crown keeps this much light.
constexpr int kFullShadow = 120;

// The window exists because the device needs one, so each message is answered with 0 and goes no
// further.
LRESULT ignoreMessages(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

int printWarning(const char* text, int)
{
    std::fprintf(stderr, "make_forest: %s\n", text);
    return 0;
}

} // namespace

CTreePhotographer::CTreePhotographer(int side) : side(side)
{
    // SDL reads this variable when video starts, so it must be set before initializeVideo. The
    // last argument 0 keeps a driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setWarningHandler(printWarning, 0);
    if (!platform::initializeVideo())
        return;
    d3d = platform::Direct3D9::create(32);
    if (!d3d)
        return;
    platform::registerWindowClass("Tree Photographer", ignoreMessages);
    window = platform::createWindow("Tree Photographer", "make_forest", WS_OVERLAPPEDWINDOW | WS_VISIBLE, side, side);
    D3DPRESENT_PARAMETERS params;
    params.Windowed = true;
    params.BackBufferWidth = UINT(side);
    params.BackBufferHeight = UINT(side);
    // The format needs an alpha channel, because draw's callers tell tree from background by the
    // alpha they read back.
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.EnableAutoDepthStencil = true;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.hDeviceWindow = window;
    if (!window ||
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, params, &device) != S_OK) {
        // A null device makes isReady false and tells the destructor that there is no engine to
        // destroy.
        device = nullptr;
        return;
    }
    context.device = device;
    context.backBufferWidth = side;
    context.backBufferHeight = side;
    CEngine::create();
    CEngine::instance()->initDeviceObjects(context, window);
}

CTreePhotographer::~CTreePhotographer()
{
    // The engine goes before the device it was initialised with, and the window goes last because
    // the device presents to it.
    if (device) {
        CEngine::destroy();
        device->Release();
    }
    if (d3d)
        d3d->Release();
    if (window)
        platform::destroyWindow(window);
}

bool CTreePhotographer::draw(CCoreTree& core, const float viewProjection[16], const TPoint& viewDirection, int pixels,
                             std::vector<uint32_t>& out)
{
    CShaderManager* shaders = CEngine::instance()->getShaders();
    if (!device || !shaders || !core.getTree())
        return false;
    core.getTree()->setCamera(viewDirection);
    CTreeInstance instance;
    instance.set_position(TPoint());
    const D3DVIEWPORT9 viewport = {0, 0, DWORD(pixels), DWORD(pixels), 0.0f, 1.0f};
    device->SetViewport(viewport);
    // The pictures keep where the tree is in their alpha.
    setColorWriteMask(true, true, true, true);
    // Alpha starts at 0, so a pixel that no branch or leaf writes stays empty for the callers'
    // coverage tests.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0x00000000, 1.0f, 0);
    device->BeginScene();
    // No wind, no fog: the tree stands still in clear air.
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Each matrix fills four registers, so the four start at 54, 58, 62 and 66 and end at 69,
    // short of the fog row at 82.
    for (int k = 0; k < kWindMatrices; ++k)
        device->SetVertexShaderConstantF(UINT(kFirstWindMatrixRegister + 4 * k), identity, 4);
    static const float noFog[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device->SetVertexShaderConstantF(kFogRowRegister, noFog, 1);
    device->SetVertexShaderConstantF(0, viewProjection, 4);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    disableAlphaStates();
    // The forest's passes for one tree: branches culled, leaves and their
    // fronds two-sided with the "Leaves" shader, all alpha-tested.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // Fragments that fail the test write neither colour nor depth, so the gaps in a leaf texture
    // keep alpha 0 and don't count as tree.
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    setLinearFilter(0);
    setCullCW();
    core.setCurrentInstance(&instance);
    core.beginBranches();
    core.renderBranches();
    disableCulling();
    CShaderManager::unsetShaders();
    shaders->setShader(CCoreTree::kLeafShader);
    core.setCurrentInstance(&instance);
    core.beginLeaves();
    core.renderLeaves();
    CShaderManager::unsetShaders();
    disableAlphaStates();
    restoreFaceCulling();
    setColorWriteRGB();
    // The core's buffers are the core's: the device lets go of them.
    device->SetIndices(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->EndScene();
    UINT width = 0, height = 0;
    std::vector<uint32_t> frame;
    if (!device->readBackBuffer(frame, width, height) || int(width) < pixels || int(height) < pixels)
        return false;
    out.resize(size_t(pixels) * size_t(pixels));
    // Frame rows are width pixels long and output rows are pixels long, so the square is copied
    // row by row. A 12-cell shadow on a 128-pixel buffer takes 120 pixels from each row.
    for (int y = 0; y < pixels; ++y)
        std::copy_n(&frame[size_t(y) * width], pixels, &out[size_t(y) * size_t(pixels)]);
    return true;
}

// The view-projection rows (transposed, as the shaders take them) look
// along the turned tree's z as the game's right-handed cameras do (its x runs
// to the left of the screen), map the billboard width to -1..1, the foot to
// the bottom and the top to the top, and depth to 0..1 (the turned tree
// reaches at most the width from its axis).
bool CTreePhotographer::takeBillboard(CCoreTree& core, float turn, TPicture& picture)
{
    const CTreeModel* tree = core.getTree();
    if (!tree)
        return false;
    // The lower limit keeps the divisions below finite for a tree without extent.
    const float width = std::max(tree->getBillboardWidth(), 0.01f);
    const float height = std::max(tree->getBillboardHeight(), 0.01f);
    const float c = std::cos(turn), s = std::sin(turn);
    // With width 8 and turn 0, x = 4 lands at -1, the left edge, and z from -8 to 8 gives depth 0
    // to 1. After a quarter turn the view runs along x, and z spreads across the screen instead.
    const float rows[16] = {-2.0f * c / width, 0.0f, 2.0f * s / width, 0.0f, //
                            0.0f, 2.0f / height, 0.0f, -1.0f,               //
                            0.5f * s / width, 0.0f, 0.5f * c / width, 0.5f, //
                            0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<uint32_t> pixels;
    // The direction (s, 0, c) is the one along which the matrix's depth grows, so the two must
    // change together.
    if (!draw(core, rows, TPoint(s, 0.0f, c), side, pixels))
        return false;
    picture = TPicture(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Columns are read from right to left: at turn 0 the tree's lowest x, drawn at the
            // right edge, ends up in column 0.
            const uint32_t pixel = pixels[size_t(y) * size_t(side) + size_t(side - 1 - x)];
            uint8_t* out = picture.at(x, y);
            // Coverage becomes all or nothing: even a faint alpha counts as tree and is stored as
            // 255.
            const bool tree = (pixel >> 24) != 0;
            out[0] = tree ? uint8_t(pixel) : 0;
            out[1] = tree ? uint8_t(pixel >> 8) : 0;
            out[2] = tree ? uint8_t(pixel >> 16) : 0;
            out[3] = tree ? 255 : 0;
        }
    // Empty pixels are black until this call, and texture filtering would blend that black into
    // the crown's edge.
    giveTransparencyTheMeanColour(picture);
    return true;
}

// Seen from above: x to the right, z down the picture, height as depth.
bool CTreePhotographer::takeShadow(CCoreTree& core, int size, std::vector<uint8_t>& shadow)
{
    const CTreeModel* tree = core.getTree();
    // A size above side would make cell 0 and the coverage division below a division by zero.
    if (!tree || size <= 0 || size > side)
        return false;
    const float width = std::max(tree->getBillboardWidth(), 0.01f);
    const float height = std::max(tree->getBillboardHeight(), 0.01f);
    // z = -width / 2 falls on the top edge and z = width / 2 on the bottom one. Depth is 0 at the
    // tree's full height and 1 at its foot, so the crown hides what stands below it.
    const float rows[16] = {2.0f / width, 0.0f, 0.0f, 0.0f, //
                            0.0f, 0.0f, -2.0f / width, 0.0f, //
                            0.0f, -1.0f / height, 0.0f, 1.0f, //
                            0.0f, 0.0f, 0.0f, 1.0f};
    // Rounding down gives the cells equal pixel counts: side 128 with size 12 makes cells of 10
    // pixels and a square of 120, leaving the last 8 pixels unused.
    const int cell = side / size;
    std::vector<uint32_t> pixels;
    if (!draw(core, rows, TPoint(0.0f, -1.0f, 0.0f), cell * size, pixels))
        return false;
    shadow.assign(size_t(size) * size_t(size), 255);
    const int stride = cell * size;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            int covered = 0;
            for (int y = row * cell; y < (row + 1) * cell; ++y)
                for (int x = column * cell; x < (column + 1) * cell; ++x)
                    covered += (pixels[size_t(y) * size_t(stride) + size_t(x)] >> 24) != 0 ? 1 : 0;
            // Light falls linearly with coverage. In a cell of 100 pixels, none covered gives 255,
            // 50 give 255 - 67 = 188 and 100 give 120.
            shadow[size_t(row) * size_t(size) + size_t(column)] =
                uint8_t(255 - (255 - kFullShadow) * covered / (cell * cell));
        }
    return true;
}
