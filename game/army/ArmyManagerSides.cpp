// The army manager's sides, side definitions and the armies' pictures.
#include <iterator>

#include "engine/Engine/Engine.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/army/ArmyManager.h"

namespace {

// The colours sides without one of their own take, in creation order.
constexpr uint32_t kSidePalette[] = {0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u, 0xFFFF00FFu, 0xFF00FFFFu,
                                     0xFFFFFF00u, 0xFF8080FFu, 0xFF80FF80u, 0xFFFF8080u};
const char kNeutralEmblemFile[] = "Data/Textures/Emblems/SideNeutral.tga";
const char kEmblemsFolder[] = "data/textures/emblems/";
const char kSquadronIconsFolder[] = "data/ui/default/squadrons/icons/";
const char kSquadronWeaponsFolder[] = "data/ui/default/squadrons/weapons/";

const TArmySide& defaultSide()
{
    static const TArmySide side{"<No side>", -1, nullptr, TSideDef()};
    return side;
}

// The emblem name a side without one of its own shows: the neutral emblem,
// loaded on first use.
std::string neutralEmblem(CTextureManager* textures)
{
    if (textures)
        textures->loadTexture(textures->addTextureFile(kNeutralEmblemFile, true));
    return getFileTitle(kNeutralEmblemFile);
}

// Loads the folder's pictures as a texture category and answers their names.
std::vector<std::string> loadPictureCategory(const char* folder, const char* category)
{
    std::vector<std::string> names;
    CEngine* engine = CEngine::instance();
    // An engine without its device has no textures to load pictures into.
    if (!engine || !engine->getTextures())
        return names;
    engine->loadTextureCategory(folder, category);
    std::vector<CTexture*> textures;
    engine->getTextureCategory(category, textures);
    for (const CTexture* texture : textures)
        names.push_back(getFileTitle(texture->getFileName()));
    return names;
}

// Sides and the armies file name pictures by file title; a category keeps
// its pictures under their whole file names. Emblems are loaded at once, with
// mipmaps; the others load where they are shown.
void registerUnderTitles(const char* category, bool loadEmblems)
{
    CEngine* engine = CEngine::instance();
    CTextureManager* textures = engine ? engine->getTextures() : nullptr;
    std::vector<CTexture*> pictures;
    if (!textures || !engine->getTextureCategory(category, pictures))
        return;
    for (const CTexture* picture : pictures) {
        CTexture* titled = textures->addTextureFile(picture->getFileName(), loadEmblems);
        if (loadEmblems)
            textures->loadTexture(titled);
    }
}

} // namespace

void CArmyManager::createSide(const std::string& name, const TSideDef& definition)
{
    for (const TArmySide& side : sides) {
        if (side.name == name) {
            currentSide = side.id;
            return;
        }
    }
    TArmySide side{name, int(sides.size()), nullptr, definition};
    if (side.definition.colour == TSideDef::kUnchosenColour)
        side.definition.colour = kSidePalette[sides.size() % std::size(kSidePalette)];
    CEngine* engine = CEngine::instance();
    CTextureManager* textures = engine ? engine->getTextures() : nullptr;
    if (side.definition.emblem.empty())
        side.definition.emblem = neutralEmblem(textures);
    side.emblemTexture = textures ? textures->findTexture(side.definition.emblem) : nullptr;
    if (!side.emblemTexture)
        logWarning("Texture side '%s' is not defined", side.definition.emblem.c_str());
    sides.push_back(side);
    currentSide = side.id;
}

void CArmyManager::addSideDef(const std::string& name, const TSideDef& definition)
{
    if (!sideDefs.emplace(name, definition).second)
        logWarning("The side_def '%s' already exists. Ignoring definition", name.c_str());
}

const TSideDef* CArmyManager::findSideDef(const std::string& name) const
{
    auto it = sideDefs.find(name);
    return it == sideDefs.end() ? nullptr : &it->second;
}

const TArmySide& CArmyManager::getSide(int index) const
{
    return index >= 0 && index < int(sides.size()) ? sides[size_t(index)] : defaultSide();
}

const TArmySide& CArmyManager::findSide(const std::string& name) const
{
    for (const TArmySide& side : sides)
        if (side.name == name)
            return side;
    return defaultSide();
}

const TArmySide* CArmyManager::findSideById(int id) const
{
    for (const TArmySide& side : sides)
        if (side.id == id)
            return &side;
    return nullptr;
}

std::string CArmyManager::getSideName(int id) const
{
    const TArmySide* side = id == -1 ? nullptr : findSideById(id);
    return side ? side->name : std::string();
}

void CArmyManager::loadEmblems()
{
    emblemNames = loadPictureCategory(kEmblemsFolder, "emblems");
    registerUnderTitles("emblems", true);
}

// Squadrons name their pictures by file title; the squadron panels find
// them under it.
void CArmyManager::loadSquadronPictures()
{
    squadronIconNames = loadPictureCategory(kSquadronIconsFolder, "ui_squadron_icons");
    weaponPictureNames = loadPictureCategory(kSquadronWeaponsFolder, "ui_squadron_weapons");
    registerUnderTitles("ui_squadron_icons", false);
    registerUnderTitles("ui_squadron_weapons", false);
}
