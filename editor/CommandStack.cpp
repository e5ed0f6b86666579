/*
 * Owns the recorded commands in an undo list and a redo list, the next one to use at the back, and
 * runs them on a selection it only borrows. Undo and redo move a command between the lists. It is
 * deleted when a push empties the redo list, when the undo list grows too long, or in clear.
 */
#include "editor/CommandStack.h"

#include <cstdio>

#include "editor/EditorDocument.h"

CCommandStack::CCommandStack(CCommand::VInstances* selection) : selection(selection)
{
}

CCommandStack::~CCommandStack()
{
    clear();
}

void CCommandStack::push(CCommand* command)
{
    command->manager = document ? document->getCurrentManager() : nullptr;
    char suffix[512];
    std::snprintf(suffix, sizeof(suffix), " GM=%p", static_cast<void*>(command->manager));
    command->text += suffix;
    if (document && command->modifiesLevel())
        document->setModified(true);
    destroyAll(redoList);
    appendToUndo(command);
}

void CCommandStack::execute(CCommand* command, bool groupWithNext)
{
    if (groupWithNext)
        command->groupWithNext = true;
    // push comes first because it sets the manager that the command's execute works with.
    push(command);
    command->execute(*selection);
}

void CCommandStack::undo()
{
    while (!undoList.empty()) {
        CCommand* command = undoList.back();
        undoList.pop_back();
        redoList.push_back(command);
        makeCurrent(command);
        command->undo(*selection);
        // If A is flagged and B was recorded after it, undoing B goes on to A; redo runs A and
        // then B.
        if (undoList.empty() || !undoList.back()->groupWithNext)
            break;
    }
}

void CCommandStack::redo()
{
    while (!redoList.empty()) {
        CCommand* command = redoList.back();
        redoList.pop_back();
        makeCurrent(command);
        if (document)
            document->setModified(true);
        appendToUndo(command);
        command->execute(*selection);
        if (!command->groupWithNext)
            break;
    }
}

void CCommandStack::clear()
{
    destroyAll(undoList);
    destroyAll(redoList);
}

std::string CCommandStack::describe(const CCommand& command)
{
    return "- " + command.text + (command.groupWithNext ? " (Auto)" : " (Manual)");
}

void CCommandStack::appendToUndo(CCommand* command)
{
    undoList.push_back(command);
    // Dropping an old deletion here also destroys the instances it still holds.
    if (undoList.size() > kMaxCommands) {
        delete undoList.front();
        undoList.pop_front();
    }
}

void CCommandStack::makeCurrent(CCommand* command)
{
    if (document)
        document->setCurrentManager(command->manager);
}

void CCommandStack::destroyAll(std::list<CCommand*>& list)
{
    for (CCommand* command : list)
        delete command;
    list.clear();
}
