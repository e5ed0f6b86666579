#include "ui/SaveLoad.h"

#include <algorithm>
#include <cstdint>

#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/level/SavedGame.h"
#include "ui/Image.h"

namespace UI {

void CSaveLoad::readAttributes(const CXMLAttributes& attributes)
{
    CTable::readAttributes(attributes);
    slotRows = std::max(0, attributes.getInt("nrows", 1));
    loadMode = attributes.getBool("load", false);
    if (int64_t(getColumns()) * slotRows > kMaxSlots) {
        logWarning("CSaveLoad: '%s' asks for %d x %d slots; at most %d are shown", getName().c_str(), getColumns(),
                   slotRows, kMaxSlots);
        slotRows = kMaxSlots / getColumns();
    }
}

void CSaveLoad::show()
{
    fill();
    CTable::show();
}

void CSaveLoad::send_msg(const std::string& message)
{
    if (message == "REFRESH") {
        fill();
        return;
    }
    // Saving and loading are the running game's.
    if (message != "RUN" || !CGame::instance())
        return;
    const std::vector<CControl*>& cells = getChildren();
    const auto hot = std::find(cells.begin(), cells.end(), getHotChild());
    if (cells.empty() || hot == cells.end())
        return;
    runSlot(static_cast<int>(hot - cells.begin()), **hot);
}

void CSaveLoad::releaseCells()
{
    for (CControl* cell : getChildren())
        cell->unloadResources();
}

void CSaveLoad::fill()
{
    releaseCells();
    clearChildren();
    const int slots = getColumns() * slotRows;
    for (int slot = 0; slot < slots; ++slot) {
        const CSavedGame saved(slot);
        // A save without its picture (a campaign save whose level has none)
        // shows as empty rather than as a missing file.
        const bool pictured = saved.exists() && fileExists(saved.getPictureFile());
        CImage* cell = new CImage();
        cell->setPicture(pictured ? saved.getPictureFile() : kEmptySlotPicture, true);
        cell->setClickListener(this);
        addItem(cell, true);
    }
}

void CSaveLoad::runSlot(int slot, const CControl& cell)
{
    CSavedGame saved(slot);
    if (loadMode) {
        if (saved.exists())
            saved.load();
        return;
    }
    // Cells a script put in with set_values have no picture to forget.
    const CImage* picture = dynamic_cast<const CImage*>(&cell);
    saveSlot(saved, picture ? picture->currentPictureFile() : std::string());
}

void CSaveLoad::saveSlot(CSavedGame& saved, const std::string& oldPicture)
{
    // A failed save is reported by the slot; the grid shows what is on disk.
    saved.save();
    releaseCells();
    refreshPicture(oldPicture);
    fill();
}

// A texture nobody holds any more is read from its file at its next load; one
// a control of another screen still holds is read again in place, so that
// both show the new picture and neither loses its texture.
void CSaveLoad::refreshPicture(const std::string& fileName)
{
    CTextureManager* textures = CImage::textureManager();
    const CTexture* kept = textures ? textures->findTexture(fileName) : nullptr;
    if (kept && kept->getReferenceCount() > 0)
        textures->reloadTexture(fileName);
}

} // namespace UI
