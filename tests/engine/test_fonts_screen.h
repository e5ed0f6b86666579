#pragma once
// The running game on the harness with a texture manager over its render
// context, a game state on top of its stack that draws what a test hands it,
// and the presented frame read back. Shared by the sprite-font and splash
// tests.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/GameApplication.h"
#include "engine/cameras/OrthoCamera.h"
#include "engine/render/BillboardBatch.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/TGAImage.h"
#include "engine/render/TextureManager.h"
#include "game/Game.h"
#include "game/states/GameState.h"
#include "harness/AppHarness.h"
#include "support/test_file_support.h"

using TDrawing = std::function<void(TRenderContext&)>;

// Draws the fixture's current drawing, nothing once it is gone.
class CDrawingState : public CGameState {
public:
    explicit CDrawingState(const TDrawing& drawing) : drawing(drawing) {}
    void update(TRenderContext&) override {}
    void render(TRenderContext& context) override
    {
        if (drawing)
            drawing(context);
    }
    int getKind() const override { return 99; }
    const char* getName() const override { return "test drawing"; }

private:
    const TDrawing& drawing;
};

// A picture's pixels as A8R8G8B8, top row first.
struct TPicture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(unsigned x, unsigned y) const { return pixels.at(size_t(y) * width + x); }
};

inline bool nearColour(uint32_t actual, uint32_t expected, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

inline std::string hexColour(uint32_t colour)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4)
        text += digits[(colour >> shift) & 0xF];
    return text;
}

// A TGA picture of A8R8G8B8 pixels, top row first.
inline std::string writePicture(const std::string& path, unsigned width, const std::vector<uint32_t>& pixels)
{
    EXPECT_EQ(writeTGA(path, int(width), int(pixels.size() / width), pixels.data(), 32, int(width * 4)), 0) << path;
    return path;
}

inline TPicture readPicture(const std::string& path)
{
    CTGAImage image;
    TPicture picture;
    if (!image.load(path) || image.bitsPerPixel != 32) {
        ADD_FAILURE() << "cannot read the 32-bit picture " << path;
        return picture;
    }
    picture.width = unsigned(image.width);
    picture.height = unsigned(image.height);
    const uint8_t* bytes = image.getPixels();
    for (size_t i = 0; i < size_t(image.width) * size_t(image.height); ++i, bytes += 4)
        picture.pixels.push_back(uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0]);
    return picture;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        ASSERT_EQ(harness.runFrames(1), 1);
        context = &harness.app().getRenderContext();
        ASSERT_NE(context->device, nullptr);
        width = unsigned(context->backBufferWidth);
        height = unsigned(context->backBufferHeight);
        previousCamera = context->camera;
        textures = std::make_unique<CTextureManager>();
        textures->setRenderContext(context);
        CGame::instance()->getStateStack().push(new CDrawingState(drawing));
        warnings.clear();
    }

    void TearDown() override
    {
        drawing = nullptr;
        if (context)
            context->camera = previousCamera;
        if (CGame::instance() && CGame::instance()->getStateStack().size() > 1)
            CGame::instance()->getStateStack().pop();
    }

    // Runs one frame with the drawing and reads the presented frame.
    TPicture show(const TDrawing& draw)
    {
        drawing = draw;
        TPicture frame;
        EXPECT_EQ(harness.runFrames(1), 1);
        EXPECT_TRUE(harness.readFrame(frame.pixels, frame.width, frame.height));
        drawing = nullptr;
        return frame;
    }

    bool warned(const std::string& part) const
    {
        for (const std::string& text : WarningRecorder::texts())
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    }

    CAppHarness harness;
    TDrawing drawing;
    TRenderContext* context = nullptr;
    CCamera* previousCamera = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    std::unique_ptr<CTextureManager> textures;
    TempFolder folder;
    WarningRecorder warnings;
};

// The screen test with the 3D billboard batch that sprite text goes through,
// and the user interface's camera over the unit square.
class SpriteTextScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        shaders = std::make_unique<CShaderManager>();
        shaders->readHardwareFeatures(*context);
        ASSERT_TRUE(shaders->loadVertexShaderFVF("Billboards3D", TBillboardBatchVertex::FVF, "billboards3D.vsh"));
        if (!CBillboardBatch::get3DBatch()) {
            CBillboardBatch::createBatches(*shaders);
            ownsBatches = true;
        }
    }

    void TearDown() override
    {
        if (ownsBatches)
            CBillboardBatch::destroyBatches();
        ScreenTest::TearDown();
    }

    // The user interface's set-up: its camera and 2D render mode, over a
    // cleared screen.
    void prepareInterface(TRenderContext& renderContext, D3DCOLOR background)
    {
        camera.apply(renderContext, false);
        setRenderMode(renderContext, 2);
        clearTargetAndDepth(background);
    }

    std::unique_ptr<CShaderManager> shaders;
    bool ownsBatches = false;
    COrthoCamera camera;
};
