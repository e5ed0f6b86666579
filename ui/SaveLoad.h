#pragma once
#include <string>

#include "ui/Table.h"

class CSavedGame;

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

private:
    int slotRows = 1;
    bool loadMode = false;

    // Rebuilds the cells from the slots' files.
    void fill();
    // The old cells let go of their pictures before they go.
    void releaseCells();
    void runSlot(int slot, const CControl& cell);
    void saveSlot(CSavedGame& saved, const std::string& oldPicture);
    // The next fill reads the file again instead of the texture kept for it.
    static void forgetPicture(const std::string& fileName);
};

} // namespace UI
