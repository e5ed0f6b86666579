// The compass control built from small screen files: its attributes, the
// markers it places around the dial against the camera's yaw and the
// targets' distance, the glow of new targets, and the dial's place.
#include <cmath>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/army/ArmyManager.h"
#include "game/orders/FormationFixture.h"
#include "ui/Compass.h"
#include "ui/CompassControl.h"
#include "PlayerUnit.h"
#include "UIDeviceFixture.h"

namespace {

constexpr float kPi = 3.14159265f;

class UICompassControl : public UIFixture {
protected:
    UI::CCompassControl& showCompass(const std::string& attributes,
                                     const std::string& place = "width=\"10\" height=\"10\"")
    {
        const std::string name = "s" + std::to_string(shown++);
        showScreen("<ui><screen name=\"" + name + "\"><compass name=\"compass\" left=\"20\" top=\"10\" " + place +
                       " " + attributes + "/></screen></ui>",
                   name);
        auto* compass = dynamic_cast<UI::CCompassControl*>(&control("compass"));
        EXPECT_NE(compass, nullptr);
        return *compass;
    }
    CCompass& compass() { return *game->getCompass(); }
    // A target registered at game time 0, `ahead` units in front of the
    // origin along the yaw.
    void registerAt(float yaw, float ahead, int tag)
    {
        compass().registerEntry(TCompassEntry(TPoint(std::sin(yaw) * ahead, 3.0f, std::cos(yaw) * ahead)), tag);
    }

    CWarningRecorder warnings;
    int shown = 0;
};

TEST_F(UICompassControl, AttributesAndDial)
{
    const UI::CCompassControl& plain = showCompass("color=\"0.5 0.25 1 0.75\"");
    EXPECT_EQ(plain.getKindName(), "compass");
    for (size_t layer = 0; layer < 2; ++layer) {
        const TBillboard& dial = plain.getDialSprites()[layer];
        EXPECT_FLOAT_EQ(dial.size, 2.0f) << layer;
        EXPECT_FLOAT_EQ(dial.colour.b, 1.0f) << layer;
        EXPECT_FLOAT_EQ(dial.colour.a, 0.75f) << layer;
        EXPECT_FLOAT_EQ(dial.column, float(layer)) << "the fixed layer shows the second half";
        EXPECT_FLOAT_EQ(dial.rotation[0], 1.0f) << layer;
    }
    closeScreen();

    UI::CCompassControl& tuned =
        showCompass("min_distance=\"10\" max_distance=\"20\" size_at_min_distance=\"1\" size_at_max_distance=\"0.5\" "
                    "highlight_time=\"4\" color_tag2=\"0.1 0.2 0.3 0.4\"");
    registerAt(0.0f, 15.0f, 2);
    registerAt(0.0f, 25.0f, 3);
    ASSERT_EQ(tuned.fillMarkers(compass(), TPoint(), 2.0f), 4);
    const std::vector<TBillboard>& markers = tuned.getMarkerSprites();
    EXPECT_FLOAT_EQ(markers[0].size, 0.75f);
    EXPECT_FLOAT_EQ(markers[0].colour.g, 0.2f);
    EXPECT_FLOAT_EQ(markers[0].colour.a, 0.4f);
    EXPECT_FLOAT_EQ(markers[1].colour.a, 1.0f) << "half of the highlight time: the full glow";
    EXPECT_FLOAT_EQ(markers[2].size, 0.5f);
    EXPECT_FLOAT_EQ(markers[2].colour.r, 0.0f) << "tag 3 keeps its blue";
    EXPECT_FLOAT_EQ(markers[2].colour.b, 1.0f);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
}

// Markers sit on the rim in the direction of the target as the camera sees
// it, and shrink from the nearest distance to the farthest.
TEST_F(UICompassControl, MarkersFollowYawAndDistance)
{
    UI::CCompassControl& control = showCompass("");
    const struct {
        float cameraYaw, targetYaw, distance;
        float x, y, size;
    } cases[] = {
        {0.0f, 0.0f, 5.0f, 0.0f, 1.0f, 0.2f},                 // straight ahead: the top
        {0.7f, 0.7f, 1.0f, 0.0f, 1.0f, 0.2f},                 // nearer than the minimum
        {0.0f, kPi / 2, 100.0f, -1.0f, 0.0f, 0.05f},          // a quarter turn: the side
        {kPi / 2, 0.0f, 500.0f, 1.0f, 0.0f, 0.05f},           // the camera turned the other way
        {0.0f, kPi, 52.5f, 0.0f, -1.0f, 0.125f},              // behind, halfway: the mean size
        {-kPi / 4, kPi / 4, 28.75f, -1.0f, 0.0f, 0.1625f},
    };
    for (const auto& c : cases) {
        compass().clear();
        registerAt(c.targetYaw, c.distance, 0);
        control.setCameraYaw(c.cameraYaw);
        const TPoint reference(0.0f, -7.0f, 0.0f);
        ASSERT_EQ(control.fillMarkers(compass(), reference, 10.0f), 1) << c.targetYaw;
        const TBillboard& marker = control.getMarkerSprites()[0];
        const std::string what = std::to_string(c.cameraYaw) + " / " + std::to_string(c.targetYaw);
        EXPECT_NEAR(marker.position.x, c.x, 1e-5f) << what;
        EXPECT_NEAR(marker.position.y, c.y, 1e-5f) << what;
        EXPECT_NEAR(marker.size, c.size, 1e-5f) << what;
        const float angle = c.targetYaw - c.cameraYaw;
        EXPECT_NEAR(marker.rotation[0], std::cos(angle), 1e-5f) << what;
        EXPECT_NEAR(marker.rotation[1], std::sin(angle), 1e-5f) << what;
        EXPECT_FLOAT_EQ(marker.colour.r, 1.0f) << what;
        EXPECT_FLOAT_EQ(marker.column, 0.0f) << what;
        EXPECT_EQ(marker.visible, 1) << what;
    }
}

// A new target glows white over the highlight time, rising then falling,
// in a marker half again as large.
TEST_F(UICompassControl, NewTargetsGlow)
{
    UI::CCompassControl& control = showCompass("color_tag1=\"0 1 1 1\"");
    registerAt(0.0f, 5.0f, 1);
    const struct {
        float age;
        int records;
        float alpha;
    } cases[] = {{0.0f, 2, 0.0f}, {0.5f, 2, 0.5f}, {1.0f, 2, 1.0f}, {1.5f, 2, 0.5f}, {2.0f, 1, 0.0f}, {9.0f, 1, 0.0f}};
    for (const auto& c : cases) {
        ASSERT_EQ(control.fillMarkers(compass(), TPoint(), c.age), c.records) << c.age;
        const TBillboard& marker = control.getMarkerSprites()[0];
        EXPECT_FLOAT_EQ(marker.colour.r, 0.0f) << c.age;
        if (c.records < 2)
            continue;
        const TBillboard& glow = control.getMarkerSprites()[1];
        EXPECT_FLOAT_EQ(glow.colour.r, 1.0f) << c.age;
        EXPECT_NEAR(glow.colour.a, c.alpha, 1e-6f) << c.age;
        EXPECT_FLOAT_EQ(glow.size, marker.size * 1.5f) << c.age;
        EXPECT_FLOAT_EQ(glow.column, 1.0f) << c.age;
        EXPECT_FLOAT_EQ(glow.position.y, marker.position.y) << c.age;
    }
}

// Targets without a place (a fallen unit, a deleted squadron) get no marker;
// the records grow with the list and are kept between frames.
TEST_F(UICompassControl, TargetsWithoutPlaceAreSkipped)
{
    UI::CCompassControl& control = showCompass("");
    CArmyManager& army = *game->getArmyManager();
    CFormationUnit fallen(nullptr);
    fallen.setNetId(0);
    army.setUnit(0, &fallen);
    for (int i = 0; i < 10; ++i)
        registerAt(0.1f * float(i), 50.0f, i % 4);
    compass().registerEntry(TCompassEntry(0), 1);
    EXPECT_EQ(control.fillMarkers(compass(), TPoint(), 99.0f), 11);
    fallen.dead = true;
    EXPECT_EQ(control.fillMarkers(compass(), TPoint(), 99.0f), 10);
    EXPECT_EQ(control.fillMarkers(compass(), TPoint(), 0.5f), 20);
    EXPECT_GE(control.getMarkerSprites().size(), 22u);
    const TBillboard* first = control.getMarkerSprites().data();
    compass().clear();
    registerAt(0.0f, 50.0f, 0);
    EXPECT_EQ(control.fillMarkers(compass(), TPoint(), 99.0f), 1);
    EXPECT_EQ(control.getMarkerSprites().data(), first) << "the records are reused";
    army.setUnit(0, nullptr);
}

// The dial's centre takes the height across and the width down; a square
// compass is centred on its rectangle.
TEST_F(UICompassControl, DialCentre)
{
    const struct {
        const char* place;
        float x, y;
    } cases[] = {
        {"width=\"10\" height=\"10\"", 0.25f, 0.85f},
        {"width=\"20\" height=\"10\"", 0.25f, 0.8f},
        {"width=\"10\" height=\"30\"", 0.35f, 0.85f},
    };
    for (const auto& c : cases) {
        const UI::CCompassControl& control = showCompass("", c.place);
        EXPECT_NEAR(control.getDialCentreX(), c.x, 1e-6f) << c.place;
        EXPECT_NEAR(control.getDialCentreY(), c.y, 1e-6f) << c.place;
        closeScreen();
    }
}

// The compass through the device: a green dial over the whole screen and a
// red marker added onto it at the rim, towards the target, and nothing at
// all without a player unit.
class UICompassDrawing : public UIDeviceFixture {
protected:
    static constexpr uint32_t kYellow = 0xFFFFFF00u;

    UI::CCompassControl& showCompass()
    {
        showScreen("<ui><screen name=\"s\"><compass name=\"c\" frame=\"data/ui/default/" +
                   writePicture("dial.tga", kGreen) + "\" mark=\"data/ui/default/" + writePicture("mark.tga", kRed) +
                   "\"/></screen></ui>");
        return control<UI::CCompassControl>("c");
    }
    // The columns of the middle row and the rows of the middle column that
    // hold the colour.
    std::vector<int> columnsOf(const std::vector<uint32_t>& pixels, uint32_t colour) const
    {
        std::vector<int> found;
        for (int x = 0; x < int(screenWidth); ++x)
            if (pixels[size_t(screenHeight / 2) * screenWidth + size_t(x)] == colour)
                found.push_back(x);
        return found;
    }
};

TEST_F(UICompassDrawing, MarkerOnTheRimTowardsTheTarget)
{
    UI::CCompassControl& compass = showCompass();
    game->getCompass()->registerEntry(TCompassEntry(TPoint(0.0f, 0.0f, 50.0f)), 0);
    draw();
    EXPECT_EQ(pixelAt(0, 0), kBackground);
    EXPECT_EQ(pixelAt(int(screenWidth) / 2, int(screenHeight) / 2), kBackground) << "no player unit, no compass";

    const CPlayerUnit player(TPoint(0.0f, 0.0f, 10.0f));
    draw();
    std::vector<uint32_t> pixels = frame();
    EXPECT_EQ(pixels[size_t(screenHeight / 2) * screenWidth + screenWidth / 2], kGreen) << "the dial";
    EXPECT_EQ(pixels[screenWidth / 2], kYellow) << "the marker at the top, added onto the dial";
    EXPECT_TRUE(columnsOf(pixels, kYellow).empty());

    compass.setCameraYaw(kPi / 2);
    draw();
    pixels = frame();
    EXPECT_EQ(pixels[screenWidth / 2], kGreen);
    const std::vector<int> marked = columnsOf(pixels, kYellow);
    ASSERT_FALSE(marked.empty()) << "the camera turned a quarter: the target is to the side";
    EXPECT_GT(marked.front(), int(screenWidth) / 2);
}

} // namespace
