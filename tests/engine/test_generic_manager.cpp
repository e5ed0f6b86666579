/*
 * Checks what GenericManager does for a subclass that owns cores and the instances placed from
 * them: picking, queries, change of core, removal and the order of deletion. A test manager parses
 * short XML texts, and its startElement turns the elements into cores and instances. Both kinds
 * log their destruction in one shared event list, so a test can tell from it what was deleted and
 * when. A core must come before its instances in a text. The last test also starts an app, because
 * it reads render states from a device.
 */
#include "engine/Engine/GenericManager.h"
#include "engine/app/GameApplication.h"
#include "harness/AppHarness.h"
#include "platform/Direct3DDevice9.h"

#include "support/test_file_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// Destructions in the order they happen.
using VEvents = std::vector<std::string>;

class TestCore {
public:
    TestCore(std::string name, std::string file, VEvents& events)
        : name(std::move(name)), file(std::move(file)), events(events)
    {
    }
    ~TestCore() { events.push_back("core " + name); }

    const std::string& getName() const { return name; }
    const std::string& getFileName() const { return file; }

private:
    std::string name;
    std::string file;
    VEvents& events;
};

// A box of half size 1 around its position.
class TestInstance : public CSpatialElem {
public:
    // The box has a position of its own, and the segment and region checks look at the box alone,
    // so it must be set along with the element's. At x = 1.5 the box spans 0.5 to 2.5.
    TestInstance(TestCore* core, const std::string& coreName, const TPoint& at, VEvents& events)
        : core(core), coreName(coreName), events(events), box(TPoint(-1, -1, -1), TPoint(1, 1, 1))
    {
        set_position(at);
        box.position = at;
    }
    // Uses the stored name and not the core, so an instance with a null core can be destroyed and
    // still be told apart in the log.
    ~TestInstance() override { events.push_back("instance of " + coreName); }

    const std::string& get_core_name() const override { return coreName; }
    bool intersectsSegment(const TPoint& start, const TPoint& delta) const override
    {
        return box.intersectSegment(start, delta, nullptr, nullptr);
    }
    bool isInRegion(const CVolAABBox& region) const { return box.overlaps(region); }
    // Records the colour and the render states it was drawn with.
    void drawBoundingBox(TRenderContext&, D3DCOLOR colour) const
    {
        // The states are read during the call, because the manager puts them back afterwards.
        // Without a device the entry is still recorded, with zeros as its states.
        DWORD blend = 0, destination = 0, cull = 0, zWrite = 0;
        if (platform::Direct3DDevice9* device = getRenderHelpersDevice()) {
            device->GetRenderState(D3DRS_ALPHABLENDENABLE, blend);
            device->GetRenderState(D3DRS_DESTBLEND, destination);
            device->GetRenderState(D3DRS_CULLMODE, cull);
            device->GetRenderState(D3DRS_ZWRITEENABLE, zWrite);
        }
        drawn.push_back({colour, blend, destination, cull, zWrite});
    }
    // Keeps the name in step with the core. A null core empties the name, so the instance no
    // longer answers to its former one.
    void setCore(TestCore* newCore)
    {
        core = newCore;
        coreName = core ? core->getName() : std::string();
    }

    // Not owned: the manager holds the cores. Null for an orphan and after a change to an unknown
    // core name.
    TestCore* core;
    struct TDrawn {
        D3DCOLOR colour;
        DWORD blend, destination, cull, zWrite;
    };
    mutable std::vector<TDrawn> drawn;

private:
    std::string coreName;
    VEvents& events;
    CVolAABBox box;
};

// Reads <core name= /> and <instance core= x= y= z= /> elements; the file a
// core was read from is the name the text was read under.
class TestManager : public GenericManager<TestCore, TestInstance> {
public:
    explicit TestManager(VEvents& events) : events(events) {}

    // The file name is stored before parsing starts, since startElement stamps it on each core it
    // creates.
    bool load(const std::string& file) override
    {
        currentFile = file;
        return parseFile(file);
    }
    // Takes the same path as load, but from memory: `file` is only a label and need not exist. A
    // further call adds to what the manager already holds.
    void read(const std::string& text, const std::string& file)
    {
        currentFile = file;
        std::istringstream stream(text);
        parse(stream, file.c_str());
    }
    void save(const std::string& file) override { savedTo = file; }
    void render(TRenderContext&) override {}

    // An unknown core name gives null and adds nothing. Otherwise the manager owns the new
    // instance once addInstance has it.
    CSpatialElem* createInstance(const std::string& coreName, const TPoint& position) override
    {
        TestCore* core = findCore(coreName);
        if (!core)
            return nullptr;
        auto* instance = new TestInstance(core, coreName, position, events);
        addInstance(instance);
        return instance;
    }

    // Other element names, such as the root's, do nothing. An instance looks up its core at once,
    // which is why the core has to come first. Only x and z are read, so y stays 0. An orphan
    // skips the lookup and so carries a core name with no core behind it, which createInstance
    // would refuse.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        const std::string coreName = attributes.getString("core", "");
        if (name == "core")
            cores.push_back(std::make_unique<TestCore>(attributes.getString("name", ""), currentFile, events));
        else if (name == "instance")
            createInstance(coreName, TPoint(attributes.getFloat("x", 0), 0, attributes.getFloat("z", 0)));
        else if (name == "orphan")
            addInstance(new TestInstance(nullptr, coreName, TPoint(), events));
    }

    std::string savedTo;

private:
    VEvents& events;
    std::string currentFile;
};

// Overrides three of the twelve capabilities, so the table below can tell a subclass's answer from
// the default.
class UnitLikeManager : public TestManager {
public:
    using TestManager::TestManager;
    bool canRotateY() const override { return true; }
    bool canRename() const override { return true; }
    bool canClone() const override { return true; }
};

class OtherElem : public CSpatialElem {};

// Three instances along x: "a" and "b" overlap, "c" stands apart.
class GenericManagerTest : public ::testing::Test {
protected:
    // With half size 1 the boxes span x from -1 to 1, 0.5 to 2.5 and 9 to 11, so a and b share 0.5
    // to 1. The core "bush" gets no instance; the tests of empty queries and unused cores rely on
    // that.
    void SetUp() override
    {
        manager.read("<level>"
                     "<core name=\"rock\"/><core name=\"tree\"/><core name=\"bush\"/>"
                     "<instance core=\"rock\" x=\"0\"/>"
                     "<instance core=\"tree\" x=\"1.5\"/>"
                     "<instance core=\"rock\" x=\"10\"/>"
                     "</level>",
                     "scenery.xml");
        const CEditableManager::VInstances all = manager.getInstances();
        ASSERT_EQ(all.size(), 3u);
        a = all[0];
        b = all[1];
        c = all[2];
    }

    std::vector<std::string> coreNamesOf(const CEditableManager::VInstances& list) const
    {
        std::vector<std::string> names;
        for (const CSpatialElem* element : list)
            names.push_back(element->get_core_name());
        return names;
    }

    // The events hold `instances` instance deletions followed by `cores` core
    // deletions.
    ::testing::AssertionResult instancesWentFirst(size_t instances, size_t cores) const
    {
        // With position 0, rfind can match only at the start, so this is a prefix check. It runs
        // before the size check so that a wrong order is reported with the event that broke it.
        for (size_t i = 0; i < events.size(); ++i) {
            const char* expected = i < instances ? "instance of " : "core ";
            if (events[i].rfind(expected, 0) != 0)
                return ::testing::AssertionFailure() << "event " << i << " is '" << events[i] << "'";
        }
        if (events.size() != instances + cores)
            return ::testing::AssertionFailure() << events.size() << " events";
        return ::testing::AssertionSuccess();
    }

    // Declared before the manager and so destroyed after it: the manager's destructor still
    // appends events.
    VEvents events;
    TestManager manager{events};
    // Borrowed from the manager. A test that removes one must delete it or add it back.
    CSpatialElem* a = nullptr;
    CSpatialElem* b = nullptr;
    CSpatialElem* c = nullptr;
};

} // namespace

TEST_F(GenericManagerTest, PickFindsTheFirstInstanceTheSegmentTouches)
{
    // Each segment runs from start to start + delta. The backwards one goes from x = 15 to -5 and
    // meets c first, yet a is expected: list order decides, not distance. The short one ends at x
    // = -2, one unit before a's box.
    const struct {
        const char* what;
        TPoint start;
        TPoint delta;
        int expected;  // index into a, b, c; -1 for none
    } cases[] = {
        {"through all three: the first added", {-5, 0, 0}, {20, 0, 0}, 0},
        {"through the overlap only, from above", {0.75f, 5, 0}, {0, -10, 0}, 0},
        {"through the second only", {2.2f, 5, 0}, {0, -10, 0}, 1},
        {"backwards, still the first in the list", {15, 0, 0}, {-20, 0, 0}, 0},
        {"through the far one", {10, -5, 0.5f}, {0, 10, 0}, 2},
        {"ending short of every box", {-5, 0, 0}, {3, 0, 0}, -1},
        {"passing above", {-5, 3, 0}, {20, 0, 0}, -1},
    };
    const CEditableManager::VInstances placed = {a, b, c};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(manager.pick(test.start, test.delta), test.expected < 0 ? nullptr : placed[test.expected]);
    }

    // Without a, the same segment finds b. The manager has given a up, so the test deletes it.
    manager.removeInstances({a});
    EXPECT_EQ(manager.pick({-5, 0, 0}, {20, 0, 0}), b);
    delete a;
}

TEST_F(GenericManagerTest, RegionAndCoreQueriesListInInsertionOrder)
{
    // Boxes that only touch count as well: the second region starts at x = 11, where c's box ends.
    // The region between them covers 3 to 8, while b ends at 2.5 and c starts at 9.
    const struct {
        const char* what;
        CVolAABBox region;
        CEditableManager::VInstances expected;
    } cases[] = {
        {"around the overlapping pair", {{-3, -1, -3}, {3, 1, 3}}, {a, b}},
        {"touching the far one's face", {{11, 0, 0}, {12, 1, 1}}, {c}},
        {"over everything", {{-100, -100, -100}, {100, 100, 100}}, {a, b, c}},
        {"between them", {{3, -1, -1}, {8, 1, 1}}, {}},
        {"above them", {{-100, 2, -100}, {100, 5, 100}}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(manager.instancesInRegion(test.region), test.expected);
    }
    // Names are matched with case, and a core without instances gives an empty list, just as an
    // unknown name does.
    EXPECT_EQ(manager.instancesOfCore("rock"), (CEditableManager::VInstances{a, c}));
    EXPECT_TRUE(manager.instancesOfCore("Rock").empty());
    EXPECT_TRUE(manager.instancesOfCore("bush").empty());
    EXPECT_EQ(manager.getCoreNames(), (std::vector<std::string>{"rock", "tree", "bush"}));
    EXPECT_TRUE(manager.hasCore("tree"));
    EXPECT_FALSE(manager.hasCore("TREE"));
}

TEST_F(GenericManagerTest, CapabilitiesAreRefusedUnlessAManagerAllowsThem)
{
    using Query = bool (CEditableManager::*)() const;
    // A call through a pointer to a virtual member still dispatches on the object's real type, so
    // one table can question both managers through the base class.
    const struct {
        const char* name;
        Query query;
        bool unitLike;
    } cases[] = {
        {"canRotateX", &CEditableManager::canRotateX, false},
        {"canRotateY", &CEditableManager::canRotateY, true},
        {"canRotateZ", &CEditableManager::canRotateZ, false},
        {"canScaleX", &CEditableManager::canScaleX, false},
        {"canScaleY", &CEditableManager::canScaleY, false},
        {"canScaleZ", &CEditableManager::canScaleZ, false},
        {"canScaleUniform", &CEditableManager::canScaleUniform, false},
        {"canRename", &CEditableManager::canRename, true},
        {"canFlipX", &CEditableManager::canFlipX, false},
        {"canFlipZ", &CEditableManager::canFlipZ, false},
        {"canOffsetY", &CEditableManager::canOffsetY, false},
        {"canClone", &CEditableManager::canClone, true},
    };
    UnitLikeManager unitLike(events);
    const CEditableManager& plain = manager;
    const CEditableManager& custom = unitLike;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE((plain.*test.query)());
        EXPECT_EQ((custom.*test.query)(), test.unitLike);
    }
}

TEST_F(GenericManagerTest, RemovedInstancesBecomeTheCallersAndForeignOnesAreIgnored)
{
    // The stranger lives on the stack, so the manager must not take it in and later delete it.
    // Naming b twice must do no harm, and the empty event list shows that removal deletes nothing.
    TestInstance stranger(nullptr, "rock", TPoint(), events);
    manager.removeInstances({&stranger, b, b});
    EXPECT_EQ(manager.getInstances(), (CEditableManager::VInstances{a, c}));
    EXPECT_TRUE(events.empty());

    // b returns at the end of the list, not at its old place. The second call also gives true but
    // adds no duplicate.
    EXPECT_TRUE(manager.addInstance(b));
    EXPECT_TRUE(manager.addInstance(b));
    EXPECT_EQ(manager.getInstances(), (CEditableManager::VInstances{a, c, b}));

    WarningRecorder warnings;
    OtherElem other;
    EXPECT_FALSE(manager.addInstance(&other));
    EXPECT_EQ(warnings.texts().size(), 1u);
    // The same text again: reported once the channel starts afresh.
    warnings.clear();
    EXPECT_FALSE(manager.addInstance(nullptr));
    EXPECT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(manager.getInstances().size(), 3u);
}

TEST_F(GenericManagerTest, SettingACoreReachesOnlyManagedInstances)
{
    TestInstance stranger(nullptr, "rock", TPoint(), events);
    manager.setCoreOfInstances("bush", {a, &stranger});
    EXPECT_EQ(coreNamesOf(manager.getInstances()), (std::vector<std::string>{"bush", "tree", "rock"}));
    EXPECT_EQ(static_cast<TestInstance*>(a)->core->getName(), "bush");
    EXPECT_EQ(stranger.core, nullptr);
    EXPECT_EQ(stranger.get_core_name(), "rock");

    // An unknown name is not refused here: b loses its core but stays managed. createInstance adds
    // nothing for the same name, so the count stays at three.
    manager.setCoreOfInstances("missing", {b});
    EXPECT_EQ(static_cast<TestInstance*>(b)->core, nullptr);
    EXPECT_EQ(manager.createInstance("missing", TPoint()), nullptr);
    EXPECT_EQ(manager.getInstances().size(), 3u);
}

TEST_F(GenericManagerTest, RemovingACoreDeletesItsInstancesFirst)
{
    // No core is called "ghost", yet removeCore deletes the orphan: instances are matched by the
    // name they carry.
    manager.read("<x><orphan core=\"ghost\"/></x>", "ghosts.xml");
    events.clear();
    manager.removeCore("ghost");
    EXPECT_EQ(events, VEvents{"instance of ghost"});

    events.clear();
    manager.removeCore("rock");
    EXPECT_EQ(events, (VEvents{"instance of rock", "instance of rock", "core rock"}));
    EXPECT_EQ(manager.getInstances(), CEditableManager::VInstances{b});
    EXPECT_EQ(manager.getCoreNames(), (std::vector<std::string>{"tree", "bush"}));
}

TEST_F(GenericManagerTest, UnusedCoresAreRemovedAndUsedOnesKept)
{
    // A second core named like a used one: the name is in use, both stay.
    manager.read("<x><core name=\"rock\"/><core name=\"moss\"/><instance core=\"moss\"/>"
                 "<instance core=\"moss\"/></x>",
                 "more.xml");
    // The second "rock" has no instance of its own and stays for its name alone; only "bush" is in
    // no instance's name. Five instances are the fixture's three and the two of "moss".
    manager.removeUnusedCores();
    EXPECT_EQ(manager.getCoreNames(), (std::vector<std::string>{"rock", "tree", "rock", "moss"}));
    EXPECT_EQ(events, VEvents{"core bush"});
    EXPECT_EQ(manager.getInstances().size(), 5u);
}

TEST_F(GenericManagerTest, CoresAreKnownByTheirFile)
{
    manager.read("<x><core name=\"moss\"/><instance core=\"moss\"/></x>", "more.xml");
    const CEditableManager::VCoreFiles expected = {
        {"rock", "scenery.xml"}, {"tree", "scenery.xml"}, {"bush", "scenery.xml"}, {"moss", "more.xml"}};
    EXPECT_EQ(manager.getCoreFiles(), expected);

    // The cores take their instances with them, so a, b and c are deleted here and must not be
    // used afterwards.
    manager.removeCoresOfFile("scenery.xml");
    EXPECT_EQ(manager.getCoreNames(), std::vector<std::string>{"moss"});
    EXPECT_EQ(coreNamesOf(manager.getInstances()), std::vector<std::string>{"moss"});
}

TEST_F(GenericManagerTest, LoadReadsTheManagersOwnFile)
{
    TempFolder folder;
    const std::string path = folder.write("props.xml", "<props><core name=\"crate\"/><instance core=\"crate\" x=\"4\"/>"
                                                       "</props>");
    TestManager loaded(events);
    ASSERT_TRUE(loaded.load(path));
    // The file recorded for a core is the path exactly as it was given to load.
    EXPECT_EQ(loaded.getCoreFiles(), (CEditableManager::VCoreFiles{{"crate", path}}));
    EXPECT_EQ(loaded.pick({4, 5, 0}, {0, -10, 0}), loaded.getInstances().at(0));
}

TEST_F(GenericManagerTest, ClearAndDestructionDeleteInstancesBeforeCores)
{
    manager.clear();
    EXPECT_TRUE(instancesWentFirst(3, 3));
    EXPECT_TRUE(manager.getInstances().empty());
    EXPECT_TRUE(manager.getCoreNames().empty());

    // instancesWentFirst counts from the first event, so those of clear() must go before the
    // destructor's are checked.
    events.clear();
    {
        TestManager scoped(events);
        scoped.read("<x><core name=\"moss\"/><core name=\"fern\"/><instance core=\"moss\"/>"
                    "<instance core=\"fern\"/></x>",
                    "more.xml");
    }
    EXPECT_TRUE(instancesWentFirst(2, 2));
}

// Only the listed instances of this manager draw, with boxes added to the
// scene from both sides without depth writes; the states come back after.
TEST_F(GenericManagerTest, BoundingBoxesAreDrawnAdditiveTwoSidedAndTheStatesComeBack)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    platform::Direct3DDevice9* device = getRenderHelpersDevice();
    ASSERT_NE(device, nullptr);
    OtherElem foreign;
    // The list is out of order, leaves out b and holds an element of another type, which must be
    // passed over.
    manager.drawBoundingBoxes(harness.app().getRenderContext(), {c, &foreign, a}, 0xFFFF0000);

    const auto& drawnA = static_cast<TestInstance*>(a)->drawn;
    ASSERT_EQ(drawnA.size(), 1u);
    EXPECT_EQ(drawnA[0].colour, 0xFFFF0000u);
    EXPECT_EQ(drawnA[0].blend, DWORD(TRUE));
    EXPECT_EQ(drawnA[0].destination, DWORD(D3DBLEND_ONE));
    EXPECT_EQ(drawnA[0].cull, DWORD(D3DCULL_NONE));
    EXPECT_EQ(drawnA[0].zWrite, DWORD(FALSE));
    EXPECT_EQ(static_cast<TestInstance*>(c)->drawn.size(), 1u);
    EXPECT_TRUE(static_cast<TestInstance*>(b)->drawn.empty());

    // The expected values equal Direct3D 9's defaults: no blending, counter-clockwise culling and
    // depth writes on.
    DWORD blend = 0, cull = 0, zWrite = 0;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, blend);
    device->GetRenderState(D3DRS_CULLMODE, cull);
    device->GetRenderState(D3DRS_ZWRITEENABLE, zWrite);
    EXPECT_EQ(blend, DWORD(FALSE));
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
    EXPECT_EQ(zWrite, DWORD(TRUE));
}
