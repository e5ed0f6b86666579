// The timed actions that show something, in the running program: what each
// one does over its time, what it draws (read back from the presented
// frame) and the Lua text it is visualActionsSaved as, which the game's own bindings run
// again into an equal action.

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <tuple>
#include <string>

#include <cal3d/bone.h>
#include <cal3d/skeleton.h>
#include <luabind/luabind.hpp>
#include "scripting/ScriptHolder.h"

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/cameras/Camera.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/ShaderManager.h"
#include "engine/test_fonts_screen.h"
#include "game/SkinnedTestCore.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedAttachedProjectile.h"
#include "game/timed/TimedCameraBalance.h"
#include "game/timed/TimedCameraVibrate.h"
#include "game/timed/TimedFade.h"
#include "game/timed/TimedMesh.h"
#include "game/timed/TimedModel.h"
#include "game/timed/TimedParticles.h"
#include "game/timed/TimedUnitEffect.h"
#include "game/timed/test_game_fixtures.h"
#include "game/trackers/Tracker.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"
#include "platform/Direct3DDevice9.h"

namespace {

const char kBaseMeshes[] = "data/base/staticMeshes.xml";
const D3DCOLOR kBackground = 0xFFE0E0E0;

// A camera whose shake offset can be read.
class CShakeProbe : public CCamera {
public:
    TPoint shake() const { return shakeOffset; }
};

// A skinned model that stands for a real one: a red upright quad at its
// origin, with what was asked of it.
class CQuadModel : public CModelInstance {
public:
    explicit CQuadModel(CCoreModel& core) : CModelInstance(core) {}
    void update(float dt) override { played += dt; }
    void render(TRenderContext& context) override
    {
        platform::Direct3DVertexShader9* shader = nullptr;
        context.device->GetVertexShader(&shader);
        drewWithShader = shader != nullptr;
        worldAtDraw = *context.matrixStack->getTop();
        meshesDrawn.push_back(getMeshIndex());
        coloursDrawn.push_back(getColor());
        // The fixed-function quad needs the shader off again.
        CShaderManager::unsetShaders();
        const D3DCOLOR red = 0xFFFF0000u;
        const TColouredVertex quad[4] = {{TPoint(-1, 0, 0), red}, {TPoint(1, 0, 0), red}, {TPoint(-1, 2, 0), red},
                                         {TPoint(1, 2, 0), red}};
        disableCulling();
        drawColouredTriangleStrip(quad, 2);
        restoreFaceCulling();
    }
    void blendCycle(int animation, float blendTime) override { cycles.push_back({animation, blendTime}); }

    std::vector<int> meshesDrawn;
    std::vector<D3DCOLOR> coloursDrawn;
    float played = 0.0f;
    bool drewWithShader = false;
    TMatrix worldAtDraw;
    std::vector<std::pair<int, float>> cycles;
};

// The banner's definition: one bone, and a "wave" type whose random pick is
// 41.
class CQuadCore : public CTestSkinnedCore {
public:
    CQuadCore() : CTestSkinnedCore("banner") {}
    int getAnimationTypeId(const std::string& type) const override { return type == "wave" ? 4 : -1; }
    int getRandomAnimation(int type) const override { return type * 10 + 1; }
    CModelInstance* newInstance() const override { return new CQuadModel(const_cast<CQuadCore&>(*this)); }
};

// A particle system that keeps emitting and draws nothing.
class CQuietParticles : public CParticleInstance {
public:
    bool update(float) override { return true; }
    void kill() override {}
    void render(TRenderContext&) override {}
};

class CQuietDefinition : public CParticleSystemCore {
public:
    using CParticleSystemCore::CParticleSystemCore;
    CParticleInstance* newInstance() override
    {
        auto* instance = new CQuietParticles();
        instance->setDefinition(this);
        return instance;
    }
};

// A unit whose skeleton has one bone, lifted and turned, that the test moves.
class CBonyUnit : public CTestUnit {
public:
    using CTestUnit::CTestUnit;
    const CModelInstance* getModel() const override { return &body; }

    // Its one bone, placed by the test.
    struct CBody : public CModelInstance {
        CBody() : CModelInstance(skeleton()) {}
        void placeBone(const TPoint& at)
        {
            CalBone& bone = *getCalModel().getSkeleton()->getBone(0);
            bone.setTranslation(CalVector(at.x, at.y, at.z));
            bone.calculateState();
        }
        static CTestSkinnedCore& skeleton()
        {
            static CTestSkinnedCore core("bony");
            return core;
        }
    } body;
};

std::string visualActionsSaved(const CTimedAction& action)
{
    std::ostringstream out;
    return action.writeLua(out) ? out.str() : "(not visualActionsSaved)";
}

class VisualActionsTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        meshes = CEngine::instance()->getStaticMeshes();
        ASSERT_TRUE(meshes->load(kBaseMeshes));
        camera.setProjection(0.9f, float(width) / float(height), 0.5f, 1000.0f);
        camera.lookAt(TPoint(0, 3, -9), TPoint(0, 0.5f, 0));
        std::filesystem::create_directories("screenshots");
    }

    void TearDown() override
    {
        meshes->unloadMeshes(1);
        ScreenTest::TearDown();
    }

    // The action drawn over a plain background, through the camera.
    TPicture draw(CTimedAction& action)
    {
        return show([&](TRenderContext& renderContext) {
            camera.apply(renderContext, false);
            setRenderMode(renderContext, 0);
            clearTargetAndDepth(kBackground);
            action.render(renderContext);
        });
    }

    // Runs the visualActionsSaved text with the game's bindings and answers the text the
    // rebuilt action saves in its turn.
    std::string resaved(const std::string& text)
    {
        CScripter& scripter = *CGame::instance()->getScripter();
        // Statements first, then the expression that yields the action.
        const size_t split = text.rfind('\n') + 1;
        const std::string code =
            "rebuilt_action = (function() " + text.substr(0, split) + " return " + text.substr(split) + " end)()";
        if (!scripter.runString(code, "test"))
            return "(failed: " + text + ")";
        luabind::object rebuilt = luabind::globals(scripter.getState())["rebuilt_action"];
        CTimedAction* action = luabind::object_cast<CTimedAction*>(rebuilt);
        const std::string again = action ? visualActionsSaved(*action) : "(none)";
        scripter.runString("rebuilt_action = nil collectgarbage()", "test");
        return again;
    }

    StaticMeshManager* meshes = nullptr;
    CCamera camera;
    CSequencer sequencer;
};

size_t countNotBackground(const TPicture& picture)
{
    size_t count = 0;
    for (uint32_t pixel : picture.pixels)
        count += nearColour(pixel | 0xFF000000u, kBackground, 6) ? 0 : 1;
    return count;
}

TEST_F(VisualActionsTest, FadeModesDriveTheAlphaOfAWholeScreenQuad)
{
    const TColor black(0, 0, 0, 0.3f);
    const struct {
        int mode;
        float at;
        float alpha;
    } cases[] = {{CTimedAction::FADE_IN, 0.25f, 0.75f},  {CTimedAction::FADE_IN, 1.0f, 0.0f},
                 {CTimedAction::FADE_OUT, 0.5f, 0.5f},    {CTimedAction::FADE_OUT, 0.0f, 0.0f},
                 {CTimedAction::FADE_CONSTANT, 0.5f, 1.0f}, {0, 0.5f, 0.3f}};
    for (const auto& c : cases) {
        auto* fade = new CTimedFade(&black, c.mode, "");
        sequencer.addAction(fade, 1.0f, 0.0f);
        sequencer.update(c.at);
        EXPECT_FLOAT_EQ(fade->getColour().a, c.alpha) << c.mode << " at " << c.at;
        if (c.at < 1.0f) {
            // Black over the light background, by the alpha, all over the screen.
            const TPicture frame = draw(*fade);
            const auto grey = uint32_t(0xE0 * (1.0f - c.alpha) + 0.5f);
            for (const auto& spot : {std::make_pair(0u, 0u), std::make_pair(width / 2, height / 2),
                                     std::make_pair(width - 1, height - 1)})
                EXPECT_TRUE(nearColour(frame.at(spot.first, spot.second) & 0xFFFFFF, grey * 0x010101u, 3))
                    << c.mode << " at " << c.at << ": " << hexColour(frame.at(spot.first, spot.second));
        }
        sequencer.clear();
    }

    // Components are clamped before they become bytes; no colour is white.
    const TColor bright(2.0f, -1.0f, 0.5f, 1.0f);
    EXPECT_EQ(CTimedFade(&bright, 0, "").getDrawColour(), 0xFFFF0080u);
    EXPECT_EQ(CTimedFade(nullptr, 0, "").getDrawColour(), 0xFFFFFFFFu);
    const TPicture red = draw(*std::make_unique<CTimedFade>(&bright, 0, ""));
    EXPECT_TRUE(nearColour(red.at(width / 3, height / 3) & 0xFFFFFF, 0xFF0080, 3)) << hexColour(red.at(1, 1));
}

TEST_F(VisualActionsTest, FadeTexturesComeFromTheManagerOrFromFilesInsideTheGame)
{
    CTimedFade known(nullptr, CTimedAction::FADE_CONSTANT, "data/textures/shadow.tga");
    EXPECT_NE(known.getTexture(), nullptr);
    EXPECT_EQ(CEngine::instance()->getTextures()->findTexture("data/textures/shadow.tga"), known.getTexture());

    warnings.clear();
    CTimedFade outside(nullptr, CTimedAction::FADE_CONSTANT, "../../etc/passwd");
    EXPECT_EQ(outside.getTexture(), nullptr);
    EXPECT_TRUE(warned("outside the game folder"));
    EXPECT_EQ(CEngine::instance()->getTextures()->findTexture("../../etc/passwd"), nullptr);
    // Still a plain white fade, and visualActionsSaved with the name it was given.
    const TPicture frame = draw(outside);
    EXPECT_TRUE(nearColour(frame.at(width / 2, height / 2) & 0xFFFFFF, 0xFFFFFF, 3));
    EXPECT_EQ(visualActionsSaved(outside), "new_timed_fade( TColor( 1, 1, 1, 1 ), 3, \"../../etc/passwd\" )");
}

TEST_F(VisualActionsTest, TimedMeshStandsInTheWorldAndFadesOut)
{
    auto* mesh = new CTimedMesh("rock", TPoint(0, 0, 0), 0.5f, 0.0f, 0.0f, 1.5f);
    ASSERT_NE(mesh->getMeshInstance(), nullptr);
    EXPECT_EQ(mesh->getMeshInstance()->getColour(), 0xFF000000u) << "no terrain: no light";
    sequencer.addAction(mesh, 2.0f, 0.0f);
    sequencer.update(0.0f);
    const size_t solid = countNotBackground(draw(*mesh));
    EXPECT_GT(solid, size_t(width * height / 100)) << "the rock is in view";

    sequencer.update(1.0f);
    EXPECT_EQ(mesh->getMeshInstance()->getColour() >> 24, 127u) << "255 x 0.5, truncated";
    const TPicture half = draw(*mesh);
    writePicture("screenshots/timed_mesh_half.tga", half.width, half.pixels);
    size_t translucent = 0;
    for (uint32_t pixel : half.pixels) {
        const int grey = int(pixel & 0xFF);
        translucent += grey > 0x30 && grey < 0xB0 ? 1 : 0;
    }
    EXPECT_GT(translucent, solid / 2) << "the background shows through the half-faded rock";

    sequencer.update(0.99f);
    EXPECT_LT(countNotBackground(draw(*mesh)), solid / 10) << "nearly gone";
}

TEST_F(VisualActionsTest, MissingMeshShowsNothingAndIsNotSaved)
{
    CTimedMesh missing("no_such_mesh", TPoint(1, 2, 3), 0, 0, 0, 1);
    EXPECT_EQ(missing.getMeshInstance(), nullptr);
    EXPECT_TRUE(warned("no_such_mesh"));
    EXPECT_FALSE(missing.update(0.1f));
    EXPECT_EQ(countNotBackground(draw(missing)), 0u);
    EXPECT_EQ(visualActionsSaved(missing), "(not visualActionsSaved)");
}

TEST_F(VisualActionsTest, TimedModelPlaysItsAnimationWhereItWasPlaced)
{
    CModelManager models(*textures);
    models.addSkinnedCore(std::make_unique<CQuadCore>());
    CTimedModel banner(&models, "banner", "wave", TPoint(2, 0, 1), float(M_PI / 2));
    auto& model = static_cast<CQuadModel&>(*banner.getModelInstance());
    ASSERT_EQ(model.cycles.size(), 1u);
    EXPECT_EQ(model.cycles[0], std::make_pair(41, 0.0f)) << "a random animation of the type, no blend";
    EXPECT_TRUE(banner.isEndless());
    EXPECT_FALSE(banner.update(0.25f));
    EXPECT_EQ(model.played, 0.25f);

    const TPicture frame = draw(banner);
    EXPECT_TRUE(model.drewWithShader) << "skinned models draw with the skinning shader";
    EXPECT_NEAR(model.worldAtDraw.m[3][0], 2.0f, 1e-5f);
    EXPECT_NEAR(model.worldAtDraw.m[3][2], 1.0f, 1e-5f);
    EXPECT_NEAR(model.worldAtDraw.m[0][2], -1.0f, 1e-5f) << "turned a quarter about Y";
    // The quad shows left of the centre: the camera looks along +z, and x
    // runs to the left of the picture.
    size_t red = 0, redLeft = 0;
    for (unsigned y = 0; y < frame.height; ++y)
        for (unsigned x = 0; x < frame.width; ++x)
            if (nearColour(frame.at(x, y) & 0xFFFFFF, 0xFF0000, 8)) {
                ++red;
                redLeft += x < frame.width / 2 ? 1 : 0;
            }
    EXPECT_GT(red, 200u);
    EXPECT_EQ(redLeft, red) << "placed at x 2";
    EXPECT_EQ(visualActionsSaved(banner), "new_timed_model( \"banner\", \"wave\", TPoint(2,0,1), 1.5708 )");

    // A model that cannot be made is reported and ends the action at once.
    CTimedModel missing(&models, "nobody", "wave", TPoint(), 0.0f);
    EXPECT_TRUE(warned("Error on getNewModelInstance(nobody): Skeleton not defined"));
    EXPECT_TRUE(missing.update(0.1f));
    EXPECT_EQ(countNotBackground(draw(missing)), 0u);
    EXPECT_EQ(visualActionsSaved(missing), "new_timed_model( \"nobody\", \"wave\", TPoint(0,0,0), 0 )");
}

TEST_F(VisualActionsTest, AttachedProjectilesKeepTheirPoseOnWhatTheyStruck)
{
    const TPoint struck(0.5f, 0.5f, 0.0f);
    auto rock = [&](const TPoint& at, float yaw) {
        CMeshInstance* mesh = meshes->createMeshInstance("rock");
        mesh->setTransform(at, yaw, 0.0f, 0.0f, 0.6f);
        return mesh;
    };
    // The picture of the projectile rock where it should now stand.
    auto expected = [&](const TPoint& at, float yaw) {
        CTimedAttachedProjectile free(rock(at, yaw));
        return draw(free);
    };
    auto samePicture = [&](const TPicture& a, const TPicture& b) {
        size_t different = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            different += nearColour(a.pixels[i], b.pixels[i], 8) ? 0 : 1;
        return different < a.pixels.size() / 1000;
    };

    // On a unit's bone: the unit walks 2 along x and the bone lifts by 1.
    CBonyUnit unit(5);
    unit.body.placeBone(TPoint(0, 0.5f, 0));
    CTimedAttachedProjectile onUnit(rock(struck, 0.3f), &unit, 0);
    EXPECT_EQ(onUnit.getMode(), CTimedAttachedProjectile::MODE_UNIT_BONE);
    EXPECT_TRUE(samePicture(draw(onUnit), expected(struck, 0.3f))) << "no jump when it strikes";
    unit.set_position(TPoint(2, 0, 0));
    unit.body.placeBone(TPoint(0, 1.5f, 0));
    EXPECT_GT(countNotBackground(draw(onUnit)), 100u);
    EXPECT_TRUE(samePicture(draw(onUnit), expected(struck + TPoint(2, 1, 0), 0.3f)));
    EXPECT_FALSE(onUnit.update(0.1f));

    // On a mesh: the mesh turns a quarter about its place, taking it along.
    std::unique_ptr<CMeshInstance> wall(rock(TPoint(0, 0, 0), 0.0f));
    CTimedAttachedProjectile onMesh(rock(TPoint(1, 0, 0), 0.0f), wall.get());
    EXPECT_EQ(onMesh.getMode(), CTimedAttachedProjectile::MODE_TARGET_MESH);
    wall->set_yaw(float(M_PI / 2));
    TMatrix turned;
    turned.setRotationY(float(M_PI / 2));
    EXPECT_TRUE(samePicture(draw(onMesh), expected(turned.transformCoord(TPoint(1, 0, 0)), float(M_PI / 2))));
    EXPECT_FALSE(onMesh.update(0.1f));
    wall->setVisible(false);
    EXPECT_TRUE(onMesh.update(0.1f)) << "its target is gone";

    // Removal with the unit's id, for its leaving or its arrows cleared.
    for (const auto& [code, value, removed] : {std::make_tuple(0, 5, true), std::make_tuple(6, 5, true),
                                               std::make_tuple(5, 5, false), std::make_tuple(0, 6, false)})
        EXPECT_EQ(onUnit.matches(code, value), removed) << code << " " << value;
    EXPECT_FALSE(onMesh.matches(0, -1));
}

// Arrows stuck in units, many to a unit, some mirrored and some in the
// terrain's shade: the sequencer draws them gathered, all of one kind
// together, and the picture is the one they make drawn one by one.
TEST_F(VisualActionsTest, StuckProjectilesDrawnTogetherMakeThePictureOfEachDrawnAlone)
{
    constexpr int kUnits = 6;
    constexpr int kPerUnit = 12;
    std::vector<std::unique_ptr<CBonyUnit>> units;
    for (int u = 0; u < kUnits; ++u) {
        units.push_back(std::make_unique<CBonyUnit>(u + 1));
        units.back()->set_position(TPoint(-3.0f + 1.2f * float(u), 0.0f, 0.5f * float(u % 3)));
        units.back()->body.placeBone(TPoint(0.0f, 0.3f, 0.0f));
    }
    for (int a = 0; a < kUnits * kPerUnit; ++a) {
        CBonyUnit& unit = *units[size_t(a % kUnits)];
        CMeshInstance* arrow = meshes->createMeshInstance("rock");
        const float turn = 0.53f * float(a);
        arrow->setTransform(unit.get_position() + TPoint(0.4f * std::cos(turn), 0.2f * float(a % 5), 0.4f * std::sin(turn)),
                            turn, 0.1f * float(a % 7), 0.0f, 0.15f);
        arrow->setFlipX(a % 4 == 1);
        arrow->setColourValue((a / kUnits) % 3 == 0 ? 0xFF808080u : 0xFFFFFFFFu);
        sequencer.addAction(std::make_unique<CTimedAttachedProjectile>(arrow, &unit, 0), 10.0f, 0.0f);
    }
    // The units move on after the strikes, taking their arrows along.
    for (auto& unit : units) {
        unit->set_position(unit->get_position() + TPoint(0.0f, 0.0f, -1.0f));
        unit->body.placeBone(TPoint(0.0f, 0.8f, 0.0f));
    }
    auto picture = [&](bool together, UINT64& draws) {
        sequencer.setGatheringMeshes(together);
        return show([&](TRenderContext& renderContext) {
            camera.apply(renderContext, false);
            setRenderMode(renderContext, 0);
            clearTargetAndDepth(kBackground);
            const UINT64 before = renderContext.device->drawCallCount();
            sequencer.render(renderContext, CTimedAction::SPACE_WORLD);
            draws = renderContext.device->drawCallCount() - before;
        });
    };
    UINT64 aloneDraws = 0, togetherDraws = 0;
    const TPicture alone = picture(false, aloneDraws);
    const TPicture together = picture(true, togetherDraws);
    writePicture("screenshots/stuck_projectiles_together.tga", together.width, together.pixels);
    ASSERT_EQ(alone.pixels.size(), together.pixels.size());
    EXPECT_GT(countNotBackground(alone), alone.pixels.size() / 50) << "the arrows are in view";
    size_t different = 0;
    for (size_t i = 0; i < alone.pixels.size(); ++i)
        different += nearColour(together.pixels[i], alone.pixels[i], 6) ? 0 : 1;
    EXPECT_LE(different, alone.pixels.size() / 100);

    // Alone, one draw per arrow and submesh; together, at most one per
    // submesh of each level of detail, for the plain arrows and for the
    // mirrored ones.
    const StaticMesh& rock = *meshes->getCore("rock");
    size_t levelSubMeshes = rock.getSubMeshes().size();
    for (int level = 0; level < rock.getLODCount(); ++level)
        levelSubMeshes += rock.getLOD(level)->getSubMeshes().size();
    EXPECT_GE(aloneDraws, UINT64(kUnits * kPerUnit));
    EXPECT_LE(togetherDraws, 2u * levelSubMeshes);
    EXPECT_GT(togetherDraws, 0u);
}

// A half-faded mesh between the camera and an arrow added after it: the
// gathered arrow is drawn before whatever draws alone, so it shows through the
// veil as when it was added first, not hidden as when drawn in turn.
TEST_F(VisualActionsTest, GatheredProjectilesAreDrawnBeforeWhatBlendsOverThem)
{
    auto picture = [&](bool arrowFirst, bool gathering) {
        CSequencer own;
        auto addArrow = [&] {
            CMeshInstance* arrow = meshes->createMeshInstance("rock");
            arrow->setTransform(TPoint(0, 0.5f, 0), 0.0f, 0.0f, 0.0f, 0.8f);
            own.addAction(std::make_unique<CTimedAttachedProjectile>(arrow), 10.0f, 0.0f);
        };
        if (arrowFirst)
            addArrow();
        own.addAction(new CTimedMesh("rock", TPoint(0, 1.2f, -3.0f), 0.0f, 0.0f, 0.0f, 2.0f), 2.0f, 0.0f);
        if (!arrowFirst)
            addArrow();
        own.update(1.0f);
        own.setGatheringMeshes(gathering);
        return show([&](TRenderContext& renderContext) {
            camera.apply(renderContext, false);
            setRenderMode(renderContext, 0);
            clearTargetAndDepth(kBackground);
            own.render(renderContext, CTimedAction::SPACE_WORLD);
        });
    };
    auto differing = [](const TPicture& a, const TPicture& b) {
        size_t count = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            count += nearColour(a.pixels[i], b.pixels[i], 6) ? 0 : 1;
        return count;
    };
    const TPicture firstAlone = picture(true, false);
    const size_t onePercent = firstAlone.pixels.size() / 100;
    ASSERT_GT(differing(firstAlone, picture(false, false)), onePercent) << "the veil hides the arrow drawn after it";
    EXPECT_LE(differing(firstAlone, picture(false, true)), onePercent);
}

// With the helpers shown, a projectile stuck to a unit names that unit above
// it. The projectile itself lies behind the camera, so only the name shows.
TEST_F(VisualActionsTest, AnAttachedProjectileNamesItsUnitAmongTheHelpers)
{
    CBonyUnit unit(9);
    CMeshInstance* behind = meshes->createMeshInstance("rock");
    behind->set_position(TPoint(0, 0, -50));
    CTimedAttachedProjectile stuck(behind, &unit, 0);
    auto picture = [&](CTimedAttachedProjectile* action, const char* text) {
        return show([&](TRenderContext& renderContext) {
            camera.apply(renderContext, false);
            setRenderMode(renderContext, 0);
            clearTargetAndDepth(kBackground);
            const bool shown = renderContext.r_helpers;
            renderContext.r_helpers = true;
            if (action)
                action->render(renderContext);
            renderContext.r_helpers = shown;
            if (text)
                drawText3D(unit.get_position() + TPoint(0, 2, 0), renderContext, D3DCOLOR_ARGB(255, 255, 127, 127),
                           text);
        });
    };
    const TPicture withHelpers = picture(&stuck, nullptr);
    EXPECT_GT(countNotBackground(withHelpers), 0u);
    EXPECT_EQ(withHelpers.pixels, picture(nullptr, "A:Unit(9)").pixels);
}

TEST_F(VisualActionsTest, AttachedProjectilesAreSavedAsTheMeshAndWhatHoldsIt)
{
    CMeshInstance* arrow = meshes->createMeshInstance("rock");
    arrow->set_position(TPoint(1, 2, 3));
    arrow->set_rotation(TPoint(0.5f, 0.25f, 0));
    CTimedAttachedProjectile lying(arrow);
    const std::string text = "local tm=new_mesh_instance(\"rock\");\ntm:set_position(TPoint(1,2,3));\n"
                             "tm:set_rotation(0.5,0.25,0);\nlocal tt=new_timed_attached_projectile(tm);\ntt";
    EXPECT_EQ(visualActionsSaved(lying), text);
    EXPECT_EQ(resaved(text), text);

    CTestUnit unit(9);
    unit.set_position(TPoint(0, 0, 4));
    CTimedAttachedProjectile stuck(meshes->createMeshInstance("rock"), &unit, 3);
    EXPECT_EQ(visualActionsSaved(stuck), "local tm=new_mesh_instance(\"rock\");\ntm:set_position(TPoint(0,0,0));\n"
                            "tm:set_rotation(0,0,0);\nlocal tt=new_timed_attached_projectile(tm,get_unit_by_id(9),3);\n"
                            "tt:mtx(0,1,-0,0,-0);tt:mtx(1,-0,1,-0,0);tt:mtx(2,0,-0,1,-0);tt:mtx(3,-0,0,-4,1);tt")
        << "the inverse of the unit's placement at the strike";
    // The offset can be set row by row, as the visualActionsSaved text does.
    stuck.mtx(3, 1, 2, 3, 1);
    stuck.mtx(4, 9, 9, 9, 9);
    EXPECT_EQ(stuck.get_matrix().m[3][1], 2.0f);
    EXPECT_TRUE(warned("no row 4"));

    // A placed mesh of the level stays the level's.
    CScripter& scripter = *CGame::instance()->getScripter();
    meshes->addInstance(meshes->createMeshInstance("rock"));
    EXPECT_FALSE(scripter.runString("refused = new_timed_attached_projectile( get_mesh_instance( 'rock' ) )", "test"));
    EXPECT_TRUE(warned("object already has an owner"));
    scripter.runString("refused = nil collectgarbage()", "test");
    EXPECT_EQ(scripter.evaluate("return get_mesh_instance( 'rock' ):get_position():to_net_code()", "test"),
              "TPoint(0,0,0)");
}

// A unit in view whose body is the red quad.
class CQuadUnit : public CTestUnit {
public:
    using CTestUnit::CTestUnit;
    CModelInstance* getBody() override { return &body; }
    CQuadCore core;
    CQuadModel body{core};
};

TEST_F(VisualActionsTest, UnitEffectsDrawAnExtraPassOfTheUnitsModel)
{
    const struct {
        int kind;
        int space;
    } spaces[] = {{0, CTimedAction::SPACE_BACKBUFFER}, {1, CTimedAction::SPACE_POSTFX},
                  {2, CTimedAction::SPACE_POSTFX},     {3, CTimedAction::SPACE_WORLD}, {7, CTimedAction::SPACE_WORLD}};
    for (const auto& c : spaces)
        EXPECT_EQ(CTimedUnitEffect(nullptr, 0, 0, c.kind, false).getSpace(), c.space) << c.kind;

    // The distortion comes in over the first second of ten and goes over the
    // last; the unit's ground offset follows it, and enemies lose sight of it.
    CQuadUnit unit(3);
    unit.set_position(TPoint(0, 0, 0));
    auto* distortion = new CTimedUnitEffect(&unit, 2, 0, CTimedUnitEffect::KIND_DISTORTION, false);
    EXPECT_EQ(visualActionsSaved(*distortion), "(not visualActionsSaved)");
    sequencer.addAction(distortion, 10.0f, 0.0f);
    const struct {
        float step;
        float level;
    } curve[] = {{0.5f, 0.5f}, {0.5f, 1.0f}, {4.0f, 1.0f}, {4.0f, 1.0f}, {0.25f, 0.75f}, {0.25f, 0.5f}};
    for (const auto& point : curve) {
        sequencer.update(point.step);
        EXPECT_NEAR(distortion->getDistortionLevel(), point.level, 1e-4f) << distortion->getElapsed();
    }
    EXPECT_EQ(unit.getVisualState(), CUnitInstance::EFFECT_PASS);
    EXPECT_FALSE(unit.isVisibleToEnemies());
    unit.body.setColor(0xFF8040C0u);
    draw(*distortion);
    EXPECT_NEAR(unit.getGroundOffsetFactor(), 0.5f, 1e-4f);
    ASSERT_EQ(unit.body.meshesDrawn.size(), 1u);
    EXPECT_EQ(unit.body.meshesDrawn[0], 2) << "the effect's mesh of the model";
    EXPECT_EQ(unit.body.coloursDrawn[0], 0xFF402060u) << "darkened by the level, opaque";
    EXPECT_EQ(unit.body.getMeshIndex(), 0) << "restored";
    EXPECT_EQ(unit.body.getColor(), 0xFF8040C0u);
    sequencer.update(1.0f);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
    EXPECT_EQ(unit.getVisualState(), CUnitInstance::NORMAL);
    EXPECT_TRUE(unit.isVisibleToEnemies());

    // A glow marks the model for good; a copy keeps the state it set.
    auto* glow = new CTimedUnitEffect(&unit, 1, 0, CTimedUnitEffect::KIND_ADDITIVE_GLOW, true);
    sequencer.addAction(glow, 1.0f, 0.0f);
    sequencer.update(5.0f);
    EXPECT_EQ(sequencer.getActionCount(), 1u) << "endless";
    EXPECT_GT(countNotBackground(draw(*glow)), 100u) << "the body is drawn";
    EXPECT_TRUE(unit.body.needsNormals());
    // Out of the camera's view nothing is drawn.
    unit.set_position(TPoint(0, 0, -100));
    const size_t drawn = unit.body.meshesDrawn.size();
    draw(*glow);
    EXPECT_EQ(unit.body.meshesDrawn.size(), drawn);
    sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, 4);
    EXPECT_EQ(sequencer.getActionCount(), 1u);
    sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, 3);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
    EXPECT_EQ(unit.getVisualState(), CUnitInstance::EFFECT_PASS) << "only the distortion resets the state";
}

// A unit whose body is the militia soldier.
class CMilitiaUnit : public CTestUnit {
public:
    explicit CMilitiaUnit(CCoreModel& core) : CTestUnit(5), body(core) {}
    CModelInstance* getBody() override { return &body; }
    CModelInstance body;
};

// The soldier under the distortion, over a scene of blue stripes, on green
// in its upper half and on black in its lower: as the effect comes in he is
// drawn as he is; at its full he is the scene behind him, bent through his
// shape.
TEST_F(VisualActionsTest, AUnitUnderTheDistortionShowsTheSceneBehindItBent)
{
    CModelManager& models = *CEngine::instance()->getModels();
    ASSERT_TRUE(models.loadFile("data/geometry/characters/militia/index.xml"));
    CCoreModel* militia = models.getCoreModel("militia");
    ASSERT_NE(militia, nullptr);
    CMilitiaUnit unit(*militia);
    unit.body.setTexture(0, *context);
    unit.body.update(0.0f);
    unit.set_position(TPoint(0, 0, 0));
    camera.lookAt(TPoint(0.0f, 1.0f, -2.5f), TPoint(0.0f, 0.9f, 0.0f));
    auto* distortion = new CTimedUnitEffect(&unit, 0, 0, CTimedUnitEffect::KIND_DISTORTION, false);
    sequencer.addAction(distortion, 10.0f, 0.0f);
    sequencer.update(0.0f);

    // From its start the frames are drawn off screen, so that there is a
    // picture of the scene to bend.
    CEngine& engine = *CEngine::instance();
    const CRenderTarget* drawnInto = nullptr;
    const int middle = int(height) / 2;
    const auto drawOverTheScene = [&](bool withUnit) {
        return show([&](TRenderContext& renderContext) {
            drawnInto = engine.getCurrentTarget();
            clearTargetAndDepth(0xFF000000u);
            std::vector<D3DRECT> stripes;
            for (int x = 0; x < int(width); x += 8)
                stripes.push_back({x, 0, x + 4, int(height)});
            const D3DRECT upper = {0, 0, int(width), middle};
            renderContext.device->Clear(1, &upper, D3DCLEAR_TARGET, 0xFF00C000u, 1.0f, 0);
            renderContext.device->Clear(DWORD(stripes.size()), stripes.data(), D3DCLEAR_TARGET, 0xFF0000C0u, 1.0f, 0);
            engine.presentSceneTarget();
            camera.apply(renderContext, false);
            setRenderMode(renderContext, 1);
            if (withUnit)
                distortion->render(renderContext);
        });
    };
    const TPicture scene = drawOverTheScene(false);
    const TPicture arriving = drawOverTheScene(true);
    sequencer.update(5.0f);
    ASSERT_EQ(distortion->getDistortionLevel(), 1.0f);
    const TPicture full = drawOverTheScene(true);
    EXPECT_EQ(drawnInto, engine.getSceneTargetA());
    sequencer.update(5.1f);
    ASSERT_EQ(sequencer.getActionCount(), 0u);
    show([&](TRenderContext&) { drawnInto = engine.getCurrentTarget(); });
    EXPECT_EQ(drawnInto, engine.getBackBufferTarget()) << "once it is over, straight into the back buffer again";

    ASSERT_EQ(scene.pixels.size(), full.pixels.size());
    // Pushed by no more than a few stripes, the picture comes from the same
    // half of the scene away from the line between them.
    const int band = 24;
    int shape = 0, warm = 0, red = 0, bent = 0, otherHalf = 0, changedOutside = 0;
    for (size_t i = 0; i < scene.pixels.size(); ++i) {
        const uint32_t behind = scene.pixels[i], pixel = full.pixels[i];
        if (nearColour(arriving.pixels[i], behind, 2)) {
            changedOutside += !nearColour(pixel, behind, 2);
            continue;
        }
        ++shape;
        warm += int((arriving.pixels[i] >> 16) & 0xFF) > int(arriving.pixels[i] & 0xFF) + 8;
        red += ((pixel >> 16) & 0xFF) > 8;
        bent += !nearColour(pixel, behind, 24);
        const int row = int(i / scene.width);
        const int green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
        if (row < middle - band)
            otherHalf += std::abs(green + blue - 0xC0) > 12;
        else if (row >= middle + band)
            otherHalf += green > 4;
    }
    EXPECT_GT(shape, 2000) << "the soldier stands in the picture";
    EXPECT_GT(warm, shape / 20) << "as the effect comes in: his face, hands and boots";
    EXPECT_EQ(red, 0) << "at its full: the scene's colours only, neither magenta nor the soldier's";
    EXPECT_GT(bent, shape / 4) << "the stripes behind him pushed aside";
    EXPECT_EQ(otherHalf, 0) << "the scene behind him, the right way up";
    EXPECT_EQ(changedOutside, 0) << "nothing beside him";
}

TEST_F(VisualActionsTest, CameraShakesOffsetOneFrameOfTheView)
{
    CShakeProbe probe;
    // A decaying vertical shake of amplitude 2 and frequency 3 over 1 second.
    for (float at : {0.1f, 0.5f, 1.0f}) {
        auto* vibrate = new CTimedCameraVibrate(2.0f, 3.0f, &probe);
        sequencer.addAction(vibrate, 1.0f, 0.0f);
        sequencer.update(at);
        vibrate->render(*context);
        const TPoint offset = probe.shake();
        EXPECT_NEAR(offset.y, std::exp(-5.0f * at) * std::sin(at * 3.0f) * 2.0f, 1e-5f) << at;
        EXPECT_EQ(offset.x, 0.0f);
        EXPECT_EQ(offset.z, 0.0f);
        // Applying the view consumes the offset.
        probe.apply(*context, false);
        EXPECT_EQ(probe.shake().y, 0.0f);
        sequencer.clear();
    }

    // The sway follows the game clock on its two frequencies, endlessly.
    CTimedCameraBalance balance(0.5f, 2.0f, 3.0f, &probe);
    EXPECT_TRUE(balance.isEndless());
    const float savedTime = context->gameTime;
    context->gameTime = 0.7f;
    balance.render(*context);
    context->gameTime = savedTime;
    const float a1 = 2.0f * 0.7f, a2 = 3.0f * 0.7f;
    EXPECT_NEAR(probe.shake().x, std::sin(a2) * 0.5f * std::cos(a1), 1e-5f);
    EXPECT_NEAR(probe.shake().y, 0.5f * std::sin(a2), 1e-5f);
    EXPECT_NEAR(probe.shake().z, std::cos(a2) * std::sin(a1) * 0.5f, 1e-5f);

    // Without a camera of its own, the camera that renders shakes.
    CShakeProbe rendering;
    CCamera* previous = context->camera;
    context->camera = &rendering;
    CTimedCameraVibrate(1.0f, 10.0f, nullptr).render(*context);
    context->camera = previous;
    EXPECT_EQ(rendering.shake().y, 0.0f) << "sin(0): no offset at its first instant";
    CTimedCameraBalance(1.0f, 1.0f, 1.0f, nullptr).render(*context);
}

TEST_F(VisualActionsTest, SavedTextRebuildsAnEqualAction)
{
    const TColor dusk(0.1f, 0.2f, 0.3f, 0.5f);
    const struct {
        std::unique_ptr<CTimedAction> action;
        std::string text;
    } cases[] = {
        {std::make_unique<CTimedFade>(&dusk, CTimedAction::FADE_OUT, ""),
         "new_timed_fade( TColor( 0.1, 0.2, 0.3, 0.5 ), 2, \"\" )"},
        {std::make_unique<CTimedFade>(nullptr, 7, "data/textures/shadow.tga"),
         "new_timed_fade( TColor( 1, 1, 1, 1 ), 7, \"data/textures/shadow.tga\" )"},
        {std::make_unique<CTimedMesh>("rock", TPoint(1, 2.5f, -3), 1.5f, 0.25f, -0.5f, 2.0f),
         "new_timed_mesh( \"rock\", TPoint(1,2.5,-3), 1.5, 0.25, -0.5, 2 )"},
        {std::make_unique<CTimedCameraVibrate>(0.5f, 20.0f, false), "new_timed_camera_vibrate( 0.5, 20, false )"},
        {std::make_unique<CTimedCameraVibrate>(0.5f, 20.0f, true), "new_timed_camera_vibrate( 0.5, 20, true )"},
        {std::make_unique<CTimedCameraBalance>(0.2f, 1.0f, 1.5f, true), "new_timed_camera_balance( 0.2, 1, 1.5, true )"},
        {std::make_unique<CTimedModel>("villager", "work", TPoint(4, 0, -2), 0.5f),
         "new_timed_model( \"villager\", \"work\", TPoint(4,0,-2), 0.5 )"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visualActionsSaved(*c.action), c.text);
        EXPECT_EQ(resaved(c.text), c.text);
    }

    // Particles come back with their tracker and placement.
    CParticleManager& particles = *CEngine::instance()->getParticles();
    particles.addCore(std::make_unique<CQuietDefinition>("smoke"));
    const std::string smoke = resaved("local p = new_timed_particles( \"smoke\", new_fixed_loc_tracker( TPoint( 1, 2, 3 ) ) );\n"
                                      "p:get_particle_instance( ):set_direction( TPoint( 0, 1, 0 ) );\n"
                                      "p:get_particle_instance( ):set_scale( 2 );\np");
    EXPECT_EQ(smoke, "local tmp_particles = new_timed_particles( \"smoke\", new_fixed_loc_tracker( TPoint(1,2,3) ) );\n"
                     "tmp_particles:get_particle_instance( ):set_position( TPoint(1,2,3) );\n"
                     "tmp_particles:get_particle_instance( ):set_direction( TPoint(0,1,0) );\n"
                     "tmp_particles:get_particle_instance( ):set_scale( 2 );\n"
                     "tmp_particles");
    EXPECT_EQ(resaved(smoke), smoke);
    EXPECT_EQ(resaved("local p = new_timed_particles( \"smoke\", new_fixed_loc_tracker( TPoint( 1, 2, 3 ) ) );\n"
                      "p:disable_sequencer_save( );\np"),
              "(not visualActionsSaved)");
    particles.releaseAll();
    // A sway on whichever camera renders is not visualActionsSaved.
    EXPECT_EQ(visualActionsSaved(CTimedCameraBalance(0.2f, 1.0f, 1.5f, false)), "(not visualActionsSaved)");
    EXPECT_EQ(resaved("new_timed_fade( nil, 1, \"\" )"), "new_timed_fade( TColor( 1, 1, 1, 1 ), 1, \"\" )");
}

TEST_F(VisualActionsTest, FixedParticlesBurnOnTheTopStatesSequencerUntilTheyAreGone)
{
    CParticleManager& particles = *CEngine::instance()->getParticles();
    particles.addCore(std::make_unique<CQuietDefinition>("smoke"));
    CGame& game = *CGame::instance();
    EXPECT_EQ(game.launchFixedParticles("smoke", TPoint(1, 2, 3)), nullptr)
        << "the drawing state runs no sequencer: nothing is launched";
    EXPECT_TRUE(warnings.any("No sequencer runs to launch the particles 'smoke'"));

    game.getStateStack().push(new CSequencerTestState("sequencer_screen"));
    CSequencer& running = *game.getSequencer();
    CParticleInstance* smoke = game.launchFixedParticles("smoke", TPoint(1, 2, 3));
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->getSystemName(), "smoke");
    EXPECT_EQ(smoke->get_position().to_net_code(), "TPoint(1,2,3)");
    EXPECT_EQ(running.getActionCount(), 1u);
    running.update(30.0f);
    EXPECT_EQ(running.getActionCount(), 1u) << "no duration: it lasts while its particles live";
    EXPECT_EQ(smoke->get_position().to_net_code(), "TPoint(1,2,3)") << "held on its spot";

    // From the scripts; an undefined system gives nil and its action ends at once.
    CScripter& scripter = *game.getScripter();
    ASSERT_TRUE(scripter.runString("fixed = launch_fixed_particles( 'smoke', TPoint( 4, 0, -2 ) )\n"
                                   "fixed:set_scale( 2 )\n"
                                   "missing = launch_fixed_particles( 'no_such_smoke', TPoint( 0, 0, 0 ) )",
                                   "test"));
    EXPECT_EQ(scripter.evaluate("return tostring( missing == nil )", "test"), "true");
    EXPECT_EQ(running.getActionCount(), 3u);
    running.update(0.1f);
    EXPECT_EQ(running.getActionCount(), 2u);
    scripter.runString("fixed = nil missing = nil collectgarbage()", "test");
    EXPECT_EQ(running.getActionCount(), 2u) << "the scripts never owned the instance";
    game.getStateStack().pop();
    particles.releaseAll();
}

} // namespace
