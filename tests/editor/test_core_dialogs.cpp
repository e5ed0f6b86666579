// The core editors over the demo level's static meshes and forest, on Qt's
// offscreen platform: what a dialog shows for a template or a core, what OK
// creates or changes, and what it refuses, keeping the old definition.

#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "editor/CoreDialogFixture.h"
#include "editor/CoreAnimatedMeshDlg.h"
#include "editor/CoreMeshDlg.h"
#include "editor/CoreTreeDlg.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Trees/CoreTree.h"
#include "engine/Trees/Forest.h"
#include "engine/Trees/TreeInstance.h"
#include "game/Game.h"
#include "models/animated/AnimatedMeshInstance.h"
#include "models/animated/AnimatedMeshManager.h"

namespace {

// Answers as the managers dialog would: names in use are refused.
class CUnusedNames : public CCoreEditor::CNameValidator {
public:
    // Keeps a reference, not a copy, so the answer follows the manager as cores come and go. The
    // manager has to outlive the validator, which the tests make as a local next to the dialog.
    explicit CUnusedNames(const CEditableManager& manager) : manager(manager) {}
    // An empty name and a name that already has a core both give false, which is why the dialog
    // has one message for the two. "cottage" passes as long as no core bears it; "barn" does not.
    bool isValidName(const std::string& name) override { return !name.empty() && !manager.hasCore(name); }

private:
    const CEditableManager& manager;
};

// The tests share one order of calls. The steps are handed to answer first, then createCore or
// editCore opens the dialog and the steps run against it, so they can read fields that the call
// has just filled from the template or core. A third argument of false ends the steps with Cancel
// instead of OK. An opening needs its own answer, set before it. The steps capture the test's
// locals by reference, so those have to live until the dialog closes.
class CoreDialogsTest : public CoreDialogFixture {
protected:
    // The managers are looked up at each call and dereferenced unchecked, so the engine and the
    // game must be set up before a test body uses them.
    static StaticMeshManager& meshes() { return *CEngine::instance()->getStaticMeshes(); }
    static CForest& forest() { return *CEngine::instance()->getForest(); }
    static CAnimatedMeshManager& animated() { return *CGame::instance()->getAnimatedMeshManager(); }
};

// Static meshes.

TEST_F(CoreDialogsTest, ANewMeshFromATemplateTakesItsValuesAndTheTypedName)
{
    // One file makes one core: the crate's file is free once the crate goes.
    meshes().removeCore("crate");
    // The capitals in the extension matter: the finished core is expected to hold the same path as
    // crate.imesh, in lower case.
    const std::string crate = "data/staticmeshes/village/crate.IMesh";
    CCoreMeshDlg dialog(meshes());
    CUnusedNames names(meshes());
    dialog.nameValidator = &names;
    const StaticMesh& house = *meshes().getCore("house");
    // Counted after the crate has gone, so cores + 1 below measures the creation alone.
    const int cores = meshes().getCoreCount();
    answer(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), "StaticMesh Properties");
        // The template lends its file, flags and effect but not its name, so the field starts
        // empty and OK would be refused until a name is typed.
        EXPECT_EQ(dialog.nameEdit()->text(), "");
        EXPECT_EQ(dialog.fileEdit()->text().toStdString(), house.getFileName());
        EXPECT_EQ(dialog.lightCheck()->isChecked(), house.adopt_terrain_light);
        EXPECT_EQ(dialog.effectCombo()->currentText(), "Normal");
        // The file has to change as well as the name: house's own file already has a core, and a
        // second one from it is refused.
        dialog.fileEdit()->setText(QString::fromStdString(crate));
        dialog.nameEdit()->setText("cottage");
        dialog.alphaTestCheck()->setChecked(true);
        dialog.slopeCheck()->setChecked(true);
        dialog.effectCombo()->setCurrentText("BlackAndWhite");
    });
    ASSERT_TRUE(dialog.createCore("house"));
    EXPECT_EQ(meshes().getCoreCount(), cores + 1);
    const StaticMesh* cottage = meshes().getCore("cottage");
    ASSERT_NE(cottage, nullptr);
    EXPECT_EQ(cottage->getFileName(), "data/staticmeshes/village/crate.imesh");
    EXPECT_TRUE(cottage->isReady());
    EXPECT_TRUE(cottage->use_alpha_test);
    EXPECT_TRUE(cottage->adopt_terrain_slope);
    EXPECT_EQ(cottage->getEffectName(), "BlackAndWhite");
}

TEST_F(CoreDialogsTest, CancelLeavesTheMeshesAsTheyWere)
{
    CCoreMeshDlg dialog(meshes());
    const int cores = meshes().getCoreCount();
    answer(
        dialog, [&] { dialog.nameEdit()->setText("shed"); }, false);
    // False here means that no core was made. With OK this call would have added a core, and the
    // editCore below would have renamed barn, so the checks at the end cover both ways in.
    EXPECT_FALSE(dialog.createCore("barn"));
    answer(
        dialog, [&] { dialog.nameEdit()->setText("shed"); }, false);
    EXPECT_FALSE(dialog.editCore("barn"));
    EXPECT_EQ(meshes().getCoreCount(), cores);
    EXPECT_TRUE(meshes().hasCore("barn"));
    EXPECT_FALSE(meshes().hasCore("shed"));
}

TEST_F(CoreDialogsTest, EditingAMeshRenamesItAndSetsItsFlagsAndEffectInPlace)
{
    CCoreMeshDlg dialog(meshes());
    // The pointer is kept to prove identity: after the rename, looking up "shed" has to give this
    // same object, so whoever holds a pointer to the core keeps a valid one.
    StaticMesh* barn = meshes().getCore("barn");
    const std::string file = barn->getFileName();
    // With the file left alone the geometry must stay too; the vertex count and the file name are
    // compared after OK to show it.
    const int vertices = barn->getVertexCount();
    answer(dialog, [&] {
        EXPECT_EQ(dialog.nameEdit()->text(), "barn");
        dialog.nameEdit()->setText("shed");
        dialog.alphaTestCheck()->setChecked(true);
        dialog.lightCheck()->setChecked(false);
        dialog.effectCombo()->setCurrentText("Distortion");
    });
    ASSERT_TRUE(dialog.editCore("barn"));
    EXPECT_EQ(meshes().getCore("shed"), barn);
    EXPECT_FALSE(meshes().hasCore("barn"));
    EXPECT_TRUE(barn->use_alpha_test);
    EXPECT_FALSE(barn->adopt_terrain_light);
    EXPECT_TRUE(barn->isDistortion());
    EXPECT_EQ(barn->getFileName(), file);
    EXPECT_EQ(barn->getVertexCount(), vertices);

    // The next core shown selects the default effect again.
    answer(
        dialog, [&] { EXPECT_EQ(dialog.effectCombo()->currentText(), "Normal"); }, false);
    // The same dialog object last showed barn with "Distortion", so a combo that was not set again
    // would still read that. The answer cancels, which leaves house untouched and makes the return
    // value of no interest.
    dialog.editCore("house");
}

TEST_F(CoreDialogsTest, ChangingAMeshFileReloadsTheCoreFromTheNewFile)
{
    CCoreMeshDlg dialog(meshes());
    StaticMesh* barn = meshes().getCore("barn");
    // Frees the crate's file, which could not be given to barn while another core was made from
    // it.
    meshes().removeCore("crate");
    const std::string crate = "data/staticmeshes/village/crate.imesh";
    answer(dialog, [&] {
        // Unlike setting the text of the file field, takeFile also puts the file's base name into
        // the name field: crate.imesh gives "crate". The name is then typed back, so that the edit
        // changes the file and not the name.
        dialog.takeFile(QString::fromStdString(crate));
        EXPECT_EQ(dialog.nameEdit()->text(), "crate");
        dialog.nameEdit()->setText("barn");
    });
    ASSERT_TRUE(dialog.editCore("barn"));
    // Read through the pointer taken before the edit: the core is reloaded in place, not replaced
    // by a new object.
    EXPECT_EQ(barn->getFileName(), crate);
    EXPECT_TRUE(barn->isReady());
}

TEST_F(CoreDialogsTest, AMeshDialogRefusesBadInputSaysWhyAndKeepsTheMeshes)
{
    // Each row spoils one thing and keeps the rest good, so the message tells which check spoke. A
    // null file leaves the field as the template filled it: empty without a template, house's own
    // file with "house". The name of 65 characters is one over the limit of 64.
    const struct {
        const char* templateName;
        std::string name;
        const char* file;
        std::string refusal;
    } cases[] = {
        {"", "cottage", nullptr, "Falta el archivo IMesh!!"},
        {"house", "cottage", "data/staticmeshes/village/none.imesh",
         "The file data/staticmeshes/village/none.imesh cannot be read"},
        {"house", "cottage", nullptr,
         "The file data/staticmeshes/village/house.imesh is already the mesh "
         "house"},
        {"house", std::string(65, 'c'), "data/staticmeshes/village/crate.IMesh", "Enter no more than 64 characters."},
        {"house", "barn", "data/staticmeshes/village/crate.IMesh", "El nombre ya existe o no es valido"},
        {"house", "", "data/staticmeshes/village/crate.IMesh", "El nombre ya existe o no es valido"},
    };
    // The last three rows use the crate's file and must fail on their names, not because the file
    // is taken. Once is enough before the loop, since no row creates a core.
    meshes().removeCore("crate");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.refusal);
        // A fresh dialog for each row, so a refusal left from the row before cannot pass for this
        // one.
        CCoreMeshDlg dialog(meshes());
        CUnusedNames names(meshes());
        dialog.nameValidator = &names;
        const int cores = meshes().getCoreCount();
        answer(dialog, [&] {
            dialog.nameEdit()->setText(QString::fromStdString(test.name));
            if (test.file)
                dialog.fileEdit()->setText(test.file);
        });
        EXPECT_FALSE(dialog.createCore(test.templateName));
        // The refusal is read after createCore has returned, so the text has to outlast the
        // closing of the dialog.
        EXPECT_EQ(dialog.getRefusal(), test.refusal);
        EXPECT_EQ(meshes().getCoreCount(), cores);
    }
}

TEST_F(CoreDialogsTest, TheMeshInfoReportsTheNamedCoreOnly)
{
    CCoreMeshDlg dialog(meshes());
    answer(
        dialog,
        [&] {
            EXPECT_EQ(dialog.getInfo(), meshes().getCore("house")->getStatistics());
            // Guards the comparison above, which would also hold if both texts were empty.
            EXPECT_NE(dialog.getInfo().find("Vertices Count: "), std::string::npos);
        },
        false);
    dialog.editCore("house");
    answer(
        dialog, [&] { EXPECT_EQ(dialog.getInfo(), ""); }, false);
    // Here house is just the template and the new mesh has no name yet, so there is no core to
    // report on and the info stays empty.
    dialog.createCore("house");
}

// Trees.

TEST_F(CoreDialogsTest, ANewTreeWithoutTemplateShowsTheDefaults)
{
    CCoreTreeDlg dialog(forest());
    answer(
        dialog,
        [&] {
            EXPECT_EQ(dialog.windowTitle(), "Tree Properties");
            EXPECT_EQ(dialog.nameEdit()->text(), "");
            EXPECT_EQ(dialog.sizeEdit()->text(), "1");
            EXPECT_EQ(dialog.clonesEdit()->value(), 0);
            EXPECT_EQ(dialog.varianceLabel()->text(), "0%");
            // A step of the collision slider is worth 0.05, so 10 steps show as 0.50. The variance
            // slider counts whole percents of the size.
            EXPECT_EQ(dialog.collisionSlider()->value(), 10);
            EXPECT_EQ(dialog.collisionLabel()->text(), "0.50");
        },
        false);
    EXPECT_FALSE(dialog.createCore(""));
}

TEST_F(CoreDialogsTest, ANewTreeFromATemplateIsMadeUnderTheTypedName)
{
    // The name "hazel" has to be free, because takeFile below fills it in and CUnusedNames would
    // refuse it while the old core stood.
    forest().removeCore("hazel");
    CCoreTreeDlg dialog(forest());
    CUnusedNames names(forest());
    dialog.nameValidator = &names;
    answer(dialog, [&] {
        EXPECT_EQ(dialog.categoryEdit()->text(), "broadleaf");
        EXPECT_EQ(dialog.sizeEdit()->text(), "13");
        // The tree dialog has more than one file field, so takeFile is told which one receives the
        // path. The name again comes from the file: hazel.vtree gives "hazel".
        dialog.takeFile(dialog.sptEdit(), "data/forest/hazel/hazel.vtree");
        EXPECT_EQ(dialog.nameEdit()->text(), "hazel");
        dialog.categoryEdit()->setText("bush");
        dialog.clonesEdit()->setValue(1);
        dialog.sizeEdit()->setText("4");
        dialog.varianceSlider()->setValue(25);
        dialog.collisionSlider()->setValue(30);
    });
    ASSERT_TRUE(dialog.createCore("oak"));
    const CCoreTree* hazel = forest().findCore("hazel");
    ASSERT_NE(hazel, nullptr);
    EXPECT_TRUE(hazel->isLoaded());
    EXPECT_EQ(hazel->getCategory(), "bush");
    EXPECT_EQ(hazel->getClonesCount(), 1);
    EXPECT_FLOAT_EQ(hazel->getSize(), 4.0f);
    // The stored variance is a length, not the percentage shown: 25 % of the typed size 4 is 1.
    // The collision factor is 30 steps of 0.05, which is 1.5.
    EXPECT_FLOAT_EQ(hazel->getVariance(), 1.0f);
    EXPECT_FLOAT_EQ(hazel->getCollisionFactor(), 1.5f);
}

// The sliders show whole steps. One left where it was keeps the stored
// value (the variance as a share of the size); one moved takes its step.
TEST_F(CoreDialogsTest, EditingATreeKeepsWhatItsUntouchedSlidersShowAndReloadsItsTrees)
{
    // The expected numbers follow from the start values set in the loop. Untouched, the variance
    // stays 0.129 of the size, so size 2 makes it 0.258, while the collision factor does not
    // depend on the size. Moved, 20 % of size 1 gives 0.2 and 7 steps of 0.05 give 0.35.
    const struct {
        const char* name;
        const char* size;
        int varianceStep; // -1: untouched
        int collisionStep;
        float variance;
        float collision;
    } cases[] = {
        {"untouched", "1", -1, -1, 0.129f, 0.33f},
        {"a new size", "2", -1, -1, 0.258f, 0.33f},
        {"moved sliders", "1", 20, 7, 0.2f, 0.35f},
    };
    CCoreTree* oak = forest().findCore("oak");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // All rounds edit the same oak, so size, variance and collision are put back first.
        // Category and clone count are not: they change in the first round alone, and that is what
        // makes OK count as an edit in the "untouched" row. Placed later, that row would find
        // nothing changed and editCore would return false.
        oak->setSize(1.0f);
        oak->setVariance(0.129f);
        oak->setCollisionFactor(0.33f);
        CCoreTreeDlg dialog(forest());
        answer(dialog, [&] {
            // Steps are cut off, not rounded: 0.129 of size 1 is 12.9 % and shows 12, and 0.33 /
            // 0.05 is 6.6 and shows 6, labelled 0.30.
            EXPECT_EQ(dialog.varianceSlider()->value(), 12);
            EXPECT_EQ(dialog.varianceLabel()->text(), "12%");
            EXPECT_EQ(dialog.collisionSlider()->value(), 6);
            EXPECT_EQ(dialog.collisionLabel()->text(), "0.30");
            dialog.categoryEdit()->setText("old oaks");
            dialog.clonesEdit()->setValue(1);
            dialog.sizeEdit()->setText(test.size);
            if (test.varianceStep >= 0)
                dialog.varianceSlider()->setValue(test.varianceStep);
            if (test.collisionStep >= 0)
                dialog.collisionSlider()->setValue(test.collisionStep);
        });
        ASSERT_TRUE(dialog.editCore("oak"));
        EXPECT_EQ(forest().findCore("oak"), oak);
        EXPECT_EQ(oak->getCategory(), "old oaks");
        EXPECT_EQ(oak->getClonesCount(), 1);
        EXPECT_FLOAT_EQ(oak->getVariance(), test.variance);
        EXPECT_FLOAT_EQ(oak->getCollisionFactor(), test.collision);
        EXPECT_TRUE(oak->isLoaded());
    }
    // An edit must not leave the trees already standing in the level with an unloaded core. The
    // list is asserted to hold some, as the loop would otherwise check nothing.
    const std::vector<CTreeInstance*> oaks = forest().getInstancesOfCore("oak");
    ASSERT_FALSE(oaks.empty());
    for (const CTreeInstance* tree : oaks)
        EXPECT_TRUE(tree->getCore()->isLoaded());
}

// The demo's oak (size 13, variance 2: 15.38 %) through OK without a change.
TEST_F(CoreDialogsTest, OkWithoutAChangeLeavesATreeAsItWas)
{
    CCoreTree* oak = forest().findCore("oak");
    oak->setSize(13.0f);
    // A variance worked out again from the slider would be 15 % of 13, or 1.95. The exact
    // comparison with 2 below therefore fails if an untouched slider is written back.
    oak->setVariance(2.0f);
    oak->setCollisionFactor(1.0f);
    CCoreTreeDlg dialog(forest());
    answer(dialog, [] {});
    // OK alone does not make editCore return true; something must have changed. A caller cannot
    // tell this false from that of Cancel or a refusal.
    EXPECT_FALSE(dialog.editCore("oak")) << "nothing was edited";
    EXPECT_EQ(oak->getSize(), 13.0f);
    EXPECT_EQ(oak->getVariance(), 2.0f);
    EXPECT_EQ(oak->getCollisionFactor(), 1.0f);
}

TEST_F(CoreDialogsTest, ATreeDialogRefusesBadInputSaysWhyAndKeepsTheTree)
{
    // The two "name" rows at the end of the name checks differ in kind. "pine" is in use, so the
    // validator refuses it. "birch" passes the validator, but the tree's file is looked for in a
    // folder called after the name, data/forest/birch, and oak.vtree is not there. So a rename can
    // fail on a file that the user did not touch.
    const struct {
        const char* control;
        std::string text;
        std::string refusal;
    } cases[] = {
        {"size", "0.01", "Enter a number between 0.1 and 1000."},
        {"size", "1001", "Enter a number between 0.1 and 1000."},
        {"size", "tall", "Enter a number between 0.1 and 1000."},
        {"clones", "11", "Enter an integer between 0 and 10."},
        {"name", std::string(65, 'o'), "Enter no more than 64 characters."},
        {"category", std::string(65, 'b'), "Enter no more than 64 characters."},
        {"name", "pine", "El nombre ya existe o no es valido"},
        {"name", "birch", "The file data/forest/birch/oak.vtree cannot be read"},
        {"spt", "", "Falta el archivo SPT!!"},
        {"leaf", "", "Falta el archivo TGA de las hojas!!"},
    };
    // One oak serves all rows and is not restored between them, so each row relies on the refusals
    // before it having changed nothing.
    CCoreTree* oak = forest().findCore("oak");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.refusal);
        CCoreTreeDlg dialog(forest());
        // The oak may keep its own name: every other name in use is refused.
        struct COthersInUse : CCoreEditor::CNameValidator {
            // The name field opens with "oak", which has a core. With CUnusedNames the rows that
            // leave the name alone could be refused for it instead of for their own fault.
            bool isValidName(const std::string& name) override
            {
                return name == "oak" || !CEngine::instance()->getForest()->hasCore(name);
            }
        } names;
        dialog.nameValidator = &names;
        answer(dialog, [&] {
            const QString text = QString::fromStdString(test.text);
            const std::string control = test.control;
            // The control names are matched as text, and one that is not listed falls through to
            // the leaf field. The clone count is typed into the spin box's inner line edit,
            // because QSpinBox::setValue would clamp a number beyond the widget's range before the
            // dialog could judge it.
            if (control == "size")
                dialog.sizeEdit()->setText(text);
            else if (control == "clones")
                dialog.clonesEdit()->findChild<QLineEdit*>()->setText(text);
            else if (control == "name")
                dialog.nameEdit()->setText(text);
            else if (control == "category")
                dialog.categoryEdit()->setText(text);
            else if (control == "spt")
                dialog.sptEdit()->setText(text);
            else
                dialog.leafEdit()->setText(text);
        });
        EXPECT_FALSE(dialog.editCore("oak"));
        EXPECT_EQ(dialog.getRefusal(), test.refusal);
        EXPECT_EQ(forest().findCore("oak"), oak);
        EXPECT_EQ(oak->getCategory(), "broadleaf");
        EXPECT_FLOAT_EQ(oak->getSize(), 13.0f);
        EXPECT_EQ(oak->getClonesCount(), 2);
        EXPECT_TRUE(oak->isLoaded());
    }
}

// A stored clone count beyond the dialog's 10 is said when the dialog opens
// and kept by an OK that leaves it untouched; a typed one beyond it is refused.
TEST_F(CoreDialogsTest, AStoredCloneCountBeyondTheRangeIsKeptUntilChanged)
{
    // An empty "typed" means that the box is left alone, not cleared. The first two rows both
    // return false, for different reasons: in the first nothing changed, in the second 11 was
    // refused. The refusal text tells them apart.
    const struct {
        const char* typed;
        const char* refusal;
        int stored;
        bool edited; // OK changed the core
    } cases[] = {
        {"", "", 12, false},
        {"11", "Enter an integer between 0 and 10.", 12, false},
        {"9", "", 9, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        CCoreTree* oak = forest().findCore("oak");
        // Set straight on the core, past the dialog's limit, and again in each round because the
        // last row stores 9.
        oak->setClonesCount(12);
        CCoreTreeDlg dialog(forest());
        struct COwnName : CCoreEditor::CNameValidator {
            bool isValidName(const std::string& name) override { return name == "oak"; }
        } names;
        dialog.nameValidator = &names;
        answer(dialog, [&] {
            // The spin box has to hold 12 without clamping it, so the limit of 10 is not the
            // widget's own but is checked on OK.
            EXPECT_EQ(dialog.clonesEdit()->value(), 12);
            if (*test.typed)
                dialog.clonesEdit()->findChild<QLineEdit*>()->setText(test.typed);
        });
        EXPECT_EQ(dialog.editCore("oak"), test.edited);
        // The note belongs to the opening, not to the answer: there is exactly one whether the
        // count is kept, refused or corrected.
        EXPECT_EQ(dialog.getNotes().size(), 1u);
        EXPECT_EQ(dialog.getRefusal(), test.refusal);
        EXPECT_EQ(forest().findCore("oak")->getClonesCount(), test.stored);
    }
}

// Animated meshes.

TEST_F(CoreDialogsTest, ANewAnimatedMeshFromATemplateTakesTheTypedName)
{
    CCoreAnimatedMeshDlg dialog(animated());
    CUnusedNames names(animated());
    dialog.nameValidator = &names;
    const size_t cores = animated().getCoreNames().size();
    answer(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), "AnimatedMesh Properties");
        // Unlike the mesh and tree dialogs, this one opens a new core with the template's name
        // filled in. That name is in use, so OK without typing another would be refused.
        EXPECT_EQ(dialog.nameEdit()->text(), "windmill");
        EXPECT_TRUE(dialog.nameEdit()->isEnabled());
        dialog.nameEdit()->setText("watermill");
    });
    ASSERT_TRUE(dialog.createCore("windmill"));
    EXPECT_TRUE(animated().hasCore("watermill"));
    EXPECT_EQ(animated().getCoreNames().size(), cores + 1);
}

TEST_F(CoreDialogsTest, AnAnimatedMeshDialogRefusesNamesInUseOrEmptyOrTooLong)
{
    const struct {
        std::string name;
        std::string refusal;
    } cases[] = {
        {"windmill", "El nombre ya existe o no es valido"},
        {"", "El nombre ya existe o no es valido"},
        {std::string(65, 'w'), "Enter no more than 64 characters."},
    };
    // The template is the same for each row and the name is the one thing that varies, so the core
    // count must come out unchanged each time.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.refusal);
        CCoreAnimatedMeshDlg dialog(animated());
        CUnusedNames names(animated());
        dialog.nameValidator = &names;
        const size_t cores = animated().getCoreNames().size();
        answer(dialog, [&] { dialog.nameEdit()->setText(QString::fromStdString(test.name)); });
        EXPECT_FALSE(dialog.createCore("windmill"));
        EXPECT_EQ(dialog.getRefusal(), test.refusal);
        EXPECT_EQ(animated().getCoreNames().size(), cores);
    }
}

TEST_F(CoreDialogsTest, RenamingAnAnimatedMeshKeepsItsInstances)
{
    CCoreAnimatedMeshDlg dialog(animated());
    CAnimatedCoreMesh* windmill = animated().findCore("windmill");
    // A copy of the list taken before the rename, to be compared whole with the list under the new
    // name. It must not be empty, since two empty lists would be equal even if the mills had been
    // lost.
    const CEditableManager::VInstances mills = animated().instancesOfCore("windmill");
    ASSERT_FALSE(mills.empty());
    answer(dialog, [&] { dialog.nameEdit()->setText("mill"); });
    ASSERT_TRUE(dialog.editCore("windmill"));
    EXPECT_EQ(animated().findCore("mill"), windmill);
    EXPECT_EQ(animated().instancesOfCore("mill"), mills);
}

} // namespace
