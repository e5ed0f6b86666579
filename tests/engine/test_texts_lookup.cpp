// Looking texts up: unknown ids, "*" groups of variants chosen with the
// game's random sequence, and "$" placeholders.

#include "engine/Engine/TextFunctions.h"
#include "engine/math/Random.h"
#include "test_texts_support.h"

#include <set>
#include <utility>
#include <vector>

namespace {

// G is a group with three members in id order G_1, G_10, G_2. E1, E2, X, Y
// and ZZ are groups without members: the id right after each is not a member
// (X2 and YA sort between the group and the X_1 and Y_1 that follow them).
// H's member has a placeholder.
const char* const kLookupTexts = R"(<messages><locale id="es">
	<text id="P_TWO">$ and $</text>
	<text id="P_ONE">$</text>
	<text id="P_PAIR">$ $</text>
	<text id="P_JOINED">$$</text>
	<text id="P_NONE">no marks</text>
	<text id="G">*</text>
	<text id="G_1">one</text>
	<text id="G_10">ten</text>
	<text id="G_2">two</text>
	<text id="G_X">after the members</text>
	<text id="E1">*</text>
	<text id="E1_A">letter, not digit</text>
	<text id="E2">*</text>
	<text id="E21">no separator</text>
	<text id="X">*</text>
	<text id="X2">ends the group</text>
	<text id="X_1">after the end</text>
	<text id="Y">*</text>
	<text id="YA">ends the group</text>
	<text id="Y_1">after the end</text>
	<text id="H">*</text>
	<text id="H_1">hello $</text>
	<text id="ZZ">*</text>
</locale></messages>)";

// The order matters, since a draw is turned into an index here. Ids sort as strings, so G_10 comes
// before G_2.
const std::vector<std::pair<std::string, std::string>> kMembersOfG = {{"G_1", "one"}, {"G_10", "ten"}, {"G_2", "two"}};

class TextLookupTest : public TextsTest {
protected:
    void SetUp() override
    {
        TextsTest::SetUp();
        loadDocument(kLookupTexts);
        // Starting without warnings lets the tests compare the recorded list with just what their
        // own lookups report.
        ASSERT_TRUE(warnings().empty()) << warnings()[0];
    }
};

TEST_F(TextLookupTest, AnUnknownIdIsReportedAndGivesNothing)
{
    std::string chosen = "untouched";
    // The id output is written only when the text exists, so the caller's earlier value survives a
    // failed lookup.
    EXPECT_EQ(engine->getText("NOPE", {"a"}, &chosen), "");
    EXPECT_EQ(chosen, "untouched");
    EXPECT_EQ(warnings(), std::vector<std::string>({"Text with id 'NOPE' doesn't exists"}));
}

TEST_F(TextLookupTest, EachParameterReplacesTheNextPlaceholder)
{
    // Parameters are taken from left to right, and the search goes on behind the inserted text: in
    // "$ $" the parameter "$" fills the first mark and "x" the second. The first parameter without
    // a mark is reported and ends the work, so with "a", "b" and "c" for one mark, "c" isn't
    // mentioned. An empty parameter still uses up its mark.
    const struct {
        const char* id;
        std::vector<std::string> parameters;
        const char* expected;
        std::vector<std::string> warnings;
    } cases[] = {
        {"P_TWO", {"a", "b"}, "a and b", {}},
        {"P_TWO", {"a"}, "a and $", {}}, // a placeholder left over stays
        {"P_TWO", {}, "$ and $", {}},
        {"P_PAIR", {"$", "x"}, "$ x", {}}, // an inserted '$' is not searched again
        {"P_JOINED", {"ab", "c"}, "abc", {}},
        {"P_ONE", {"", "b"}, "", {"Parameter 'b' is not valid"}},
        {"P_ONE", {"a", "b", "c"}, "a", {"Parameter 'b' is not valid"}},
        {"P_NONE", {"a"}, "no marks", {"Parameter 'a' is not valid"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.id + std::string(" with ") + std::to_string(test.parameters.size()) + " parameters");
        recorder.clear();
        std::string chosen;
        EXPECT_EQ(engine->getText(test.id, test.parameters, &chosen), test.expected);
        EXPECT_EQ(chosen, test.id);
        EXPECT_EQ(warnings(), test.warnings);
    }
}

TEST_F(TextLookupTest, AGroupGivesTheMemberThatTheGameRandomSequencePicks)
{
    for (unsigned seed : {1u, 7u, 12345u, 4000000000u}) {
        SCOPED_TRACE(seed);
        // The sequence is run once to learn its first two numbers and then started again from the
        // same seed for the lookup.
        seedRandom(seed);
        const int draw = randomNumber();
        const int following = randomNumber();
        // The draw modulo the number of members is the index: a draw of 10 gives 10 % 3 = 1, which
        // is G_10.
        const auto& expected = kMembersOfG[static_cast<size_t>(draw % 3)];

        seedRandom(seed);
        std::string chosen;
        EXPECT_EQ(engine->getText("G", {}, &chosen), expected.second);
        EXPECT_EQ(chosen, expected.first);
        // Getting the second number of the sequence here proves that the lookup used up exactly
        // one. More or fewer would shift every later random choice in the game.
        EXPECT_EQ(randomNumber(), following) << "one draw per lookup";
    }
    EXPECT_TRUE(warnings().empty());
}

TEST_F(TextLookupTest, EveryMemberOfAGroupIsChosenInTime)
{
    // With a fixed seed the hundred choices are the same on each run, so the test can't fail by
    // chance.
    seedRandom(99);
    std::set<std::string> chosenIds;
    for (int i = 0; i < 100; ++i) {
        std::string chosen;
        const std::string text = engine->getText("G", {}, &chosen);
        const auto member = std::find_if(kMembersOfG.begin(), kMembersOfG.end(),
                                         [&](const auto& entry) { return entry.first == chosen; });
        // Fatal, because the iterator is dereferenced next.
        ASSERT_NE(member, kMembersOfG.end()) << chosen;
        EXPECT_EQ(text, member->second);
        chosenIds.insert(chosen);
    }
    EXPECT_EQ(chosenIds.size(), kMembersOfG.size());
}

TEST_F(TextLookupTest, AGroupWithoutMembersIsReportedAndGivesNothing)
{
    // ZZ is the last id in the table, so the search for its members has to stop at the end of the
    // table. For the others a following id that isn't a member ends it.
    for (const char* group : {"E1", "E2", "X", "Y", "ZZ"}) {
        SCOPED_TRACE(group);
        recorder.clear();
        std::string chosen;
        EXPECT_EQ(engine->getText(group, {"a"}, &chosen), "");
        // The group itself exists, so its id is written, unlike for an unknown id. The parameter
        // isn't reported, as there is no text to fill.
        EXPECT_EQ(chosen, group);
        EXPECT_EQ(warnings(), std::vector<std::string>({"Text '" + std::string(group) + "' has no members in the group"}));
    }
}

TEST_F(TextLookupTest, PlaceholdersOfTheChosenMemberAreFilled)
{
    std::string chosen;
    // H has one member, so any draw picks it and no seed is needed.
    EXPECT_EQ(engine->getText("H", {"Ann"}, &chosen), "hello Ann");
    EXPECT_EQ(chosen, "H_1");
    // A member is looked up by itself like any text.
    EXPECT_EQ(engine->getText("G_10", {}, &chosen), "ten");
    EXPECT_EQ(chosen, "G_10");
}

TEST_F(TextLookupTest, ScriptsLookUpWithUpToTwoParameters)
{
    // Parameters left out are not passed on as empty ones, which would have replaced the marks
    // with nothing.
    EXPECT_EQ(gt(*engine, "P_TWO"), "$ and $");
    EXPECT_EQ(gt(*engine, "P_TWO", "a"), "a and $");
    EXPECT_EQ(gt(*engine, "P_TWO", "a", "b"), "a and b");
    EXPECT_EQ(gt(*engine, "H", "Bo"), "hello Bo");
    EXPECT_TRUE(warnings().empty());
}

} // namespace
