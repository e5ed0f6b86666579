// The particles control: where its system starts on a 2D screen and on the
// named point of a viewport's mesh, how messages replace it, and the camp
// fire drawn inside a viewport.
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "ui/ScreenOnHarness.h"
#include "ui/UIObject3D.h"
#include "ui/UIParticles.h"

namespace {

// Checks particle controls on a screen with the engine behind it, comparing positions by their
// text and, in the last test, looking at the drawn pixels.
class ParticlesTest : public ScreenOnHarnessTest {
protected:
    void SetUp() override
    {
        ScreenOnHarnessTest::SetUp();
        // A fatal assertion in the base set-up only leaves that function, so without this check
        // the code below would go on with an engine that may not be ready.
        if (HasFatalFailure())
            return;
        CParticleManager* particles = CEngine::instance()->getParticles();
        // The definitions are loaded only if the fire is not known yet, so an engine that already
        // has them does not read the file again.
        if (!particles->getCore("camp_fire")) {
            ASSERT_TRUE(particles->load("data/effects/particle_systems.xml"));
        }
    }

    // Gives the position as text, or "none" when the control runs no system, so both outcomes fit
    // one table column.
    static std::string at(const UI::CUIParticles& control)
    {
        return control.getParticles() ? control.getParticles()->get_position().to_net_code() : "none";
    }
};

TEST_F(ParticlesTest, TheSystemStartsAtTheCentreOrOnTheParentsNamedPoint)
{
    showScreen("<ui><screen name=\"s\">"
               "<particles name=\"plain\" value=\"camp_fire\" left=\"10\" top=\"20\" width=\"40\" height=\"20\"/>"
               "<particles name=\"moved\" value=\"camp_fire\" offset=\"0.5 0.25 2\" scale=\"3\" width=\"50\" "
               "height=\"50\"/>"
               "<viewport name=\"v\"><model name=\"m\">"
               "<particles name=\"on_model\" value=\"camp_fire\" named_point=\"hand\" offset=\"1 2 3\"/></model>"
               "<mesh name=\"mesh\" value=\"no_such_mesh\"><particles name=\"missing\" value=\"camp_fire\" named_point=\"chimney\" "
               "offset=\"0 1 0\"/></mesh></viewport>"
               "<particles name=\"unknown\" value=\"no_such_fire\"/><particles name=\"idle\"/>"
               "</screen></ui>");
    // Screen height runs down but the system's y runs up, and the offset is added to the centre.
    // For "plain" the centre is 0.3 across and 0.3 down, giving y 0.7. For "moved" it is (0.25,
    // 0.75), and the offset makes it (0.75, 1, 2). Without a point to stand on, a system in the
    // viewport starts at its bare offset.
    const struct {
        const char* name;
        const char* position;
    } cases[] = {
        {"plain", "TPoint(0.3,0.7,0)"},
        {"moved", "TPoint(0.75,1,2)"},
        {"on_model", "TPoint(1,2,3)"}, // a model's named points are not looked for
        {"missing", "TPoint(0,1,0)"},
        {"unknown", "none"},
        {"idle", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(control<UI::CUIParticles>(c.name)), c.position) << c.name;
    EXPECT_FLOAT_EQ(control<UI::CUIParticles>("moved").getParticles()->getParticleScale(), 3.0f);
    EXPECT_TRUE(warned("Particles system 'no_such_fire' not found"));
    EXPECT_TRUE(warned("NamedPoint 'chimney' not found"));
}

TEST_F(ParticlesTest, MovingTheControlMovesASystemWithoutANamedPoint)
{
    showScreen("<ui><screen name=\"s\"><particles name=\"p\" value=\"camp_fire\" offset=\"0 0 1\"/></screen></ui>");
    auto& particles = control<UI::CUIParticles>("p");
    // The new rectangle's centre is 0.25 across and 0.25 down, so y becomes 0.75. The z of 1 from
    // the offset is kept.
    particles.setLayoutRect(UI::TUIRect{0.0f, 0.0f, 0.5f, 0.5f});
    EXPECT_EQ(at(particles), "TPoint(0.25,0.75,1)");
}

TEST_F(ParticlesTest, MessagesReplaceTheSystemAndHidingEndsIt)
{
    showScreen("<ui><screen name=\"s\"><particles name=\"p\" value=\"camp_fire\"/></screen></ui>");
    auto& particles = control<UI::CUIParticles>("p");
    const CParticleInstance* first = particles.getParticles();
    ASSERT_NE(first, nullptr);
    particles.send_msg("camp_fire");
    ASSERT_NE(particles.getParticles(), nullptr);
    EXPECT_EQ(particles.getParticles()->getCore()->getCoreName(), "camp_fire");
    // An unknown name still ends the running system, leaving none, and is reported.
    particles.send_msg("no_such_fire");
    EXPECT_EQ(particles.getParticles(), nullptr);
    EXPECT_TRUE(warned("Particles system 'no_such_fire' not found"));
    // A system is started again first, so that the empty message has something to end. The same
    // goes for the hiding below.
    particles.send_msg("camp_fire");
    particles.send_msg("");
    EXPECT_EQ(particles.getParticles(), nullptr) << "an empty message only ends the system";
    particles.send_msg("camp_fire");
    // Hiding the root has to reach the control inside it.
    screen->getRoot()->hide();
    EXPECT_EQ(particles.getParticles(), nullptr);
}

TEST_F(ParticlesTest, TheCampFireBurnsInsideItsViewport)
{
    showScreen("<ui><screen name=\"s\"><viewport name=\"v\" left=\"25\" top=\"25\" width=\"50\" height=\"50\" "
               "source=\"0 1 4\" target=\"0 0.8 0\" bgcolor=\"0 0 0 0\">"
               "<particles name=\"fire\" value=\"camp_fire\"/></viewport></screen></ui>");
    // Thirty steps of a thirtieth make one second of burning, enough for particles to be in the
    // air when the picture is taken.
    for (int frame = 0; frame < 30; ++frame)
        screen->getRoot()->update(1.0f / 30.0f);
    const TPicture frame = drawScreen();
    // The viewport covers the middle half each way. The right and bottom bounds are exclusive, so
    // the pixels just past the edge count as outside.
    const unsigned left = width / 4, right = width * 3 / 4, top = height / 4, bottom = height * 3 / 4;
    size_t lit = 0, outside = 0;
    for (unsigned y = 0; y < frame.height; ++y)
        for (unsigned x = 0; x < frame.width; ++x) {
            // The mask drops the alpha byte, so a black pixel counts as dark whatever its alpha.
            const bool dark = (frame.at(x, y) & 0xFFFFFFu) == 0;
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            (inside ? lit : outside) += dark ? 0 : 1;
        }
    EXPECT_GT(lit, 200u) << "flames and smoke in the viewport";
    // Not one lit pixel may lie outside, which shows that the fire is clipped to the viewport.
    EXPECT_EQ(outside, 0u);
}

} // namespace
