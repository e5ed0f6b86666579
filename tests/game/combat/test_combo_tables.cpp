// Combo tables as read from combo_table.xml: what a file names wrongly is
// reported and left out, and the rest of the file still reads.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/combat/ComboManager.h"
#include "game/combat/ComboTestModel.h"

namespace {

// Feeds small XML texts to a combo manager's parser and checks the tables that result, together
// with the warnings raised on the way. A body is wrapped as one definition for the knight and its
// sword, sent through a string stream into `parse`, and looked up again under the key
// "knight-sword". Animation names are resolved through a test model with three animations, the
// only model the manager can find, so other names count as undefined. The last test needs no
// table: it checks the value that stands for each button name.
bool read(CComboManager& combos, const std::string& text)
{
    std::istringstream stream(text);
    return combos.parse(stream, "test");
}

std::string inModel(const std::string& body)
{
    return "<combo_table><model name=\"knight\" weapon_config=\"sword\">" + body + "</model></combo_table>";
}

class ComboTableReading : public ::testing::Test {
protected:
    const CComboTestModel knight{"knight", {"cut", "thrust", "slam"}};
    // The manager is given a lambda that holds the address of `knight`, so the model has to be
    // declared first. Members are built in order and destroyed in reverse, which keeps the model
    // alive for as long as the manager.
    CComboManager combos = knight.makeReader();
    CWarningRecorder warnings;

    // Looks the table up anew on each call and dereferences the result unchecked. A knight
    // definition must have been read first, and a reference taken earlier should not be used after
    // `combos.clear()`.
    const TComboTable& table() { return *combos.findTable("knight-sword"); }
};

} // namespace

TEST_F(ComboTableReading, BadNamesAreReportedAndTheirElementsLeftOut)
{
    struct TCase {
        const char* body;
        const char* warning;
        // Steps kept in the idle attack and attacks kept in the table.
        size_t idleSteps;
        // The idle attack is held apart from this map and is not counted here.
        size_t attacks;
    };
    // In the first row the "kick" step is dropped and the "fire1" step stays, which gives one idle
    // step. The attack count is still 0, because naming "cut" as a target makes no entry for it;
    // only an `<attack>` element does. In the last row "dance" is dropped and "cut" stays, so one
    // attack is left.
    const TCase cases[] = {
        {"<idle><change_to_attack button=\"kick\" new_attack=\"cut\"/>"
         "<change_to_attack button=\"fire1\" new_attack=\"cut\"/></idle>",
         "Invalid button type 'kick' on <change_to_attack>", 1, 0},
        {"<idle><change_to_attack new_attack=\"cut\"/></idle>", "Invalid button type '' on <change_to_attack>", 0, 0},
        {"<idle><change_to_attack button=\"fire1\" new_attack=\"dance\"/></idle>",
         "While loading combos for model 'knight-sword', changing to undefined new_attack 'dance'", 0, 0},
        {"<idle><change_to_attack button=\"fire1\" new_attack=\"cut\" new_attack_facing=\"dance\"/></idle>",
         "changing to undefined new_attack 'dance'", 0, 0},
        {"<attack name=\"dance\"><change_to_attack button=\"fire1\" new_attack=\"cut\"/></attack>"
         "<attack name=\"cut\"/>",
         "While loading combos for model 'knight-sword', animation 'dance' has not been defined for that model", 0, 1},
    };
    for (const TCase& c : cases) {
        // The recorder and the manager are shared by all rows. Without both resets the exact
        // counts below would include what earlier rows left behind.
        warnings.clear();
        combos.clear();
        ASSERT_TRUE(read(combos, inModel(c.body))) << c.body;
        EXPECT_TRUE(warnings.any(c.warning)) << c.body;
        // A wrong name is reported once, with no follow-up warning about the element that was
        // dropped.
        EXPECT_EQ(warnings.all().size(), 1u) << c.body;
        // This has to stop the test on null, since `table()` below dereferences the same lookup.
        ASSERT_NE(combos.findTable("knight-sword"), nullptr) << "the rest of the table stands: " << c.body;
        EXPECT_EQ(table().idle.steps.size(), c.idleSteps) << c.body;
        EXPECT_EQ(table().attacks.size(), c.attacks) << c.body;
        // Only the last row has an attack to visit. Its "cut" is written without steps, so a step
        // found there could only have come from the dropped "dance".
        for (const auto& attack : table().attacks)
            EXPECT_TRUE(attack.second.steps.empty()) << "no step of a dropped attack lands elsewhere: " << c.body;
    }
}

TEST_F(ComboTableReading, AModelNotLoadedSkipsItsWholeDefinition)
{
    // The ogre's definition holds further mistakes, an unknown button and an attack that no loaded
    // model has. They would add warnings of their own if the parser went inside.
    ASSERT_TRUE(read(combos, "<combo_table><model name=\"ogre\" weapon_config=\"club\">"
                             "<idle><change_to_attack button=\"kick\"/></idle><attack name=\"smash\"/></model>"
                             "<model name=\"knight\" weapon_config=\"sword\"><attack name=\"cut\"/></model>"
                             "</combo_table>"));
    // Comparing the complete list, not searching it, is what shows that the inner mistakes went
    // unread.
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"Can't load combo table 'club' for undefined model 'ogre'. "
                                                       "Skipping definition."})
        << "nothing inside the skipped model is read";
    EXPECT_EQ(combos.findTable("ogre-club"), nullptr);
    EXPECT_EQ(combos.getTables().size(), 1u);
}

TEST_F(ComboTableReading, StepAnimationsDefaultOrAbsent)
{
    ASSERT_TRUE(read(combos, inModel("<idle><change_to_attack button=\"fire1\" new_attack=\"default\"/>"
                                     "<change_to_attack button=\"dbl-front\" new_vehicle_attack=\"charge\"/>"
                                     "<change_to_attack button=\"fire3\" new_attack=\"cut\" "
                                     "new_attack_facing=\"thrust\" start=\"0.25\" end=\"0.5\"/></idle>")));
    EXPECT_TRUE(warnings.all().empty());
    const std::vector<TChangeToAttack>& steps = table().idle.steps;
    ASSERT_EQ(steps.size(), 3u);
    // The word "default" becomes a marker value and is not looked up among the animations, so it
    // raises no warning.
    EXPECT_EQ(steps[0].new_attack, COMBO_DEFAULT_ATTACK);
    // This step names neither a normal nor a facing attack, so both hold the "no attack" marker,
    // which differs in meaning from the default attack of the step before.
    EXPECT_EQ(steps[1].new_attack, COMBO_NO_ATTACK);
    EXPECT_EQ(steps[1].new_attack_facing, COMBO_NO_ATTACK);
    // The vehicle attack stays a string. The knight has no "charge" animation, yet the warning
    // list is empty, so the name is not checked against the model.
    EXPECT_EQ(steps[1].new_vehicle_attack, "charge");
    EXPECT_EQ(steps[1].button, COMBO_DBL_FRONT);
    EXPECT_EQ(steps[2].new_attack, knight.id("cut"));
    EXPECT_EQ(steps[2].new_attack_facing, knight.id("thrust"));
    EXPECT_FLOAT_EQ(steps[2].start, 0.25f);
    EXPECT_FLOAT_EQ(steps[2].end, 0.5f);
}

// Each step waits for a new press, so a chain may come back to an attack it
// passed: such steps stay, the idle attack's included.
TEST_F(ComboTableReading, StepsLeadingBackIntoTheirChainAreKept)
{
    // The chain runs from idle to cut, thrust and slam, and from slam back to cut when facing.
    // "cut" also has a step to itself.
    ASSERT_TRUE(read(combos, inModel("<idle><change_to_attack button=\"fire1\" new_attack=\"cut\"/></idle>"
                                     "<attack name=\"cut\"><change_to_attack button=\"fire1\" new_attack=\"thrust\"/>"
                                     "<change_to_attack button=\"back\" new_attack=\"cut\"/></attack>"
                                     "<attack name=\"thrust\"><change_to_attack button=\"fire1\" new_attack=\"slam\"/>"
                                     "</attack>"
                                     "<attack name=\"slam\"><change_to_attack button=\"fire1\" new_attack=\"default\" "
                                     "new_attack_facing=\"cut\"/><change_to_attack button=\"fire3\" "
                                     "new_attack=\"default\"/></attack>")));
    // The streamed message is evaluated only when the check fails. The list then has at least one
    // entry, so `front()` is valid.
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    // Collects the facing targets in file order. A step without `new_attack_facing` takes over its
    // `new_attack`, so the steps of "cut" and "thrust" show their plain targets here. `at` throws
    // if the attack is not in the table.
    const auto targets = [&](const char* name) {
        std::vector<int> attacks;
        for (const TChangeToAttack& step : table().attacks.at(knight.id(name)).steps)
            attacks.push_back(step.new_attack_facing);
        return attacks;
    };
    EXPECT_EQ(targets("cut"), (std::vector<int>{knight.id("thrust"), knight.id("cut")})) << "back into itself";
    EXPECT_EQ(targets("thrust"), std::vector<int>{knight.id("slam")});
    // Both steps have "default" as their plain attack. The first names "cut" for facing and gets
    // it; the second names nothing and falls back to the default marker.
    EXPECT_EQ(targets("slam"), (std::vector<int>{knight.id("cut"), COMBO_DEFAULT_ATTACK})) << "round to the start";
    EXPECT_EQ(table().idle.steps.size(), 1u);
}

TEST(ComboButtons, NamesOfTheFiles)
{
    // Each known name has a bit of its own, so values can be combined in one mask. A double press
    // is its direction times 16, for example left 16 and dbl-left 256. Names are case-sensitive,
    // only directions have a double form, and an unknown or empty name gives 0.
    const std::pair<const char*, int> names[] = {
        {"fire1", 1},     {"fire2", 2},        {"fire3", 4},          {"left", 16},         {"right", 32},
        {"front", 64},    {"back", 128},       {"dbl-left", 256},     {"dbl-right", 512},   {"dbl-front", 1024},
        {"dbl-back", 2048}, {"Fire1", 0},      {"dbl-fire1", 0},      {"", 0},
    };
    for (const auto& name : names)
        EXPECT_EQ(CComboManager::buttonValue(name.first), name.second) << name.first;
}
