// The compass's targets as scripts register them: one entry per target, units
// followed while they live, squadrons through their first living unit, and
// the status that registers them again.
#include <sstream>

#include "common/WarningRecorder.h"
#include "game/orders/FormationFixture.h"
#include "ui/Compass.h"

namespace {

// Turns the text of an XML element back into plain text. The ampersand entity goes last: done
// first, an escaped "&amp;lt;" would become "&lt;" and then "<", one level too many.
std::string unescapeElementText(std::string text)
{
    for (const auto& entity : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (size_t at = text.find(entity.first); at != std::string::npos; at = text.find(entity.first, at + 1))
            text.replace(at, entity.first.size(), entity.second);
    }
    return text;
}

} // namespace

class CompassTargets : public FormationFixture {
protected:
    CCompass& compass() { return *game->getCompass(); }
    std::vector<TCompassEntry>& entries() { return compass().getEntries(); }
    // The entry's position, or "none".
    std::string positionOf(size_t index)
    {
        // Asking is not a plain read: for a squadron, getPosition can move the entry on to another
        // unit, so two calls in a row may differ. The tests below depend on the exact number of
        // calls.
        TPoint position;
        if (!entries().at(index).getPosition(position))
            return "none";
        std::ostringstream text;
        text << position;
        return text.str();
    }
    std::string status()
    {
        std::ostringstream text;
        compass().writeStatus(text);
        return text.str();
    }

    CWarningRecorder warnings;
};

TEST_F(CompassTargets, OneEntryPerTargetWithTheLatestTag)
{
    CFormationUnit& first = join(red, TPoint(1, 0, 1), 0.0f);
    join(red, TPoint(2, 0, 2), 0.0f);
    ASSERT_TRUE(run("compass_register(TPoint(10, 5, 10), 1) "
                    "compass_register(get_unit_by_id(1), 2) "
                    "compass_register(get_squadron('red'), 3) "
                    "compass_register(TPoint(10.01, 50, 10.01), 0) "
                    "compass_register(get_unit_by_id(1), 1) "
                    "compass_register(get_squadron('red'), 2) "
                    "compass_register(TPoint(10.04, 5, 10), 3) "
                    "compass_register(get_unit_by_id(0), 7)"));
    struct TExpected {
        int kind;
        int tag;
        std::string position;
    };
    // Eight calls leave five entries. Registering a target again changes its tag but not the
    // stored point: the first entry goes from tag 1 to 0 and still reads 10 5 10, not 10.01 50
    // 10.01. Height plays no part in the comparison, as 5 and 50 count as the same place.
    const std::vector<TExpected> expected = {
        {TCompassEntry::POINT, 0, "10 5 10"},   // 0.01 apart on the ground: the same point
        {TCompassEntry::UNIT, 1, "2 0 2"},      // unit 1
        {TCompassEntry::SQUADRON, 2, "1 0 1"},  // its first living unit
        {TCompassEntry::POINT, 3, "10.04 5 10"}, // 0.04 apart: another
        {TCompassEntry::UNIT, 7, "1 0 1"},      // a tag outside 0..3 is kept
    };
    ASSERT_EQ(entries().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries()[i].kind, expected[i].kind) << i;
        EXPECT_EQ(entries()[i].tag, expected[i].tag) << i;
        EXPECT_EQ(positionOf(i), expected[i].position) << i;
    }
    // The point at 3, 3 matches no entry and is passed over without a warning. The one at 10,
    // 10.02 lies 0.02 from the first point and removes it, but about 0.045 from the point at
    // 10.04, which stays.
    ASSERT_TRUE(run("compass_unregister(get_squadron('red')) compass_unregister(TPoint(3, 0, 3)) "
                    "compass_unregister(TPoint(10, 0, 10.02))"));
    ASSERT_EQ(entries().size(), 3u);
    EXPECT_EQ(entries()[0].kind, TCompassEntry::UNIT);
    EXPECT_EQ(entries()[1].kind, TCompassEntry::POINT);
    EXPECT_EQ(entries()[2].unitId, first.get_net_id());
    ASSERT_TRUE(run("compass_clear()"));
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(warnings.all().empty());
}

// The squadron's marker moves to the next living unit once the one it
// followed fell, and stays without one once all have.
TEST_F(CompassTargets, SquadronFollowsItsFirstLivingUnit)
{
    CFormationUnit& first = join(red, TPoint(1, 0, 1), 0.0f);
    CFormationUnit& second = join(red, TPoint(2, 0, 2), 0.0f);
    ASSERT_TRUE(run("compass_register(get_squadron('red'), 0)"));
    EXPECT_EQ(positionOf(0), "1 0 1");
    first.set_position(TPoint(4, 0, 4));
    EXPECT_EQ(positionOf(0), "4 0 4");
    // After a death the next call still answers with the fallen unit's place, and only the one
    // after it gives the successor, so each death here is followed by two calls.
    first.dead = true;
    EXPECT_EQ(positionOf(0), "4 0 4") << "the fallen unit is shown once more";
    EXPECT_EQ(positionOf(0), "2 0 2");
    second.dead = true;
    EXPECT_EQ(positionOf(0), "2 0 2");
    EXPECT_EQ(positionOf(0), "none");
    // The unit that joins is alive, yet the entry does not search again after it has once found
    // nobody.
    join(red, TPoint(3, 0, 3), 0.0f);
    EXPECT_EQ(positionOf(0), "none") << "a squadron found empty stays without position";
}

// A target that is gone shows nothing and is not saved; registering a fallen
// unit is refused with one warning.
TEST_F(CompassTargets, GoneTargetsShowNothing)
{
    CFormationUnit& unit = join(red, TPoint(1, 0, 1), 0.0f);
    // The test owns this squadron and the army gets a bare pointer, so it is taken out of the army
    // before it is destroyed.
    auto blue = std::make_unique<CSquadron>("blue");
    army->addSquadron("blue", blue.get());
    join(*blue, TPoint(5, 0, 5), 0.0f);
    ASSERT_TRUE(run("compass_register(get_unit_by_id(0), 1) compass_register(get_squadron('blue'), 2)"));
    ASSERT_EQ(entries().size(), 2u);
    army->removeSquadron("blue");
    blue.reset();
    unit.dead = true;
    EXPECT_EQ(positionOf(0), "none");
    EXPECT_EQ(positionOf(1), "none");
    // With no target to save, the status still holds compass_clear, so running it empties a
    // compass that had targets.
    EXPECT_EQ(status(), "<compass_status>\n<lua_code>\ncompass_clear();\n</lua_code>\n</compass_status>\n");
    EXPECT_TRUE(warnings.all().empty());

    // The refusal is a warning and not a script error: run succeeds although nothing is
    // registered.
    ASSERT_TRUE(run("compass_clear() compass_register(get_unit_by_id(0), 1)"));
    EXPECT_TRUE(entries().empty());
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_EQ(warnings.all()[0], "CCompass: unit 0 has died; the compass does not point at it");
    // Emptied so that the single warning counted below can only come from the unknown id.
    warnings.clear();
    EXPECT_FALSE(run("compass_register(get_unit_by_id(9), 1)")) << "no unit has that id";
    EXPECT_EQ(warnings.all().size(), 1u);
    EXPECT_TRUE(entries().empty());
}

// Names reach the status as Lua literals, escaped for the element; running
// the code registers the same targets again, in order.
TEST_F(CompassTargets, StatusRegistersTheSameTargetsAgain)
{
    const std::string name = "o'Neil \"<b>\" & co";
    CSquadron odd(name);
    army->addSquadron(name, &odd);
    // This unit joins before the red one and so takes id 0; id 1 in the script below is the red
    // unit.
    join(odd, TPoint(7, 0, 7), 0.0f);
    join(red, TPoint(1, 0, 1), 0.0f);
    ASSERT_TRUE(run("compass_register(TPoint(1.5, 0, -2), 3) "
                    "compass_register(get_squadron('o\\'Neil \"<b>\" & co'), 1) "
                    "compass_register(get_unit_by_id(1), 2)"));
    ASSERT_EQ(entries().size(), 3u);
    const std::string written = status();
    // The name is made a Lua literal first, where a backslash guards the inner double quotes and
    // the apostrophe needs nothing. Then it is escaped for the element, which changes the angle
    // brackets and the ampersand but not the quotes.
    EXPECT_EQ(written, "<compass_status>\n<lua_code>\ncompass_clear();\n"
                       "compass_register(TPoint(1.5,0,-2), 3);\n"
                       "compass_register(get_squadron(\"o'Neil \\\"&lt;b&gt;\\\" &amp; co\"), 1);\n"
                       "compass_register(get_unit_by_id(1), 2);\n"
                       "</lua_code>\n</compass_status>\n");
    const std::string open = "<lua_code>\n";
    const size_t begin = written.find(open) + open.size();
    const std::string code = unescapeElementText(written.substr(begin, written.find("</lua_code>") - begin));
    // A target the saved status does not know. It has to vanish when the saved code runs, which
    // the leading compass_clear sees to.
    ASSERT_TRUE(run("compass_register(TPoint(9, 9, 9), 0)"));
    ASSERT_TRUE(run(code));
    EXPECT_EQ(status(), written);
    EXPECT_TRUE(warnings.all().empty());
    army->removeSquadron(name);
}
