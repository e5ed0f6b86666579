// The instance dialogs over the demo level's armies, on Qt's offscreen
// platform: an item's initial side among the sides and "<No side>", an
// animated mesh's name and state among its core's states, what OK hands back
// and what Cancel keeps; and the road from "Instance Name" through the
// dialogs to the placed item and animated mesh.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include "editor/CoreDialogFixture.h"
#include "editor/EditTools.h"
#include "editor/InstanceDlgs.h"
#include "engine/cameras/Camera.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "models/animated/AnimatedCoreMesh.h"
#include "models/animated/AnimatedMeshInstance.h"
#include "models/animated/AnimatedMeshManager.h"

namespace {

// Checks the dialogs by answering them from a timer, since a modal dialog blocks the code that
// opens it. Each test first queues an answer with answerNext, then makes the call that opens the
// dialog; the dialog's own event loop runs the answer, which fills the fields and closes it. The
// first two tests call edit() directly, while the last goes through CEditTools and the hooks of
// CDialogDocument to the loaded instances. The combo entries are read in order, so comparing them
// checks the sorting too.
QStringList texts(const QComboBox* combo)
{
    QStringList list;
    for (int index = 0; index < combo->count(); ++index)
        list << combo->itemText(index);
    return list;
}

// The editor's instance hooks answered by the instance dialogs, as the main
// window answers them.
class CDialogDocument : public CEditorDocument {
public:
    // The name and state go in twice: to the constructor as starting values, then to edit(), which
    // writes the answer back into them. Its result tells the caller whether OK was given.
    bool editAnimatedMeshInstance(std::string& name, const std::vector<std::string>& states,
                                  std::string& state) override
    {
        CAnimatedMeshInstanceDlg dialog(name, states, state);
        return dialog.edit(name, state);
    }
    bool editItemSide(std::string& sideName) override
    {
        CItemInstanceDlg dialog(sideName);
        return dialog.edit(sideName);
    }
};

class InstanceDialogsTest : public CoreDialogFixture {
protected:
    // The next modal dialog, once shown: `fill`, then OK or Cancel.
    template <class Dialog>
    static void answerNext(std::function<void(Dialog&)> fill, bool ok = true)
    {
        // A zero timer fires only once an event loop runs, so this must be queued before the call
        // that opens the dialog, once for each opening. The lambda copies `fill` and `ok` because
        // answerNext has returned by then.
        QTimer::singleShot(0, [fill, ok] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda, before the null pointer is used; the test
            // body itself goes on.
            ASSERT_NE(dialog, nullptr);
            fill(*dialog);
            if (ok)
                dialog->accept();
            // Reached with the dialog still open on Cancel, or when accept() was refused. Without
            // the reject, edit() would not return and the test would hang.
            if (dialog->isVisible())
                dialog->reject();
        });
    }
};

TEST_F(InstanceDialogsTest, AnItemsSideIsChosenAmongTheSidesAndNoSideWhichSortsFirst)
{
    std::string side = "<No side>";
    CItemInstanceDlg dialog(side);
    EXPECT_EQ(dialog.windowTitle(), "Item properties");
    EXPECT_EQ(texts(dialog.sideCombo()), QStringList({"<No side>", "Raiders", "Tarnwick"}));
    EXPECT_EQ(dialog.sideCombo()->currentText(), "<No side>");
    // The side is changed before Cancel, so the unchanged string below shows that the choice was
    // dropped.
    answerNext<CItemInstanceDlg>([](CItemInstanceDlg& shown) { shown.sideCombo()->setCurrentText("Raiders"); },
                                 false);
    EXPECT_FALSE(dialog.edit(side));
    EXPECT_EQ(side, "<No side>");
    answerNext<CItemInstanceDlg>([](CItemInstanceDlg& shown) { shown.sideCombo()->setCurrentText("Raiders"); });
    EXPECT_TRUE(dialog.edit(side));
    EXPECT_EQ(side, "Raiders");
}

TEST_F(InstanceDialogsTest, AnAnimatedMeshsNameAndStateAreEditedAndATooLongNameIsRefused)
{
    // The states are passed unsorted, yet the combo is expected to list them in alphabetical
    // order.
    CAnimatedMeshInstanceDlg dialog("gate", {"open", "closed", "closing", "opening"}, "closed");
    EXPECT_EQ(dialog.windowTitle(), "Animated Mesh Instance Properties");
    EXPECT_EQ(texts(dialog.stateCombo()), QStringList({"closed", "closing", "open", "opening"}));
    EXPECT_EQ(dialog.stateCombo()->currentText(), "closed");
    EXPECT_EQ(dialog.nameEdit()->text(), "gate");
    std::string name = "gate";
    std::string state = "closed";
    answerNext<CAnimatedMeshInstanceDlg>([](CAnimatedMeshInstanceDlg& shown) {
        // 65 characters is one over the limit, so this accept() must leave the dialog open with
        // its refusal. The valid name then goes into the same dialog, which answerNext accepts.
        shown.nameEdit()->setText(QString(65, 'g'));
        shown.accept();
        EXPECT_EQ(shown.getRefusal(), "Enter no more than 64 characters.");
        shown.nameEdit()->setText("north_gate");
        shown.stateCombo()->setCurrentText("open");
    });
    EXPECT_TRUE(dialog.edit(name, state));
    EXPECT_EQ(name, "north_gate");
    EXPECT_EQ(state, "open");
}

TEST_F(InstanceDialogsTest, InstanceNameSetsTheItemsSideAndTheAnimatedMeshsNameAndState)
{
    CDialogDocument editor;
    CLevelFiles files(editor);
    ASSERT_TRUE(files.loadLevel("data/Levels/demo/"));
    CCamera camera;
    CEditTools tools(editor, camera);
    CGame& game = *CGame::instance();

    CItemInstance* banner = static_cast<CItemInstance*>(game.getItemManager()->instancesOfCore("field_banner")[0]);
    // -1 stands for no side; starting from it shows that the id checked below came from the
    // dialog.
    ASSERT_EQ(banner->get_side(), -1);
    editor.setCurrentManager(game.getItemManager());
    editor.getSelection() = {banner};
    answerNext<CItemInstanceDlg>([](CItemInstanceDlg& shown) {
        EXPECT_EQ(shown.sideCombo()->currentText(), "<No side>");
        shown.sideCombo()->setCurrentText("Tarnwick");
    });
    tools.editInstanceName(nullptr);
    EXPECT_EQ(banner->get_side(), game.getArmyManager()->findSide("Tarnwick").id);
    EXPECT_TRUE(editor.isModified());

    // Keeping "<No side>" stores no side.
    answerNext<CItemInstanceDlg>([](CItemInstanceDlg& shown) { shown.sideCombo()->setCurrentText("<No side>"); });
    // The banner holds Tarnwick's id by now, so -1 afterwards means the choice cleared it.
    tools.editInstanceName(nullptr);
    EXPECT_EQ(banner->get_side(), -1);

    CAnimatedMeshManager& animated = *game.getAnimatedMeshManager();
    ASSERT_FALSE(animated.getInstances().empty());
    auto* mesh = static_cast<CAnimatedMeshInstance*>(animated.getInstances().front());
    const std::vector<std::string> states = mesh->getCore()->getStateNames();
    ASSERT_FALSE(states.empty());
    // Takes the alphabetically last state, whatever names the mesh has; of "open", "closed" and
    // "opening" it would be "opening". The list must not be empty, as the iterator is
    // dereferenced.
    const std::string last = *std::max_element(states.begin(), states.end());
    editor.setCurrentManager(&animated);
    editor.getSelection() = {mesh};
    answerNext<CAnimatedMeshInstanceDlg>([&last](CAnimatedMeshInstanceDlg& shown) {
        shown.nameEdit()->setText("renamed");
        shown.stateCombo()->setCurrentText(QString::fromStdString(last));
    });
    tools.editInstanceName(nullptr);
    EXPECT_EQ(mesh->getName(), "renamed");
    // The mesh keeps its state as an index into the core's own order, not the combo's sorted one,
    // so the names are compared.
    EXPECT_EQ(states[size_t(mesh->getCurrentState())], last);

    answerNext<CAnimatedMeshInstanceDlg>([](CAnimatedMeshInstanceDlg& shown) { shown.nameEdit()->setText("kept"); },
                                         false);
    tools.editInstanceName(nullptr);
    EXPECT_EQ(mesh->getName(), "renamed");
}

} // namespace
