// Characters drawn three ways on the offscreen device: skinned by
// "SkinModel" one instance per draw, by "SkinModelBatched" with all
// instances in one draw, and by the model instance's own processor path
// (drawn by the fixed-function pipeline). The pictures must agree within a
// small tolerance; the batched pass must use one draw call, also for
// instances in different textures.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/ShaderManager.h"
#include "engine/render/TextureManager.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"
#include "models/skinned/SkinRenderer.h"
#include "models/skinned/SkinRendererBatchPass.h"
#include "models/skinned/SkinTestModel.h"
#include "platform/Direct3DTexture9.h"
#include "render/test_shader_device.h"

namespace {

constexpr D3DCOLOR kSkinRenderPathsBackground = 0xFF000000u;

enum { kTorso, kArm, kLegs };

// A figure of three quads, each on its own bone; the upper corners of the
// legs are shared half with the torso. Texture quadrants: torso red, arm
// green, legs blue. Its folder may hold texture_effects.xml for the effects.
std::unique_ptr<CCoreModel> makeFigure(const std::string& folder = "", const std::vector<TTextureEffectDef>& effects = {})
{
    const std::vector<TTestVertex> vertices = {
        // torso
        {-0.15f, -0.2f, 0, 0.1f, 0.1f, {{kTorso, 1}}},
        {0.15f, -0.2f, 0, 0.4f, 0.1f, {{kTorso, 1}}},
        {-0.15f, 0.3f, 0, 0.1f, 0.4f, {{kTorso, 1}}},
        {0.15f, 0.3f, 0, 0.4f, 0.4f, {{kTorso, 1}}},
        // arm, to the right of the shoulders
        {0.15f, 0.2f, 0, 0.6f, 0.1f, {{kArm, 1}}},
        {0.45f, 0.2f, 0, 0.9f, 0.1f, {{kArm, 1}}},
        {0.15f, 0.3f, 0, 0.6f, 0.4f, {{kArm, 1}}},
        {0.45f, 0.3f, 0, 0.9f, 0.4f, {{kArm, 1}}},
        // legs: the hips follow torso and legs alike
        {-0.15f, -0.45f, 0, 0.1f, 0.6f, {{kLegs, 1}}},
        {0.15f, -0.45f, 0, 0.4f, 0.6f, {{kLegs, 1}}},
        {-0.15f, -0.2f, 0, 0.1f, 0.9f, {{kTorso, 0.5f}, {kLegs, 0.5f}}},
        {0.15f, -0.2f, 0, 0.4f, 0.9f, {{kLegs, 0.5f}, {kTorso, 0.5f}}},
    };
    std::vector<TTestFace> faces;
    for (int quad = 0; quad < 3; ++quad) {
        const int first = 4 * quad;
        faces.push_back({first, first + 1, first + 2});
        faces.push_back({first + 2, first + 1, first + 3});
    }
    auto figure = std::make_unique<CCoreModel>("figure");
    fillTestCoreModel(*figure, 3, vertices, faces);
    figure->setFolder(folder);
    for (const TTextureEffectDef& effect : effects)
        figure->addTextureEffect(effect);
    figure->prepareRenderData(false);
    return figure;
}

struct TPlacedFigure {
    std::unique_ptr<CModelInstance> model;
    TMatrix world;
};

class SkinRenderPathsTest : public ShaderDeviceFixture {
protected:
    void SetUp() override
    {
        ShaderDeviceFixture::SetUp();
        shaders = std::make_unique<CShaderManager>();
        shaders->readHardwareFeatures(context);
        ASSERT_TRUE(shaders->loadVertexShader("SkinModel", {TSkinMeshVertex::FVF}, "data/shaders/tween.vsh"));
        ASSERT_TRUE(shaders->loadVertexShader("SkinModelBatched", {TSkinMeshVertex::FVF}, "data/shaders/tween_batched.vsh"));
        ASSERT_TRUE(shaders->loadPixelShader("SkinModelBatchedTextures", "data/shaders/tween_batched_textures.hlsl"));
        matrixStack.setDevice(device);
        figureCore = makeFigure();
        core = figureCore.get();
        renderer = figureCore->getRenderer(0);
        renderers = &figureCore->getRenderers();
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(renderer->isReady());
        makeTexture();
        // The left figure lifts its arm and steps aside; the right one rests.
        placeFigure(-0.5f, 0.9f, 0xFFFFFFFFu,
                    {{kArm, caltest::turn(CalVector(0, 0, 1), float(M_PI / 2)), CalVector(0, 0, 0)},
                     {kLegs, CalQuaternion(), CalVector(0.1f, 0, 0)}});
        placeFigure(0.5f, 0.8f, 0xFFFFFF80u, {});
        warnings.clear();
    }

    void TearDown() override
    {
        figures.clear();
        figureCore.reset();
        models.reset();
        if (texture)
            texture->Release();
        shaders.reset();
        ShaderDeviceFixture::TearDown();
    }

    // Four quadrants of 2 x 2 texels: red, green / blue, white.
    void makeTexture()
    {
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), S_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const D3DCOLOR colours[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFFFFFFFFu}};
                static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] = colours[y / 2][x / 2];
            }
        texture->UnlockRect(0);
    }

    void placeFigure(float x, float scale, D3DCOLOR colour, const std::vector<TTestBonePose>& pose)
    {
        TPlacedFigure figure{std::make_unique<CModelInstance>(*figureCore), TMatrix::identity()};
        figure.model->setScale(scale);
        figure.model->setColor(colour);
        poseSkeleton(*figure.model->getCalModel().getSkeleton(), pose);
        figure.world.m[3][0] = x;
        figures.push_back(std::move(figure));
    }

    // A loaded character walking, `time` seconds into its cycle, standing at
    // x with its feet low in the picture and in front of the far plane.
    void placeWalker(CCoreModel& model, float x, float time, D3DCOLOR colour)
    {
        TPlacedFigure figure{std::make_unique<CModelInstance>(model), TMatrix::identity()};
        figure.model->setScale(0.9f);
        figure.model->setColor(colour);
        figure.model->blendCycle(model.getAnimationId("walk"), 0.0f);
        figure.model->update(time);
        figure.world.m[3][0] = x;
        figure.world.m[3][1] = -0.85f;
        figure.world.m[3][2] = 0.5f;
        figures.push_back(std::move(figure));
    }

    static TSkinInstanceView viewOf(const TPlacedFigure& figure) { return TSkinInstanceView::of(*figure.model); }

    // Texture x colour (or the colour alone), point sampled, nothing else.
    void beginPicture(DWORD colourArgument)
    {
        clear(kSkinRenderPathsBackground);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, depthTest ? D3DZB_TRUE : D3DZB_FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->SetTexture(0, textured ? texture : nullptr);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetTextureStageState(0, D3DTSS_COLOROP, textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, colourArgument);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }

    std::vector<uint32_t> drawOneByOne()
    {
        beginPicture(D3DTA_DIFFUSE);
        context.r_models_collector = false;
        shaders->setShader("SkinModel");
        for (const TPlacedFigure& figure : figures) {
            matrixStack.loadMatrix(figure.world);
            renderer->render(context, *figure.model);
        }
        CShaderManager::unsetShaders();
        return readBack();
    }

    std::vector<uint32_t> drawBatched(UINT64& drawCalls)
    {
        beginPicture(D3DTA_DIFFUSE);
        context.r_models_collector = true;
        for (const TPlacedFigure& figure : figures) {
            matrixStack.loadMatrix(figure.world);
            renderer->render(context, *figure.model);
        }
        const UINT64 before = device->drawCallCount();
        {
            CSkinRendererBatchPass pass(context, shaders.get());
            EXPECT_EQ(pass.drawModel(nullptr, *renderers), int(figures.size()) * renderer->getRegistersPerInstance());
        }
        drawCalls = device->drawCallCount() - before;
        return readBack();
    }

    // The instances' own processor path, through the fixed-function
    // transforms (the view and projection left as clip space).
    std::vector<uint32_t> drawOnTheProcessor()
    {
        beginPicture(D3DTA_TFACTOR);
        const TMatrix identity = TMatrix::identity();
        device->SetTransform(D3DTS_VIEW, identity.m);
        device->SetTransform(D3DTS_PROJECTION, identity.m);
        context.r_hardware_skinning = false;
        for (const TPlacedFigure& figure : figures) {
            // The instance holds no texture of its own and unbinds the stage
            // after drawing.
            device->SetTexture(0, textured ? texture : nullptr);
            matrixStack.loadMatrix(figure.world);
            figure.model->render(context);
        }
        context.r_hardware_skinning = true;
        return readBack();
    }

    // Pixels whose channels differ by more than the tolerance.
    static int differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            count += !near(a[i], b[i], 12);
        return count;
    }
    static int covered(const std::vector<uint32_t>& picture)
    {
        int count = 0;
        for (uint32_t pixel : picture)
            count += (pixel & 0xFFFFFFu) != (kSkinRenderPathsBackground & 0xFFFFFFu);
        return count;
    }
    // The pixel under clip-space point (x, y).
    static uint32_t at(const std::vector<uint32_t>& picture, float x, float y)
    {
        const int column = int((x + 1.0f) * 0.5f * kWidth);
        const int row = int((1.0f - y) * 0.5f * kHeight);
        return picture.at(size_t(row) * kWidth + size_t(column));
    }

    std::unique_ptr<CShaderManager> shaders;
    std::unique_ptr<CCoreModel> figureCore;
    std::vector<std::unique_ptr<CSkinRenderer>> figureRenderers;
    std::unique_ptr<CTextureManager> textures;
    std::unique_ptr<CModelManager> models;
    // The character drawn: the figure unless a test loads another.
    CalCoreModel* core = nullptr;
    CSkinMeshRenderer* renderer = nullptr;
    const std::vector<std::unique_ptr<CSkinRenderer>>* renderers = nullptr;
    bool textured = true;
    bool depthTest = false;
    platform::Direct3DTexture9* texture = nullptr;
    std::vector<TPlacedFigure> figures;
};

TEST_F(SkinRenderPathsTest, TheThreePathsDrawTheSamePicture)
{
    const std::vector<uint32_t> processor = drawOnTheProcessor();
    const std::vector<uint32_t> direct = drawOneByOne();
    UINT64 batchedDraws = 0;
    const std::vector<uint32_t> batched = drawBatched(batchedDraws);

    // The reference shows both posed figures: the left one's arm raised
    // above its left shoulder (green), the right one's arm level (green
    // tinted by its yellow colour), torsos red.
    const int area = covered(processor);
    EXPECT_GT(area, 200);
    EXPECT_TRUE(near(at(processor, -0.5f + 0.9f * -0.25f, 0.9f * 0.35f), 0xFF00FF00u)) << "raised arm";
    EXPECT_TRUE(near(at(processor, 0.5f + 0.8f * 0.35f, 0.8f * 0.25f), 0xFF00FF00u)) << "level arm";
    EXPECT_TRUE(near(at(processor, 0.5f, 0.8f * 0.1f), 0xFFFF0000u)) << "torso";

    // Edges may round to a neighbouring pixel; the insides must agree.
    EXPECT_LE(differences(direct, processor), area / 20);
    EXPECT_LE(differences(batched, processor), area / 20);
    EXPECT_LE(differences(batched, direct), area / 50);
    EXPECT_EQ(batchedDraws, 1u);
    EXPECT_TRUE(deviceMessages.empty()) << deviceMessages.front();
}

// The generated characters as the game loads them, two of each in
// different steps of their walk, drawn in their colours alone (with depth).
TEST_F(SkinRenderPathsTest, TheGeneratedCharactersWalkTheSameOnEveryPath)
{
    textures = std::make_unique<CTextureManager>();
    models = std::make_unique<CModelManager>(*textures);
    for (const char* name : {"militia", "archer", "druid", "hedge_witch"}) {
        ASSERT_TRUE(models->loadFile(std::string("data/geometry/characters/") + name + "/index.xml")) << name;
        CCoreModel* character = models->getCoreModel(name);
        ASSERT_NE(character, nullptr) << name;
        core = character;
        renderer = character->getRenderer(0);
        renderers = &character->getRenderers();
        ASSERT_TRUE(renderer && renderer->isReady()) << name;
        figures.clear();
        placeWalker(*character, -0.5f, 0.3f, 0xFFFF8040u);
        placeWalker(*character, 0.5f, 0.8f, 0xFF40C0FFu);
        textured = false;
        depthTest = true;

        const std::vector<uint32_t> processor = drawOnTheProcessor();
        const std::vector<uint32_t> direct = drawOneByOne();
        UINT64 batchedDraws = 0;
        const std::vector<uint32_t> batched = drawBatched(batchedDraws);
        const int area = covered(processor);
        EXPECT_GT(area, 400) << name;
        EXPECT_LE(differences(direct, processor), area / 20) << name;
        EXPECT_LE(differences(batched, processor), area / 20) << name;
        EXPECT_LE(differences(batched, direct), area / 50) << name;
        EXPECT_EQ(batchedDraws, 1u) << name;
    }
    EXPECT_TRUE(deviceMessages.empty()) << deviceMessages.front();
}

// Archers of both sides, each in its side's colours (the garrison's blue
// tabard, the raiders' red), collected together: the batch draws them in as
// few draw calls as archers in one texture, each in the texture it wears and
// pixel for pixel as drawn one by one. Stage 0 samples linearly, so the
// stages the other textures are bound to must sample as it does.
TEST_F(SkinRenderPathsTest, ArchersInBothSidesColoursAreBatchedEachInItsOwn)
{
    textures = std::make_unique<CTextureManager>();
    models = std::make_unique<CModelManager>(*textures);
    ASSERT_TRUE(models->loadFile("data/geometry/characters/archer/index.xml"));
    CCoreModel* archer = models->getCoreModel("archer");
    ASSERT_NE(archer, nullptr);
    const int garrison = archer->findTextureIndex("archer_tarnwick");
    ASSERT_GT(garrison, 0) << "the model's own texture is the raiders'";
    renderer = archer->getRenderer(0);
    ASSERT_TRUE(renderer && renderer->isReady());
    const int perBatch = renderer->getInstancesPerBatch();
    ASSERT_GE(perBatch, 3) << "a draw holds archers of both sides";
    // Raiders, garrison, raiders, garrison, garrison from left to right, each
    // at a depth of its own.
    const int sides[] = {0, garrison, 0, garrison, garrison};
    constexpr int kArchers = 5;
    figures.clear();
    for (int i = 0; i < kArchers; ++i) {
        placeWalker(*archer, -0.8f + 0.4f * float(i), 0.2f * float(i), 0xFFFFFFFFu);
        figures.back().model->setScale(0.5f);
        figures.back().world.m[3][2] = 0.2f + 0.1f * float(i);
        figures.back().model->setTexture(sides[i], context);
        ASSERT_NE(figures.back().model->getTexture(), nullptr);
    }
    depthTest = true;
    const auto drawArchers = [&](bool collecting) {
        beginPicture(D3DTA_DIFFUSE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        context.r_models_collector = collecting;
        if (!collecting) {
            // As the batched pass tests alpha.
            device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
            device->SetRenderState(D3DRS_ALPHAREF, 128);
            shaders->setShader("SkinModel");
        }
        for (const TPlacedFigure& figure : figures) {
            matrixStack.loadMatrix(figure.world);
            figure.model->render(context);
        }
        if (!collecting) {
            CShaderManager::unsetShaders();
            device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        }
    };
    drawArchers(false);
    const std::vector<uint32_t> direct = readBack();
    drawArchers(true);
    const UINT64 before = device->drawCallCount();
    {
        CSkinRendererBatchPass pass(context, shaders.get());
        EXPECT_EQ(pass.drawModel(archer->getTextures().front(), archer->getRenderers()),
                  kArchers * renderer->getRegistersPerInstance());
    }
    EXPECT_EQ(device->drawCallCount() - before, UINT64((kArchers + perBatch - 1) / perBatch))
        << "as many draws as five archers in one texture";
    const std::vector<uint32_t> batched = readBack();
    DWORD filter = 0;
    device->GetSamplerState(1, D3DSAMP_MINFILTER, filter);
    EXPECT_EQ(filter, DWORD(D3DTEXF_POINT)) << "stage 1 samples as before the pass";

    int exact = 0;
    for (size_t i = 0; i < direct.size(); ++i)
        exact += direct[i] != batched[i];
    EXPECT_EQ(exact, 0) << "pixels that differ from the archers drawn one by one";
    for (int i = 0; i < kArchers; ++i) {
        int blue = 0, red = 0;
        const float centre = -0.8f + 0.4f * float(i);
        for (float x = centre - 0.18f; x < centre + 0.18f; x += 1.0f / kWidth)
            for (float y = -0.85f; y < 0.2f; y += 1.0f / kHeight) {
                const uint32_t pixel = at(batched, x, y);
                const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
                blue += b > r + 50 && b > g + 30;
                red += r > b + 60 && r > g + 60;
            }
        if (sides[i] == garrison)
            EXPECT_GT(blue, 2 * red + 2) << "archer " << i << " of the garrison: " << blue << " blue, " << red << " red";
        else
            EXPECT_GT(red, 2 * blue + 2) << "archer " << i << " of the raiders: " << red << " red, " << blue << " blue";
    }
    EXPECT_TRUE(deviceMessages.empty()) << deviceMessages.front();
}

TEST_F(SkinRenderPathsTest, TheBuffersComeBackAfterADeviceReset)
{
    const std::vector<uint32_t> before = drawOneByOne();
    renderer->releaseDeviceObjects();
    EXPECT_EQ(differences(drawOneByOne(), before), 0) << "made again at the next draw";
    renderer->releaseDeviceObjects();
    renderer->restoreDeviceObjects(context);
    EXPECT_EQ(differences(drawOneByOne(), before), 0);
}

// The torso's faces carry both texture effects of the figure's folder; an
// instance whose effects stand at frame 1 shifts the torso's texture by the
// effect's size (half the texture) across or down.
TEST_F(SkinRenderPathsTest, AnInstanceShiftsTheFacesItsEffectsTag)
{
    const std::string folder = "skin_paths_test_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    const std::string torso = "<face p1='-0.15 -0.2 0' p2='0.15 -0.2 0' p3='-0.15 0.3 0'/>"
                              "<face p1='-0.15 0.3 0' p2='0.15 -0.2 0' p3='0.15 0.3 0'/>";
    std::ofstream(folder + "texture_effects.xml") << "<effects><effect>" + torso + "</effect><effect>" + torso + "</effect></effects>";
    struct Case {
        int acrossFrame;
        int downFrame;
        D3DCOLOR torso;
    };
    const Case cases[] = {{0, 0, 0xFFFF0000u}, {1, 0, 0xFF00FF00u}, {0, 1, 0xFF0000FFu}, {1, 1, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        TTextureEffectDef across;
        across.frames = {c.acrossFrame};
        across.size = 0.5f;
        TTextureEffectDef down = across;
        down.frames = {c.downFrame};
        down.vertical = true;
        const std::unique_ptr<CCoreModel> figure = makeFigure(folder, {across, down});
        CModelInstance instance(*figure);
        instance.update(0.0f); // a one-frame sequence stands at its frame
        beginPicture(D3DTA_DIFFUSE);
        context.r_models_collector = false;
        shaders->setShader("SkinModel");
        matrixStack.loadMatrix(figures[0].world);
        figure->getRenderer(0)->render(context, instance);
        CShaderManager::unsetShaders();
        const std::vector<uint32_t> picture = readBack();
        EXPECT_TRUE(near(at(picture, -0.5f, 0.1f), c.torso)) << c.acrossFrame << ", " << c.downFrame;
        EXPECT_TRUE(near(at(picture, -0.5f, -0.35f), 0xFF0000FFu)) << "the legs stay blue";
    }
    std::filesystem::remove_all(folder);
}

TEST_F(SkinRenderPathsTest, AnInstanceThatNeedsNormalsIsDrawnAtOnceWhileOthersAreCollected)
{
    beginPicture(D3DTA_DIFFUSE);
    context.r_models_collector = true;
    shaders->setShader("SkinModel");
    struct Case {
        bool needsNormals;
        UINT64 draws;
        size_t collected;
    };
    const Case cases[] = {{false, 0, 1}, {true, 1, 0}};
    for (const Case& c : cases) {
        TSkinInstanceView view = viewOf(figures[0]);
        view.needsNormals = c.needsNormals;
        const UINT64 before = device->drawCallCount();
        renderer->render(context, view);
        EXPECT_EQ(device->drawCallCount() - before, c.draws) << c.needsNormals;
        EXPECT_EQ(renderer->getConstants(0).size(), c.collected * size_t(renderer->getRegistersPerInstance()));
        renderer->clearInstances();
    }
    CShaderManager::unsetShaders();
    EXPECT_TRUE(deviceMessages.empty()) << deviceMessages.front();
}

TEST_F(SkinRenderPathsTest, APassWithoutShadersDrawsNothingAndForgetsTheInstances)
{
    beginPicture(D3DTA_DIFFUSE);
    context.r_models_collector = true;
    renderer->render(context, viewOf(figures[0]));
    ASSERT_FALSE(renderer->getConstants(0).empty());
    const UINT64 before = device->drawCallCount();
    {
        CSkinRendererBatchPass pass(context, nullptr);
        EXPECT_EQ(pass.drawModel(nullptr, *renderers), 0);
    }
    EXPECT_EQ(device->drawCallCount(), before);
    EXPECT_TRUE(renderer->getConstants(0).empty());
}

TEST_F(SkinRenderPathsTest, TheBatchedPassTestsAlphaWhileItLasts)
{
    DWORD alphaTest = TRUE;
    {
        CSkinRendererBatchPass pass(context, shaders.get());
        device->GetRenderState(D3DRS_ALPHATESTENABLE, alphaTest);
        EXPECT_EQ(alphaTest, DWORD(TRUE));
        DWORD reference = 0;
        device->GetRenderState(D3DRS_ALPHAREF, reference);
        EXPECT_EQ(reference, 128u);
    }
    device->GetRenderState(D3DRS_ALPHATESTENABLE, alphaTest);
    EXPECT_EQ(alphaTest, DWORD(FALSE));
}

// Records the draws of a batched pass instead of drawing.
class CRecordingSkinRenderer : public CInstancedSkinRenderer {
public:
    CRecordingSkinRenderer(int registers, int perBatch)
    {
        registersPerInstance = registers;
        instancesPerBatch = perBatch;
    }
    void releaseDeviceObjects() override {}
    void restoreDeviceObjects(TRenderContext&) override {}
    void begin(TRenderContext&, int pass) override { calls += "begin" + std::to_string(pass) + " "; }
    void draw(TRenderContext&, int instances, int) override { calls += std::to_string(instances) + " "; }
    void end(TRenderContext&, int pass) override { calls += "end" + std::to_string(pass); }
    void collect(int instances) { constants.resize(constants.size() + size_t(instances * registersPerInstance)); }

    std::string calls;
};

TEST_F(SkinRenderPathsTest, TheBatchedPassDrawsRunsOfAtMostOneBatchAndForgetsTheBlocks)
{
    struct Case {
        int collected;
        const char* calls;
    };
    const Case cases[] = {
        {0, ""},
        {1, "begin0 1 end0"},
        {4, "begin0 4 end0"},
        {9, "begin0 4 4 1 end0"},
    };
    for (const Case& c : cases) {
        CRecordingSkinRenderer recording(38, 4);
        recording.collect(c.collected);
        EXPECT_EQ(recording.renderBatched(context), c.collected * 38);
        EXPECT_EQ(recording.calls, c.calls) << c.collected << " instances";
        EXPECT_TRUE(recording.getConstants(0).empty());
    }
}

} // namespace
