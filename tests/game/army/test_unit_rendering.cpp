// How units are drawn, on the running game's device: the effect each visual
// state draws the model with and the textures it binds, the models collector
// around effect-drawn units, the ground shadow's fade, the debug text rows,
// the selection ring and the weapon-effects pass, and what a drawn unit looks
// like on the demo level's ground.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/support/VariableDictionary.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/ShadowBatch.h"
#include "engine/render/Texture.h"
#include "game/Game.h"
#include "game/SkinnedTestCore.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"
#include "game/army/UnitStats.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/UnarmedController.h"
#include "harness/AppHarness.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"
#include "net/NetSession.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DShader9.h"
#include "platform/Direct3DTexture9.h"

namespace {

// The tests use the index an effect gives for one of its samplers directly as an index into the
// arrays of TDraw, so an effect they look at has to keep its samplers below this count.
constexpr int kSamplers = 8;

// What the device held when a model was asked to draw.
struct TDraw {
    // The shader and texture pointers serve only for comparing identity. Their references were
    // given back as soon as they were read, so nothing may be called through them.
    const platform::Direct3DPixelShader9* pixelShader = nullptr;
    const platform::Direct3DVertexShader9* vertexShader = nullptr;
    // Copied at the moment of the draw, because the unit may switch the collector off for its own
    // draw and back on before the test can look at the context.
    bool collecting = false;
    // The model's own texture stage while it was drawn. An effect moves it to the sampler the
    // effect reads as "baseTex", and it is 0 again afterwards.
    int stage = 0;
    const platform::Direct3DTexture9* textures[kSamplers] = {};
    DWORD addressU[kSamplers] = {};
    DWORD mipFilter[kSamplers] = {};
    DWORD alphaTest = FALSE;
    DWORD alphaReference = 0;
    // Sampler 0's bias as Direct3D 9 hands it out: the bits of a float in a DWORD, not a whole
    // number.
    DWORD lodBias = 0;
    D3DCOLOR colour = 0;
};

// Reads one of the device's current objects through the getter passed in, from which T is deduced.
// Direct3D 9 getters add a reference to what they return, so it is released at once and the
// reference count stays as it was. The result is null when nothing is bound, and is good for
// comparing only.
template <class T>
const T* peek(HRESULT (platform::Direct3DDevice9::*get)(T**), platform::Direct3DDevice9& device)
{
    T* object = nullptr;
    (device.*get)(&object);
    if (object)
        object->Release();
    return object;
}

// The same for a texture. GetTexture also takes a stage, so it does not fit the getter type that
// peek accepts.
const platform::Direct3DTexture9* textureOn(platform::Direct3DDevice9& device, int stage)
{
    platform::Direct3DTexture9* texture = nullptr;
    device.GetTexture(DWORD(stage), &texture);
    if (texture)
        texture->Release();
    return texture;
}

// A model that draws nothing and records the device's state at each draw.
class CProbeModel : public CModelInstance {
public:
    explicit CProbeModel(CCoreModel& core) : CModelInstance(core) {}
    // Takes the whole record before calling paint, so whatever paint changes on the device does
    // not show up in the draw just recorded. One entry is added per call, which lets the tests
    // count draws by the size of the list.
    void render(TRenderContext& context) override
    {
        platform::Direct3DDevice9& device = *context.device;
        TDraw draw;
        draw.pixelShader = peek(&platform::Direct3DDevice9::GetPixelShader, device);
        draw.vertexShader = peek(&platform::Direct3DDevice9::GetVertexShader, device);
        draw.collecting = context.r_models_collector;
        draw.stage = stage;
        for (int sampler = 0; sampler < kSamplers; ++sampler) {
            draw.textures[sampler] = textureOn(device, sampler);
            device.GetSamplerState(DWORD(sampler), D3DSAMP_ADDRESSU, draw.addressU[sampler]);
            device.GetSamplerState(DWORD(sampler), D3DSAMP_MIPFILTER, draw.mipFilter[sampler]);
        }
        device.GetRenderState(D3DRS_ALPHATESTENABLE, draw.alphaTest);
        device.GetRenderState(D3DRS_ALPHAREF, draw.alphaReference);
        device.GetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, draw.lodBias);
        draw.colour = getColor();
        draws.push_back(draw);
        if (paint)
            paint(context);
    }

    std::vector<TDraw> draws;
    // Left empty, the model only records. A test that needs pixels sets it and draws with the
    // shaders the unit has just put on the device.
    std::function<void(TRenderContext&)> paint;
};

// A weapon controller that notes whether its effects were asked for, and
// under which blending.
class CEffectsProbe : public CUnarmedController {
public:
    void render(TRenderContext& context) override
    {
        DWORD blending = FALSE, destination = 0;
        context.device->GetRenderState(D3DRS_ALPHABLENDENABLE, blending);
        context.device->GetRenderState(D3DRS_DESTBLEND, destination);
        // Additive means both at once: blending switched on and a destination factor of one, so
        // the effect is added to what is already there. An entry is added whatever the answer, so
        // the size of the list counts the calls.
        additive.push_back(blending == TRUE && destination == D3DBLEND_ONE);
    }
    std::vector<bool> additive;
};

// A unit drawn with the model the test gives it, seen by the camera unless
// the test says otherwise.
class CDrawnUnit : public CUnitInstance {
public:
    // Holds a reference to the model and does not own it. The tests therefore declare the model
    // before the unit, so that it is destroyed after it.
    explicit CDrawnUnit(CModelInstance& body) : body(body) {}
    const CModelInstance* getModel() const override { return &body; }
    CModelInstance* getBody() override { return &body; }
    bool isDrawnIn(const TRenderContext&) const override { return seen; }
    CUnitInstance* get_vehicle() const override { return vehicle; }
    CWeaponController* getWeaponController() override { return controller; }
    // Stands apart from the position only when a test sets contactOffset, which makes it visible
    // whether the shadow was placed by the position or by the contact centre.
    TPoint getContactCentre() const override { return get_position() + contactOffset; }

    CModelInstance& body;
    TPoint contactOffset;
    bool seen = true;
    CUnitInstance* vehicle = nullptr;
    CWeaponController* controller = nullptr;
};

// Starts the whole application for each test and hands out its context, device, engine and shader
// manager. The derived fixtures build on this SetUp and TearDown and call both.
class UnitRenderingTest : public ::testing::Test {
protected:
    // A failing ASSERT here leaves only this function. A derived SetUp has to ask HasFatalFailure
    // before it goes on, or it would work with null pointers.
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        // The context and its device are picked up after one frame has run, and everything below
        // depends on them.
        ASSERT_EQ(harness.runFrames(1), 1);
        context = &harness.app().getRenderContext();
        ASSERT_NE(context->device, nullptr);
        device = context->device;
        engine = CEngine::instance();
        shaders = engine->getShaders();
        shaders->loadShaderTextures(*engine->getTextures(), *context);
        // A copy of the whole context, of which TearDown puts back the switches and the camera
        // that the tests change.
        saved = *context;
        core.setShadowSize(2.0f, 2.0f);
        // Rendering the batch empties its queue, so shadows queued by the frame above are not
        // counted by the tests that look at the queue.
        engine->getShadows()->render(*context);
        // The row is static and shared by the units, so rows used during the frame above would
        // otherwise shift the numbers the debug text test expects.
        CUnitInstance::resetUnitDebugTextRow();
    }

    void TearDown() override
    {
        // Still null when the harness did not start or did not run its frame. Nothing was saved
        // then, so there is nothing to put back.
        if (!context)
            return;
        context->r_models_collector = saved.r_models_collector;
        context->r_joints = saved.r_joints;
        context->r_weapons_collector = saved.r_weapons_collector;
        context->r_trails = saved.r_trails;
        context->r_unit_status = saved.r_unit_status;
        context->r_unit_status_extra = saved.r_unit_status_extra;
        context->r_unit_anims_status = saved.r_unit_anims_status;
        // Tests point the context at cameras that live in the test or its fixture, so the old
        // pointer has to return before anything draws with the context again.
        context->camera = saved.camera;
    }

    // A missing shader fails the test but does not stop it: the caller gets an empty shader to
    // compare with, so the remaining checks still run without a null pointer.
    const CShader& shader(const char* name) const
    {
        const CShader* found = shaders->getShader(name);
        EXPECT_NE(found, nullptr) << name;
        static const CShader none;
        return found ? *found : none;
    }
    const platform::Direct3DTexture9* shaderTexture(const char* name) const
    {
        const CTexture* texture = shaders->getShaderTexture(name);
        EXPECT_NE(texture, nullptr) << name;
        return texture ? texture->getD3DTexture() : nullptr;
    }

    CAppHarness harness;
    TRenderContext* context = nullptr;
    platform::Direct3DDevice9* device = nullptr;
    CEngine* engine = nullptr;
    CShaderManager* shaders = nullptr;
    TRenderContext saved;
    // The core shared by the probe models of one test. The shadow size and skeleton offset are set
    // on it and not on an instance, so a test that changes them affects the units it draws
    // afterwards.
    CTestSkinnedCore core{"unit_probe"};
};

// Draws a fresh model and unit for each state, checks the record taken during the draw, then reads
// the device again to see that the effect left nothing behind. Sampler numbers are asked of the
// effect by name, so reordering the samplers in a shader does not break the test.
TEST_F(UnitRenderingTest, EachVisualStateDrawsTheModelThroughItsEffectWithItsTextures)
{
    const struct {
        int state;
        const char* effect;       // null: the skin shader alone
        const char* coverSampler; // the sampler of the state's texture
        const char* cover;
        const char* rampSampler;
        const char* ramp;
    } cases[] = {
        {CUnitInstance::NORMAL, nullptr, nullptr, nullptr, nullptr, nullptr},
        {CUnitInstance::UNFREEZING, "HoldingUnit", "holdTex", "hold_ice", "rampTex", "ramp_holding"},
        {CUnitInstance::FREEZING, "HoldingUnit", "holdTex", "hold_ice", "rampTex", "ramp_holding"},
        {CUnitInstance::FROZEN, "HoldUnit", "stone_texture", "hold_ice", nullptr, nullptr},
        {CUnitInstance::PETRIFYING, "HoldingUnit", "holdTex", "hold_stone", "rampTex", "ramp_holding"},
        {CUnitInstance::UNPETRIFYING, "HoldingUnit", "holdTex", "hold_stone", "rampTex", "ramp_holding"},
        {CUnitInstance::PETRIFIED, "HoldUnit", "stone_texture", "hold_stone", nullptr, nullptr},
        {CUnitInstance::CARBONIZING, "CarbonizingUnit", "cloudsTex", "clouds_carbonizing", "rampTex", "ramp_carbonizing"},
        {CUnitInstance::DECARBONIZING, "CarbonizingUnit", "cloudsTex", "clouds_carbonizing", "rampTex", "ramp_carbonizing"},
        {CUnitInstance::ILLUMINATING, "HoldingUnitIlluminated", "holdTex", "hold_illuminated", "rampTex", "ramp_holding"},
        {CUnitInstance::ILLUMINATED, "HoldUnit", "stone_texture", "hold_illuminated", nullptr, nullptr},
        {CUnitInstance::UNILLUMINATING, "HoldingUnitIlluminated", "holdTex", "hold_illuminated", "rampTex", "ramp_holding"},
    };
    // With the collector on, a normal unit is drawn with no vertex shader set, since the batch
    // sets its own. The skin shader can be seen on normal units only with it off.
    context->r_models_collector = false;
    const CShader& skin = shader("SkinModel");
    for (const auto& c : cases) {
        CProbeModel model(core);
        CDrawnUnit unit(model);
        unit.setVisualState(c.state);
        unit.render(*context);
        ASSERT_EQ(model.draws.size(), 1u) << "state " << c.state;
        const TDraw& draw = model.draws[0];
        EXPECT_EQ(draw.vertexShader, skin.vertexShader) << "state " << c.state << ": skinned by the skin shader";
        if (!c.effect) {
            EXPECT_EQ(draw.pixelShader, nullptr) << "state " << c.state;
            EXPECT_EQ(draw.stage, 0);
            // A normal unit has no effect and so no cover or ramp sampler, and the checks below
            // have nothing to look up.
            continue;
        }
        const CShader& effect = shader(c.effect);
        EXPECT_EQ(draw.pixelShader, effect.pixelShader) << "state " << c.state;
        // The model binds its texture on its own stage, so the stage has to equal the sampler the
        // effect reads as "baseTex" for the effect to see the model's texture.
        EXPECT_EQ(draw.stage, effect.getSamplerIndex("baseTex")) << "state " << c.state << ": the model's texture";
        const int cover = effect.getSamplerIndex(c.coverSampler);
        ASSERT_GE(cover, 0) << c.effect << " has " << c.coverSampler;
        EXPECT_EQ(draw.textures[cover], shaderTexture(c.cover)) << "state " << c.state;
        if (c.rampSampler) {
            const int ramp = effect.getSamplerIndex(c.rampSampler);
            ASSERT_GE(ramp, 0);
            EXPECT_EQ(draw.textures[ramp], shaderTexture(c.ramp)) << "state " << c.state;
            EXPECT_EQ(draw.addressU[ramp], DWORD(D3DTADDRESS_CLAMP)) << "a ramp is read once across";
            EXPECT_EQ(draw.mipFilter[ramp], DWORD(D3DTEXF_NONE));
        }
        // Afterwards: no shader, no texture left on the effect's samplers,
        // the model binding its texture on stage 0 again.
        EXPECT_EQ(peek(&platform::Direct3DDevice9::GetPixelShader, *device), nullptr);
        EXPECT_EQ(peek(&platform::Direct3DDevice9::GetVertexShader, *device), nullptr);
        EXPECT_EQ(textureOn(*device, cover), nullptr) << "state " << c.state;
        EXPECT_EQ(model.stage, 0);
        if (c.rampSampler) {
            const int ramp = effect.getSamplerIndex(c.rampSampler);
            DWORD addressU = 0;
            // Clamping belongs to the ramp alone. Left on, it would also stop textures that a
            // later draw puts on this sampler from repeating.
            device->GetSamplerState(DWORD(ramp), D3DSAMP_ADDRESSU, addressU);
            EXPECT_EQ(addressU, DWORD(D3DTADDRESS_WRAP)) << "state " << c.state;
            EXPECT_EQ(textureOn(*device, ramp), nullptr) << "state " << c.state;
        }
    }
}

TEST_F(UnitRenderingTest, StatesBeyondTheEffectsDrawNoModelButStillTheirShadow)
{
    CProbeModel model(core);
    CDrawnUnit unit(model);
    unit.setVisualState(CUnitInstance::EFFECT_PASS);
    // Taken just before the draw, so the check is on the one shadow this unit adds, whatever is in
    // the queue already.
    const size_t shadows = engine->getShadows()->getQueue().size();
    unit.render(*context);
    EXPECT_TRUE(model.draws.empty());
    EXPECT_EQ(engine->getShadows()->getQueue().size(), shadows + 1);
}

// After the draw the switch reads on in either case, so the only proof that the frozen unit was
// drawn outside the batch is the value the probe recorded during the draw. The normal unit then
// shows that the batch still works.
TEST_F(UnitRenderingTest, EffectDrawnUnitsAreNeverCollectedAndTheCollectorComesBackOn)
{
    context->r_models_collector = true;
    CProbeModel frozenModel(core);
    CDrawnUnit frozen(frozenModel);
    frozen.setVisualState(CUnitInstance::FROZEN);
    frozen.render(*context);
    ASSERT_EQ(frozenModel.draws.size(), 1u);
    EXPECT_FALSE(frozenModel.draws[0].collecting) << "drawn at once";
    EXPECT_EQ(frozenModel.draws[0].pixelShader, shader("HoldUnit").pixelShader);
    EXPECT_EQ(frozenModel.draws[0].vertexShader, shader("SkinModel").vertexShader);
    EXPECT_TRUE(context->r_models_collector) << "the switch is back on";

    CProbeModel normalModel(core);
    CDrawnUnit normal(normalModel);
    normal.render(*context);
    ASSERT_EQ(normalModel.draws.size(), 1u);
    EXPECT_TRUE(normalModel.draws[0].collecting) << "a normal unit joins the batch";
    EXPECT_EQ(normalModel.draws[0].vertexShader, nullptr) << "the batch sets its own shader";
}

TEST_F(UnitRenderingTest, ThePlayersLevelOfDetailBiasSharpensEveryNormalUnitWhileHeControlsOne)
{
    // Direct3D 9 takes float states as the bits of a DWORD. Comparing words is exact here because
    // 0.5, -0.75 and 0 have exact float values.
    const auto bits = [](float value) {
        DWORD word = 0;
        std::memcpy(&word, &value, sizeof(word));
        return word;
    };
    const TVariable* variable = engine->getVariables()->getVariable("r_player_lod_bias");
    ASSERT_NE(variable, nullptr);
    CFloatAccessor& lodBias = *variable->as<float>();
    const float defaultBias = lodBias.get();
    CProbeModel playerModel(core);
    CDrawnUnit player(playerModel);
    player.setNetId(5);
    CGame& game = *CGame::instance();
    CNetSession& session = *game.getSession();
    const struct {
        float variable;
        bool playerUnit;
        float bias;
    } cases[] = {{1.5f, true, 0.5f}, {0.25f, true, -0.75f}, {1.0f, true, 0.0f}, {1.5f, false, 0.0f}};
    for (const auto& c : cases) {
        lodBias.set(c.variable);
        // Builds the chain from the player to his unit: the session's own user id 2 names the
        // player record, its unit id 5 names the unit in the army manager. A null unit breaks the
        // last link, so the player is known but controls nothing.
        game.getArmyManager()->setUnit(5, c.playerUnit ? &player : nullptr);
        session.setOwnUserId(2);
        TNetPlayer me;
        me.userId = 2;
        me.unitId = 5;
        session.addPlayer(me);
        CProbeModel model(core);
        CDrawnUnit unit(model);
        unit.render(*context);
        ASSERT_EQ(model.draws.size(), 1u);
        EXPECT_EQ(model.draws[0].lodBias, bits(c.bias)) << c.variable << (c.playerUnit ? " with" : " without");
        // Starts at 1, which is not the bit pattern of 0.0f, so a read that leaves the variable
        // alone cannot pass for a bias that was reset.
        DWORD after = 1;
        device->GetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, after);
        EXPECT_EQ(after, bits(0.0f));
        // A unit in a visual state of its own draws without the bias.
        unit.setVisualState(CUnitInstance::FROZEN);
        unit.render(*context);
        ASSERT_EQ(model.draws.size(), 2u);
        EXPECT_EQ(model.draws[1].lodBias, bits(0.0f));
    }
    // The army manager holds a pointer to the local player unit, so it has to be taken out before
    // the unit is destroyed. The session and the variable go back to their former state as well.
    game.getArmyManager()->setUnit(5, nullptr);
    session.removePlayer(2);
    session.setOwnUserId(-1);
    lodBias.set(defaultBias);
}

TEST_F(UnitRenderingTest, TheCarbonizingAlphaReferenceRisesAsTheUnitBurnsAway)
{
    const struct {
        float frozenTime;
        DWORD reference;
    } cases[] = {{1.0f, 2}, {0.5f, 128}, {0.0f, 255}};
    for (const auto& c : cases) {
        CProbeModel model(core);
        CDrawnUnit unit(model);
        unit.setVisualState(CUnitInstance::CARBONIZING);
        unit.setFrozenTime(c.frozenTime);
        unit.render(*context);
        ASSERT_EQ(model.draws.size(), 1u);
        EXPECT_EQ(model.draws[0].alphaTest, DWORD(TRUE));
        EXPECT_EQ(model.draws[0].alphaReference, c.reference) << "frozen time " << c.frozenTime;
        // Starts as TRUE, the value that fails, so the check passes only if the device really
        // reports the alpha test as off.
        DWORD alphaTest = TRUE;
        device->GetRenderState(D3DRS_ALPHATESTENABLE, alphaTest);
        EXPECT_EQ(alphaTest, DWORD(FALSE)) << "switched off once the unit is drawn";
    }
}

// The effect's time as the shader receives it: a stand-in for the effect
// writes its "effect_time" into the red of every pixel.
class EffectTimeTest : public UnitRenderingTest {
protected:
    void SetUp() override
    {
        UnitRenderingTest::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::create_directories(probeFolder);
        // The header lines tie the names the unit code asks for to registers: effect_time is c0,
        // which the body reads as ps_c[0].x. The samplers are declared though the body does not
        // use them. The stream is a temporary, so the file is closed at the end of the statement,
        // before any test loads it.
        std::ofstream(probeFolder + "/EffectTimeProbe.frag.glsl")
            << "// constant effect_time c0\n// constant baseTex s0\n// constant holdTex s1\n// constant rampTex s2\n"
               "void main() { ps_out = vec4(ps_c[0].x, 0.0, 0.0, 1.0); }\n";
        context->r_models_collector = false;
    }
    void TearDown() override
    {
        // Back to the device's best profile, whatever a test chose.
        CShaderManager::setPixelShaderProfile(-1);
        std::filesystem::remove_all(probeFolder);
        UnitRenderingTest::TearDown();
    }

    // The red the probe standing in for the effect paints, 0 to 255.
    int effectTimeRed(int state, const char* effect, float frozenTime)
    {
        // Loads the probe under the real effect's name, so the unit picks it up through its normal
        // path. The real effect is loaded again further down, after the pixels have been read,
        // because later draws look it up by the same name.
        EXPECT_TRUE(shaders->loadPixelShader(effect, probeFolder + "/EffectTimeProbe.hlsl"));
        CProbeModel model(core);
        // Draws a quad over the viewport with the pixel shader the unit has bound. The vertex
        // shader is taken off first because the corners are already in screen coordinates and must
        // not be skinned.
        model.paint = [](TRenderContext& drawing) {
            drawing.device->SetVertexShader(nullptr);
            TScreenVertex quad[4];
            const float corners[4][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
            for (int i = 0; i < 4; ++i) {
                quad[i].x = corners[i][0];
                quad[i].y = corners[i][1];
            }
            drawScreenTriangleStrip(quad, nullptr, 2);
        };
        CDrawnUnit unit(model);
        unit.setVisualState(state);
        unit.setFrozenTime(frozenTime);
        D3DVIEWPORT9 small = {0, 0, 8, 8, 0.0f, 1.0f};
        device->SetViewport(small);
        // Clears to pure blue. The probe writes no blue, so a blue of 0 in the pixel read below
        // proves the probe painted it, even when the expected red is 0 too.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
        unit.render(*context);
        std::vector<uint32_t> pixels;
        UINT width = 0, height = 0;
        EXPECT_TRUE(device->readBackBuffer(pixels, width, height));
        EXPECT_TRUE(shaders->loadPixelShader(effect, std::string(effect) + ".hlsl")) << "the real effect builds";
        // The pixel at column 4, row 4, well inside the 8 by 8 quad. With nothing read back the
        // list is empty, and at() throws instead of reading past the end.
        const uint32_t pixel = pixels.at(size_t(4) * width + 4);
        EXPECT_EQ(pixel & 0xFF, 0u) << "the probe drew the pixel";
        return int((pixel >> 16) & 0xFF);
    }

    // A folder of this process's own: the fixture's tests may run in two
    // shards at once, and each removes its folder when it ends.
    const std::string probeFolder = "unit_rendering_probe_" + std::to_string(getpid());
};

TEST_F(EffectTimeTest, TheEffectTimeRunsFromNothingToFullAsTheFrozenTimeFalls)
{
    const struct {
        int state;
        const char* effect;
        float frozenTime;
        int red;
    } cases[] = {
        {CUnitInstance::FREEZING, "HoldingUnit", 0.25f, 191},
        {CUnitInstance::UNFREEZING, "HoldingUnit", 1.0f, 0},
        {CUnitInstance::ILLUMINATING, "HoldingUnitIlluminated", 0.5f, 128},
        {CUnitInstance::CARBONIZING, "CarbonizingUnit", 0.75f, 64},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(effectTimeRed(c.state, c.effect, c.frozenTime), c.red, 1) << c.effect << " at " << c.frozenTime;
}

TEST_F(EffectTimeTest, TheOldestPixelShaderProfileTakesTheTimeAsTwiceItLessOne)
{
    // Set before effectTimeRed, so both the probe and the constant the unit passes go by this
    // profile. It is static and would carry over to other tests, hence the reset in TearDown.
    CShaderManager::setPixelShaderProfile(11);
    // 1 - 0.25 = 0.75 goes as 0.5; carbonizing keeps its time as it is.
    const int holding = effectTimeRed(CUnitInstance::FREEZING, "HoldingUnit", 0.25f);
    const int carbonizing = effectTimeRed(CUnitInstance::CARBONIZING, "CarbonizingUnit", 0.25f);
    // 0.5 times 255 is 127.5, read as 128. Had the time gone unchanged, as it does for
    // carbonizing, this would be 191 as well.
    EXPECT_NEAR(holding, 128, 1);
    EXPECT_NEAR(carbonizing, 191, 1);
}

// The fade is one less the height divided by the shadow's area, kept between 0 and 1. For a 2 by 2
// shadow at height 3 that is 1 - 3/4 = 0.25; for a 1 by 3 shadow at height 1.5 it is 1 - 1.5/3 =
// 0.5. The last two cases differ only in dead: the height offset counts for a corpse and is
// ignored for a living unit.
TEST_F(UnitRenderingTest, TheShadowFadesWithTheHeightAboveTheGround)
{
    const struct {
        float height;
        float groundOffsetFactor;
        bool dead;
        float heightOffset;
        float sizeX, sizeZ;
        float fade;
    } cases[] = {
        {0.0f, 1.0f, false, 0.0f, 2.0f, 2.0f, 1.0f},
        {3.0f, 1.0f, false, 0.0f, 2.0f, 2.0f, 0.25f},
        {4.0f, 1.0f, false, 0.0f, 2.0f, 2.0f, 0.0f},
        {6.0f, 1.0f, false, 0.0f, 2.0f, 2.0f, 0.0f},
        // The fade is measured against the shadow's area.
        {1.5f, 1.0f, false, 0.0f, 1.0f, 3.0f, 0.5f},
        // Sinking into the ground never darkens the shadow beyond full.
        {-1.0f, 1.0f, false, 0.0f, 2.0f, 2.0f, 1.0f},
        // A carbonizing unit's fading ground offset lifts its shadow away.
        {0.0f, 0.5f, false, 0.0f, 2.0f, 2.0f, 0.5f},
        // A sinking corpse's shadow goes as it sinks.
        {0.0f, 1.0f, true, -0.5f, 2.0f, 2.0f, 0.5f},
        {0.0f, 1.0f, false, -0.5f, 2.0f, 2.0f, 1.0f},
    };
    CShadowBatch& batch = *engine->getShadows();
    for (const auto& c : cases) {
        // Empties the queue, so that entry 0 below is the shadow of this case and not of the one
        // before.
        batch.render(*context);
        core.setShadowSize(c.sizeX, c.sizeZ);
        CProbeModel model(core);
        CDrawnUnit unit(model);
        unit.set_position(TPoint(3.0f, c.height, 2.0f));
        unit.setGroundOffsetFactor(c.groundOffsetFactor);
        unit.setHeightOffset(c.heightOffset);
        if (c.dead)
            unit.die(true);
        unit.render(*context);
        // A shadow faded to nothing is still queued. At height 4 the entry exists with an alpha of
        // 0 and axes of no length.
        ASSERT_EQ(batch.getQueue().size(), 1u) << "height " << c.height;
        const TBillboard& shadow = batch.getQueue()[0];
        EXPECT_NEAR(shadow.colour.a, c.fade, 1e-5f) << "height " << c.height;
        // The fade shrinks the shadow as well as thinning it. The first axis follows the Z size
        // and the second the X size: the 1 by 3 shadow at half fade has axes of 1.5 and 0.5.
        EXPECT_NEAR(shadow.firstAxis.length(), c.sizeZ * c.fade, 1e-4f) << "height " << c.height;
        EXPECT_NEAR(shadow.secondAxis.length(), c.sizeX * c.fade, 1e-4f) << "height " << c.height;
    }
}

TEST_F(UnitRenderingTest, AModelStandingOffItsOriginCastsItsShadowFromItsContactCentre)
{
    CShadowBatch& batch = *engine->getShadows();
    // The contact offset is set in both passes, but it counts only when the core has a skeleton
    // offset. With 0.4 the shadow moves from (3, 2) to (3 + 1.5, 2 - 1) = (4.5, 1); with 0 it
    // stays at the position.
    for (float skeletonOffset : {0.0f, 0.4f}) {
        batch.render(*context);
        core.setSkeletonOffset(skeletonOffset);
        CProbeModel model(core);
        CDrawnUnit unit(model);
        unit.set_position(TPoint(3.0f, 0.0f, 2.0f));
        unit.contactOffset = TPoint(1.5f, 0.0f, -1.0f);
        unit.render(*context);
        ASSERT_EQ(batch.getQueue().size(), 1u);
        const TPoint& at = batch.getQueue()[0].position;
        const TPoint expected = skeletonOffset != 0.0f ? TPoint(4.5f, 0.0f, 1.0f) : TPoint(3.0f, 0.0f, 2.0f);
        EXPECT_NEAR(at.x, expected.x, 1e-5f) << "skeleton offset " << skeletonOffset;
        EXPECT_NEAR(at.z, expected.z, 1e-5f) << "skeleton offset " << skeletonOffset;
    }
}

TEST_F(UnitRenderingTest, ARiderCastsNoShadowOfItsOwn)
{
    CShadowBatch& batch = *engine->getShadows();
    batch.render(*context);
    CProbeModel vehicleModel(core);
    CDrawnUnit vehicle(vehicleModel);
    CProbeModel riderModel(core);
    CDrawnUnit rider(riderModel);
    rider.vehicle = &vehicle;
    // Only the rider is rendered. The vehicle would cast a shadow of its own if it were drawn too,
    // and the empty queue would prove nothing.
    rider.render(*context);
    EXPECT_EQ(batch.getQueue().size(), 0u);
    EXPECT_EQ(riderModel.draws.size(), 1u) << "the rider itself is drawn";
}

TEST_F(UnitRenderingTest, UnitsOutOfViewOrHiddenDrawNothingAndStopTheirTrails)
{
    CShadowBatch& batch = *engine->getShadows();
    batch.render(*context);
    CProbeModel unseenModel(core);
    CDrawnUnit unseen(unseenModel);
    unseen.seen = false;
    // Switched on beforehand, so that finding it off afterwards shows that render stopped it
    // although the unit returned without drawing.
    unseen.getStats()->weaponTrailOn = true;
    unseen.render(*context);
    CProbeModel hiddenModel(core);
    CDrawnUnit hidden(hiddenModel);
    hidden.set_enabled(false);
    hidden.setVisible(false);
    hidden.getStats()->weaponTrailOn = true;
    hidden.render(*context);
    EXPECT_TRUE(unseenModel.draws.empty());
    EXPECT_TRUE(hiddenModel.draws.empty());
    EXPECT_EQ(batch.getQueue().size(), 0u);
    EXPECT_FALSE(unseen.getStats()->weaponTrailOn);
    EXPECT_FALSE(hidden.getStats()->weaponTrailOn);
    EXPECT_FALSE(unseen.isShown()) << "the unit knows it was out of view";
}

TEST_F(UnitRenderingTest, HeldPropsAreDrawnWithTheJointsSwitchForLivingUnitsTheEnemySees)
{
    CPropManager props;
    ASSERT_TRUE(props.loadFile("data/geometry/items/props.xml"));
    CProp& sword = *props.findProp("sword");
    CCamera camera;
    camera.lookAt(TPoint(0.0f, 1.0f, -5.0f), TPoint(0.0f, 1.0f, 0.0f));
    camera.apply(*context, false);
    context->camera = &camera;
    // With the weapons collector on, a drawn prop waits as a pending instance until the prop
    // manager renders. The test counts those instances to see whether the unit handed its sword
    // over.
    context->r_weapons_collector = true;
    const struct {
        bool joints;
        bool seenByEnemies;
        bool dead;
        bool drawn;
    } cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false},
    };
    for (const auto& c : cases) {
        // Draws what the previous case left pending and so brings the count back to zero.
        props.render(*context);
        context->r_joints = c.joints;
        CProbeModel model(core);
        CDrawnUnit unit(model);
        CUnitStats& stats = *unit.getStats();
        stats.equipInSlot(CCoreUnit::RHAND, "sword", &props);
        // Hangs the sword on the first joint by hand. An index of -1 means no joint, which is the
        // case after the loop.
        stats.handSlots[CCoreUnit::RHAND].jointIndex = 0;
        stats.weaponTrailOn = true;
        unit.set_visible_to_enemies(c.seenByEnemies);
        if (c.dead)
            unit.die(true);
        unit.render(*context);
        EXPECT_EQ(sword.getPendingInstances(), c.drawn ? 1u : 0u)
            << "joints " << c.joints << ", seen " << c.seenByEnemies << ", dead " << c.dead;
        EXPECT_EQ(stats.weaponTrailOn, c.drawn) << "the trails stop with the props";
    }
    // A prop whose slot hangs on no joint is not drawn.
    props.render(*context);
    CProbeModel model(core);
    CDrawnUnit unit(model);
    unit.getStats()->equipInSlot(CCoreUnit::RHAND, "sword", &props);
    unit.getStats()->handSlots[CCoreUnit::RHAND].jointIndex = -1;
    unit.render(*context);
    EXPECT_EQ(sword.getPendingInstances(), 0u);
    props.render(*context);
}

// Rows are ten apart. The extra status alone moves the row by 10, from 50 to 60 and then 70. With
// the status view on as well a unit takes 60: five lines of 10 and the same 10 as before, which
// leads from 70 to 130.
TEST_F(UnitRenderingTest, DebugTextContinuesDownwardsFromRowFiftyUnitByUnit)
{
    CProbeModel model(core);
    CDrawnUnit unit(model);
    EXPECT_EQ(CUnitInstance::getUnitDebugTextRow(), 50);
    unit.render(*context);
    EXPECT_EQ(CUnitInstance::getUnitDebugTextRow(), 50) << "no debug view, no row used";
    context->r_unit_status_extra = true;
    unit.render(*context);
    EXPECT_EQ(CUnitInstance::getUnitDebugTextRow(), 60);
    unit.render(*context);
    EXPECT_EQ(CUnitInstance::getUnitDebugTextRow(), 70);
    context->r_unit_status = true;
    unit.render(*context);
    EXPECT_EQ(CUnitInstance::getUnitDebugTextRow(), 130) << "five status lines, then the gap";
    CUnitInstance::resetUnitDebugTextRow();
    EXPECT_EQ(CUnitInstance::getUnitDebugTextRow(), 50);
}

TEST_F(UnitRenderingTest, TheWeaponEffectsAreDrawnAdditivelyWhileTrailsAreOn)
{
    CProbeModel model(core);
    CDrawnUnit unit(model);
    CEffectsProbe controller;
    unit.controller = &controller;
    // Off first: the controller must not be asked at all, which an empty list shows. Once the
    // switch is on, a single call adds a single entry.
    context->r_trails = false;
    unit.renderWeaponEffects(*context);
    EXPECT_TRUE(controller.additive.empty());
    context->r_trails = true;
    unit.renderWeaponEffects(*context);
    ASSERT_EQ(controller.additive.size(), 1u);
    EXPECT_TRUE(controller.additive[0]);
    DWORD blending = TRUE;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, blending);
    EXPECT_EQ(blending, DWORD(FALSE));
}

// The pixels of the small square the tests draw into, over a plain clear.
class UnitPicturesTest : public UnitRenderingTest {
protected:
    // The side in pixels of the corner that is drawn into and compared. The pixel counts the tests
    // expect belong to this size and would have to change with it.
    static constexpr int kSize = 24;

    void SetUp() override
    {
        UnitRenderingTest::SetUp();
        if (HasFatalFailure())
            return;
        camera.setProjection(0.9f, 1.0f, 0.1f, 100.0f);
        // Makes a unit draw at once, so its pixels are in the back buffer when draw reads it, and
        // not waiting in the batch.
        context->r_models_collector = false;
    }
    void TearDown() override
    {
        // The flags are set only after the loading succeeded, so a test that stopped earlier does
        // not unload what it never had. This runs before the base TearDown, while the fixture
        // still holds its engine.
        if (meshesLoaded)
            engine->getStaticMeshes()->unloadMeshes(1);
        if (levelLoaded)
            engine->unloadLevelEnvironment();
        UnitRenderingTest::TearDown();
    }

    void look(const TPoint& eye, const TPoint& at)
    {
        camera.lookAt(eye, at);
        camera.apply(*context, false);
        context->camera = &camera;
        D3DVIEWPORT9 square = {0, 0, kSize, kSize, 0.0f, 1.0f};
        device->SetViewport(square);
    }
    // Clears colour and depth, starts from an identity matrix, runs the drawing and cuts the top
    // left square out of the full back buffer. Each call is thus a picture on its own, and two of
    // them can be compared. A failed readback leaves the size at 0 and gives an empty square.
    std::vector<uint32_t> draw(D3DCOLOR background, const std::function<void()>& drawing)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        context->matrixStack->loadIdentity();
        drawing();
        std::vector<uint32_t> all;
        UINT width = 0, height = 0;
        EXPECT_TRUE(device->readBackBuffer(all, width, height));
        std::vector<uint32_t> square;
        for (int y = 0; y < kSize && size_t(y) < height; ++y)
            for (int x = 0; x < kSize && size_t(x) < width; ++x)
                square.push_back(all[size_t(y) * width + x]);
        return square;
    }
    // The summed channels of the pixels that differ from the background.
    struct TCoverage {
        int pixels = 0;
        long red = 0, green = 0, blue = 0;
        // Pixels clearly redder than blue.
        int warm = 0;
    };
    static TCoverage coverage(const std::vector<uint32_t>& square, D3DCOLOR background)
    {
        TCoverage sum;
        for (uint32_t pixel : square) {
            // Alpha is left out of the comparison. Something drawn in exactly the background
            // colour does not count as covered, so the tests use a background their subject stands
            // out from.
            if ((pixel & 0xFFFFFFu) == (background & 0xFFFFFFu))
                continue;
            ++sum.pixels;
            sum.red += (pixel >> 16) & 0xFF;
            sum.green += (pixel >> 8) & 0xFF;
            sum.blue += pixel & 0xFF;
            // The margin of 8 keeps nearly grey pixels out: a red of 100 counts beside a blue of
            // 90 but not beside 92.
            sum.warm += int((pixel >> 16) & 0xFF) > int(pixel & 0xFF) + 8;
        }
        return sum;
    }

    CCamera camera;
    bool meshesLoaded = false;
    bool levelLoaded = false;
};

TEST_F(UnitPicturesTest, TheSelectionRingSpinsUnderAHighlightedUnitInItsKindsColour)
{
    ASSERT_TRUE(engine->getStaticMeshes()->load("data/base/staticMeshes.xml"));
    meshesLoaded = true;
    look(TPoint(0.0f, 4.0f, -2.5f), TPoint(0.0f, 0.0f, 0.0f));
    CProbeModel model(core);
    CDrawnUnit unit(model);
    unit.setRadius(1.0f);
    unit.set_position(TPoint(0.0f, 0.0f, 0.0f));

    // The spin is static and keeps turning from one ring to the next, so the test works with the
    // difference from here and not with fixed angles.
    const float spin = CUnitInstance::getSelectionRingSpin();
    const std::vector<uint32_t> none = draw(0xFF000000u, [&] { unit.renderSelectionRing(*context); });
    EXPECT_EQ(coverage(none, 0xFF000000u).pixels, 0) << "kind 0 has no ring";
    EXPECT_EQ(CUnitInstance::getSelectionRingSpin(), spin);

    // A selected friend: the light yellow of its variable, made pure blue.
    unit.setSelectionIndicator(2);
    const TCoverage yellow = coverage(draw(0xFF000000u, [&] { unit.renderSelectionRing(*context); }), 0xFF000000u);
    EXPECT_GT(yellow.pixels, 10);
    EXPECT_GT(yellow.red, yellow.blue) << "0xF1EAAB";
    // One ring drawn moves the spin by 0.01, while the call for kind 0 above left it alone.
    EXPECT_NEAR(CUnitInstance::getSelectionRingSpin(), spin + 0.01f, 1e-6f);
    const TVariable* variable = engine->getVariables()->getVariable("r_color_selected_friendly_units");
    ASSERT_NE(variable, nullptr);
    CColorAccessor& selectedFriend = *variable->as<TColor>();
    const TColor defaultColour = selectedFriend.get();
    // With pure blue, any red or green in the ring would have to come from somewhere other than
    // this variable, which is why their sum is expected to be exactly 0.
    selectedFriend.set(TColor(0.0f, 0.0f, 1.0f, 1.0f));
    const TCoverage blue = coverage(draw(0xFF000000u, [&] { unit.renderSelectionRing(*context); }), 0xFF000000u);
    EXPECT_GT(blue.pixels, 10);
    EXPECT_EQ(blue.red + blue.green, 0);
    EXPECT_GT(blue.blue, 0);
    selectedFriend.set(defaultColour);
    DWORD blending = TRUE;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, blending);
    EXPECT_EQ(blending, DWORD(FALSE));
}

TEST_F(UnitPicturesTest, TheVisionConeShowsItsEdgesAndTheTwoPerceptionCircles)
{
    look(TPoint(0.0f, 9.0f, -1.0f), TPoint(0.0f, 0.0f, 0.5f));
    CProbeModel model(core);
    CDrawnUnit unit(model);
    TUnitPerception& perception = unit.getPerception();
    perception.visionDepth = 3.0f;
    perception.visionAperture = 90.0f;
    // The unit is not in combat, so the radius of 1 is the one in use and is drawn in bright red,
    // while 2.5 is drawn in dark red. The wider circle has the longer outline, and so the count of
    // dark pixels has to be the larger one.
    perception.fullRadius = 1.0f;
    perception.fullRadiusInCombat = 2.5f;
    const std::vector<uint32_t> square = draw(0xFF000000u, [&] { unit.drawVisionCone(*context); });
    int white = 0, red = 0, darkRed = 0;
    for (uint32_t pixel : square) {
        // Exact colours are counted, which works because the lines are expected unmixed over the
        // black background.
        white += (pixel & 0xFFFFFFu) == 0xFFFFFFu;
        red += (pixel & 0xFFFFFFu) == 0xFF0000u;
        darkRed += (pixel & 0xFFFFFFu) == 0x7F0000u;
    }
    EXPECT_GT(white, 8) << "the cone's edges";
    EXPECT_GT(red, 4) << "the perception radius in use";
    EXPECT_GT(darkRed, red) << "the wider one of combat";
}

// The militia soldier on the demo level's ground: lit by the ground under it,
// and covered in ice once frozen.
TEST_F(UnitPicturesTest, AUnitIsLitByTheGroundAndLooksFrozenInIce)
{
    engine->loadLevelEnvironment("data/Levels/demo/");
    levelLoaded = true;
    CModelManager& models = *engine->getModels();
    ASSERT_TRUE(models.loadFile("data/geometry/characters/militia/index.xml"));
    CCoreModel* militia = models.getCoreModel("militia");
    ASSERT_NE(militia, nullptr);
    CModelInstance body(*militia);
    body.setTexture(0, *context);
    body.update(0.0f);
    CDrawnUnit unit(body);
    TPoint place(10.0f, 0.0f, 10.0f);
    // Puts the soldier's feet on the terrain, and the camera below is placed relative to this
    // point, so the test does not depend on the height of the demo ground.
    place.y = engine->getTerrainHeight(place);
    unit.set_position(place);
    look(place + TPoint(0.0f, 1.0f, -1.8f), place + TPoint(0.0f, 0.9f, 0.0f));
    const int light = engine->getTerrainLight(place);
    // On a dark spot the soldier would hardly differ from the black background, and the colour
    // counts below would say little.
    ASSERT_GT(light, 40) << "a lit spot of the demo ground";
    CAtmosphere& atmosphere = *engine->getAtmosphere();
    const TColor filter = atmosphere.getModelsFilterColor();
    // A white filter leaves the light as it is, so the model's colour is the ground light repeated
    // in red, green and blue: a light of 100 gives 0xFF646464. The old filter is kept to be put
    // back at the end.
    atmosphere.setModelsFilterColor(TColor(1.0f, 1.0f, 1.0f, 1.0f));

    const D3DCOLOR sky = 0xFF000000u;
    const TCoverage normal = coverage(draw(sky, [&] { unit.render(*context); }), sky);
    EXPECT_EQ(unit.getModelColour(), D3DCOLOR(0xFF000000u | light << 16 | light << 8 | light));
    EXPECT_GT(normal.pixels, 40) << "the soldier fills part of the square";

    unit.setVisualState(CUnitInstance::FROZEN);
    const TCoverage frozen = coverage(draw(sky, [&] { unit.render(*context); }), sky);
    // Ice changes the colours and not the outline, so the number of covered pixels may differ by a
    // tenth at most.
    EXPECT_NEAR(frozen.pixels, normal.pixels, normal.pixels / 10) << "the same shape";
    // Shows that the unfrozen soldier has warm pixels to lose. Without it the zero expected for
    // the frozen one would prove nothing.
    EXPECT_GT(normal.warm, 5) << "the soldier's face, hands and boots";
    EXPECT_EQ(frozen.warm, 0) << "all of him under the ice";
    EXPECT_GT(frozen.blue, frozen.red);

    // The filter colour scales the light per channel; each product keeps its
    // low byte.
    atmosphere.setModelsFilterColor(TColor(0.5f, 2.0f, 0.0f, 1.0f));
    unit.render(*context);
    atmosphere.setModelsFilterColor(filter);
    EXPECT_EQ(unit.getModelColour(),
              D3DCOLOR(0xFF000000u | int(light * 0.5f) << 16 | (int(light * 2.0f) & 0xFF) << 8));
}

} // namespace
