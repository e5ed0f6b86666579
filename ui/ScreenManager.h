#pragma once
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "ui/Container.h"
#include "ui/UICursor.h"
#include "engine/Engine/FontManager.h"

namespace UI {
class CScreen;
} // namespace UI

// The user interface's screens. The manager reads the screen files (the boot
// state reads "data/ui/ui.xml"; levels add theirs): each <screen> becomes a
// screen definition, a tree of controls under a root container with the Lua
// chunks its events run, and each <msgbox> a message box kept by name.
// "include_ui" elements are read where they stand and the Lua text of
// "global_lua" elements runs through the game. Elements of control kinds are
// made by the factories registered for their tags; other tags are ignored.
//
// Definitions are shared: every screen made from one holds it, so a name
// defined again (a reload) leaves the screens made before with their controls.
class ScreenManager {
public:
    // Groups of screens whose device resources load together.
    enum EResourceKind {
        RESOURCES_MENU = 1,
        RESOURCES_LOADING = 2,
        RESOURCES_GAME = 3,
        RESOURCES_BOOT = 4,
    };

    // What a <screen> element defines.
    struct TScreenDef {
        bool allowReload = false;
        // Lua chunks by handler name; none when the screen declares no <handler>.
        std::unique_ptr<std::map<std::string, std::string>> handlers;
        std::unique_ptr<UI::CContainer> root;
        // The top container of the screens made from the definition: the root,
        // or the message box shown over it.
        UI::CContainer* top = nullptr;
        std::string cursor;
        std::string logicData;
        int resourceKind = RESOURCES_MENU;
        bool mustRunSequencer = false;
        bool inheritsSequencer = true;
    };
    using TControlFactory = std::function<UI::CControl*()>;

    ScreenManager();
    ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Reads one screen file. A missing file is reported by the XML reader and
    // changes nothing; "include_ui" files are read where they stand, names
    // that leave the game folder, includes of a file already being read and
    // includes nested too deep are refused. Elements that cannot be built
    // (a missing picture, a percent rectangle out of range) are reported with
    // the file and line and skipped with what they contain.
    void loadScreens(const std::string& path);
    // The same from a stream; `name` appears in error messages.
    void loadScreens(std::istream& stream, const std::string& name);

    // Loads the device resources of every screen of the kind, once until the
    // kind is released, with a progress line per screen at every call; a
    // screen naming a level folder in "logic_data" loads that level's logic.
    void loadScreenResources(int kind);
    void releaseScreenResources(int kind);
    bool areResourcesLoaded(int kind) const;
    // A new level starts: every screen's controls forget what the last
    // level's scripts set in them (UI::CControl::startLevel).
    void startLevel();

    // A tag registered again takes the new factory.
    void registerControlFactory(const std::string& tag, TControlFactory factory);

    bool hasScreen(const std::string& name) const { return screens.count(name) != 0; }
    const std::map<std::string, std::shared_ptr<TScreenDef>>& getScreens() const { return screens; }
    // The definition screens of that name are made from; null after a warning
    // when there is none.
    std::shared_ptr<TScreenDef> getScreenDefinition(const std::string& name) const;
    // Null after a warning when there is none.
    UI::CContainer* getMsgBox(const std::string& name) const;
    // A new screen state over the named definition, with the pointer unless
    // the screen's cursor is "none"; the caller owns it. Null after a warning
    // when the name is not defined.
    UI::CScreen* createScreen(const std::string& name);
    // Reads the named screen again from the screens file (and the files it
    // includes) and gives the running screen the new definition, raising its
    // preload and load events; the running screen's old definition lives on
    // only as long as other screens use it.
    void reloadScreen(const std::string& name, UI::CScreen& running, const std::string& file = kScreensFile);

    // The file the boot state reads, and where screens are read again.
    static constexpr const char* kScreensFile = "data/ui/ui.xml";
    CUICursor& getPointer() { return pointer; }

    // A user-interface event waiting for the game, -1 when none.
    int pendingEvent = -1;
    // The characters typed while the console is closed that no screen has
    // taken yet, oldest first: a quick typist puts several into one frame.
    void typeChar(int character);
    std::deque<int> pendingChars;

    void setMessagesColor(const TColor& value) { messagesColor = value; }
    const TColor& getMessagesColor() const { return messagesColor; }
    // The console is always drawn opaque: the alpha is forced to 1.
    void setConsoleColor(const TColor& value) { consoleColor = TColor(value.r, value.g, value.b, 1.0f); }
    const TColor& getConsoleColor() const { return consoleColor; }

private:
    friend class CScreenFileReader;

    // What the readers of one file and the files it includes share.
    struct TReading {
        // Containers opened by the reader; the top is the current parent.
        std::vector<UI::CContainer*> controls;
        // Screens and message boxes still open, owned until their end tag.
        std::vector<std::unique_ptr<UI::CContainer>> openRoots;
        std::vector<CUIFont> fonts;
        std::unique_ptr<std::map<std::string, std::string>> pendingHandlers;
        std::string text;
        std::string handlerName;
        TScreenDef settings;
        // The files being read, outermost first.
        std::vector<std::string> files;
    };

    void loadScreens(const std::string& path, bool outermost);
    void finishReading();
    // A screen element closed: a name defined again replaces the earlier
    // definition, with a warning unless that one allowed reloading.
    void defineScreen(std::unique_ptr<UI::CContainer> root);
    void defineMsgBox(std::unique_ptr<UI::CContainer> root);
    UI::CControl* makeControl(const std::string& tag) const;

    std::map<std::string, TControlFactory> factories;
    std::map<std::string, std::shared_ptr<TScreenDef>> screens;
    std::map<std::string, std::unique_ptr<UI::CContainer>> messageBoxes;
    // The file each message box came from: reading that file again keeps it quietly.
    std::map<std::string, std::string> messageBoxFiles;
    TReading reading;
    std::vector<int> loadedKinds;
    CUICursor pointer;
    // While a screen is read again: its name, and whether the reader is
    // inside it (the rest of the file is skipped).
    std::string reloadName;
    bool accepting = true;
    TColor messagesColor{0.98f, 0.89f, 0.65f, 1.0f};
    TColor consoleColor{1.0f, 1.0f, 1.0f, 1.0f};
};
