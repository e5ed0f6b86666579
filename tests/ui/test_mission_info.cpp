// The mission timer: a label of its screen showing a mission's time as
// minutes and seconds, counting down or up on the missions' clock, hidden
// while the mission does not exist, and the statement that names the mission
// again in a saved game.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "game/level/Mission.h"
#include "game/level/MissionManager.h"
#include "ui/Label.h"
#include "ui/MissionInfo.h"
#include "ui/UIRenderer.h"
#include "UIFixture.h"

namespace {

// A label that counts how often it is drawn.
class CCountedLabel : public UI::CLabel {
public:
    // Keeps a reference to the caller's counter, which therefore has to outlive every draw of the
    // label.
    explicit CCountedLabel(int& draws) : draws(draws) {}
    void render(UI::CUIRenderer& renderer) override
    {
        ++draws;
        UI::CLabel::render(renderer);
    }

private:
    int& draws;
};

// Runs the missions on a clock the test sets by hand, so a time is reached by assigning the clock
// field, and a frame is then advanced to let the timer refresh its label.
class UIMissionInfo : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        missions = game->getMissionManager();
        // The missions call back for the time whenever they need it, so a later change of the
        // field takes effect without setting the clock again.
        missions->setClock([this] { return clock; });
    }

    // A timeout mission of that limit, started now.
    CMission& startMission(const std::string& name, int limit)
    {
        auto mission = std::make_unique<CTimeoutMission>(*missions);
        mission->name = name;
        mission->time_to_complete = limit;
        // The manager takes over the mission here and the local pointer is empty afterwards, so
        // activation goes through the returned reference. Name and limit are filled in before
        // that, because activation starts the time.
        CMission& added = missions->addMission(std::move(mission));
        added.set_active(true);
        return added;
    }

    UI::CMissionInfo& showTimer(const std::string& attributes)
    {
        showScreen("<ui><screen name=\"s\"><label name=\"time\"/><mission_info name=\"timer\" "
                   "time_control=\"time\" " + attributes + "/></screen></ui>",
                   "s");
        // A cast to a reference throws when the control is of another type, so a wrong factory
        // ends the test here.
        return dynamic_cast<UI::CMissionInfo&>(control("timer"));
    }

    CMissionManager* missions = nullptr;
    float clock = 0.0f;
};

TEST_F(UIMissionInfo, TheLabelShowsTheMissionsTimeDownOrUp)
{
    // Without a time type the timer counts down. At 175 of 300 seconds, 125 remain, shown as
    // 02:05, while counting up shows 02:55. Past the limit, at 400, the remaining time stays at
    // 00:00 instead of going negative.
    const struct {
        const char* timeType;
        int limit;
        float now;
        const char* text;
    } cases[] = {
        {"", 300, 175.0f, "02:05"},       {"desc", 300, 175.0f, "02:05"}, {"asc", 300, 175.0f, "02:55"},
        {"desc", 300, 300.0f, "00:00"},   {"asc", 300, 0.0f, "00:00"},    {"desc", 3600, 1.0f, "59:59"},
        {"desc", 300, 400.0f, "00:00"},
    };
    for (const auto& c : cases) {
        // The clock goes back to zero before the mission starts, so the case's time equals the
        // time elapsed.
        clock = 0.0f;
        startMission("escape", c.limit);
        const std::string type = c.timeType[0] ? std::string("time_type=\"") + c.timeType + "\"" : "";
        UI::CMissionInfo& timer = showTimer("mission_name=\"escape\" " + type);
        UI::CControl& label = control("time");
        EXPECT_FALSE(label.isVisible()) << "hidden until the first update";
        clock = c.now;
        advance(0.1f);
        EXPECT_EQ(label.get_value(), c.text) << c.timeType << " " << c.now;
        EXPECT_TRUE(label.isVisible()) << "shown while the mission exists, whatever its time";
        EXPECT_EQ(timer.getTimeLabel(), &label);
        closeScreen();
        // The next case starts a mission of the same name with its own limit, so the old one has
        // to be gone.
        missions->clear();
    }
}

TEST_F(UIMissionInfo, AMissingMissionHidesTheLabelAndAMissingLabelIsReported)
{
    startMission("escape", 300);
    UI::CMissionInfo& timer = showTimer("");
    UI::CControl& label = control("time");
    advance(0.1f);
    EXPECT_FALSE(label.isVisible()) << "no mission named: nothing to show";
    // A message names the mission to follow and updates the label at once, without waiting for a
    // frame.
    timer.send_msg("escape");
    EXPECT_TRUE(label.isVisible());
    timer.send_msg("nowhere");
    EXPECT_FALSE(label.isVisible());
    // For an unknown mission the next frame writes a zero time, yet the label stays hidden.
    advance(0.1f);
    EXPECT_EQ(label.get_value(), "00:00");
    EXPECT_FALSE(label.isVisible());

    timer.send_msg("escape");
    advance(0.1f);
    EXPECT_TRUE(label.isVisible());
    // The timer finds out about the removal at its next update, hence the frame before the check.
    missions->removeMission("escape");
    advance(0.1f);
    EXPECT_FALSE(label.isVisible()) << "the mission ended";
    closeScreen();

    // The recorder has to exist before the screen is shown, since the missing label is reported
    // while showing.
    CWarningRecorder warnings;
    showScreen("<ui><screen name=\"m\"><mission_info name=\"timer\" time_control=\"clock\"/></screen></ui>", "m");
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_EQ(warnings.all()[0], "MissionInfo: 'timer' shows its time in 'clock', which is not on its screen");
    auto& orphan = dynamic_cast<UI::CMissionInfo&>(control("timer"));
    // A timer without a label still has to take messages and updates without touching one.
    orphan.send_msg("escape");
    advance(0.1f);
    EXPECT_EQ(orphan.getTimeLabel(), nullptr);
    std::ostringstream status;
    orphan.writeStatus(status);
    EXPECT_EQ(status.str(), "") << "nothing to remember without a label";
}

// The label lies in the screen, which draws it; the timer only fills it.
TEST_F(UIMissionInfo, TheTimeIsDrawnOncePerFrame)
{
    // If the timer drew its label as well as the screen, the count would already be 2 after the
    // first frame.
    int draws = 0;
    manager->registerControlFactory("counted_label", [&draws] { return new CCountedLabel(draws); });
    startMission("escape", 300);
    showScreen("<ui><screen name=\"s\"><counted_label name=\"time\"/><mission_info name=\"timer\" "
               "time_control=\"time\" mission_name=\"escape\"/></screen></ui>",
               "s");
    advance(0.1f);
    ASSERT_TRUE(control("time").isVisible());
    TRenderContext context;
    UI::CUIRenderer renderer(context);
    for (int frame = 1; frame <= 3; ++frame) {
        screen->getRoot()->render(renderer);
        EXPECT_EQ(draws, frame);
    }
    closeScreen();
}

// Names with quotes, backslashes and markup come back as they were.
TEST_F(UIMissionInfo, TheStatusStatementQuotesTheNamesAndReadsBack)
{
    // After the markup is resolved the mission's name is m<'\"x. The control is renamed below so
    // that its own name holds quotes as well.
    showTimer("mission_name=\"m&lt;&apos;\\&quot;x\"");
    screen->getRoot()->findControl("timer")->setName("timer \"A\"");
    std::ostringstream status;
    screen->writeStatus(status);
    // In the Lua string a backslash becomes two and a double quote gets one in front, while the
    // apostrophe and the angle bracket stay as they are.
    EXPECT_EQ(status.str(), "initialize_level_ui();\n"
                            "get_ui_game():get_control(\"timer \\\"A\\\"\"):set_values(\"m<'\\\\\\\"x\");");
    game->runScript("function get_ui_game() return { get_control = function( self, name ) read_name = name "
                    "return { set_values = function( self, value ) read_value = value end } end } end "
                    "function initialize_level_ui() end");
    game->runScript(status.str());
    EXPECT_EQ(game->getVariableAsText("read_name"), "timer \"A\"");
    EXPECT_EQ(game->getVariableAsText("read_value"), "m<'\\\"x");
}

} // namespace
