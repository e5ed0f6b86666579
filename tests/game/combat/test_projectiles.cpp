// Arrows in flight: what they strike (bone volumes, shields, magic shields,
// the world), where they stay stuck, and how they are saved.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ProjectileFixture.h"
#include "common/WarningRecorder.h"
#include "engine/math/Angles.h"
#include "game/timed/TimedParticles.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/ParticleTestSupport.h"
#include "models/skinned/ModelInstance.h"
#include "net/LuaCodeParser.h"

namespace {

// Shoots single arrows at units, shields, a wall and the ground, then checks the target's life,
// the projectiles still flying and the script text of the arrows left sticking. A test places its
// units, shoots, and calls fly() to bring the flight to its end before it looks at the outcome.
// Stuck arrows live in the sequencer and not in the projectile manager, so stuck() is read
// separately from the projectile count. The later tests write flying arrows as Lua, run such code
// to rebuild them, and follow the particles tied to an arrow.
class ProjectilesTest : public ProjectileFixture {};

} // namespace

TEST_F(ProjectilesTest, ArrowsStrikeTheBoneVolumesOfTheFirstUnitOnTheirWay)
{
    const struct {
        const char* what;
        // Where the shot passes beside the target's centre.
        float sideOffset;
        bool hits;
    } cases[] = {
        {"through the chest", 0.0f, true},
        {"beside the arm", 2.0f, false},
    };
    for (const auto& c : cases) {
        CUnitInstance& shooter = archer(50, 20);
        CUnitInstance& target = place(red, 50, 40, PI_F);
        // Both shots run along z at chest height. An offset of 0 meets the target at x 50, while 2
        // passes it at x 52.
        ASSERT_NE(shoot(shooter, TPoint(50 + c.sideOffset, 1.2f, 21), TPoint(50 + c.sideOffset, 1.2f, 40)), nullptr);
        fly();
        EXPECT_EQ(projectiles().getCount(), 0u) << c.what;
        // An unhurt unit has a life of 100, so anything below that means the arrow struck.
        EXPECT_EQ(target.getLife() < 100.0f, c.hits) << c.what;
        // The script text names the unit that holds a stuck arrow, so finding the target's id
        // there must agree with the hit.
        EXPECT_EQ(stuck().find("get_unit_by_id(" + std::to_string(target.get_net_id()) + ")") != std::string::npos,
                  c.hits)
            << c.what << ": an arrow that struck stays in the struck bone\n"
            << stuck();
        // The units of a finished case stay in the game. They are moved out of the line of fire,
        // and the sequencer is cleared so that the next case does not find this one's stuck arrow.
        target.set_position(TPoint(90, 0, 90));
        shooter.set_position(TPoint(95, 0, 95));
        sequencer().clear();
    }
}

TEST_F(ProjectilesTest, AComputerArrowThroughAFriendDoesNoHarmAndDoesNotStick)
{
    CUnitInstance& shooter = archer(50, 20);
    CUnitInstance& friendly = place(blue, 50, 40, PI_F);
    shoot(shooter, TPoint(50, 1.2f, 21), TPoint(50, 1.2f, 40));
    fly();
    EXPECT_EQ(friendly.getLife(), 100.0f);
    // stuck() lists arrows in the ground as well as those in units, so an empty text rules out
    // both.
    EXPECT_EQ(stuck(), "");
}

TEST_F(ProjectilesTest, AMagicShieldStopsTheArrowWithoutDamageAndItVanishes)
{
    CUnitInstance& shooter = archer(50, 20);
    CUnitInstance& target = place(red, 50, 40, PI_F);
    // The shot is the same as the one through the chest that does harm in the bone volume test, so
    // this radius is what makes the difference.
    target.getStats()->magicShieldRadius = 2.0f;
    shoot(shooter, TPoint(50, 1.2f, 21), TPoint(50, 1.2f, 40));
    fly();
    EXPECT_EQ(projectiles().getCount(), 0u);
    EXPECT_EQ(target.getLife(), 100.0f);
    EXPECT_EQ(stuck(), "") << "even though the arrow's prop sticks for 8 seconds";
}

TEST_F(ProjectilesTest, AShieldStopsArrowsFromTheFrontOnly)
{
    const struct {
        const char* what;
        bool carriesShield;
        // The shot comes along the shield's facing (+1) or against it (-1).
        float side;
        bool harmed;
    } cases[] = {
        {"a shield bearer shot from the front", true, 1.0f, false},
        {"a shield bearer shot from behind", true, -1.0f, true},
        {"a swordsman without a shield", false, 1.0f, true},
    };
    for (const auto& c : cases) {
        CUnitInstance& target = place(red, 50, 40, PI_F);
        ASSERT_TRUE(target.request_change_weapon("sword")) << c.what;
        ASSERT_TRUE(target.request_change_weapon("shield")) << c.what;
        // An update of zero seconds brings the pose in line with the weapons just taken, without
        // moving time on, before the bone is read.
        target.getBody()->update(0.0f);
        // The shield faces along the first axis of its bone.
        const int shieldBone = target.getStats()->handSlots[CCoreUnit::SHIELD].jointIndex;
        ASSERT_GE(shieldBone, 0) << c.what;
        // The bone matrix is relative to the model, so it is multiplied by the unit's world
        // matrix. Row 0 of the result is then the first axis and row 3 the position.
        const TMatrix bone = target.getModel()->getBoneMatrix(shieldBone) * target.getWorldMatrix();
        // The height is dropped to keep the shot level, which shortens the vector, so it is
        // normalized again: (0.6, 0.8, 0) becomes (0.6, 0, 0) and then (1, 0, 0).
        TPoint facing(bone.m[0][0], 0.0f, bone.m[0][2]);
        facing.normalize();
        const TPoint centre = TPoint(bone.m[3][0], bone.m[3][1], bone.m[3][2]) + facing * props().findProp("shield")->getShieldData().offset;
        // The slot is changed only after bone and centre have been measured, so the swordsman is
        // shot along the same kind of line as the shield bearers.
        if (!c.carriesShield)
            target.getStats()->equipInSlot(CCoreUnit::SHIELD, "", &props());
        CUnitInstance& shooter = archer(10, 10);
        // The path is 40 units long with the shield's centre in its middle. A side of -1 swaps the
        // two ends, so the arrow comes from behind.
        shootStraight(shooter, centre + facing * (20.0f * c.side), centre - facing * (20.0f * c.side));
        fly();
        EXPECT_EQ(target.getLife() < 100.0f, c.harmed) << c.what;
        // The comma and the closing bracket pin the bone number: for bone 7 the text ends in
        // ",7)", which neither bone 17 nor bone 70 would match.
        const std::string shieldHolder =
            "get_unit_by_id(" + std::to_string(target.get_net_id()) + ")," + std::to_string(shieldBone) + ")";
        // An arrow that did harm may stick elsewhere in the body, so for those cases only the
        // shield's bone is ruled out.
        EXPECT_EQ(stuck().find(shieldHolder) != std::string::npos, !c.harmed)
            << c.what << ": a stopped arrow sticks in the shield\n"
            << stuck();
        target.set_position(TPoint(90, 0, 90));
        shooter.set_position(TPoint(95, 0, 95));
        sequencer().clear();
    }
}

TEST_F(ProjectilesTest, TheWorldStopsArrowsThatStickWhereTheyStopped)
{
    const struct {
        const char* what;
        float wallX;
        float endX;
    } cases[] = {
        {"a tree in the way", 60.0f, 60.0f},
        // The arc goes on past the target point until it meets the ground.
        {"the ground beyond the target", 1e9f, 80.0f},
    };
    for (const auto& c : cases) {
        // A wall at 60 stands between the launch at 41 and the target at 70. At 1e9 it is out of
        // reach, and the ground ends the flight instead.
        world.wallX = c.wallX;
        CUnitInstance& shooter = archer(40, 50);
        CProjectile* arrow = shoot(shooter, TPoint(41, 1.0f, 50), TPoint(70, 1.0f, 50));
        ASSERT_NE(arrow, nullptr);
        fly();
        EXPECT_EQ(projectiles().getCount(), 0u) << c.what;
        // Read before the sequencer moves on, since the stuck arrow lasts only for a limited time.
        const std::string left = stuck();
        EXPECT_NE(left.find("new_timed_attached_projectile(tm);"), std::string::npos) << c.what << "\n" << left;
        const size_t at = left.find("tm:set_position(TPoint(");
        ASSERT_NE(at, std::string::npos) << c.what;
        // 23 is the length of "tm:set_position(TPoint(", so the number starts right there, and
        // stof stops at the comma after x.
        const float x = std::stof(left.substr(at + 23));
        if (c.wallX < 1e8f)
            EXPECT_NEAR(x, c.endX, 0.5f) << c.what;
        else
            EXPECT_GT(x, 70.0f) << c.what;
        // Half a second more than the 8 seconds of the prop, so the arrow must be gone.
        sequencer().update(8.5f);
        EXPECT_EQ(stuck(), "") << c.what << ": it stays for the prop's 8 seconds";
        shooter.set_position(TPoint(95, 0, 95));
    }
}

TEST_F(ProjectilesTest, TheStatusRebuildsEveryArrowAndQuotesHostileNames)
{
    // Once the XML is read, the name holds a real quote and the particles hold "]]". Pasted
    // unescaped into a Lua string, either could end it early and run the assignment to hacked.
    std::istringstream hostile("<props count=\"1\"><projectile name=\"x&quot;, nil ) hacked = true --\" "
                               "mesh=\"arrow.imesh\" time_attached=\"2\" particles=\"]] hacked = true --[[\"/></props>");
    ASSERT_TRUE(props().parse(hostile, "props"));
    CUnitInstance& shooter = archer(50, 20);
    const std::string names[] = {"arrow", "x\", nil ) hacked = true --"};
    for (const std::string& name : names) {
        auto* mesh = CEngine::instance()->getStaticMeshes()->createMeshInstance("arrow");
        ASSERT_NE(mesh, nullptr);
        mesh->set_position(TPoint(50, 2, 30));
        // The unique_ptr takes over the raw mesh pointer. Damage 7.5 and elapsed time 0.25 are
        // exact in binary, so they can be compared for equality after the trip through text.
        ASSERT_NE(projectiles().addProjectile(&shooter, name, std::unique_ptr<CMeshInstance>(mesh), "", 7.5f,
                                              std::make_unique<CProjectileTracker>(TPoint(50, 2, 30),
                                                                                   TPoint(50, 2, 60), 1.0f, 45.0f, 0.25f)),
                  nullptr);
    }
    const std::string written = status();
    // Emptied first, so that the two arrows counted below can only come from the script.
    projectiles().clear();
    CLuaCodeParser reader([&](const std::string& code) { game->runScript(code); });
    std::istringstream in(written);
    ASSERT_TRUE(reader.parse(in, "projectiles_status"));
    // A global that was never assigned reads as "nil". Had either text broken out of its quotes,
    // this would be "true".
    EXPECT_EQ(scripter().evaluate("return tostring(hacked)", "test"), "nil");
    ASSERT_EQ(projectiles().getCount(), 2u);
    auto it = projectiles().getProjectiles().begin();
    for (const std::string& name : names) {
        const CProjectile& back = **it++;
        EXPECT_EQ(back.getDefinitionName(), name);
        EXPECT_EQ(back.get_owner(), &shooter);
        EXPECT_EQ(back.getDamage(), 7.5f);
        EXPECT_EQ(back.get_mesh()->get_position().z, 30.0f);
        EXPECT_FLOAT_EQ(back.getPath().getElapsed(), 0.25f);
    }
    // Comparing the second writing with the first also covers values that the loop above does not
    // look at.
    EXPECT_EQ(status(), written) << "read back, the status is written the same";
}

TEST_F(ProjectilesTest, SavedArrowsOfMissingUnitsOrPropsAreLeftOutWithAWarning)
{
    archer(50, 20);
    // The good entry comes last, so it is made only if neither failure before it stops the script.
    // It relies on the archer having id 0, while 99 belongs to no unit.
    const std::string code = "projectile_mesh = new_mesh_instance( \"arrow\" );\n"
                             "add_projectile( get_unit_by_id( 99 ), \"arrow\", projectile_mesh, \"\", 1, "
                             "new_projectile_tracker( TPoint(1,2,3), TPoint(4,5,6), 1, 45, 0 ) );\n"
                             "projectile_mesh = new_mesh_instance( \"arrow\" );\n"
                             "add_projectile( get_unit_by_id( 0 ), \"no_such_prop\", projectile_mesh, \"\", 1, "
                             "new_projectile_tracker( TPoint(1,2,3), TPoint(4,5,6), 1, 45, 0 ) );\n"
                             "projectile_mesh = new_mesh_instance( \"arrow\" );\n"
                             "add_projectile( get_unit_by_id( 0 ), \"arrow\", projectile_mesh, \"\", 1, "
                             "new_projectile_tracker( TPoint(1,2,3), TPoint(4,5,6), 1, 45, 0 ) );\n";
    CWarningRecorder warnings;
    game->runScript(code);
    EXPECT_EQ(projectiles().getCount(), 1u) << "the good one is still made";
    // The warnings come in the order of the statements: first the missing owner, then the unknown
    // prop.
    ASSERT_EQ(warnings.all().size(), 2u);
    EXPECT_NE(warnings.all()[0].find("no owner"), std::string::npos) << warnings.all()[0];
    EXPECT_NE(warnings.all()[1].find("no_such_prop"), std::string::npos) << warnings.all()[1];
}

TEST_F(ProjectilesTest, AnArrowsParticlesFollowItAndDieAwayTheirTimeAfterTheLaunch)
{
    CParticleManager& particles = *CEngine::instance()->getParticles();
    // Sparks that live a second each, emitted again while the arrow flies.
    particles.addCore(coreFromText("sparks", fileText(groupText("count=\"1\" life=\"1000\" cicly=\"1\""))));
    // The prop has to be changed before the shot, as the particles are already expected right
    // after the launch.
    arrow().projectile.particles = "sparks";
    arrow().projectile.life_time_particles_after_hit = 0.7f;
    CUnitInstance& shooter = archer(5, 50);
    // Two seconds of flight, to the ground.
    CProjectile* shot = shootStraight(shooter, TPoint(5, 1, 50), TPoint(95, 0, 50));
    ASSERT_NE(shot, nullptr);
    ASSERT_NE(shot->getParticles(), nullptr);
    // One second is past the 0.7 of the prop but only half of the flight, so particles still
    // present here show that the flight keeps them going. The manager moves the arrow and the
    // sequencer runs the timed effect, so both are stepped.
    for (float t = 0.0f; t < 1.0f; t += kFrame) {
        projectiles().update(kFrame);
        sequencer().update(kFrame);
    }
    EXPECT_EQ(sequencer().getActionCount(CTimedAction::SPACE_POSTFX), 1u) << "they last as long as the flight";
    // The arrow is looked at before fly(), because the manager drops it at the end of its flight
    // and the pointer must not be used after that.
    EXPECT_NEAR(shot->getParticles()->get_particle_instance()->get_position().x, shot->get_mesh()->get_position().x, 0.5f);
    fly();
    EXPECT_EQ(projectiles().getCount(), 0u);
    EXPECT_EQ(sequencer().getActionCount(CTimedAction::SPACE_POSTFX), 0u)
        << "0.7 seconds from the launch are long over at the hit, though the last sparks would live on";
    // The particle manager belongs to the engine's single instance, so the sparks added here are
    // released again.
    particles.releaseAll();
}
