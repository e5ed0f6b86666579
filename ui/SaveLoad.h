#pragma once
#include <string>

#include "game/level/SavedGame.h"
#include "ui/Table.h"

namespace UI {


// The save and load screens' grid of saved-game slots: one picture per slot,
// the screenshot of the slot's save or the empty-slot picture, slot numbers
// in reading order of the cells. A click on a cell saves the running game
// into that slot, or, on the load screen, loads the game stored there.
class CSaveLoad : public CTable {
public:
    CSaveLoad() { kindName = "saveload"; }

    void readAttributes(const CXMLAttributes& attributes) override;
    void show() override;
    void send_msg(const std::string& message) override;

    int getSlotRows() const { return slotRows; }
    bool isLoadMode() const { return loadMode; }

    static constexpr const char* kEmptySlotPicture = "data/ui/default/empty_slot.jpg";
    // Slot files are numbered with four digits.
    static constexpr int kMaxSlots = CSavedGame::kMaxFreeSlot + 1;

private:
    int slotRows = 1;
    bool loadMode = false;

    // Rebuilds the cells from the slots' files.
    void fill();
    // The old cells let go of their pictures before they go.
    void releaseCells();
    void runSlot(int slot, const CControl& cell);
    void saveSlot(CSavedGame& saved, const std::string& oldPicture);
    // The next fill shows the file's new picture, not the one kept for it.
    static void refreshPicture(const std::string& fileName);
};

} // namespace UI
