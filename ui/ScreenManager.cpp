/*
 * Turns XML screen files into tables of screens and message boxes, then makes running screens and
 * loads resources from those tables. Start and end tags push and pop on stacks kept in the
 * manager, so an included file carries on in the container open at its include. When a root
 * element closes, its finished tree moves from the stacks into a table, and the end of the
 * outermost file resets the stacks. Running screens share their definition, so one replaced in the
 * table lives on while a screen holds it. Resources are loaded and released by kind, over the
 * screens defined at that moment.
 */
#include "ui/ScreenManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Engine/Engine.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLParser.h"
#include "game/Game.h"
#include "game/script/ChunkSyntax.h"
#include "ui/Button.h"
#include "ui/Checkbox.h"
#include "ui/Combobox.h"
#include "ui/CompassControl.h"
#include "ui/DebugPane.h"
#include "ui/DominationMap.h"
#include "ui/FloatSlider.h"
#include "ui/Frame.h"
#include "ui/Graph.h"
#include "ui/Image.h"
#include "ui/KeyConfig.h"
#include "ui/Label.h"
#include "ui/LevelInfo.h"
#include "ui/Listbox.h"
#include "ui/MissionInfo.h"
#include "ui/ProgressBar.h"
#include "ui/SaveLoad.h"
#include "ui/Screen.h"
#include "ui/ServerList.h"
#include "ui/SquadronInfo.h"
#include "ui/SquadronsInventory.h"
#include "ui/Table.h"
#include "ui/TextArea.h"
#include "ui/Textbox.h"
#include "ui/UIObject3D.h"
#include "ui/UIParticles.h"
#include "ui/UIViewport.h"
#include "ui/UnitStoreInfo.h"
#include "ui/UnitsInfo.h"
#include "ui/Video.h"

namespace {

// Beyond the cycle check, a limit on honest but absurd nesting.
constexpr size_t kMaxIncludeDepth = 8;
// Stands in when a screen names no cursor. A screen that wants no pointer must say "none", since
// an empty attribute also gets this one.
const char kDefaultCursor[] = "ui_mouse1";
constexpr float kDefaultFontSize = 0.02f;
// Characters typed while no screen takes them (a level loading) wait up to
// this many; more are dropped rather than held without bound.
constexpr size_t kMaxPendingChars = 64;

// A missing or unknown word counts as the menu kind, so a misspelt attribute shows up as resources
// loaded with the menus.
int resourceKindOf(const std::string& text)
{
    if (text == "game")
        return ScreenManager::RESOURCES_GAME;
    if (text == "boot")
        return ScreenManager::RESOURCES_BOOT;
    if (text == "loading")
        return ScreenManager::RESOURCES_LOADING;
    return ScreenManager::RESOURCES_MENU;
}

// An element that gives no place gets 0, 0, 100, 100, which passes the percent check in
// findProblem.
UI::TUIRect designRectOf(const CXMLAttributes& attributes)
{
    return UI::TUIRect{attributes.getFloat("left", 0.0f), attributes.getFloat("top", 0.0f),
                       attributes.getFloat("width", 100.0f), attributes.getFloat("height", 100.0f)};
}

// Elements that open a control holding the elements inside them; null for
// the others. A <layer> is a plain container.
UI::CContainer* makeNestedContainer(const std::string& tag)
{
    if (tag == "layer")
        return new UI::CContainer();
    if (tag == "table")
        return new UI::CTable();
    if (tag == "scroll")
        return new UI::CScrollText();
    if (tag == "viewport")
        return new UI::CUIViewport();
    if (tag == "model")
        return new UI::CUIModel();
    if (tag == "mesh")
        return new UI::CUIMesh();
    if (tag == "animated_mesh")
        return new UI::CUIAnimatedMesh();
    return nullptr;
}

// Must name the same tags as makeNestedContainer. A tag listed here alone would make openContainer
// use a null container; one listed there alone would go to addLeaf and the factories instead.
bool isNestedTag(const std::string& tag)
{
    return tag == "layer" || tag == "table" || tag == "scroll" || tag == "viewport" || tag == "model" || tag == "mesh" || tag == "animated_mesh";
}

// Each value is judged by itself: left 60 with width 60 passes, although together they reach 120.
bool isPercent(float value)
{
    return std::isfinite(value) && value >= 0.0f && value <= 100.0f;
}

// The sizes of the compass's markers are spread over the span between its
// distances, which must be some length.
bool hasDistanceSpan(const CXMLAttributes& attributes)
{
    const float nearest = attributes.getFloat("min_distance", UI::CCompassControl::kDefaultMinDistance);
    const float farthest = attributes.getFloat("max_distance", UI::CCompassControl::kDefaultMaxDistance);
    return std::isfinite(nearest) && std::isfinite(farthest) && nearest != farthest;
}

// The pictures the element names: its border, an image's source and a
// button's style.
std::vector<std::string> picturesOf(const std::string& tag, const CXMLAttributes& attributes)
{
    // The border comes first and may be an empty string, as may an image's source; findProblem
    // passes over empty names.
    std::vector<std::string> pictures = {attributes.getString("border", "")};
    if (tag == "img")
        pictures.push_back(attributes.getString("src", ""));
    const std::string style = attributes.getString("style", "");
    if (tag == "button" && !style.empty())
        pictures.push_back(std::string(UI::CImage::kPictureFolder) + style + ".tga");
    return pictures;
}

// Why an element cannot be built, or empty when it can.
std::string findProblem(const std::string& tag, const CXMLAttributes& attributes, const UI::TUIRect& design)
{
    if (!isPercent(design.x) || !isPercent(design.y) || !isPercent(design.width) || !isPercent(design.height))
        return "left, top, width and height must lie between 0 and 100 percent";
    // A missing ncols reads as 1, so the test can run on elements of every kind and stops just
    // those that give 0 or less.
    if (attributes.getInt("ncols", 1) < 1)
        return "ncols must be at least 1";
    if (tag == "compass" && !hasDistanceSpan(attributes))
        return "min_distance and max_distance must differ";
    for (const std::string& picture : picturesOf(tag, attributes)) {
        if (picture.empty())
            continue;
        // The localized name is the one looked up, so a picture counts as missing when its
        // localized file cannot be resolved or does not exist.
        const std::string resolved = resolveGameFile(UI::CImage::localizedFile(picture), "ScreenManager");
        if (resolved.empty() || !fileExists(resolved))
            return "picture '" + picture + "' not found";
    }
    return "";
}

} // namespace

// Reads one screen file into the manager; each included file gets its own
// reader, since a reader cannot parse two documents at once, but all share
// the manager's stacks.
class CScreenFileReader : public CXMLParser {
public:
    // The reference to the manager's reading state stays good after finishReading, which assigns a
    // new value into the same object.
    explicit CScreenFileReader(ScreenManager& manager) : manager(manager), reading(manager.reading) {}

    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        // Counts open elements inside a skipped one, so that its own end tag can be told from
        // those within. For a refused table holding one label, the depth goes 1 at the table, 2 at
        // the label, 1 at its end and 0 at the table's end.
        if (skipDepth > 0) {
            ++skipDepth;
            return;
        }
        // An ordinary read accepts each screen. When one screen is read again, the flag starts
        // false and turns true at the screen of that name, so its neighbours, with their handlers
        // and global chunks, are passed over.
        if (name == "screen")
            manager.accepting =
                manager.reloadName.empty() || attributes.getString("name", "") == manager.reloadName;
        if (!manager.accepting) {
            // Includes are followed even while nothing is accepted, because the wanted screen may
            // be defined in an included file.
            if (name == "include_ui")
                manager.loadScreens(attributes.getString("filename", ""), false);
            return;
        }
        if (name == "include_ui") {
            manager.loadScreens(attributes.getString("filename", ""), false);
        } else if (name == "handler") {
            // Character data is gathered for whatever element it stands in, so the buffer is
            // emptied here to leave the chunk with its own text alone.
            reading.text.clear();
            reading.handlerName = attributes.getString("name", "");
        } else if (name == "font") {
            // Fonts nest: the innermost open one is given to the controls set up inside it, and
            // its end tag brings back the one around it.
            reading.fonts.emplace_back(attributes.getString("name", ""), attributes.getFloat("size", kDefaultFontSize),
                                       attributes.getColor("color"));
        } else if (name == "global_lua") {
            reading.text.clear();
        } else if (name == "screen" || name == "msgbox" || isNestedTag(name)) {
            openContainer(name, attributes);
        } else {
            addLeaf(name, attributes);
        }
    }

    // Appends, since the text of one element may arrive in several pieces.
    void characterData(const std::string& data) override { reading.text += data; }

    // Mirrors startElement case by case: what a start tag pushed, its end tag must pop, or later
    // elements would land in the wrong container.
    void endElement(const std::string& name) override
    {
        if (skipDepth > 0) {
            --skipDepth;
            return;
        }
        if (!manager.accepting)
            return;
        // The screen read again is complete: the rest of the file is skipped.
        if (name == "screen" && !manager.reloadName.empty())
            manager.accepting = false;
        // The flag cleared just above does not stop this end tag, which has already passed the
        // accepting test, so the screen read again still gets defined.
        if (name == "screen" || name == "msgbox") {
            closeRoot(name);
        } else if (isNestedTag(name)) {
            if (!reading.controls.empty())
                reading.controls.pop_back();
        } else if (name == "handler") {
            // Made at the first handler, so a screen without handlers keeps a null map. A second
            // handler of the same name replaces the first.
            if (!reading.pendingHandlers)
                reading.pendingHandlers = std::make_unique<std::map<std::string, std::string>>();
            // The check only warns; the chunk is stored whether it compiles or not.
            reportSyntaxError(reading.handlerName, reading.text);
            (*reading.pendingHandlers)[reading.handlerName] = reading.text;
            reading.text.clear();
        } else if (name == "font") {
            if (!reading.fonts.empty())
                reading.fonts.pop_back();
        } else if (name == "global_lua") {
            // Runs as soon as its end tag is read, before the elements after it, so chunks of
            // later handlers are checked after it has run.
            if (CGame* game = CGame::instance())
                game->runScript(reading.text);
            reading.text.clear();
        } else if (name != "include_ui" && !leafOpened.empty()) {
            // An include never adds an entry to leafOpened, so its end tag must not take one. A
            // true entry means the leaf also stands on the control stack and has to come off it.
            if (leafOpened.back() && !reading.controls.empty())
                reading.controls.pop_back();
            leafOpened.pop_back();
        }
    }

private:
    // A chunk that does not compile is told now, with its file and element,
    // not first when a player's click runs it.
    void reportSyntaxError(const std::string& handlerName, const std::string& code) const
    {
        // Without a game or a scripter nothing can be compiled, so the error stays empty and no
        // warning is given.
        CGame* game = CGame::instance();
        CScripter* scripter = game ? game->getScripter() : nullptr;
        const std::string error = scripter ? findChunkSyntaxError(*scripter, code, handlerName) : "";
        if (!error.empty())
            logWarning("ScreenManager: %s: <handler name='%s'> does not compile: %s", describePosition().c_str(),
                       handlerName.c_str(), error.c_str());
    }

    // False, after a warning naming the file and the element, for an element
    // that cannot be built.
    bool accept(const std::string& tag, const CXMLAttributes& attributes, const UI::TUIRect& design)
    {
        const std::string problem = findProblem(tag, attributes, design);
        if (problem.empty())
            return true;
        logWarning("ScreenManager: %s: <%s name='%s'> skipped: %s", describePosition().c_str(), tag.c_str(),
                   attributes.getString("name", "").c_str(), problem.c_str());
        return false;
    }

    // The font, the place and the attributes, in this order.
    void setUp(UI::CControl& control, const CXMLAttributes& attributes, const UI::TUIRect& design)
    {
        if (!reading.fonts.empty())
            control.set_font(reading.fonts.back());
        control.setDesignRect(design);
        control.readAttributes(attributes);
    }

    // A container and all it holds are skipped together; all but screens and
    // message boxes need a parent.
    void openContainer(const std::string& tag, const CXMLAttributes& attributes)
    {
        const UI::TUIRect design = designRectOf(attributes);
        const bool root = tag == "screen" || tag == "msgbox";
        // An element without a parent is skipped silently, since accept, which writes the warning,
        // is not reached.
        if ((!root && reading.controls.empty()) || !accept(tag, attributes, design)) {
            skipDepth = 1;
            return;
        }
        std::unique_ptr<UI::CContainer> container(root ? new UI::CContainer() : makeNestedContainer(tag));
        // Kept because ownership passes on below, to the list of open roots or to the parent,
        // while the control stack holds plain pointers.
        UI::CContainer* opened = container.get();
        if (root) {
            // A message box written inside a screen leaves the screen's settings alone. The box
            // gets its own entry on both stacks, and once it closes the screen's container is on
            // top again.
            if (tag == "screen")
                readScreenSettings(attributes);
            reading.openRoots.push_back(std::move(container));
        } else {
            reading.controls.back()->addChild(container.release());
        }
        reading.controls.push_back(opened);
        setUp(*opened, attributes, design);
    }

    void readScreenSettings(const CXMLAttributes& attributes)
    {
        // Handlers belong to the screen they are read in; those met before its start tag are
        // dropped here.
        reading.pendingHandlers.reset();
        ScreenManager::TScreenDef& settings = reading.settings;
        settings.cursor = attributes.getString("cursor", "");
        // "none" is not empty and is kept as it is: createScreen and loadScreenResources both look
        // for that word.
        if (settings.cursor.empty())
            settings.cursor = kDefaultCursor;
        settings.logicData = attributes.getString("logic_data", "");
        settings.resourceKind = resourceKindOf(attributes.getString("resources", ""));
        settings.mustRunSequencer = attributes.getBool("must_run_sequencer", false);
        settings.inheritsSequencer = attributes.getBool("inherits_sequencer", true);
        settings.allowReload = attributes.getBool("allow_reload", false);
    }

    // Elements inside a leaf are read as if they stood beside it, so a bad
    // leaf is skipped alone; a kind that is a container holds the elements
    // inside it, and is skipped with them.
    void addLeaf(const std::string& tag, const CXMLAttributes& attributes)
    {
        // Unknown tags give null, as does an element outside any container. Neither is an error:
        // the element is passed over and those inside it are still read.
        UI::CControl* control = reading.controls.empty() ? nullptr : manager.makeControl(tag);
        std::unique_ptr<UI::CControl> made(control);
        const UI::TUIRect design = designRectOf(attributes);
        if (made && !accept(tag, attributes, design)) {
            // No leafOpened entry is made on this path, as the matching end tag is used up by the
            // skip count.
            if (made->isContainer()) {
                skipDepth = 1;
                return;
            }
            made.reset();
        }
        const bool opens = made && made->isContainer();
        // One entry is needed for each start tag that gets this far, even when nothing was made,
        // because endElement removes one for each end tag.
        leafOpened.push_back(opens);
        if (!made)
            return;
        setUp(*made, attributes, design);
        // The parent takes the control over; the release at the end gives up this function's own
        // claim, so that it is not deleted twice.
        reading.controls.back()->addChild(made.get());
        if (opens)
            reading.controls.push_back(static_cast<UI::CContainer*>(made.get()));
        made.release();
    }

    void closeRoot(const std::string& tag)
    {
        // The root must be on top of the control stack. If a broken included file left a container
        // open above it, the root is not defined, and finishReading drops it with the rest.
        if (reading.openRoots.empty() || reading.controls.empty() ||
            reading.controls.back() != reading.openRoots.back().get())
            return;
        std::unique_ptr<UI::CContainer> root = std::move(reading.openRoots.back());
        reading.openRoots.pop_back();
        reading.controls.pop_back();
        if (tag == "screen")
            manager.defineScreen(std::move(root));
        else
            manager.defineMsgBox(std::move(root));
    }

    ScreenManager& manager;
    // Shared by the readers of nested files, whereas the skip count and leafOpened belong to one
    // reader, as tags open and close within one file.
    ScreenManager::TReading& reading;
    // Inside a skipped element: how many of its elements are open.
    int skipDepth = 0;
    // For each open element made by a factory: whether it opened a container.
    std::vector<bool> leafOpened;
};

// Tags of isNestedTag are missing here because startElement handles them before it looks for a
// factory; registering one of them would have no effect on reading.
ScreenManager::ScreenManager()
{
    registerControlFactory("br", [] { return new UI::CControl(); });
    registerControlFactory("img", [] { return new UI::CImage(); });
    registerControlFactory("button", [] { return new UI::CButton(); });
    registerControlFactory("checkbox", [] { return new UI::CCheckbox(); });
    registerControlFactory("label", [] { return new UI::CLabel(); });
    registerControlFactory("textbox", [] { return new UI::CTextbox(); });
    registerControlFactory("frame", [] { return new UI::CFrame(); });
    registerControlFactory("listbox", [] { return new UI::CListbox(); });
    registerControlFactory("combobox", [] { return new UI::CCombobox(); });
    registerControlFactory("slider", [] { return new UI::CFloatSlider(); });
    registerControlFactory("progress_bar", [] { return new UI::CProgressBar(); });
    registerControlFactory("textarea", [] { return new UI::CTextArea(); });
    registerControlFactory("queue_message", [] { return new UI::CMessageQueue(); });
    registerControlFactory("particles", [] { return new UI::CUIParticles(); });
    registerControlFactory("video", [] { return new UI::CVideo(); });
    registerControlFactory("compass", [] { return new UI::CCompassControl(); });
    registerControlFactory("domination_points_map", [] { return new UI::CDominationMap(); });
    registerControlFactory("units_info", [] { return new UI::CUnitsInfo(); });
    registerControlFactory("unit_store_info", [] { return new UI::CUnitStoreInfo(); });
    registerControlFactory("debug", [] { return new UI::CDebugPane(); });
    registerControlFactory("squadron_info", [] { return new UI::CSquadronInfo(); });
    registerControlFactory("squadrons_inventory", [] { return new UI::CSquadronsInventory(); });
    registerControlFactory("graph", [] { return new UI::CGraph(); });
    registerControlFactory("mission_info", [] { return new UI::CMissionInfo(); });
    registerControlFactory("saveload", [] { return new UI::CSaveLoad(); });
    registerControlFactory("level_info", [] { return new UI::CLevelInfo(); });
    registerControlFactory("ioman", [] { return new UI::CKeyConfig(); });
    registerControlFactory("network", [] { return new UI::CServerList(); });
}

ScreenManager::~ScreenManager() = default;

// When the queue is full the newest character is lost, so those kept are still the first ones
// typed, in order: the 65th is dropped while 64 wait.
void ScreenManager::typeChar(int character)
{
    if (pendingChars.size() < kMaxPendingChars)
        pendingChars.push_back(character);
}

// Registering a tag again replaces its factory, for elements read from then on.
void ScreenManager::registerControlFactory(const std::string& tag, TControlFactory factory)
{
    factories[tag] = std::move(factory);
}

// The caller owns the new control. Null means that no factory has the tag.
UI::CControl* ScreenManager::makeControl(const std::string& tag) const
{
    auto found = factories.find(tag);
    return found == factories.end() ? nullptr : found->second();
}

void ScreenManager::loadScreens(const std::string& path)
{
    loadScreens(path, true);
}

void ScreenManager::loadScreens(std::istream& stream, const std::string& name)
{
    // The name is not opened. It serves as the first entry of the include chain, for warnings, for
    // the cycle check and as the file that message boxes are recorded under.
    reading.files.push_back(name);
    CScreenFileReader reader(*this);
    reader.parse(stream, name.c_str());
    finishReading();
}

void ScreenManager::loadScreens(const std::string& path, bool outermost)
{
    const std::string resolved = resolveGameFile(path, "ScreenManager");
    if (resolved.empty())
        return;
    // Holds the files open now, not those read before, so a file may be included twice in a row
    // but not from within itself.
    const auto& files = reading.files;
    if (std::find(files.begin(), files.end(), resolved) != files.end()) {
        logWarning("ScreenManager: '%s' includes '%s', which is already being read, skipped", files.back().c_str(),
                   path.c_str());
        return;
    }
    // The outermost file is entry 1, so eight nested includes pass (the eighth finds 8 entries)
    // and the ninth, finding 9, is refused.
    if (files.size() > kMaxIncludeDepth) {
        logWarning("ScreenManager: '%s' is included more than %zu files deep, skipped", path.c_str(),
                   kMaxIncludeDepth);
        return;
    }
    // Must be entered before parsing, since the includes inside are loaded during the parse and
    // check themselves against this chain.
    reading.files.push_back(resolved);
    CScreenFileReader reader(*this);
    reader.parseFile(resolved);
    if (outermost)
        finishReading();
    else
        reading.files.pop_back();
}

// Whatever a broken file left open is dropped.
void ScreenManager::finishReading()
{
    // Clears the include chain, the open roots, the fonts and the pending handlers together, so
    // the next read starts from nothing.
    reading = TReading();
}

void ScreenManager::defineScreen(std::unique_ptr<UI::CContainer> root)
{
    const std::string name = root->getName();
    auto known = screens.find(name);
    // It is the older definition's permission that counts. The warning does not stop the
    // replacement; a reload gives none, having erased the old entry first.
    if (known != screens.end() && !known->second->allowReload)
        logWarning("Screen '%s' is already loaded", name.c_str());
    auto definition = std::make_shared<TScreenDef>();
    const TScreenDef& settings = reading.settings;
    definition->allowReload = settings.allowReload;
    // Moving leaves the pending map null, so the next screen does not inherit these handlers.
    definition->handlers = std::move(reading.pendingHandlers);
    definition->root = std::move(root);
    // At first the screen's own root is the top container.
    definition->top = definition->root.get();
    definition->cursor = settings.cursor;
    definition->logicData = settings.logicData;
    definition->resourceKind = settings.resourceKind;
    definition->mustRunSequencer = settings.mustRunSequencer;
    definition->inheritsSequencer = settings.inheritsSequencer;
    screens[name] = std::move(definition);
}

void ScreenManager::defineMsgBox(std::unique_ptr<UI::CContainer> root)
{
    const std::string name = root->getName();
    // A message box defined again is refused: a screen may show the first
    // one now, and keeps pointing at it.
    const std::string file = reading.files.empty() ? std::string() : reading.files.back();
    if (messageBoxes.count(name)) {
        // Silent when the same file defines it again, as happens when a screen containing the box
        // is reloaded. The new tree is destroyed on return either way.
        if (messageBoxFiles[name] != file)
            logWarning("ScreenManager: msgbox '%s' is already defined; the first is kept", name.c_str());
        return;
    }
    messageBoxes[name] = std::move(root);
    messageBoxFiles[name] = file;
}

std::shared_ptr<ScreenManager::TScreenDef> ScreenManager::getScreenDefinition(const std::string& name) const
{
    auto found = screens.find(name);
    if (found != screens.end())
        return found->second;
    logWarning("ScreenManager: screen '%s' not defined", name.c_str());
    return nullptr;
}

// The manager keeps ownership. The pointer outlasts later reads, because a box is never replaced
// by another definition.
UI::CContainer* ScreenManager::getMsgBox(const std::string& name) const
{
    auto found = messageBoxes.find(name);
    if (found != messageBoxes.end())
        return found->second.get();
    logWarning("ScreenManager: msgbox '%s' not defined", name.c_str());
    return nullptr;
}

// The caller owns the screen, or gets null for an unknown name. Screens with a cursor share the
// manager's single pointer object.
UI::CScreen* ScreenManager::createScreen(const std::string& name)
{
    std::shared_ptr<TScreenDef> definition = getScreenDefinition(name);
    if (!definition)
        return nullptr;
    return new UI::CScreen(definition, definition->cursor == "none" ? nullptr : &pointer);
}

void ScreenManager::reloadScreen(const std::string& name, UI::CScreen& running, const std::string& file)
{
    auto known = screens.find(name);
    if (known == screens.end()) {
        logWarning("Screen '%s' isn't load", name.c_str());
        return;
    }
    // Erased first, so that finding the name afterwards proves the file defined it. The running
    // screen holds its own share of the old definition; if the read fails it carries on with that,
    // while the name stays undefined.
    screens.erase(known);
    reloadName = name;
    // Nothing is taken until the start tag of the wanted screen. Both settings are put back right
    // after the read, before the result is checked, so a failed reload does not affect later
    // reads.
    accepting = false;
    loadScreens(file);
    reloadName.clear();
    accepting = true;
    if (!hasScreen(name)) {
        logWarning("Screen '%s' not found in reload function", name.c_str());
        return;
    }
    // A temporary screen that carries the new definition in and takes the old one away when it is
    // destroyed on return. Only definitions change places: the running screen keeps its pointer,
    // whatever cursor the new definition names.
    std::unique_ptr<UI::CScreen> made(createScreen(name));
    running.swapDefinition(*made);
    // Loaded directly, because loadScreenResources would pass over a kind already marked as
    // loaded.
    running.getRoot()->loadResources();
    running.fireLoadEvents();
}

bool ScreenManager::areResourcesLoaded(int kind) const
{
    return std::find(loadedKinds.begin(), loadedKinds.end(), kind) != loadedKinds.end();
}

// A kind still loaded (a level started from another) reports its steps all
// the same: a level's loading bar is measured in the steps its loads count,
// and a count that hung on what was played before would have the level's
// index rewritten at every such start.
void ScreenManager::loadScreenResources(int kind)
{
    // Read before the kind is added to the list, otherwise the first load would look like a
    // repeated one and load nothing.
    const bool loaded = areResourcesLoaded(kind);
    if (!loaded)
        loadedKinds.push_back(kind);
    CEngine* engine = CEngine::instance();
    CGame* game = CGame::instance();
    std::string lastLogic;
    std::string pointerName;
    for (const auto& [name, definition] : screens) {
        if (definition->resourceKind != kind)
            continue;
        if (engine)
            engine->reportProgressStep("Loading Screen " + definition->root->getName());
        if (loaded)
            continue;
        definition->root->loadResources();
        // Compared with the last one loaded only: screens naming A, A, B load A once and B once,
        // but A, B, A would load A twice.
        if (!definition->logicData.empty() && definition->logicData != lastLogic) {
            lastLogic = definition->logicData;
            if (game)
                game->loadLevelLogic(lastLogic, false);
        }
        // A screen with "none" leaves an earlier choice standing. When the kind was already loaded
        // this is not reached, so the pointer keeps its look.
        if (!definition->cursor.empty() && definition->cursor != "none")
            pointerName = definition->cursor;
    }
    // The last screen of the kind with a pointer chooses it for all.
    if (!pointerName.empty())
        pointer.setParticleSystem(pointerName);
}

void ScreenManager::startLevel()
{
    // Reaches the screens of all kinds, whether or not their resources are loaded; message boxes
    // are not told.
    for (const auto& [name, definition] : screens)
        definition->root->startLevel();
}

void ScreenManager::releaseScreenResources(int kind)
{
    // Loads are not counted: a kind is listed once, so a single release undoes however many loads
    // were asked for, and a further release does nothing.
    auto loaded = std::find(loadedKinds.begin(), loadedKinds.end(), kind);
    if (loaded == loadedKinds.end())
        return;
    loadedKinds.erase(loaded);
    for (const auto& [name, definition] : screens)
        if (definition->resourceKind == kind)
            definition->root->unloadResources();
}
