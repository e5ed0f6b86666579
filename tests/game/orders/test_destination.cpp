// The destination record: its status element written and read back, the
// defaults of a sparse element, what a saved game may not put in it, and
// which records have their location behind a unit.

#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLParser.h"
#include "game/orders/Destination.h"

namespace {

// The attributes of the first element of a document.
class CDestinationFirstElement : public CXMLParser {
public:
    // The parser calls this for nested and later elements too. Only the first call stores
    // anything, so a document with several elements still yields the attributes of its outermost
    // one.
    void startElement(const std::string&, const CXMLAttributes& attributes) override
    {
        if (!seen)
            first = attributes;
        seen = true;
    }
    bool seen = false;
    CXMLAttributes first;
};

// Takes the text through the real parser, so readXML gets attributes exactly as a document
// delivers them. The checks are EXPECT because an ASSERT returns without a value and cannot stand
// in a function that has one. After a failed parse the caller gets an empty attribute set.
CXMLAttributes destinationAttributesOf(const std::string& element)
{
    CDestinationFirstElement parser;
    std::istringstream stream(element);
    EXPECT_TRUE(parser.parse(stream, "test"));
    EXPECT_TRUE(parser.seen);
    return parser.first;
}

std::string written(const TDestination& destination, int type)
{
    std::ostringstream stream;
    destination.writeXML(stream, type);
    return stream.str();
}

// Gives a target a known net id, so that the target_id in the written element can be compared as
// text.
class CNumberedElem : public CSpatialElem {
public:
    explicit CNumberedElem(int id) : id(id) {}
    int get_net_id() const override { return id; }

private:
    int id;
};

} // namespace

TEST(Destination, FreshRecordHoldsTheDefaults)
{
    const TDestination fresh;
    EXPECT_FALSE(fresh.isEnabled());
    EXPECT_EQ(TDestination::FACE_DEST_LOC, fresh.yaw_type);
    EXPECT_FLOAT_EQ(0.01f, fresh.reach_radius);
    EXPECT_FLOAT_EQ(-1.0f, fresh.expiryTime);
    EXPECT_FALSE(fresh.passThrough);
    EXPECT_EQ(nullptr, fresh.target);
    EXPECT_EQ(std::string("FaceDestLoc"), TDestination::yawTypeName(fresh.yaw_type));
    EXPECT_EQ(std::string("NoPos"), TDestination::yawTypeName(TDestination::NO_POS));
    // A type without a name gives an empty text. The same 8 is refused by readXML further down.
    EXPECT_EQ(std::string(""), TDestination::yawTypeName(8));
}

TEST(Destination, StatusElementIsOneLineInAFixedOrder)
{
    CNumberedElem enemy(17);
    TDestination destination;
    destination.enabled = true;
    // The large z shows the number format: six significant digits, so 1234567 becomes 1.23457e+06
    // and would read back as 1234570.
    destination.loc = TPoint(1.5f, -2.0f, 1234567.0f);
    destination.yaw_type = TDestination::FACE_ENEMY_ORBIT;
    destination.yaw = 0.25f;
    destination.target = &enemy;
    // This field and expiryTime below are set on purpose although the expected text has no
    // attribute for either: neither survives being written.
    destination.passThrough = true;
    destination.time_to_stay = 2.0f;
    destination.expiryTime = 40.0f;
    EXPECT_EQ("<destination type=\"1\" enabled=\"1\" loc=\"1.5 -2 1.23457e+06\" yaw_type=\"3\" yaw=\"0.25\" "
              "target_id=\"17\" reach_radius=\"0.01\" time_to_stay=\"2\"/>\n",
              written(destination, 1));
    // The type attribute comes from the argument, not from the record. A record without a target
    // writes -1 as its id.
    EXPECT_EQ("<destination type=\"0\" enabled=\"0\" loc=\"0 0 0\" yaw_type=\"4\" yaw=\"0\" target_id=\"-1\" "
              "reach_radius=\"0.01\" time_to_stay=\"0\"/>\n",
              written(TDestination(), 0));
}

TEST(Destination, WrittenRecordsReadBackWithoutTheirTarget)
{
    CNumberedElem enemy(3);
    // All values fit into six significant digits, which is why the floats can be compared exactly
    // after the trip through text.
    TDestination records[3];
    records[0].enabled = true;
    records[0].loc = TPoint(10.0f, 0.5f, -7.25f);
    records[0].yaw = -3.0f;
    records[0].reach_radius = 1.0f;
    records[0].time_to_stay = 0.5f;
    records[1].yaw_type = TDestination::NO_POS;
    records[1].target = &enemy;
    records[2].yaw_type = TDestination::NO_CHANGE_YAW;
    records[2].enabled = true;
    for (const TDestination& original : records) {
        TDestination read;
        // Set beforehand so that the nullptr check below proves that readXML clears the target. A
        // record that was never touched would pass without it. The second original even writes
        // target_id 3, and still no target comes back.
        read.target = &enemy;
        ASSERT_TRUE(read.readXML(destinationAttributesOf(written(original, 0))));
        EXPECT_EQ(original.enabled, read.enabled);
        EXPECT_EQ(original.loc.x, read.loc.x);
        EXPECT_EQ(original.loc.y, read.loc.y);
        EXPECT_EQ(original.loc.z, read.loc.z);
        EXPECT_EQ(original.yaw_type, read.yaw_type);
        EXPECT_EQ(original.yaw, read.yaw);
        EXPECT_EQ(nullptr, read.target);
        EXPECT_EQ(original.reach_radius, read.reach_radius);
        EXPECT_EQ(original.time_to_stay, read.time_to_stay);
    }
}

TEST(Destination, MissingAttributesReadZeroNotTheDefaults)
{
    TDestination read;
    // Starts as true so that the missing attribute has something to overwrite.
    read.enabled = true;
    ASSERT_TRUE(read.readXML(destinationAttributesOf("<destination type=\"0\"/>")));
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(TDestination::NO_CHANGE_YAW, read.yaw_type);
    // A fresh record has 0.01 here. Whoever writes a sparse element by hand gets 0 instead, and
    // likewise NO_CHANGE_YAW in place of FACE_DEST_LOC.
    EXPECT_EQ(0.0f, read.reach_radius);
    EXPECT_EQ(0.0f, read.time_to_stay);
    EXPECT_EQ(0.0f, read.loc.x);
}

TEST(Destination, RecordsASavedGameMayNotHoldAreRefused)
{
    // Each element spoils one value and is otherwise enabled. If readXML stored fields before it
    // had checked them all, enabled would be true after the refusal and the loop would notice.
    const char* const elements[] = {
        "<destination enabled=\"1\" loc=\"nan 0 0\"/>",
        "<destination enabled=\"1\" loc=\"0 inf 0\"/>",
        "<destination enabled=\"1\" yaw=\"-inf\"/>",
        "<destination enabled=\"1\" reach_radius=\"nan\"/>",
        "<destination enabled=\"1\" time_to_stay=\"inf\"/>",
        "<destination enabled=\"1\" yaw_type=\"8\"/>",
        "<destination enabled=\"1\" yaw_type=\"-1\"/>",
    };
    for (const char* element : elements) {
        CWarningRecorder warnings;
        TDestination read;
        EXPECT_FALSE(read.readXML(destinationAttributesOf(element))) << element;
        EXPECT_TRUE(warnings.any("Destination: ")) << element;
        EXPECT_FALSE(read.enabled) << element;
        EXPECT_EQ(TDestination::FACE_DEST_LOC, read.yaw_type) << element;
        EXPECT_TRUE(std::isfinite(read.yaw) && std::isfinite(read.reach_radius)) << element;
    }
}

TEST(Destination, OnlyAFaceEnemyRecordLiesBehind)
{
    struct TCase {
        int yawType;
        TPoint loc;
        float facingYaw;
        bool behind;
    };
    // Yaw 0 looks along +z and this yaw along +x. So (-5, 0, 0) is behind a unit facing this way,
    // while (5, 0, -1) is in front of it although its z is negative.
    const float halfPi = 1.5707964f;
    const TCase cases[] = {
        {TDestination::FACE_ENEMY, {0.0f, 0.0f, -5.0f}, 0.0f, true},
        {TDestination::FACE_ENEMY, {0.0f, 0.0f, 5.0f}, 0.0f, false},
        {TDestination::FACE_ENEMY, {-5.0f, 0.0f, 0.0f}, halfPi, true},
        {TDestination::FACE_ENEMY, {5.0f, 0.0f, -1.0f}, halfPi, false},
        // Beside the unit is not behind it.
        {TDestination::FACE_ENEMY, {5.0f, 0.0f, 0.0f}, 0.0f, false},
        {TDestination::FACE_DEST_LOC, {0.0f, 0.0f, -5.0f}, 0.0f, false},
        {TDestination::FACE_ENEMY_ORBIT, {0.0f, 0.0f, -5.0f}, 0.0f, false},
    };
    for (const TCase& test : cases) {
        TDestination destination;
        destination.yaw_type = test.yawType;
        // Location and unit are both moved by (1, 0, 1), so the answer has to come from the offset
        // between them. In the first case the location is (1, 0, -4) and the unit stands at (1, 0,
        // 1), which leaves (0, 0, -5).
        destination.loc = test.loc + TPoint(1.0f, 0.0f, 1.0f);
        EXPECT_EQ(test.behind, destination.isBehind(TPoint(1.0f, 0.0f, 1.0f), test.facingYaw))
            << test.yawType << " " << test.loc.x << " " << test.loc.z;
    }
}
