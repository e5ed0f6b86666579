/*
 * Checks the level handling and matrix order of CMatrixStack with no device present. The fixture
 * installs a sink that stores each world transform the stack sends out, so tests can compare what
 * was applied with what the top holds. A push copies the top silently, while changes to the top
 * and successful pops send the new top on. The tests also pin down both ends of the stack: a pop
 * of the last level is refused, and pushes beyond the capacity are refused but still matched by
 * their pops.
 */
#include "engine/render/MatrixStack.h"
#include "engine/math/Angles.h"

#include "math/MathAssertions.h"
#include "support/test_file_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

TMatrix translation(float x, float y, float z)
{
    TMatrix matrix;
    matrix.setTranslation(TPoint(x, y, z));
    return matrix;
}

// A stack whose applied world transforms are recorded instead of reaching a
// device.
class MatrixStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures the fixture, so the stack must not apply anything once `applied` is
        // gone.
        stack.setWorldTransformSink([this](const TMatrix& world) { applied.push_back(world); });
    }

    // Needs at least one applied transform. The reference may go stale as soon as the stack
    // applies another, because the vector can move its elements; copy the matrix to keep it.
    const TMatrix& lastApplied() const { return applied.back(); }

    CMatrixStack stack;
    std::vector<TMatrix> applied;
    WarningRecorder warnings;
};

TEST_F(MatrixStackTest, NewStackHoldsOneIdentityLevelAndAppliesNothing)
{
    EXPECT_EQ(stack.getDepth(), 1);
    EXPECT_TRUE(matricesNear(*stack.getTop(), TMatrix::identity()));
    EXPECT_TRUE(applied.empty());
}

TEST_F(MatrixStackTest, EveryChangeOfTheTopIsAppliedOnceAndPushIsNot)
{
    struct TCase {
        const char* name;
        std::function<void(CMatrixStack&)> operation;
        // How many transforms the sink should receive from this one operation.
        size_t applies;
    } cases[] = {
        {"push", [](CMatrixStack& s) { s.push(); }, 0},
        {"pop", [](CMatrixStack& s) { s.pop(); }, 1},
        {"apply", [](CMatrixStack& s) { s.apply(); }, 1},
        {"reset", [](CMatrixStack& s) { s.reset(); }, 1},
        {"loadIdentity", [](CMatrixStack& s) { s.loadIdentity(); }, 1},
        {"loadMatrix", [](CMatrixStack& s) { s.loadMatrix(translation(1, 2, 3)); }, 1},
        {"multMatrixLocal", [](CMatrixStack& s) { s.multMatrixLocal(translation(1, 2, 3)); }, 1},
        {"scale", [](CMatrixStack& s) { s.scale(2.0f); }, 1},
        {"translate", [](CMatrixStack& s) { s.translate(1, 2, 3); }, 1},
        {"translatePoint", [](CMatrixStack& s) { s.translatePoint(TPoint(1, 2, 3)); }, 1},
        {"rotateAxis", [](CMatrixStack& s) { s.rotateAxis(0.5f, 0, 1, 0); }, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds two levels, so that the pop case has a level to return to, with a top that is not
        // identity. Clearing the record then discards what this preparation applied.
        stack.reset();
        stack.translate(7, 8, 9);
        stack.push();
        applied.clear();
        c.operation(stack);
        ASSERT_EQ(applied.size(), c.applies);
        // A push records nothing, so there would be no last matrix to read.
        if (c.applies) {
            EXPECT_TRUE(matricesNear(lastApplied(), *stack.getTop()));
        }
    }
    EXPECT_TRUE(warnings.texts().empty());
}

TEST_F(MatrixStackTest, PopRestoresTheWorldTransformOfBeforeThePush)
{
    stack.translate(1, 2, 3);
    // A copy, not a reference, because the changes below add to the vector.
    const TMatrix before = lastApplied();
    stack.push();
    stack.translate(5, 0, 0);
    // Makes sure the inner translation had an effect; otherwise the restored matrix would prove
    // nothing.
    EXPECT_FALSE(matricesNear(lastApplied(), before));
    stack.pop();
    EXPECT_TRUE(matricesNear(lastApplied(), before));
    EXPECT_TRUE(matricesNear(*stack.getTop(), before));
    EXPECT_EQ(stack.getDepth(), 1);
}

TEST_F(MatrixStackTest, TheTransformGivenLastActsOnTheVerticesFirst)
{
    // Each case sends the point (1, 0, 0) through the final matrix. Translate then scale gives 1 *
    // 2 + 1 = 3, as the scale acts first; the reverse gives (1 + 1) * 2 = 4. The quarter turn
    // takes +x to -z, so after a translation by 5 along z the point ends at -1 + 5 = 4.
    struct TCase {
        const char* name;
        std::function<void(CMatrixStack&)> operations;
        TPoint expected;
    } cases[] = {
        {"translate, then scale", [](CMatrixStack& s) { s.translate(1, 0, 0); s.scale(2); }, {3, 0, 0}},
        {"scale, then translate", [](CMatrixStack& s) { s.scale(2); s.translate(1, 0, 0); }, {4, 0, 0}},
        {"quarter turn about +y", [](CMatrixStack& s) { s.rotateAxis(PI_F / 2, 0, 1, 0); }, {0, 0, -1}},
        {"translate, then turn",
         [](CMatrixStack& s) {
             s.translatePoint(TPoint(0, 0, 5));
             s.rotateAxis(PI_F / 2, 0, 1, 0);
         },
         {0, 0, 4}},
        {"local matrix", [](CMatrixStack& s) { s.translate(0, 1, 0); s.multMatrixLocal(translation(2, 0, 0)); },
         {3, 1, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        stack.reset();
        c.operations(stack);
        EXPECT_TRUE(pointsNear(TPoint(1, 0, 0).transformed(lastApplied()), c.expected));
    }
}

TEST_F(MatrixStackTest, ResetLeavesOneAppliedIdentityLevel)
{
    // Three levels with different transforms, so reset has to drop levels as well as clear the
    // top.
    stack.translate(1, 2, 3);
    stack.push();
    stack.scale(4);
    stack.push();
    stack.reset();
    EXPECT_EQ(stack.getDepth(), 1);
    EXPECT_TRUE(matricesNear(*stack.getTop(), TMatrix::identity()));
    EXPECT_TRUE(matricesNear(lastApplied(), TMatrix::identity()));
}

TEST_F(MatrixStackTest, PreviousIsTheLevelBelowTheTop)
{
    stack.translate(1, 0, 0);
    stack.push();
    stack.translate(0, 2, 0);
    EXPECT_TRUE(matricesNear(*stack.getPrevious(), translation(1, 0, 0)));
    // The push copied the lower level, so the top holds both translations while the level below
    // keeps only its own.
    EXPECT_TRUE(matricesNear(*stack.getTop(), translation(1, 2, 0)));
    EXPECT_TRUE(warnings.texts().empty());
}

TEST_F(MatrixStackTest, PreviousOfTheLastLevelIsThatLevelWithAWarning)
{
    stack.translate(1, 0, 0);
    // The pointers themselves are compared: the caller gets the last level, never null.
    EXPECT_EQ(stack.getPrevious(), stack.getTop());
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "CMatrixStack: no level below the last one");
}

// Level i of the stack holds a translation by i along x.
void fillLevels(CMatrixStack& stack, int levels)
{
    // Reset leaves level 0 as identity, so the loop starts at 1. Each push copies the level below
    // and adds 1 along x; with 20 levels it runs 19 times and the top ends at x = 19.
    stack.reset();
    for (int level = 1; level < levels; ++level) {
        stack.push();
        stack.translate(1, 0, 0);
    }
}

TEST_F(MatrixStackTest, NineteenNestedPushesReachTheLastLevel)
{
    fillLevels(stack, CMatrixStack::CAPACITY);
    EXPECT_EQ(stack.getDepth(), CMatrixStack::CAPACITY);
    EXPECT_TRUE(matricesNear(*stack.getTop(), translation(19, 0, 0)));
    EXPECT_TRUE(warnings.texts().empty());
}

TEST_F(MatrixStackTest, PushBeyondTheLastLevelIsRefusedAndStillPairsWithItsPop)
{
    fillLevels(stack, CMatrixStack::CAPACITY);
    // Each push reports the same text: the channel starts afresh for each.
    for (int extra = 0; extra < 3; ++extra) {
        warnings.clear();
        stack.push();
        // Changes made after a refused push have no level of their own, which is why the checks
        // below start at level 18 and say nothing about the matrix at level 19.
        stack.scale(2);
        EXPECT_EQ(warnings.texts(),
                  std::vector<std::string>{"CMatrixStack: push beyond the 20 levels of the stack refused"})
            << "push " << extra;
    }
    warnings.clear();
    EXPECT_EQ(stack.getDepth(), CMatrixStack::CAPACITY);

    // These three pops only cancel the three refused pushes. If they removed real levels, callers
    // that pair each push with a pop would unwind too far.
    for (int extra = 0; extra < 3; ++extra)
        stack.pop();
    EXPECT_EQ(stack.getDepth(), CMatrixStack::CAPACITY) << "the refused pushes took no level";
    // Every level below the overflow comes back as it was.
    for (int level = CMatrixStack::CAPACITY - 2; level >= 0; --level) {
        // The first of these pops uncovers level 18 with x = 18, the nineteenth level 0 with x =
        // 0.
        stack.pop();
        EXPECT_TRUE(matricesNear(lastApplied(), translation(float(level), 0, 0))) << "level " << level;
    }
    EXPECT_EQ(stack.getDepth(), 1);
    EXPECT_TRUE(warnings.texts().empty()) << "the pops are not refused";
}

TEST_F(MatrixStackTest, PopOfTheLastLevelIsRefused)
{
    stack.translate(3, 0, 0);
    // Cleared so that the empty record below shows that a refused pop applies nothing.
    applied.clear();
    stack.pop();
    EXPECT_EQ(stack.getDepth(), 1);
    EXPECT_TRUE(matricesNear(*stack.getTop(), translation(3, 0, 0)));
    EXPECT_TRUE(applied.empty());
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "CMatrixStack: pop of the last level refused");
}

// Before the device exists the stack still keeps its levels.
TEST(MatrixStack, WorksWithoutADevice)
{
    // Neither a device nor a sink is set, so the changes have nowhere to go, yet the pop must
    // still discard the scale.
    CMatrixStack stack;
    stack.translate(1, 2, 3);
    stack.push();
    stack.scale(2);
    stack.pop();
    EXPECT_TRUE(matricesNear(*stack.getTop(), translation(1, 2, 3)));
}

TEST(MatrixStack, UniformScalingScalesEveryAxis)
{
    TMatrix scaling;
    makeUniformScaling(scaling, 2.5f);
    // Different values and a negative one make a missed or swapped axis visible.
    EXPECT_TRUE(pointsNear(TPoint(1, -2, 4).transformed(scaling), TPoint(2.5f, -5, 10)));
}

} // namespace
