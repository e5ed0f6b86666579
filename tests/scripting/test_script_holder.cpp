/*
 * Checks who deletes a C++ object that Lua and the game both reach, using small functions bound to
 * Lua. A new probe starts as Lua's, passes to the game's list when a script gives it away, and is
 * then only referred to by the values scripts still hold. The tests run chunks, force a collection
 * and compare the count of living probes with the length of the list. Both are static and outlast
 * a test, so every test has to leave them empty.
 */
#include "game/script/test_scripter_support.h"

#include "scripting/ScriptHolder.h"

#include <memory>
#include <vector>

namespace {

// A script object that counts the living ones, and a game side that keeps
// the ones scripts give it.
class CProbe : public CScriptObject {
public:
    CProbe() { ++living; }
    // Copies count too, since the destructor takes one off for every object, copied or not.
    CProbe(const CProbe& other) : CScriptObject(other) { ++living; }
    ~CProbe() override { --living; }
    int answer() const { return 42; }

    static int living;
};

int CProbe::living = 0;

std::vector<std::unique_ptr<CProbe>> kept;

// Returning a unique_ptr hands the ownership to the Lua value, so collecting that value deletes
// the probe.
std::unique_ptr<CProbe> newProbe()
{
    return std::make_unique<CProbe>();
}

void keepProbe(TGiven<CProbe> probe)
{
    // For nil there is nothing to take: the pointer is empty and the list stays as it was.
    if (std::unique_ptr<CProbe> taken = probe.take())
        kept.push_back(std::move(taken));
}

// Given the same probe twice, both arguments are made before either is taken, so the second take
// is the one that has to be refused.
void keepBoth(TGiven<CProbe> first, TGiven<CProbe> second)
{
    keepProbe(first);
    keepProbe(second);
}

// A bare pointer leaves the ownership with the list, so collecting the Lua value deletes nothing.
CProbe* getKept()
{
    return kept.empty() ? nullptr : kept.back().get();
}

void dropKept()
{
    kept.clear();
}

} // namespace

// The ownership rule on a probe class of the test's own: who deletes an
// object, and what a script holding a value of it gets.
class ScriptHolder : public ScripterTest {
protected:
    void SetUp() override
    {
        using namespace luabind;
        lua_State* L = scripter.getState();
        open(L);
        // CProbe() in a script builds the object inside its Lua value, which stays its owner, so
        // keep_probe refuses it. Probes from new_probe can be given away.
        module(L)[class_<CProbe>("CProbe").def(constructor<>()).def("answer", &CProbe::answer),
                  def("new_probe", &newProbe), def("keep_probe", &keepProbe), def("keep_both", &keepBoth),
                  def("get_kept", &getKept), def("drop_kept", &dropKept)];
    }
    void TearDown() override
    {
        // p and q are the globals the tests leave behind; both they and the list must let go
        // before the count can be zero.
        run("p = nil q = nil collectgarbage()");
        kept.clear();
        EXPECT_EQ(CProbe::living, 0);
    }
    // The second pass frees what the finalizers of the first released.
    void collect() { run("collectgarbage() collectgarbage()"); }
};

TEST_F(ScriptHolder, LuaDeletesWhatItOwnsOnceItsLastValueIsCollected)
{
    // In the second row p and q are one probe, so dropping p leaves 1 living; in the third the
    // list keeps it after the local is gone.
    const struct {
        const char* code;
        int livingAfterCollection;
        size_t kept;
    } cases[] = {
        {"local p = new_probe()", 0, 0},
        {"p = new_probe() q = p p = nil", 1, 0},
        {"local p = new_probe() keep_probe(p)", 1, 1},
        {"keep_probe(new_probe()) local q = get_kept()", 1, 1},
        {"keep_probe(nil)", 0, 0},
        {"local c = CProbe()", 0, 0},
    };
    for (const auto& c : cases) {
        run(c.code);
        collect();
        EXPECT_EQ(CProbe::living, c.livingAfterCollection) << c.code;
        EXPECT_EQ(kept.size(), c.kept) << c.code;
        run("q = nil");
        kept.clear();
        collect();
        EXPECT_EQ(CProbe::living, 0) << c.code;
    }
}

TEST_F(ScriptHolder, AnObjectWithAnOwnerIsRefusedAndADeadOneRaisesAnError)
{
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"local p = new_probe() keep_probe(p) keep_probe(p)", "object already has an owner"},
        {"keep_probe(new_probe()) keep_probe(get_kept())", "object already has an owner"},
        {"local p = new_probe() keep_both(p, p)", "object already has an owner"},
        {"keep_probe(CProbe())", "object already has an owner"},
        {"local p = new_probe() keep_probe(p) drop_kept() p:answer()", "object no longer exists"},
        {"keep_probe(new_probe()) local q = get_kept() drop_kept() keep_probe(q)", "object no longer exists"},
    };
    for (const auto& c : cases) {
        warnings.clear();
        EXPECT_FALSE(scripter.runString(c.code, "test")) << c.code;
        EXPECT_TRUE(warnings.any(c.error)) << c.code << ": " << lastWarning();
        kept.clear();
        collect();
        EXPECT_EQ(CProbe::living, 0) << c.code;
    }
    run("p = new_probe()");
    EXPECT_EQ(eval("p:answer()"), "42") << "the state goes on";
}

TEST_F(ScriptHolder, AGameSideReferenceReadsNullOnceTheObjectIsGone)
{
    auto probe = std::make_unique<CProbe>();
    const TLiveRef<const CProbe> ref(probe.get());
    EXPECT_EQ(ref.get(), probe.get());
    // The copy is made while the original lives, to show that deleting the original leaves
    // references to the copy alone.
    const CProbe copy(*probe);
    probe.reset();
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(TLiveRef<const CProbe>(&copy).get(), &copy) << "a copy lives on its own";
    EXPECT_EQ(TLiveRef<CProbe>().get(), nullptr);
}
