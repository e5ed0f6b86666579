/*
 * Sends a record with typed attribute rows through parsing and writing, against a fake army with
 * two units and one squadron. Attribute text reaches the members through startElement and
 * readAttributes, and leaves them through writeElement, with one table per class serving both
 * directions. Units and squadrons are found through the army in a static pointer, so the fixture
 * sets it before a record is read or written and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/support/XMLClass.h"
#include "engine/support/XMLParser.h"
#include "test_xml_support.h"

namespace {

// Small stand-ins for the armies subsystem: units answer their id, squadrons
// their name, and the army looks both up.
class CFakeUnit {
public:
    explicit CFakeUnit(int id) : id(id) {}
    int get_net_id() const { return id; }

private:
    int id;
};

class CFakeSquadron {
public:
    explicit CFakeSquadron(std::string name) : name(std::move(name)) {}
    const std::string& get_name() const { return name; }

private:
    std::string name;
};

// Unit ids are positions in the vector, so a unit must be stored at the index equal to its id.
// getUnit does no range check and relies on isValidUnitId being asked first: with two units, 0 and
// 1 pass while 2 and -1 do not.
class CFakeArmy {
public:
    static CFakeArmy* current() { return active; }
    bool isValidUnitId(int id) const { return id >= 0 && id < static_cast<int>(units.size()); }
    CFakeUnit* getUnit(int id) const { return units[id]; }
    // An unknown name gives null. The comparison is exact, so letter case counts.
    CFakeSquadron* findSquadron(const std::string& name) const
    {
        auto it = squadrons.find(name);
        return it == squadrons.end() ? nullptr : it->second;
    }

    // Borrowed, not owned: it points at the army inside the running fixture, or is null when there
    // is none.
    static CFakeArmy* active;
    std::vector<CFakeUnit*> units;
    std::map<std::string, CFakeSquadron*> squadrons;
};
CFakeArmy* CFakeArmy::active = nullptr;

enum class EStance { Defend = 0, Attack = 1, Flee = 2 };

// A record with one row of every kind, a field without a row and a child.
class CRecord : public CXMLParser, public CXMLClass<CRecord> {
public:
    // Counts runs of registerAttributes over the whole process, not per record or per test.
    static int tablesBuilt;

    // The last argument of each row is the value the member takes when the attribute is absent.
    // The order of the calls does not matter for the output, which is sorted by name.
    static void registerAttributes(CAttributeTable<CRecord>& table)
    {
        ++tablesBuilt;
        table.setElementName("record")
            .addInt("count", &CRecord::count, 3)
            .addFloat("speed", &CRecord::speed, 1.5f)
            .addBool("active", &CRecord::active, true)
            .addString("title", &CRecord::title, "untitled")
            .addPoint("position", &CRecord::position, TPoint())
            .addInt("stance", &CRecord::stance, EStance::Attack)
            .addUnit<CFakeUnit, CFakeArmy>("target", &CRecord::target, nullptr)
            .addSquadron<CFakeSquadron, CFakeArmy>("squadron", &CRecord::squadron, nullptr);
    }

    // Called for each element, so the name is checked first. In a list of records the outer
    // element is passed over, and each record element is read over the values of the one before.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        if (name == attributeTable().getElementName())
            readAttributes(attributes, *this);
    }
    // The result lands between the start tag and the end tag. An empty note adds nothing there.
    void writeChildren(std::ostream& stream) const override
    {
        if (!note.empty())
            stream << "<note>" << note << "</note>\n";
    }

    // Nothing is reset before parsing, so a member without a row keeps the value it had.
    bool read(const std::string& text)
    {
        std::istringstream stream(text);
        return parse(stream, "record.xml");
    }
    std::string written() const
    {
        std::ostringstream stream;
        writeElement(stream, *this);
        return stream.str();
    }

    // Several starting values differ from the row defaults, such as 0 against 3 and Defend against
    // Attack, so a test can tell a default that was applied from a member that was left alone.
    int count = 0;
    float speed = 0.0f;
    bool active = false;
    std::string title;
    TPoint position;
    EStance stance = EStance::Defend;
    CFakeUnit* target = nullptr;
    CFakeSquadron* squadron = nullptr;
    std::string note; // no row
};
int CRecord::tablesBuilt = 0;

class AttributeTable : public ::testing::Test {
protected:
    // The positions match the ids: unit0 is at index 0 and unit1 at index 1.
    void SetUp() override
    {
        army.units = {&unit0, &unit1};
        army.squadrons = {{"Angeles", &angels}};
        CFakeArmy::active = &army;
    }
    // The army dies with the fixture, so the pointer must not outlive it.
    void TearDown() override { CFakeArmy::active = nullptr; }

    CFakeUnit unit0{0}, unit1{1};
    CFakeSquadron angels{"Angeles"};
    CFakeArmy army;
};

TEST_F(AttributeTable, AttributesMissingFromTheElementTakeTheRowDefaults)
{
    CRecord record;
    // Both members are set beforehand: the target has a row and must fall back to null, while the
    // note has none and must stay.
    record.note = "kept";
    record.target = &unit1;
    ASSERT_TRUE(record.read("<record count=\"7\" title=\"first\"/>"));
    EXPECT_EQ(record.count, 7);
    EXPECT_EQ(record.title, "first");
    EXPECT_EQ(record.speed, 1.5f);
    EXPECT_TRUE(record.active);
    EXPECT_EQ(record.stance, EStance::Attack);
    EXPECT_EQ(record.target, nullptr);
    EXPECT_EQ(record.note, "kept");
}

TEST_F(AttributeTable, WritesOneLinePerRowSortedByName)
{
    CRecord record;
    // The values cover a negative number, a false flag written as 0, an enum written as its number
    // and a title whose special characters need escaping. 0.75 and 2.5 are exact in binary, so
    // their text is short.
    record.count = -4;
    record.speed = 0.75f;
    record.active = false;
    record.title = "R&D <west>";
    record.position = TPoint(1.0f, 2.5f, -3.0f);
    record.stance = EStance::Flee;
    record.target = &unit1;
    record.squadron = &angels;
    record.note = "child";
    EXPECT_EQ(record.written(), "<record\n"
                                "\tactive=\"0\"\n"
                                "\tcount=\"-4\"\n"
                                "\tposition=\"1 2.5 -3\"\n"
                                "\tspeed=\"0.75\"\n"
                                "\tsquadron=\"Angeles\"\n"
                                "\tstance=\"2\"\n"
                                "\ttarget=\"1\"\n"
                                "\ttitle=\"R&amp;D &lt;west&gt;\"\n"
                                ">\n"
                                "<note>child</note>\n"
                                "</record>\n");
}

TEST_F(AttributeTable, AWrittenRecordReadsBackTheSameValues)
{
    CRecord original;
    original.count = 123456;
    original.speed = 3.14159274f;
    // The first two bytes are not valid UTF-8 and must still come back when the XML header
    // precedes the text. A conforming XML parser turns a raw line break in an attribute into a
    // space, so this one survives only if it is written as a character reference.
    original.title = "\xB4\xE9 \"quoted\" & it's\nsecond line";
    // These fractions are exact in binary and need few digits, so plain equality holds after the
    // trip through text, unlike for the speed above.
    original.position = TPoint(-0.5f, 100.0f, 0.125f);
    original.stance = EStance::Defend;
    original.target = &unit0;
    original.squadron = &angels;

    CRecord copy;
    ASSERT_TRUE(copy.read(getXMLHeader() + original.written()));
    EXPECT_EQ(copy.count, original.count);
    EXPECT_FLOAT_EQ(copy.speed, 3.14159f); // six significant digits
    EXPECT_EQ(copy.active, original.active);
    EXPECT_EQ(copy.title, original.title);
    EXPECT_EQ(copy.position.x, original.position.x);
    EXPECT_EQ(copy.position.y, original.position.y);
    EXPECT_EQ(copy.position.z, original.position.z);
    EXPECT_EQ(copy.stance, original.stance);
    EXPECT_EQ(copy.target, &unit0);
    EXPECT_EQ(copy.squadron, &angels);
}

TEST_F(AttributeTable, ANullUnitIsWrittenAsMinusOneAndReadsBackAsNull)
{
    CRecord record;
    record.squadron = &angels;
    std::string text = record.written();
    EXPECT_NE(text.find("\ttarget=\"-1\"\n"), std::string::npos);
    CRecord copy;
    // Set to a real unit first, so the null below can only come from reading.
    copy.target = &unit0;
    ASSERT_TRUE(copy.read(text));
    EXPECT_EQ(copy.target, nullptr);
}

TEST_F(AttributeTable, AUnitIdTheArmyDoesNotKnowReadsAsNullAndIsReported)
{
    CWarningRecorder recorder;
    // With units 0 and 1, the first id is one past the end, the second is negative but not the -1
    // that stands for null, and the third is far outside.
    for (const char* id : {"2", "-5", "99999"}) {
        CRecord record;
        record.target = &unit0;
        ASSERT_TRUE(record.read(std::string("<record target=\"") + id + "\" squadron=\"Angeles\"/>"));
        EXPECT_EQ(record.target, nullptr) << id;
        EXPECT_TRUE(recorder.any(std::string("'target' names unit ") + id)) << id;
    }
}

TEST_F(AttributeTable, UnitsReadAsNullWithoutAnArmy)
{
    // Undoes what SetUp did. Id 1 would be valid with the army in place, so the null and the
    // warning come from its absence.
    CFakeArmy::active = nullptr;
    CWarningRecorder recorder;
    CRecord record;
    ASSERT_TRUE(record.read("<record target=\"1\"/>"));
    EXPECT_EQ(record.target, nullptr);
    EXPECT_TRUE(recorder.any("'target' names unit 1"));
}

TEST_F(AttributeTable, AnUnknownSquadronIsReportedAndTakesTheDefault)
{
    CWarningRecorder recorder;
    CRecord record;
    record.squadron = &angels;
    ASSERT_TRUE(record.read("<record squadron=\"Demonios\"/>"));
    EXPECT_EQ(record.squadron, nullptr);
    // Comparing the whole list also shows that the absent target attribute raises no warning.
    EXPECT_EQ(recorder.warnings(), std::vector<std::string>{"Squadron Demonios is not defined"});
}

TEST_F(AttributeTable, EveryRecordElementReadsAgainOverThePreviousOne)
{
    CRecord record;
    // The second record has no title, so it takes the row default, not the "a" left by the first.
    ASSERT_TRUE(record.read("<list><record count=\"1\" title=\"a\"/><record count=\"2\"/></list>"));
    EXPECT_EQ(record.count, 2);
    EXPECT_EQ(record.title, "untitled");
}

TEST_F(AttributeTable, ObjectsOfOneClassShareOneTableBuiltOnce)
{
    CRecord first, second;
    // Holds whether this test runs alone or after others, because the table is built once per
    // process and not per object.
    EXPECT_EQ(CRecord::tablesBuilt, 1);
    EXPECT_EQ(&first.attributeTable(), &second.attributeTable());
    // One row for each of the eight add calls. The note is not among them.
    EXPECT_EQ(CRecord::attributeTable().getRows().size(), 8u);
}

} // namespace
