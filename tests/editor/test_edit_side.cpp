// The "New Side" dialog on Qt's offscreen platform over the demo level's
// armies: a side made from a definition with its default squadron, and the
// names it refuses.

#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "editor/EditSideDlg.h"
#include "editor/EditorDocument.h"
#include "editor/EditorQtApp.h"
#include "editor/LevelFiles.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "harness/SharedAppTest.h"

namespace {

// Collects what the dialog would tell the user, so that a test can compare the texts and their
// number.
class CTestEditSideDlg : public CEditSideDlg {
public:
    using CEditSideDlg::CEditSideDlg;
    std::vector<std::string> messages;

protected:
    void tell(const std::string& text) override { messages.push_back(text); }
};

class EditSideTest : public SharedAppTest {
protected:
    void SetUp() override
    {
        // The loader is a local, but the document it fills is a member and lasts as long as the
        // test.
        CLevelFiles files(document);
        ASSERT_TRUE(files.loadLevel("data/Levels/demo/"));
    }
    static CArmyManager& army() { return *CGame::instance()->getArmyManager(); }

    // Qt needs its application object before any widget exists, so it is fetched while the fixture
    // is being built.
    QApplication& application = editorQtApp();
    CEditorDocument document;
};

TEST_F(EditSideTest, OkMakesTheSideFromItsDefinitionWithItsDefaultSquadronSelected)
{
    CTestEditSideDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "New Side");
    EXPECT_EQ(dialog.nameEdit()->maxLength(), 32);
    ASSERT_EQ(dialog.armyDefCombo()->count(), 2);
    EXPECT_EQ(dialog.armyDefCombo()->currentText(), "raiders");
    const size_t sides = army().getSides().size();

    dialog.nameEdit()->setText("Pilgrims");
    // Chosen by name, which does not depend on the order of the definitions. findText gives -1 for
    // an unknown name, and that would clear the selection.
    dialog.armyDefCombo()->setCurrentIndex(dialog.armyDefCombo()->findText("tarnwick"));
    // The dialog is not run; accept is called directly and result tells how it ended.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.messages.empty());
    ASSERT_EQ(army().getSides().size(), sides + 1);
    const TArmySide& side = army().findSide("Pilgrims");
    // Ids count up from 0, so the new side's id equals the number of sides before it.
    EXPECT_EQ(side.id, int(sides));
    EXPECT_EQ(side.definition.emblem, army().findSideDef("tarnwick")->emblem);
    CSquadron* squadron = army().findSquadron("Default - Pilgrims");
    ASSERT_NE(squadron, nullptr);
    EXPECT_EQ(army().getSelectedSquadron(), squadron);
    EXPECT_FALSE(squadron->throwEvents);
}

// Each refusal keeps the dialog open; only the squadron clash leaves the new
// side behind, so a second OK then finds the side taken.
TEST_F(EditSideTest, TakenNamesAreRefusedAndSaySo)
{
    // Takes the name that the dialog builds for the default squadron, "Default - " and the side's
    // name, so that the clash comes after the side is made.
    army().createSquadron("Default - Pilgrims", 0, false, false);
    const size_t sides = army().getSides().size();
    struct TCase {
        const char* name;
        const char* message;
        size_t sidesAfter;
    };
    // The order of the rows matters: the third creates the side "Pilgrims" before failing on its
    // squadron, and the fourth finds that side.
    const TCase cases[] = {
        {"", "Name empty!!", sides},
        {"Raiders", "Ya existe un side con este nombre", sides},
        {"Pilgrims", "No se puede crear el escuadron por defecto para el nuevo side porque ya existe uno con ese nombre",
         sides + 1},
        {"Pilgrims", "Ya existe un side con este nombre", sides + 1},
    };
    CTestEditSideDlg dialog;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.messages.clear();
        dialog.nameEdit()->setText(c.name);
        dialog.accept();
        // Rejected is also the result of a QDialog that has not been closed, so this shows that
        // accept did not go through.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.messages, std::vector<std::string>({c.message}));
        EXPECT_EQ(army().getSides().size(), c.sidesAfter);
    }
}

TEST_F(EditSideTest, CancelCreatesNothing)
{
    // OK would add a side and a squadron, so both are counted.
    const size_t sides = army().getSides().size();
    const size_t squadrons = army().getSquadrons().size();
    CTestEditSideDlg dialog;
    dialog.nameEdit()->setText("Pilgrims");
    dialog.reject();
    EXPECT_EQ(army().getSides().size(), sides);
    EXPECT_EQ(army().getSquadrons().size(), squadrons);
}

} // namespace
