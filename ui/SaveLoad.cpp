#include "ui/SaveLoad.h"

#include <algorithm>

#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/XMLAttributes.h"
#include "game/level/SavedGame.h"
#include "ui/Image.h"

namespace UI {

void CSaveLoad::readAttributes(const CXMLAttributes& attributes)
{
    CTable::readAttributes(attributes);
    slotRows = attributes.getInt("nrows", 1);
    loadMode = attributes.getBool("load", false);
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
    if (message != "RUN")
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
    const int slots = getColumns() * std::max(0, slotRows);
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
    forgetPicture(oldPicture);
    fill();
}

void CSaveLoad::forgetPicture(const std::string& fileName)
{
    CTextureManager* textures = CImage::textureManager();
    CTexture* kept = textures ? textures->findTexture(fileName) : nullptr;
    if (!kept)
        return;
    // Still loaded by a control of another screen: read again in place, so
    // that it does not lose its texture.
    if (kept->getReferenceCount() > 0) {
        textures->reloadTexture(fileName);
        return;
    }
    textures->removeTexture(fileName);
    delete kept;
}

} // namespace UI
