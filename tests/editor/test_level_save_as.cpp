// The demo level opened, looked at and saved as a new level without an
// edit: the new folder keeps every setting, state and reference of the demo.
// Every XML file is compared by its elements and attributes (numbers by
// value, the level's own folder named neutrally); every other file byte for
// byte: positions, heights and extents included. Left out are the heights
// of trees and waypoint flags, which their readers take from the ground, and
// orders that carry no meaning. Every level the game ships keeps its
// placements the same way.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "editor/EditorDocument.h"
#include "editor/EditorQtApp.h"
#include "editor/LevelFiles.h"
#include "editor/ScratchLevelSuite.h"
#include "game/Game.h"
#include "models/animated/AnimatedMeshManager.h"

namespace fs = std::filesystem;

namespace {

const char kSaveAsDemo[] = "data/Levels/demo/";
const char kSaveAsScratch[] = "data/test_editor_save_as/";

struct TSaveAsElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text; // character data, trimmed
    std::vector<TSaveAsElement> children;
};

std::string saveAsTrimmed(const QString& text)
{
    return text.trimmed().toStdString();
}

// The document's root element; false with the parser's error when it is not
// well formed.
bool saveAsParse(const std::string& bytes, TSaveAsElement& root, std::string& error)
{
    QXmlStreamReader reader(QByteArray::fromStdString(bytes));
    std::vector<TSaveAsElement*> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            TSaveAsElement* element = &root;
            if (!open.empty())
                element = &open.back()->children.emplace_back();
            element->name = reader.name().toString().toStdString();
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                element->attributes[attribute.name().toString().toStdString()] = attribute.value().toString().toStdString();
            open.push_back(element);
        } else if (reader.isEndElement()) {
            open.pop_back();
        } else if (reader.isCharacters() && !open.empty()) {
            open.back()->text += saveAsTrimmed(reader.text().toString());
        }
    }
    error = reader.errorString().toStdString();
    return !reader.hasError();
}

// Whether the text is a list of numbers, returned in `numbers`.
bool saveAsNumbers(const std::string& text, std::vector<double>& numbers)
{
    std::istringstream stream(text);
    for (std::string word; stream >> word;) {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (end == word.c_str() || *end != '\0')
            return false;
        numbers.push_back(value);
    }
    return !numbers.empty();
}

// Two values mean the same: equal texts, or lists of numbers equal to within
// the writers' printed precision.
bool saveAsSameValue(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    std::vector<double> x, y;
    if (!saveAsNumbers(a, x) || !saveAsNumbers(b, y) || x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i] - y[i]) > 1e-4 * std::max(1.0, std::fabs(x[i])))
            return false;
    return true;
}

// A direction given as three numbers, made one long.
std::string saveAsDirection(const std::string& text)
{
    std::vector<double> v;
    if (!saveAsNumbers(text, v) || v.size() != 3)
        return text;
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    std::ostringstream unit;
    unit << v[0] / length << " " << v[1] / length << " " << v[2] / length;
    return unit.str();
}

// Two values of an attribute mean the same. The atmosphere keeps the sun's
// direction one long.
bool saveAsSameAttribute(const std::string& element, const std::string& attribute, const std::string& a,
                         const std::string& b)
{
    if (element == "atmosphere" && attribute == "sunDirection")
        return saveAsSameValue(saveAsDirection(a), saveAsDirection(b));
    return saveAsSameValue(a, b);
}

// The missions' writer writes every state attribute; one the stored file
// leaves out reads as its default.
const std::map<std::string, std::string> kSaveAsMissionDefaults = {
    {"activated", "0"}, {"completed", "0"}, {"needs_action_button", "0"}, {"remaining_time_when_pause", "-1"}};

// Every difference of meaning between two elements, one line each, named by
// the element's path.
void saveAsCompare(const TSaveAsElement& a, const TSaveAsElement& b, const std::string& path,
                   std::vector<std::string>& differences)
{
    if (a.name != b.name) {
        differences.push_back(path + ": element <" + a.name + "> became <" + b.name + ">");
        return;
    }
    std::set<std::string> names;
    for (const auto& [name, value] : a.attributes)
        names.insert(name);
    for (const auto& [name, value] : b.attributes)
        names.insert(name);
    const bool mission = path.find("/missions[") != std::string::npos;
    for (const std::string& name : names) {
        const auto fallback = kSaveAsMissionDefaults.find(name);
        const std::string missing = mission && fallback != kSaveAsMissionDefaults.end() ? fallback->second : "(none)";
        const auto before = a.attributes.find(name);
        const auto after = b.attributes.find(name);
        const std::string was = before == a.attributes.end() ? missing : before->second;
        const std::string is = after == b.attributes.end() ? missing : after->second;
        if (was == "(none)" || is == "(none)" || !saveAsSameAttribute(a.name, name, was, is))
            differences.push_back(path + "@" + name + ": " + was + " -> " + is);
    }
    if (!saveAsSameValue(a.text, b.text))
        differences.push_back(path + ": text changed");
    const size_t common = std::min(a.children.size(), b.children.size());
    for (size_t i = 0; i < common; ++i)
        saveAsCompare(a.children[i], b.children[i], path + "/" + a.children[i].name + "[" + std::to_string(i) + "]",
                      differences);
    for (size_t i = common; i < a.children.size(); ++i)
        differences.push_back(path + ": lost <" + a.children[i].name + "> at " + std::to_string(i));
    for (size_t i = common; i < b.children.size(); ++i)
        differences.push_back(path + ": gained <" + b.children[i].name + "> at " + std::to_string(i));
}

// A file's bytes with the level's own folder named "LEVEL/".
std::string saveAsNeutral(const std::string& folder, const std::string& file)
{
    std::string text = readText(folder + file);
    for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
        text.replace(at, folder.size(), "LEVEL/");
    return text;
}

std::set<std::string> saveAsFilesBelow(const std::string& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(entry.path().lexically_relative(folder).generic_string());
    return files;
}

// The position without its height, which the flags' reader does not read:
// a flag stands on the terrain.
void saveAsDropHeight(std::string& position)
{
    std::vector<double> xyz;
    if (saveAsNumbers(position, xyz) && xyz.size() == 3)
        position = std::to_string(xyz[0]) + " " + std::to_string(xyz[2]);
}

// The logic file's sections as compared here: each kind is read on its own,
// so their order does not count (the logic writer has its own).
void saveAsLogicSections(TSaveAsElement& logic)
{
    std::vector<TSaveAsElement>& sections = logic.children;
    for (TSaveAsElement& section : sections)
        for (TSaveAsElement& element : section.children)
            if (element.name == "waypoint")
                saveAsDropHeight(element.attributes["position"]);
    std::stable_sort(sections.begin(), sections.end(),
                     [](const TSaveAsElement& x, const TSaveAsElement& y) { return x.name < y.name; });
}

// The mesh file as the reader takes it: its folder and title, in lower case,
// with either separator.
std::string saveAsMeshFile(std::string fileName)
{
    std::replace(fileName.begin(), fileName.end(), '\\', '/');
    std::transform(fileName.begin(), fileName.end(), fileName.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return fileName.substr(0, fileName.rfind('.'));
}

// The static meshes file as compared here: cores are found by name, so
// their order does not count. The level loading stands every instance on the
// ground, where the demo's instances stand (their offsets sink them).
void saveAsMeshes(TSaveAsElement& meshes)
{
    for (TSaveAsElement& element : meshes.children)
        if (element.name == "StaticMesh")
            element.attributes["fileName"] = saveAsMeshFile(element.attributes["fileName"]);
    const auto coresFirstByName = [](const TSaveAsElement& x, const TSaveAsElement& y) {
        const bool xCore = x.name == "StaticMesh", yCore = y.name == "StaticMesh";
        if (xCore != yCore)
            return xCore;
        return xCore && x.attributes.at("type") < y.attributes.at("type");
    };
    std::stable_sort(meshes.children.begin(), meshes.children.end(), coresFirstByName);
}

// The forest file as compared here: the load stands every tree on the
// ground, and the writer orders a block's trees by kind, an order that
// carries no meaning.
void saveAsForest(TSaveAsElement& forest)
{
    for (TSaveAsElement& block : forest.children) {
        for (TSaveAsElement& tree : block.children)
            saveAsDropHeight(tree.attributes["position"]);
        std::sort(block.children.begin(), block.children.end(), [](const TSaveAsElement& x, const TSaveAsElement& y) {
            return x.attributes < y.attributes;
        });
    }
}

// An XML file of both folders as compared here; false with the difference
// when either is not well formed.
bool saveAsXmlFiles(const std::string& before, const std::string& after, const std::string& file, TSaveAsElement& a,
                    TSaveAsElement& b, std::vector<std::string>& differences)
{
    std::string error;
    if (!saveAsParse(saveAsNeutral(before, file), a, error) || !saveAsParse(saveAsNeutral(after, file), b, error)) {
        differences.push_back(file + ": " + error);
        return false;
    }
    for (TSaveAsElement* root : {&a, &b}) {
        if (file == "logic.xml")
            saveAsLogicSections(*root);
        if (file == "staticMeshes.xml")
            saveAsMeshes(*root);
        if (file == "forest.xml")
            saveAsForest(*root);
    }
    return true;
}

// Every difference of meaning between two level folders.
std::vector<std::string> saveAsDifferences(const std::string& before, const std::string& after)
{
    std::vector<std::string> differences;
    const std::set<std::string> files = saveAsFilesBelow(before);
    if (saveAsFilesBelow(after) != files)
        differences.push_back("the folders hold other files");
    for (const std::string& file : files) {
        if (fs::path(file).extension() != ".xml") {
            if (saveAsNeutral(before, file) != saveAsNeutral(after, file))
                differences.push_back(file + ": bytes changed");
            continue;
        }
        TSaveAsElement a, b;
        if (saveAsXmlFiles(before, after, file, a, b, differences))
            saveAsCompare(a, b, file + ":" + a.name, differences);
    }
    return differences;
}

// What a level places: the files of meshes, trees and units, and the
// sections of the logic file that place waypoints, volumes, animated meshes
// and items.
const char* const kSaveAsPlacingFiles[] = {"staticMeshes.xml", "forest.xml", "units.xml"};
const char* const kSaveAsPlacingSections[] = {"waypoints", "volumes", "animated_meshes", "items"};

const TSaveAsElement* saveAsSection(const TSaveAsElement& logic, const std::string& name)
{
    for (const TSaveAsElement& section : logic.children)
        if (section.name == name)
            return &section;
    return nullptr;
}

// Every difference in what the level stored of its placements: positions,
// heights and extents.
std::vector<std::string> saveAsPlacementDifferences(const std::string& before, const std::string& after)
{
    std::vector<std::string> differences;
    for (const char* file : kSaveAsPlacingFiles) {
        TSaveAsElement a, b;
        if (fs::exists(before + file) && saveAsXmlFiles(before, after, file, a, b, differences))
            saveAsCompare(a, b, std::string(file) + ":" + a.name, differences);
    }
    TSaveAsElement storedLogic, savedLogic;
    if (!saveAsXmlFiles(before, after, "logic.xml", storedLogic, savedLogic, differences))
        return differences;
    for (const char* name : kSaveAsPlacingSections) {
        const TSaveAsElement* stored = saveAsSection(storedLogic, name);
        const TSaveAsElement* saved = saveAsSection(savedLogic, name);
        if (stored && !saved)
            differences.push_back(std::string("logic.xml: lost <") + name + ">");
        else if (stored)
            saveAsCompare(*stored, *saved, std::string("logic.xml:") + name, differences);
    }
    return differences;
}

// The level folders the game ships, in name order.
std::vector<std::string> saveAsShippedLevels()
{
    std::vector<std::string> levels;
    for (const auto& entry : fs::directory_iterator("data/Levels/"))
        if (fs::exists(entry.path() / "index.xml"))
            levels.push_back(entry.path().generic_string() + "/");
    std::sort(levels.begin(), levels.end());
    return levels;
}

class LevelSaveAsTest : public ScratchLevelSuite<kSaveAsScratch> {
protected:
    CWarningRecorder warnings;
    CEditorDocument document;
    CLevelFiles files{document};
};

TEST_F(LevelSaveAsTest, ALevelSavedAsANewOneWithoutAnEditKeepsItsSettingsStatesAndReferences)
{
    ASSERT_TRUE(files.loadLevel(kSaveAsDemo));
    // The view plays the level's animated meshes while the designer looks:
    // the gate's closed state ends and it swings open.
    for (int frame = 0; frame < 100; ++frame)
        CGame::instance()->getAnimatedMeshManager()->update(0.1f);
    const std::string folder = kSaveAsScratch + std::string("untouched/");
    ASSERT_TRUE(files.saveLevelAs(folder)) << (warnings.all().empty() ? "" : warnings.all()[0]);
    std::ostringstream all;
    for (const std::string& difference : saveAsDifferences(kSaveAsDemo, folder))
        all << difference << "\n";
    EXPECT_EQ(all.str(), "");
    EXPECT_TRUE(warnings.all().empty()) << warnings.all()[0];
}

// Every level the game ships, opened and saved as a new one without an edit,
// keeps where it placed things: opening stands them where the files hold them.
TEST_F(LevelSaveAsTest, EveryShippedLevelSavedWithoutAnEditKeepsItsPlacements)
{
    const std::vector<std::string> levels = saveAsShippedLevels();
    ASSERT_GE(levels.size(), 2u);
    for (const std::string& level : levels) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(files.loadLevel(level));
        const std::string name = fs::path(level).parent_path().filename().string();
        const std::string folder = kSaveAsScratch + ("placed_" + name) + "/";
        ASSERT_TRUE(files.saveLevelAs(folder)) << (warnings.all().empty() ? "" : warnings.all()[0]);
        std::ostringstream all;
        for (const std::string& difference : saveAsPlacementDifferences(level, folder))
            all << difference << "\n";
        EXPECT_EQ(all.str(), "");
    }
}

} // namespace
