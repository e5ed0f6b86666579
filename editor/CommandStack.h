#pragma once
#include <list>
#include <string>

#include "editor/Command.h"

class CEditorDocument;

// The editor's undo and redo lists. Each command recorded remembers the
// manager that was current, and undo and redo make it current again before
// they run the command. A command flagged to group with the next one is
// undone and redone in one step with it.
//
// Both lists hold at most kMaxCommands: the oldest command is dropped (and
// destroyed) when recording or redoing goes beyond. Recording a new command
// empties the redo list: a redo would otherwise replay old commands on a
// selection they were never made for.
class CCommandStack {
public:
    static constexpr size_t kMaxCommands = 100;

    // `selection` is the editor's; the document is given once it exists.
    explicit CCommandStack(CCommand::VInstances* selection);
    CCommandStack(const CCommandStack&) = delete;
    CCommandStack& operator=(const CCommandStack&) = delete;
    virtual ~CCommandStack();

    void setDocument(CEditorDocument* owner) { document = owner; }

    // Records a command whose effect is already applied (the end of a drag).
    void push(CCommand* command);
    // Records the command, then runs it on the selection.
    void execute(CCommand* command, bool groupWithNext);
    void undo();
    void redo();
    bool canUndo() const { return !undoList.empty(); }
    bool canRedo() const { return !redoList.empty(); }
    // Destroys every command of both lists (a level was opened).
    void clear();

    // Oldest first.
    const std::list<CCommand*>& getUndoList() const { return undoList; }
    // In the order the commands were undone.
    const std::list<CCommand*>& getRedoList() const { return redoList; }
    // One line of the status overlay: "- <text> (Auto|Manual)".
    static std::string describe(const CCommand& command);

private:
    void appendToUndo(CCommand* command);
    void makeCurrent(CCommand* command);
    static void destroyAll(std::list<CCommand*>& list);

    std::list<CCommand*> undoList;
    std::list<CCommand*> redoList;
    CEditorDocument* document = nullptr;
    CCommand::VInstances* selection;
};
