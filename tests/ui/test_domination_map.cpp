// The domination-point map built from small screen files: the flags it makes
// from the level's domination points, where it places them around the
// player's unit, zooming, the colours of sides, captures and the player's
// choice, and the click sent to the server.
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/army/ArmyManager.h"
#include "game/army/ScriptRecordingSession.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "scripting/LuaBindings.h"
#include "ui/DominationMap.h"
#include "ui/UIRenderer.h"
#include "PlayerUnit.h"
#include "UIFixture.h"

namespace {

// Flags of side 0 at (10, 0, 5) and side 1 at (30, 0, 5), a neutral one at
// (20, 0, -15); a crate that is no domination point between them.
const char kItems[] = "<items>"
                      "<item_def name=\"flag\" time_to_take=\"4\" is_domination_point=\"1\" type=\"0\"/>"
                      "<item_def name=\"crate\" type=\"3\"/>"
                      "<item core=\"flag\" position=\"10 0 5\" side=\"0\"/>"
                      "<item core=\"crate\" position=\"15 0 0\"/>"
                      "<item core=\"flag\" position=\"30 0 5\" side=\"1\"/>"
                      "<item core=\"flag\" position=\"20 0 -15\" side=\"-1\"/>"
                      "</items>";

class UIDominationMap : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        register_lua_bindings(game->getScripter()->getState());
        session = new CScriptRecordingSession();
        game->setSession(session);
        TSideDef red;
        red.colour = 0xFFFF0000u;
        TSideDef blue;
        blue.colour = 0xFF0000FFu;
        game->getArmyManager()->createSide("red", red);
        game->getArmyManager()->createSide("blue", blue);
    }
    void TearDown() override
    {
        player.reset();
        UIFixture::TearDown();
    }
    void readItems(const std::string& section)
    {
        std::istringstream stream(section);
        ASSERT_TRUE(game->getItemManager()->parse(stream, "items"));
        warnings.clear(); // the sides' emblems are not loaded here
    }
    UI::CDominationMap& showMap(const std::string& attributes = "")
    {
        const std::string name = "s" + std::to_string(shown++);
        showScreen("<ui><screen name=\"" + name + "\"><domination_points_map name=\"map\" left=\"10\" top=\"20\" "
                   "width=\"40\" height=\"60\" " + attributes + "><img name=\"field\" src=\"\"/><br name=\"old\"/>"
                   "</domination_points_map></screen></ui>",
                   name);
        auto* map = dynamic_cast<UI::CDominationMap*>(&control("map"));
        EXPECT_NE(map, nullptr);
        return *map;
    }
    void placePlayer(const TPoint& position) { player = std::make_unique<CPlayerUnit>(position); }
    std::vector<UI::CDominationFlag*> flags(const UI::CDominationMap& map)
    {
        std::vector<UI::CDominationFlag*> found;
        for (UI::CControl* child : map.getChildren())
            if (auto* flag = dynamic_cast<UI::CDominationFlag*>(child))
                found.push_back(flag);
        return found;
    }
    CItemInstance& point(int index) { return *game->getItemManager()->getDominationPoints().at(size_t(index)); }

    CScriptRecordingSession* session = nullptr;
    std::unique_ptr<CPlayerUnit> player;
    int shown = 0;
    CWarningRecorder warnings;
};

TEST_F(UIDominationMap, Attributes)
{
    const struct {
        const char* attributes;
        float zoomFactor, flagSize;
    } cases[] = {
        {"", 2.0f, 5.0f},
        {"zoom_out_factor=\"3\" flag_size=\"8\"", 3.0f, 8.0f},
        {"zoom_out_factor=\"1.0\"", 1.1f, 5.0f},
        {"flag_size=\"7.9\"", 2.0f, 7.0f},
    };
    for (const auto& c : cases) {
        const UI::CDominationMap& map = showMap(c.attributes);
        EXPECT_EQ(map.getKindName(), "domination_points_map");
        EXPECT_FLOAT_EQ(map.getZoomFactor(), c.zoomFactor) << c.attributes;
        EXPECT_FLOAT_EQ(map.getFlagSize(), c.flagSize) << c.attributes;
        closeScreen();
    }
}

// Showing keeps the battlefield picture, faded, and makes one flag per
// domination point, framed by the points' box until a player unit exists.
TEST_F(UIDominationMap, FlagsOverThePicture)
{
    readItems(kItems);
    UI::CDominationMap& map = showMap();
    ASSERT_EQ(map.getChildren().size(), 4u);
    EXPECT_EQ(map.getChildren()[0]->getName(), "field");
    EXPECT_FLOAT_EQ(map.getChildren()[0]->getColour().a, 127.0f / 255.0f);
    const std::vector<UI::CDominationFlag*> made = flags(map);
    ASSERT_EQ(made.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(made[size_t(i)]->getId(), i);
        EXPECT_EQ(made[size_t(i)]->getKindName(), "domination_point");
        EXPECT_EQ(made[size_t(i)]->getClickListener(), &map);
        EXPECT_EQ(made[size_t(i)]->getCaption().get_value(), "") << "a flag has no caption";
    }
    EXPECT_FLOAT_EQ(map.getExtent(), 24.0f) << "the points span 20 in x, with a margin";
    EXPECT_FLOAT_EQ(map.getCentre().x, 20.0f);
    EXPECT_FLOAT_EQ(map.getCentre().z, -5.0f);
    // (10, 0, 5): u = 0.5 + 10 / 24, w = 0.5 - 10 / 24; a flag 5 percent wide.
    const UI::TUIRect& design = made[0]->getDesignRect();
    EXPECT_NEAR(design.x, (0.5f + 10.0f / 24.0f) * 100.0f - 2.5f, 1e-3f);
    EXPECT_NEAR(design.y, (0.5f - 10.0f / 24.0f) * 100.0f - 2.5f, 1e-3f);
    EXPECT_FLOAT_EQ(design.width, 5.0f);
    // Laid out in the map's own rectangle (x 0.1, y 0.2, 0.4 by 0.6).
    EXPECT_NEAR(made[0]->getRect().x, 0.1f + 0.4f * design.x / 100.0f, 1e-5f);
    EXPECT_NEAR(made[0]->getRect().y, 0.2f + 0.6f * design.y / 100.0f, 1e-5f);
    map.show();
    EXPECT_EQ(flags(map).size(), 3u) << "showing again rebuilds the flags";
    EXPECT_EQ(map.getChildren().size(), 4u);
}

// With a player unit the map centres on it: world x grows to the left, world
// z upward; zooming divides and multiplies the extent.
TEST_F(UIDominationMap, CentredOnThePlayer)
{
    readItems(kItems);
    placePlayer(TPoint(20.0f, 9.0f, 5.0f));
    UI::CDominationMap& map = showMap("zoom_out_factor=\"0.5\"");
    EXPECT_FLOAT_EQ(map.getCentre().x, 20.0f);
    EXPECT_FLOAT_EQ(map.getCentre().z, 5.0f);
    struct TStep {
        const char* message;
        float extent;
        float u30, w20; // u of the flag at x 30, w of the flag at z -15
    };
    const TStep steps[] = {
        {"REFRESH", 24.0f, 0.5f - 10.0f / 24.0f, 0.5f + 20.0f / 24.0f},
        {"ZOOM_OUT", 26.4f, 0.5f - 10.0f / 26.4f, 0.5f + 20.0f / 26.4f},
        {"ZOOM_IN", 24.0f, 0.5f - 10.0f / 24.0f, 0.5f + 20.0f / 24.0f},
        {"PAN", 24.0f, 0.5f - 10.0f / 24.0f, 0.5f + 20.0f / 24.0f},
    };
    for (const TStep& step : steps) {
        map.send_msg(step.message);
        EXPECT_NEAR(map.getExtent(), step.extent, 1e-4f) << step.message;
        EXPECT_NEAR(flags(map)[1]->getDesignRect().x, step.u30 * 100.0f - 2.5f, 1e-3f) << step.message;
        EXPECT_NEAR(flags(map)[2]->getDesignRect().y, step.w20 * 100.0f - 2.5f, 1e-3f) << step.message;
    }
    closeScreen();
    // Extent 40 around a point 10 units to its +x: u = 0.25, left of the middle.
    UI::CDominationMap& wide = showMap("zoom_out_factor=\"1.6666667\"");
    wide.send_msg("ZOOM_OUT");
    EXPECT_NEAR(wide.getExtent(), 40.0f, 1e-4f);
    EXPECT_NEAR(flags(wide)[1]->getDesignRect().x, 25.0f - 2.5f, 1e-3f);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
}

TEST_F(UIDominationMap, ExtentAroundPointsInALine)
{
    const struct {
        const char* items;
        size_t flags;
        float extent, centreZ;
    } cases[] = {
        {"<items><item_def name=\"flag\" is_domination_point=\"1\" type=\"0\"/>"
         "<item core=\"flag\" position=\"4 0 -10\"/><item core=\"flag\" position=\"4 0 30\"/></items>",
         2, 10.0f, 10.0f},
        {"<items><item_def name=\"flag\" is_domination_point=\"1\" type=\"0\"/></items>", 0, 10.0f, 0.0f},
    };
    for (const auto& c : cases) {
        game->getItemManager()->clear();
        readItems(c.items);
        const UI::CDominationMap& map = showMap();
        EXPECT_EQ(flags(map).size(), c.flags);
        EXPECT_FLOAT_EQ(map.getExtent(), c.extent);
        EXPECT_FLOAT_EQ(map.getCentre().z, c.centreZ);
        closeScreen();
    }
}

// A flag takes its side's colour, a point no side holds the picture's own; a
// capture pulses five times over the take; the point the player chose is half
// transparent.
TEST_F(UIDominationMap, FlagColours)
{
    readItems(kItems);
    placePlayer(TPoint());
    UI::CDominationMap& map = showMap();
    const std::vector<UI::CDominationFlag*> made = flags(map);
    const TColor red = made[0]->computeColour();
    EXPECT_FLOAT_EQ(red.r, 1.0f);
    EXPECT_FLOAT_EQ(red.b, 0.0f);
    EXPECT_FLOAT_EQ(red.a, 1.0f);
    EXPECT_FLOAT_EQ(made[1]->computeColour().b, 1.0f);
    TRenderContext context;
    UI::CUIRenderer renderer(context);
    made[1]->render(renderer);
    EXPECT_EQ(made[1]->getColour().toARGB(), 0xFF0000FFu) << "the flag's picture is drawn in its side's colour";
    made[2]->render(renderer);
    EXPECT_EQ(made[2]->getColour().toARGB(), 0xFFFFFFFFu)
        << "a point no side holds shows the flag's own colours, not the default side's black";
    const struct {
        float takeTime; // of 4 seconds: 50 percent, 0 percent, no take
        int alpha;
    } takes[] = {{2.0f, 1}, {0.01f, 255}, {0.0f, 255}};
    for (const auto& take : takes) {
        point(0).setTakeTime(take.takeTime);
        EXPECT_NEAR(made[0]->computeColour().a * 255.0f, float(take.alpha), 1e-3f) << take.takeTime;
    }
    point(0).setTakeTime(2.0f);
    TNetPlayer chosen = *session->getPlayer(0);
    chosen.dpValue = 0;
    session->addPlayer(chosen);
    EXPECT_NEAR(made[0]->computeColour().a * 255.0f, 127.0f, 1e-3f) << "the player's choice wins over the pulse";
    EXPECT_FLOAT_EQ(made[1]->computeColour().a, 1.0f);
    game->getItemManager()->deleteItem(3);
    game->getItemManager()->update(0.0f);
    EXPECT_EQ(made[2]->getPoint(), nullptr) << "a flag whose point left the list draws nothing";
}

// A click runs the level's handler with the flag's point on a server, and
// sends it to the server from a client.
TEST_F(UIDominationMap, ClickCallsTheServer)
{
    readItems(kItems);
    ASSERT_TRUE(game->getScripter()->execute(
        "function on_click_ui_domination_point(point) clicked = point:to_net_code() end", "test"));
    UI::CDominationMap& map = showMap();
    map.receiveMessage(flags(map)[2], "RUN");
    EXPECT_EQ(game->getScripter()->evaluate("return clicked", "test"), "get_item_by_id(3)");
    EXPECT_TRUE(session->sent.empty());
    closeScreen();

    auto* client = new CScriptRecordingSession(true);
    game->setSession(client);
    session = client;
    UI::CDominationMap& remote = showMap();
    remote.receiveMessage(flags(remote)[1], "RUN");
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_EQ(client->sent[0], "-1 on_click_ui_domination_point( get_domination_point_by_id( 1) );");
}

} // namespace
