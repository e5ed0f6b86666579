// The editor's undoable commands and their stack, over fake placed objects
// and a fake manager: each command's effect and its exact inverse, the
// recorded texts, grouping, the limit of the lists, the redo list emptied
// by a new command, the modified flag and who owns removed instances.

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/Command.h"
#include "editor/CommandStack.h"
#include "editor/EditorDocument.h"
#include "editor/FakeEditables.h"

namespace {

constexpr float kCommandsTolerance = 1e-4f;

void expectPoint(const TPoint& expected, const TPoint& actual)
{
    EXPECT_NEAR(expected.x, actual.x, kCommandsTolerance);
    EXPECT_NEAR(expected.y, actual.y, kCommandsTolerance);
    EXPECT_NEAR(expected.z, actual.z, kCommandsTolerance);
}

// A command that writes its runs into a shared log.
class CLoggedCommand : public CCommand {
public:
    // The log and the counter are borrowed and must outlive the command; a null counter leaves the
    // destruction uncounted.
    CLoggedCommand(std::string name, std::vector<std::string>& log, bool modifies = true, int* destroyed = nullptr)
        : name(std::move(name)), log(log), modifies(modifies), destroyed(destroyed)
    {
        // Reads the member because the parameter of the same name has been moved from. The text
        // grows when the stack records the command, while the name stays as given for the log.
        text = this->name;
    }
    ~CLoggedCommand() override
    {
        if (destroyed)
            ++*destroyed;
    }
    void execute(VInstances&) override { log.push_back("do " + name); }
    void undo(VInstances&) override { log.push_back("undo " + name); }
    bool modifiesLevel() const override { return modifies; }

private:
    std::string name;
    std::vector<std::string>& log;
    bool modifies;
    int* destroyed;
};

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document.setCurrentManager(&manager);
        // Three elements at x = 0, 10 and 20, all at height 0 and z = 5; many expected values
        // below are worked out from these places.
        for (int i = 0; i < 3; ++i)
            elements.push_back(manager.add(TPoint(10.0f * float(i), 0.0f, 5.0f)));
    }

    CCommand::VInstances& selection() { return document.getSelection(); }
    CCommandStack& stack() { return document.getCommandStack(); }

    // Declared first: the stack destroys its commands after the test body.
    std::vector<std::string> log;
    // Counts destroyed logged commands, which shows when the stack lets go of one.
    int destroyed = 0;
    // Declared before the document so that it is destroyed after it: commands still in the stack
    // may own removed instances, and deleting those counts into this manager.
    CFakeManager manager;
    CEditorDocument document;
    std::vector<CFakeElem*> elements;
};

// Each transformation and its undo: the state after execute, and the state
// given back exactly by undo.
struct TTransformCase {
    const char* name;
    // A factory, so that a case gets a fresh command when its turn comes; the caller owns the
    // result.
    std::function<CCommand*()> make;
    std::function<void(const CFakeElem&)> checkDone;
};

TEST_F(CommandTest, EachTransformationAppliesToEverySelectedElementAndUndoGivesItBack)
{
    // Expected values by hand: the move takes z from 5 to 2; the rotation adds 0.5 to each
    // component its axis names; the scale doubles for a drag of 1, halves for -1 and leaves 1 for
    // 0. A flip axis other than 0 or 1 changes nothing.
    const TTransformCase cases[] = {
        {"move", [] { return new CCmdMove(TPoint(1.0f, 2.0f, -3.0f)); },
         [](const CFakeElem& e) { EXPECT_NEAR(e.get_position().z, 2.0f, kCommandsTolerance); }},
        {"rotate", [] { return new CCmdRotate(TPoint(1.0f, 1.0f, 0.0f), 0.5f); },
         [](const CFakeElem& e) { expectPoint(TPoint(0.5f, 0.5f, 0.0f), e.rotation); }},
        {"scale", [] { return new CCmdScale(TPoint(1.0f, -1.0f, 0.0f)); },
         [](const CFakeElem& e) { expectPoint(TPoint(2.0f, 0.5f, 1.0f), e.scale); }},
        {"offset", [] { return new CCmdOffsetY(1.5f); },
         [](const CFakeElem& e) { EXPECT_NEAR(e.offset, 1.5f, kCommandsTolerance); }},
        {"flip x", [] { return new CCmdFlip(0); },
         [](const CFakeElem& e) { EXPECT_TRUE(e.flipX && !e.flipZ); }},
        {"flip z", [] { return new CCmdFlip(1); },
         [](const CFakeElem& e) { EXPECT_TRUE(!e.flipX && e.flipZ); }},
        {"flip other axis", [] { return new CCmdFlip(2); },
         [](const CFakeElem& e) { EXPECT_TRUE(!e.flipX && !e.flipZ); }},
    };
    for (const TTransformCase& test : cases) {
        SCOPED_TRACE(test.name);
        selection().assign(elements.begin(), elements.end());
        std::vector<TPoint> positions;
        for (const CFakeElem* e : elements)
            positions.push_back(e->get_position());
        // Runs without the stack, so the test owns the command and calls execute and undo itself.
        std::unique_ptr<CCommand> command(test.make());
        command->execute(selection());
        for (const CFakeElem* e : elements)
            test.checkDone(*e);
        command->undo(selection());
        // The cases share the same elements, so the undo must restore them completely or the next
        // case would start from a changed state. Rotation, scale, offset and flips are compared
        // with the defaults of a new element.
        for (size_t i = 0; i < elements.size(); ++i) {
            expectPoint(positions[i], elements[i]->get_position());
            expectPoint(TPoint(0.0f, 0.0f, 0.0f), elements[i]->rotation);
            expectPoint(TPoint(1.0f, 1.0f, 1.0f), elements[i]->scale);
            EXPECT_NEAR(elements[i]->offset, 0.0f, kCommandsTolerance);
            EXPECT_FALSE(elements[i]->flipX || elements[i]->flipZ);
        }
    }
}

TEST_F(CommandTest, TheYawIncrementIsWrappedButNotTheYaw)
{
    // In numbers: the increment of 7 becomes 0.7168 and the yaw ends at 3.7168, above pi at
    // 3.1416.
    elements[0]->rotation = TPoint(0.0f, 3.0f, 0.0f);
    selection() = {elements[0]};
    CCmdRotate(TPoint(0.0f, 1.0f, 0.0f), 7.0f).execute(selection());
    // 7 wraps to 7 - 2pi; 3 stays as it was, so the sum lies beyond pi.
    EXPECT_NEAR(elements[0]->rotation.y, 3.0f + 7.0f - 2.0f * float(M_PI), kCommandsTolerance);
}

TEST_F(CommandTest, GroupRotationTurnsPositionsAboutTheCentreAndTheElementsWhenAsked)
{
    // Elements at (0,0,5), (10,0,5), (20,0,5) about (10, 7, 5).
    for (bool rotateEach : {false, true}) {
        SCOPED_TRACE(rotateEach);
        selection().assign(elements.begin(), elements.end());
        CCmdGroupRotate command(rotateEach, TPoint(10.0f, 7.0f, 5.0f), float(M_PI) / 2.0f);
        command.execute(selection());
        // theta = atan2(dz, dx) - a: (-10, 0) turns to (0, +10).
        expectPoint(TPoint(10.0f, 7.0f, 15.0f), elements[0]->get_position());
        // The middle element stands on the centre in x and z, so it only takes on the height of
        // the centre.
        expectPoint(TPoint(10.0f, 7.0f, 5.0f), elements[1]->get_position());
        expectPoint(TPoint(10.0f, 7.0f, -5.0f), elements[2]->get_position());
        // The yaw grows by the angle although the angle of the position shrinks by it; without the
        // flag the yaw stays at 0.
        EXPECT_NEAR(elements[0]->rotation.y, rotateEach ? float(M_PI) / 2.0f : 0.0f, kCommandsTolerance);
        command.undo(selection());
        expectPoint(TPoint(0.0f, 7.0f, 5.0f), elements[0]->get_position());
        expectPoint(TPoint(20.0f, 7.0f, 5.0f), elements[2]->get_position());
        EXPECT_NEAR(elements[0]->rotation.y, 0.0f, kCommandsTolerance);
        // The undo turns x and z back but leaves the elements at the height of the centre, 7, so
        // the height is reset by hand for the second pass.
        for (CFakeElem* e : elements)
            e->set_position(TPoint(e->get_position().x, 0.0f, e->get_position().z));
    }
}

TEST(CommandScale, FactorsFromADragCancelUpAndDown)
{
    // A drag d of zero or more gives 1 + d, and a negative one gives 1 / (1 - d): 0.25 gives 1.25,
    // -0.25 gives 1 / 1.25 = 0.8, and their product is 1. The factor therefore stays above zero
    // however far the drag goes down.
    const struct {
        float drag;
        float factor;
    } cases[] = {{0.0f, 1.0f}, {1.0f, 2.0f}, {-1.0f, 0.5f}, {0.25f, 1.25f}, {-0.25f, 0.8f}, {3.0f, 4.0f}, {-3.0f, 0.25f}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.drag);
        EXPECT_NEAR(CCmdScale(TPoint(test.drag, 0.0f, 0.0f)).getFactors().x, test.factor, kCommandsTolerance);
    }
}

TEST(CommandScale, FactorsFromScalesKeepTheComponentsOutsideTheAxis)
{
    // The arguments are the new scale, the old scale and the axis. Along x the factor is 3 / 1.5 =
    // 2, and components where the axis is 0 get 1. In the uniform case each component has its own
    // quotient, so z gives 1 / 4.
    const CCmdScale along(TPoint(3.0f, 2.0f, 2.0f), TPoint(1.5f, 2.0f, 2.0f), TPoint(1.0f, 0.0f, 0.0f));
    expectPoint(TPoint(2.0f, 1.0f, 1.0f), along.getFactors());
    const CCmdScale uniform(TPoint(1.0f, 1.0f, 1.0f), TPoint(2.0f, 2.0f, 4.0f), TPoint(1.0f, 1.0f, 1.0f));
    expectPoint(TPoint(0.5f, 0.5f, 0.25f), uniform.getFactors());
}

TEST_F(CommandTest, TextsNameTheCommandAndTheManager)
{
    char manager[64];
    // The address is printed here with the same format instead of being written out, since its
    // form differs between platforms. The local buffer hides the member, hence this->manager.
    std::snprintf(manager, sizeof(manager), " GM=%p", static_cast<void*>(&this->manager));
    const struct {
        CCommand* command;
        std::string text;
    } cases[] = {
        {new CCmdMove(TPoint(1.0f, 2.5f, -3.0f)), "Move 1.00 2.50 -3.00"},
        {new CCmdRotate(TPoint(0.0f, 1.0f, 0.0f), 0.25f), "Rotate 0.00 1.00 0.00 0.25"},
        {new CCmdScale(TPoint(1.0f, 0.0f, 0.0f)), "Scale 2.00 1.00 1.00"},
        {new CCmdGroupRotate(true, TPoint(1.0f, 2.0f, 3.0f), 0.5f), "GroupRotate 1.00 2.00 3.00 0.50 (1)"},
        {new CCmdOffsetY(-0.5f), "OffsetY -0.50"},
        {new CCmdFlip(0), ""},
        {new CCmdCreate(TPoint(1.0f, 2.0f, 3.0f), "crate"), "New crate at 1.00 2.00 3.00"},
        {new CCmdSelect(), "Clear selection"},
        {new CCmdSelect(CCommand::VInstances(elements.begin(), elements.end())), "Selection of 3 items"},
        {new CCmdClone(), "Clone"},
        {new CCmdDelete(), "Delete Selection"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.command->text, test.text);
        // Pushing records the command without running it and hands it to the stack, which destroys
        // it later. At that moment the command receives the current manager, and its text the
        // suffix, even when the text was empty as for the flip.
        stack().push(test.command);
        EXPECT_EQ(test.command->text, test.text + manager);
        EXPECT_EQ(test.command->manager, &this->manager);
    }
    // The front of the undo list is the oldest command, here the move.
    EXPECT_EQ(CCommandStack::describe(*stack().getUndoList().front()), "- Move 1.00 2.50 -3.00" + std::string(manager) + " (Manual)");
}

TEST_F(CommandTest, DeleteTellsHowManyItRemovedAndUndoGivesTheSameInstancesBackInOrder)
{
    // Selected in the reverse of the manager's order, so the checks can tell which of the two
    // orders the undo restores.
    selection() = {elements[2], elements[0]};
    auto* command = new CCmdDelete();
    stack().execute(command, false);
    // The number comes in when the command runs; one that is only pushed reads just "Delete
    // Selection".
    EXPECT_EQ(command->text, "Delete Selection of 2 items");
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(manager.instances, CCommand::VInstances({elements[1]}));
    stack().undo();
    EXPECT_EQ(selection(), CCommand::VInstances({elements[2], elements[0]}));
    // The instances return at the end of the manager's list in the order of the selection, not to
    // their former places. They are the same pointers, which is why no deletion is counted.
    EXPECT_EQ(manager.instances, CCommand::VInstances({elements[1], elements[2], elements[0]}));
    EXPECT_EQ(manager.deletions, 0);
}

TEST_F(CommandTest, DroppingAnExecutedDeleteDeletesItsInstances)
{
    selection() = {elements[0], elements[1]};
    stack().execute(new CCmdDelete(), false);
    // Clearing destroys the executed command, which at this point is the only owner of the two
    // removed instances.
    stack().clear();
    EXPECT_EQ(manager.deletions, 2);
    // An undone delete holds nothing any more.
    selection() = {elements[2]};
    stack().execute(new CCmdDelete(), false);
    stack().undo();
    // After the undo the manager owns the element again, so destroying the command must leave the
    // count at 2 and the element in the list.
    stack().clear();
    EXPECT_EQ(manager.deletions, 2);
    EXPECT_EQ(manager.instances.size(), 1u);
}

TEST_F(CommandTest, CreateSelectsTheNewInstanceAndUndoTakesItOutUntilTheCommandIsDropped)
{
    stack().execute(new CCmdCreate(TPoint(4.0f, 0.0f, 4.0f), "barrel"), false);
    ASSERT_EQ(selection().size(), 1u);
    CSpatialElem* made = selection()[0];
    EXPECT_EQ(made->get_core_name(), "barrel");
    expectPoint(TPoint(4.0f, 0.0f, 4.0f), made->get_position());
    EXPECT_EQ(manager.instances.size(), 4u);
    stack().undo();
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(manager.instances.size(), 3u);
    // The undone creation sits in the redo list and owns its instance there; dropping the command
    // deletes it.
    stack().clear();
    EXPECT_EQ(manager.deletions, 1);
}

// A creation, a selection of what it made and a clone of that, all undone:
// the redo must give the later commands the very instances they name.
TEST_F(CommandTest, RedoneCreationsAndClonesBringBackTheInstancesLaterCommandsName)
{
    stack().execute(new CCmdCreate(TPoint(4.0f, 0.0f, 4.0f), "barrel"), false);
    CSpatialElem* made = selection()[0];
    // The selection mixes the created instance with one that was there before, so the clone that
    // follows copies both kinds.
    stack().execute(new CCmdSelect(CCommand::VInstances({made, elements[0]})), false);
    stack().execute(new CCmdClone(), false);
    // A copy, because the undos below change the selection itself.
    const CCommand::VInstances clones = selection();
    stack().execute(new CCmdSelect(clones), false);
    // None of the four commands is grouped with the next, so each takes an undo of its own; only
    // the three original elements remain.
    for (int i = 0; i < 4; ++i)
        stack().undo();
    EXPECT_EQ(manager.instances.size(), 3u);
    for (int i = 0; i < 4; ++i)
        stack().redo();
    // These checks compare pointers: a redo that built new objects would fail here, and the
    // recorded selections would name the wrong ones.
    EXPECT_EQ(selection(), clones);
    EXPECT_EQ(manager.instances, CCommand::VInstances({elements[0], elements[1], elements[2], made, clones[0], clones[1]}));
    EXPECT_EQ(manager.deletions, 0);
}

TEST_F(CommandTest, ACoreTheManagerRefusesLeavesAnEmptySelection)
{
    selection() = {elements[0]};
    // The manager returns null for this core. The earlier selection is given up all the same, and
    // nothing is added to the list.
    stack().execute(new CCmdCreate(TPoint(), "no_such_core"), false);
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(manager.instances.size(), 3u);
}

TEST_F(CommandTest, ClonesTakeTheOriginalsStateBesideThemAndBecomeTheSelection)
{
    elements[0]->rotation = TPoint(0.1f, 0.2f, 0.3f);
    elements[0]->scale = TPoint(2.0f, 3.0f, 4.0f);
    elements[0]->offset = 1.5f;
    elements[0]->flipX = true;
    // Clones are set off along x by the radius of the original, so 0 + 6 puts this one at x = 6; a
    // value other than the default 2 shows that the radius is really asked for.
    elements[0]->radius = 6.0f;
    selection() = {elements[0], elements[1]};
    stack().execute(new CCmdClone(), false);
    ASSERT_EQ(selection().size(), 2u);
    // The cast holds because the fake manager creates nothing but CFakeElem.
    const auto* clone = static_cast<CFakeElem*>(selection()[0]);
    expectPoint(TPoint(6.0f, 0.0f, 5.0f), clone->get_position());
    expectPoint(elements[0]->rotation, clone->rotation);
    expectPoint(elements[0]->scale, clone->scale);
    EXPECT_EQ(clone->offset, 1.5f);
    EXPECT_TRUE(clone->flipX);
    EXPECT_FALSE(clone->flipZ);
    EXPECT_EQ(manager.instances.size(), 5u);
    stack().undo();
    EXPECT_EQ(selection(), CCommand::VInstances({elements[0], elements[1]}));
    EXPECT_EQ(manager.instances.size(), 3u);
    // Undone, the command owns both clones, so dropping it deletes two.
    stack().clear();
    EXPECT_EQ(manager.deletions, 2);
}

TEST_F(CommandTest, AGroupIsUndoneAndRedoneInOneStep)
{
    // The second argument ties a command to the one after it. "single" passes false and stands
    // alone, while "select" and "create" pass true and form a group with the "move" that follows.
    for (const char* name : {"single", "select", "create"})
        stack().execute(new CLoggedCommand(name, log), std::string(name) != "single");
    stack().execute(new CLoggedCommand("move", log), false);
    log.clear();
    stack().undo();
    EXPECT_EQ(log, std::vector<std::string>({"undo move", "undo create", "undo select"}));
    // "single" lies outside the group and can still be undone.
    EXPECT_TRUE(stack().canUndo());
    log.clear();
    stack().redo();
    EXPECT_EQ(log, std::vector<std::string>({"do select", "do create", "do move"}));
    EXPECT_FALSE(stack().canRedo());
}

TEST_F(CommandTest, UndoAndRedoMakeTheCommandsManagerCurrent)
{
    CFakeManager other;
    stack().execute(new CLoggedCommand("a", log), false);
    // The command belongs to the manager that was current when it was recorded, so undoing it has
    // to switch the document back from this one.
    document.setCurrentManager(&other);
    stack().undo();
    EXPECT_EQ(document.getCurrentManager(), &manager);
    // The switch must also work when no manager is current.
    document.setCurrentManager(nullptr);
    stack().redo();
    EXPECT_EQ(document.getCurrentManager(), &manager);
}

TEST_F(CommandTest, TheUndoListKeepsTheLatestHundredCommands)
{
    // One more than the limit, so the oldest command, "0", is dropped and destroyed when the last
    // arrives.
    for (int i = 0; i < 101; ++i)
        stack().push(new CLoggedCommand(std::to_string(i), log, true, &destroyed));
    EXPECT_EQ(stack().getUndoList().size(), CCommandStack::kMaxCommands);
    EXPECT_EQ(destroyed, 1);
    // Recording appends a space and the manager to the text, so comparing with the space tells "1"
    // from "10".
    EXPECT_EQ(stack().getUndoList().front()->text.substr(0, 2), "1 ");
}

TEST_F(CommandTest, ANewCommandEmptiesTheRedoList)
{
    stack().execute(new CLoggedCommand("old", log, true, &destroyed), false);
    stack().undo();
    stack().execute(new CLoggedCommand("new", log, true, &destroyed), false);
    // Only "old" has gone: it was waiting in the redo list when "new" was executed.
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(stack().canRedo());
    log.clear();
    // With nothing to redo the call does nothing; no command runs.
    stack().redo();
    EXPECT_TRUE(log.empty());
}

TEST_F(CommandTest, AStaleSelectionIsNeverRedoneOntoDeletedInstances)
{
    // Create, select the new instance, undo both, create again: a redo of
    // the old selection would hand out the instance the first creation made.
    stack().execute(new CCmdCreate(TPoint(), "crate"), false);
    stack().execute(new CCmdSelect(CCommand::VInstances(selection())), false);
    stack().undo();
    stack().undo();
    // Emptying the redo list destroys the first creation, which owns the undone crate; that is the
    // one deletion expected.
    stack().execute(new CCmdCreate(TPoint(), "barrel"), false);
    EXPECT_EQ(manager.deletions, 1);
    // Must find nothing to redo, so the barrel stays selected.
    stack().redo();
    ASSERT_EQ(selection().size(), 1u);
    EXPECT_EQ(selection()[0]->get_core_name(), "barrel");
}

TEST_F(CommandTest, BothListsTogetherNeverHoldMoreThanTheLimit)
{
    for (int i = 0; i < 100; ++i)
        stack().push(new CLoggedCommand(std::to_string(i), log));
    for (int i = 0; i < 40; ++i)
        stack().undo();
    // After 40 undos, 60 commands are left to undo and 40 to redo. This one makes 61 and empties
    // the redo list; were the 40 kept, redoing them would bring the undo list to 101.
    stack().push(new CLoggedCommand("late", log));
    for (int i = 0; i < 40; ++i)
        stack().redo();
    EXPECT_EQ(stack().getUndoList().size(), 61u);
    EXPECT_EQ(stack().getUndoList().back()->text.substr(0, 5), "late ");
}

TEST_F(CommandTest, RecordingSetsTheModifiedFlagOnlyForChangesToTheLevelButRedoAlways)
{
    const struct {
        const char* name;
        std::function<CCommand*()> make;
        bool modifies;
    } cases[] = {
        {"select", [] { return new CCmdSelect(); }, false},
        {"clone", [] { return new CCmdClone(); }, false},
        {"move", [] { return new CCmdMove(TPoint(1.0f, 0.0f, 0.0f)); }, true},
        {"flip", [] { return new CCmdFlip(1); }, true},
    };
    // Nothing is selected here, so the flag depends on the kind of command and not on an element
    // having changed.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        document.setModified(false);
        stack().execute(test.make(), false);
        EXPECT_EQ(document.isModified(), test.modifies);
        stack().undo();
        // Cleared again so that the last check sees the effect of the redo alone. A redo sets the
        // flag even for a selection or a clone, which do not set it when first executed.
        document.setModified(false);
        stack().redo();
        EXPECT_TRUE(document.isModified());
    }
}

} // namespace
