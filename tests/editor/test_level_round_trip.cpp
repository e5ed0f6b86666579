// A level designed through the editor's dialogs, over the real engine and
// game: a unit definition with a weapon set made in the Manager Editor, a
// new side and a squadron of that definition made in the Squadrons Editor,
// units placed in it, a mission made in the Mission Editor. The saved XML
// keeps every line of the level and adds exactly the designed ones; read back
// and saved again it is written the same; and the game plays the level with
// the new squadron.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "editor/Command.h"
#include "editor/CoreUnitDlg.h"
#include "editor/DlgMission.h"
#include "editor/DlgSquadron.h"
#include "editor/EditSideDlg.h"
#include "editor/EditTools.h"
#include "editor/EditorDlg.h"
#include "editor/EditorDocument.h"
#include "editor/EditorQtApp.h"
#include "editor/LevelFiles.h"
#include "editor/ManagersDlg.h"
#include "editor/ScratchLevelSuite.h"
#include "editor/SelectWeaponSetDlg.h"
#include "editor/SquadronsDlg.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "engine/Engine/Engine.h"
#include "engine/cameras/Camera.h"
#include "game/level/MissionManager.h"

namespace fs = std::filesystem;

namespace {

const char kLevelRoundTripDemo[] = "data/Levels/demo/";
const char kLevelRoundTripScratch[] = "data/test_editor_round_trip/";
// The files the editor writes into a level folder.
const char* const kLevelRoundTripEditorFiles[] = {"forest.xml", "staticMeshes.xml", "level.xml", "index.xml", "logic.xml", "units.xml"};
const TPoint kPlaces[] = {TPoint(-62.0f, 35.0f, 44.0f), TPoint(-60.0f, 35.0f, 44.0f), TPoint(-58.0f, 35.0f, 44.0f)};

std::multiset<std::string> linesOf(const std::string& text)
{
    std::multiset<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.insert(line);
    return lines;
}

// The editor's files of a level folder, with the folder's own name put
// back to a neutral one, so that levels saved under two names compare.
std::map<std::string, std::string> editorFiles(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const char* name : kLevelRoundTripEditorFiles) {
        std::string text = readText(folder + name);
        for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
            text.replace(at, folder.size(), "LEVEL/");
        files[name] = text;
    }
    return files;
}

// The lines of `after` that `before` has not, and the other way round.
std::vector<std::string> linesOnlyIn(const std::string& first, const std::string& second)
{
    std::multiset<std::string> only = linesOf(first);
    for (const std::string& line : linesOf(second)) {
        const auto found = only.find(line);
        if (found != only.end())
            only.erase(found);
    }
    return std::vector<std::string>(only.begin(), only.end());
}

bool contains(const std::string& line, std::initializer_list<const char*> pieces)
{
    return std::all_of(pieces.begin(), pieces.end(),
                       [&line](const char* piece) { return line.find(piece) != std::string::npos; });
}

// The Manager Editor with its questions answered Yes.
class CYesManagersDlg : public CManagersDlg {
public:
    using CManagersDlg::CManagersDlg;

protected:
    bool ask(const std::string&) override { return true; }
};

// The Squadrons Editor with its two dialogs filled by the designer.
class CDesignedSquadronsDlg : public CSquadronsDlg {
public:
    using CSquadronsDlg::CSquadronsDlg;

protected:
    int runSideDialog(CEditSideDlg& dialog) override
    {
        dialog.nameEdit()->setText("Pilgrims");
        dialog.armyDefCombo()->setCurrentText("raiders");
        dialog.accept();
        return dialog.result();
    }
    int runSquadronDialog(CDlgSquadron& dialog) override
    {
        dialog.nameEdit()->setText("pilgrim_pikes");
        dialog.weaponCombo()->setCurrentText("spear");
        dialog.accept();
        return dialog.result();
    }
};

// The Mission Editor with the mission dialog filled by the designer.
class CDesignedMissionEditor : public CEditorDlg {
public:
    using CEditorDlg::CEditorDlg;

protected:
    int runDialog(CDlgMission& dialog) override
    {
        dialog.nameEdit()->setText("rout_the_pilgrims");
        dialog.typeCombo()->setCurrentIndex(dialog.typeCombo()->findData(CDlgMission::kKillSquadron));
        dialog.squadronCombo()->setCurrentIndex(dialog.squadronCombo()->findText("pilgrim_pikes"));
        dialog.applyKillCoupling();
        dialog.percentageSlider()->setValue(50);
        dialog.accept();
        return dialog.result();
    }
};

class LevelRoundTripTest : public ScratchLevelSuite<kLevelRoundTripScratch> {
protected:
    void SetUp() override { editorQtApp(); }

    // The demo level saved as a scratch level of that name, which is then open.
    std::string saveDemoAs(const std::string& name)
    {
        EXPECT_TRUE(files.loadLevel(kLevelRoundTripDemo));
        const std::string folder = kLevelRoundTripScratch + name + "/";
        EXPECT_TRUE(files.saveLevelAs(folder));
        return folder;
    }

    // What a designer does in the editor's dialogs, then File > Save.
    void designAndSave(const std::string& folder)
    {
        CYesManagersDlg managers(document, nullptr);
        managers.showManager(CManagersDlg::UNITS);
        QTimer::singleShot(0, [] {
            auto* unit = qobject_cast<CCoreUnitDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(unit, nullptr);
            unit->nameEdit()->setText("pikeman");
            unit->categoryEdit()->setText("infantry");
            unit->meshCombo()->setCurrentText("militia");
            unit->lifeSlider()->setValue(90);
            QTimer::singleShot(0, [] {
                auto* sets = qobject_cast<CSelectWeaponSetDlg*>(QApplication::activeModalWidget());
                ASSERT_NE(sets, nullptr);
                sets->typeCombo()->setCurrentText("Spears");
                emit sets->propList()->itemDoubleClicked(sets->propList()->item(0));
                sets->accept();
            });
            unit->chooseWeaponSet(CSelectWeaponSetDlg::SHORT_DISTANCE);
            unit->accept();
            if (unit->isVisible())
                unit->reject();
        });
        managers.onNew();
        ASSERT_EQ(managers.getSelectedCoreName(), "pikeman");

        CDesignedSquadronsDlg squadrons(document);
        squadrons.refreshSides();
        squadrons.onNewSide();
        squadrons.onAdd();
        ASSERT_EQ(CGame::instance()->getArmyManager()->getSelectedSquadron()->get_name(), "pilgrim_pikes");

        // Clicks on empty ground place the chosen core into the chosen squadron.
        for (const TPoint& place : kPlaces)
            document.getCommandStack().execute(new CCmdCreate(place, managers.getSelectedCoreName()), false);

        CDesignedMissionEditor missionEditor(document);
        missionEditor.refill();
        missionEditor.onNew();
        ASSERT_TRUE(document.isModified());
        ASSERT_TRUE(files.saveLevel(folder));
    }

    CWarningRecorder warnings;
    CEditorDocument document;
    CLevelFiles files{document};
};

TEST_F(LevelRoundTripTest, TheSavedLevelAddsExactlyTheDesignAndIsWrittenTheSameOnceReadBack)
{
    const std::string folder = saveDemoAs("designed");
    const std::map<std::string, std::string> before = editorFiles(folder);
    designAndSave(folder);
    const std::map<std::string, std::string> after = editorFiles(folder);

    for (const char* name : {"forest.xml", "staticMeshes.xml", "level.xml", "index.xml"})
        EXPECT_EQ(after.at(name), before.at(name)) << name;
    // The units file only counts its units anew.
    const std::vector<std::string> gone = linesOnlyIn(before.at("units.xml"), after.at("units.xml"));
    ASSERT_EQ(gone.size(), 1u) << gone[0];
    EXPECT_TRUE(contains(gone[0], {"<armies units_count=\"71\""}));
    EXPECT_TRUE(linesOnlyIn(before.at("logic.xml"), after.at("logic.xml")).empty());

    const std::vector<std::string> added = linesOnlyIn(after.at("units.xml"), before.at("units.xml"));
    const auto count = [&added](std::initializer_list<const char*> pieces) {
        return std::count_if(added.begin(), added.end(),
                             [pieces](const std::string& line) { return contains(line, pieces); });
    };
    EXPECT_EQ(count({"<armies units_count=\"74\""}), 1);
    EXPECT_EQ(count({"<unit_def name=\"pikeman\"", "category=\"infantry\"", "meshName=\"militia\"", "life=\"90\"",
                     "short_weapon_set_name=\"spear\""}),
              1);
    EXPECT_EQ(count({"<army name=\"Pilgrims\""}), 2);
    EXPECT_EQ(count({"<squadron name=\"Default - Pilgrims\""}), 1);
    EXPECT_EQ(count({"<squadron name=\"pilgrim_pikes\"", "weapon_picture_name=\"spear\""}), 1);
    EXPECT_EQ(count({"<squadron name=\"pilgrim_pikes\">"}), 1);
    EXPECT_EQ(count({"<unit core=\"pikeman\""}), 3);
    const std::vector<std::string> missions = linesOnlyIn(after.at("logic.xml"), before.at("logic.xml"));
    ASSERT_EQ(missions.size(), 1u);
    EXPECT_TRUE(contains(missions[0], {"<kill_squadron name=\"rout_the_pilgrims\"", "victim_squadron=\"pilgrim_pikes\"",
                                       "percentage=\"50\""}));

    // Read back and saved under another name, the level is written the same.
    ASSERT_TRUE(files.loadLevel(folder));
    const std::string copy = kLevelRoundTripScratch + std::string("copied/");
    ASSERT_TRUE(files.saveLevelAs(copy));
    const std::map<std::string, std::string> again = editorFiles(copy);
    for (const char* name : kLevelRoundTripEditorFiles)
        EXPECT_EQ(again.at(name), after.at(name)) << name;
}

// Declared last: the game goes on playing the level.
TEST_F(LevelRoundTripTest, TheGamePlaysTheDesignedLevelWithItsNewSquadron)
{
    const std::string folder = saveDemoAs("played");
    designAndSave(folder);
    // The designer writes the mission's handler into the level's script (Edit Scripts).
    std::ofstream(folder + CEditorDlg::kLevelScript, std::ios::app)
        << "\nfunction on_mission_complete_rout_the_pilgrims()\nend\n";
    warnings.clear();
    ASSERT_TRUE(playLevel(folder));
    CGame* game = CGame::instance();
    harness->runFrames(10);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all()[0];
    EXPECT_EQ(game->getLevelFolder(), folder);
    CArmyManager& army = *game->getArmyManager();
    const CSquadron* pikes = army.findSquadron("pilgrim_pikes");
    ASSERT_NE(pikes, nullptr);
    EXPECT_EQ(army.getSide(pikes->side).name, "Pilgrims");
    const std::vector<CUnitInstance*> units = army.getUnitsOfSquadron("pilgrim_pikes");
    ASSERT_EQ(units.size(), 3u);
    for (CUnitInstance* unit : units) {
        EXPECT_EQ(unit->get_core_name(), "pikeman");
        EXPECT_EQ(unit->getCore()->getDefaultStats().shortWeaponSet, "spear");
        EXPECT_GT(unit->getStats()->life, 0.0f);
    }
    EXPECT_TRUE(game->getMissionManager()->hasMission("rout_the_pilgrims"));
}

// A soldier, an archer and a horse dragged in the editor, as its frames
// go on, stand where they were put; saved, the game's own reader of the
// units file finds each there.
TEST_F(LevelRoundTripTest, DraggedUnitsStayWhereTheyArePutAndTheGameReadsThemThere)
{
    constexpr int kDragWidth = 800;
    constexpr int kDragHeight = 600;
    const std::string folder = saveDemoAs("dragged");
    CEngine& engine = *CEngine::instance();
    CArmyManager& army = *CGame::instance()->getArmyManager();
    struct TEditorMode {
        explicit TEditorMode(CEngine& engine) : engine(engine) { engine.inEditor = true; }
        ~TEditorMode() { engine.inEditor = false; }
        CEngine& engine;
    } editorMode(engine);
    document.setCurrentManager(&army);
    CCamera camera;
    camera.setProjection(0.785398f, float(kDragWidth) / float(kDragHeight), 4.0f, 25000.0f);
    CEditTools tools(document, camera);
    tools.setClientSize(kDragWidth, kDragHeight);
    tools.setTool(CEditTools::kTranslate);
    std::map<int, TPoint> placed;
    for (const char* coreName : {"soldier", "archer", "horse"}) {
        SCOPED_TRACE(coreName);
        CUnitInstance* unit = nullptr;
        for (CUnitInstance* candidate : army.getUnits())
            if (!unit && candidate->get_core_name() == coreName)
                unit = candidate;
        ASSERT_NE(unit, nullptr);
        const TPoint chest = unit->get_position() + TPoint(0.0f, unit->get_height() * 0.5f, 0.0f);
        camera.lookAt(chest + TPoint(0.0f, 20.0f, -10.0f), chest);
        TMatrix projection;
        projection.setPerspectiveFovRH(0.785398f, float(kDragWidth) / float(kDragHeight), 4.0f, 25000.0f);
        const TPoint projected = (camera.getView() * projection).transformCoord(chest);
        const int x = int((projected.x + 1.0f) * 0.5f * float(kDragWidth));
        const int y = int((1.0f - projected.y) * 0.5f * float(kDragHeight));
        document.getSelection().clear();
        tools.OnLButtonDown(x, y, 0);
        ASSERT_EQ(document.getSelection(), CEditorDocument::VInstances{unit}) << "the click picks the unit";
        tools.OnMouseMove(x + 60, y + 40);
        tools.OnMouseMove(x + 120, y + 80);
        tools.OnLButtonUp(x + 120, y + 80);
        TPoint target, direction;
        ASSERT_TRUE(tools.pickGround(x + 120, y + 80, target, direction));
        const TPoint start = unit->get_position();
        EXPECT_NEAR(start.x, target.x, 0.5f);
        EXPECT_NEAR(start.z, target.z, 0.5f);
        // The editor's frames: the units are updated and drawn.
        for (int frame = 0; frame < 200; ++frame)
            army.update(0.05f);
        EXPECT_NEAR(unit->get_position().x, start.x, 0.01f) << "he stays where he was put";
        EXPECT_NEAR(unit->get_position().z, start.z, 0.01f);
        placed[unit->get_net_id()] = start;
    }
    ASSERT_TRUE(files.saveLevel(folder));
    ASSERT_TRUE(army.load(folder + "units.xml"));
    for (const auto& [id, place] : placed) {
        const CUnitInstance* unit = army.getUnit(id);
        ASSERT_NE(unit, nullptr) << id;
        EXPECT_NEAR(unit->get_position().x, place.x, 0.01f) << unit->get_core_name();
        EXPECT_NEAR(unit->get_position().z, place.z, 0.01f) << unit->get_core_name();
    }
}

} // namespace
