#pragma once
#include <string>
#include <vector>

#include "editor/CommandStack.h"

class CEditableManager;
class CSpatialElem;

// The level the editor works on, as the editing code sees it: its folder,
// whether one is open, the unsaved-changes flag, the selected placed objects,
// the manager whose instances are being edited and the command stack. The
// main window is one (it derives from this class and answers the hooks by
// showing its dialogs); tests use the base alone.
//
// The engine and the game singletons hold the level itself.
class CEditorDocument {
public:
    using VInstances = CCommand::VInstances;

    CEditorDocument();
    CEditorDocument(const CEditorDocument&) = delete;
    CEditorDocument& operator=(const CEditorDocument&) = delete;
    virtual ~CEditorDocument();

    VInstances& getSelection() { return selection; }
    const VInstances& getSelection() const { return selection; }
    CCommandStack& getCommandStack() { return commandStack; }
    const CCommandStack& getCommandStack() const { return commandStack; }

    CEditableManager* getCurrentManager() const { return currentManager; }
    // The main window also shows the editor page of the manager.
    virtual void setCurrentManager(CEditableManager* manager) { currentManager = manager; }

    bool isModified() const { return modified; }
    void setModified(bool value) { modified = value; }
    bool isLevelLoaded() const { return levelLoaded; }
    void setLevelLoaded(bool value) { levelLoaded = value; }
    // Ends with a separator.
    const std::string& getLevelFolder() const { return levelFolder; }
    void setLevelFolder(const std::string& folder) { levelFolder = folder; }

    // The game registers every collision shape again, then every placed
    // object of the static meshes, the forest, the waypoints, the volumes,
    // the armies and the animated meshes is put back on the ground.
    virtual void refreshCollisions();

    // Hooks of the level's open and save steps, which the main window answers
    // with its dialogs; the base does nothing.
    // While a level loads the console shows its progress texts.
    virtual void showLoadProgress(bool /*shown*/) {}
    // A level was loaded: the dialogs that list its squadrons and missions
    // read them again.
    virtual void levelContentsChanged() {}
    // The folder goes to the top of the recent-file list.
    virtual void addRecentFolder(const std::string& /*folder*/) {}
    // The folder's camera views were read (when it has any); the camera goes
    // to the view stored at the last save.
    virtual void readCameraTags(const std::string& /*folder*/) {}
    // The camera's view becomes the view of the save, and the folder's
    // camera views are written; false when they could not be.
    virtual bool writeCameraTags(const std::string& /*folder*/) { return true; }

    // Hooks of the editing tools.
    // The core chosen in the managers dialog, which a click on empty ground
    // places; empty when none is chosen.
    virtual std::string getSelectedCoreName() const { return std::string(); }
    // A notice to the user (a message box with an OK button in the window);
    // the base logs it as a warning.
    virtual void showMessage(const std::string& text);
    // The instance dialogs of animated meshes (name and state among the
    // core's states) and items (the side's name): true when the user
    // confirmed, with the fields changed. The base has no dialogs.
    virtual bool editAnimatedMeshInstance(std::string& /*name*/, const std::vector<std::string>& /*states*/,
                                          std::string& /*state*/)
    {
        return false;
    }
    virtual bool editItemSide(std::string& /*sideName*/) { return false; }

private:
    VInstances selection;
    CEditableManager* currentManager = nullptr;
    CCommandStack commandStack;
    std::string levelFolder;
    bool modified = false;
    bool levelLoaded = false;
};
