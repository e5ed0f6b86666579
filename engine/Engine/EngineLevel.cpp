// The engine's half of a level: the environment of level.xml, read in
// document order and written back by the editor, its unloading, the named
// texture categories, the sky textures, the trees' shadows baked into the
// terrain and the blob shadows of units.

#include "engine/Engine/Engine.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "engine/Engine/Splash.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Glare.h"
#include "engine/Sky/Sky.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Pvs.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Terrain/TerrainGrass.h"
#include "engine/Trees/Forest.h"
#include "engine/Trees/TreeInstance.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Angles.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "engine/render/BillboardBatch.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/ShadowBatch.h"
#include "engine/render/TGAImage.h"
#include "engine/render/TextureManager.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"
#include "models/particles/ParticleManager.h"
#include "models/skinned/ModelManager.h"
#include "ui/ScreenManager.h"

namespace {

// Moves a level's environment between level.xml and the managers. While the file is parsed,
// startLevelElement hands each known element to its manager or to a small start method; shadow
// baking, shader textures, static meshes and messages follow once parsing succeeded. The unit
// shadow file, splash and texture list are kept in the engine so that saveLevelEnvironment can
// write them beside what the managers write themselves. computeForestShadows serves the level
// load, the forest load and the device restore alike, and works on whatever trees the forest holds
// at that moment.
const char kLevelFile[] = "level.xml";
const char kDefaultUnitShadows[] = "data/textures/shadow.tga";
const char kSkyTextureFolder[] = "data/geometry/terrain/sky/";
const char kDefaultTreeShadow[] = "data/Forest/shadow.tga";
const TColor kDefaultMessagesColor(0.98f, 0.89f, 0.65f, 1.0f);
const TColor kDefaultConsoleColor(1.0f, 1.0f, 1.0f, 1.0f);

// The regular files of a folder (not its sub-folders) whose extension is one
// of `extensions` (lower case, with the dot), by name.
std::vector<std::string> listFolder(const std::string& folder, const std::vector<std::string>& extensions)
{
    std::vector<std::string> files;
    std::error_code error;
    // With the error code overload, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(resolvePath(folder), error)) {
        if (!entry.is_regular_file(error))
            continue;
        const std::string name = entry.path().filename().string();
        // Only the copy used for comparing is lower-cased: "A.TGA" matches ".tga" but is listed
        // under its own spelling.
        const std::string extension = toLower(entry.path().extension().string());
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            files.push_back(name);
    }
    // The order of directory iteration is unspecified; sorting gives the same order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// An empty folder stays empty, because adding "/" would turn a relative path into one from the
// root: "a" gives "a/", "" gives "".
std::string withSeparator(const std::string& folder)
{
    return folder.empty() || isPathSeparator(folder.back()) ? folder : folder + "/";
}

// Takes off one separator at most: "a/b/" gives "a/b", and "a//" still ends in one.
std::string withoutSeparator(const std::string& folder)
{
    return !folder.empty() && isPathSeparator(folder.back()) ? folder.substr(0, folder.size() - 1) : folder;
}

// The attributes of level.xml's elements that name files. Level files arrive
// from servers: each name must stay inside the game folder.
const struct {
    // A new element or attribute that names a file needs an entry here, as elements not listed
    // pass unchecked. The unit_shadows of "level" is left out because startLevel checks it itself
    // and falls back to the default instead of dropping the element.
    const char* element;
    std::vector<const char*> attributes;
} kFileAttributes[] = {
    {"texture", {"filename"}},
    {"pvs", {"filename"}},
    {"progress_loader", {"splash"}},
    {"sky", {"texture"}},
    {"terrain", {"heightmap", "alphamap", "colormap", "lightmap", "limitsmap", "texture1", "texture2"}},
    {"grass", {"map", "texture"}},
};

const char kLevelReader[] = "CEngine: level.xml";

// False, after the shared check's warning, when the element names a file
// outside the game folder: such an element is skipped whole.
bool namesOnlyGameFiles(const std::string& element, const CXMLAttributes& attributes)
{
    for (const auto& entry : kFileAttributes) {
        if (element != entry.element)
            continue;
        for (const char* attribute : entry.attributes) {
            const std::string name = attributes.getString(attribute, "");
            // A missing or empty attribute passes. One refused name is enough to reject the
            // element: a terrain with a good heightmap and a refused texture2 is not read at all.
            if (!name.empty() && resolveGameFile(name, kLevelReader).empty())
                return false;
        }
    }
    return true;
}

// Lets the attribute class do the formatting, so the text has the form setColor produces; the key
// "c" never reaches the file.
std::string colorText(const TColor& color)
{
    CXMLAttributes attributes;
    attributes.setColor("c", color);
    return attributes.getString("c", "");
}

} // namespace

void CEngine::loadLevelEnvironment(const std::string& folder)
{
    const std::string levelFolder = withSeparator(folder);
    // These three exist for saving. Cleared before parsing, they cannot carry the previous level's
    // values into this one when its file lacks the elements.
    levelUnitShadows.clear();
    levelSplash.clear();
    levelTextures.clear();
    // level.xml passes through the same handlers as the messages files, so an open locale or a
    // pending text id is dropped both before and after it.
    endTextReading();
    const bool parsed = parseFile(resolvePath(levelFolder + kLevelFile));
    endTextReading();
    // Elements handled before a failure stay applied; only the steps below are skipped.
    if (!parsed)
        return;
    // The colour map reaches the device through the shadow baking, which a
    // level without trees needs as well.
    if (terrain->isValid())
        computeForestShadows();
    reportProgressStep("Loading Shader Textures...");
    shaders->loadShaderTextures(*textures, *renderContext);
    reportProgressStep("Loading Meshes...");
    staticMeshes->load(levelFolder + "staticMeshes.xml");
    staticMeshes->adoptTerrainLight(*terrain);
    // One flag per cell of a square terrain: 64 cells a side give 4096 flags. The clamp stops a
    // negative count from becoming a huge size_t; with no cells the vector ends up empty.
    const size_t cells = size_t(std::max(terrain->getNumCells(), 0));
    renderContext->cellFlags.assign(cells * cells, 0);
    reportProgressStep("Loading Messages...");
    // loadMessages adds its own "/" and ignores an empty folder, hence the folder without its
    // separator.
    loadMessages(withoutSeparator(levelFolder));
}

// Before device initialisation there is no environment to fill in: the
// elements are ignored.
bool CEngine::startLevelElement(const std::string& name, const CXMLAttributes& attributes)
{
    // False means the element is not the environment's, and startElement goes on to try it as
    // "locale" or "text".
    if (!terrain)
        return false;
    // A refused element still counts as handled, so it is not offered to the text reader.
    if (!namesOnlyGameFiles(name, attributes))
        return true;
    if (name == "level") {
        startLevel(attributes);
    } else if (name == "texture") {
        startTexture(attributes);
    } else if (name == "pvs") {
        reportProgressStep("Loading pvs...");
        pvs->readElement(name, attributes);
        // From here renderTerrain draws the ground through pvs instead of terrain, until
        // unloadLevelEnvironment turns the flag off.
        renderContext->r_pvs = true;
    } else if (name == "progress_loader") {
        levelSplash = attributes.getString("splash", "");
        splash->load(levelSplash);
    } else if (name == "sky") {
        reportProgressStep("Loading sky...");
        sky->readElement(attributes, *textures, *staticMeshes, *renderContext);
    } else if (name == "terrain") {
        reportProgressStep("Loading terrain...");
        terrain->startElement(name, attributes);
    } else if (name == "atmosphere") {
        startAtmosphere(attributes);
    } else if (name == "grass") {
        reportProgressStep("Loading grass...");
        grass->readElement(name, attributes);
        renderContext->r_grass = grass->isEnabled();
    } else if (name == "ui_colors") {
        startUIColors(attributes);
    } else {
        return false;
    }
    return true;
}

// The blob shadows' texture. A name keeps the file it was first registered
// with, so a later level's unit_shadows does not replace it. A file outside
// the game folder is refused for the default one.
void CEngine::startLevel(const CXMLAttributes& attributes)
{
    std::string name = "shadow";
    levelUnitShadows = attributes.getString("unit_shadows", "");
    std::string file = levelUnitShadows.empty() ? kDefaultUnitShadows : levelUnitShadows;
    if (resolveGameFile(file, kLevelReader).empty()) {
        file = kDefaultUnitShadows;
        // Forgetting the refused name makes a later save write a plain <level>, which reads back
        // as the default shadow.
        levelUnitShadows.clear();
    }
    textures->addTexture(name, file, true);
    shadows->release();
    shadows->setTexture(textures->getTexture(name));
}

void CEngine::startTexture(const CXMLAttributes& attributes)
{
    std::string name = attributes.getString("name", "");
    const std::string file = attributes.getString("filename", "");
    // Recorded in document order, with or without a name. An entry saved with an empty name takes
    // the unnamed branch again when it is read back.
    levelTextures.push_back({name, file});
    if (name.empty())
        textures->addTextureFile(file, false);
    else
        textures->addTexture(name, file, false);
    reportProgressStep("Loaded texture " + file);
}

void CEngine::startAtmosphere(const CXMLAttributes& attributes)
{
    atmosphere->readElement(attributes);
    // Has to follow readElement, which supplies the colour. The flag set below gates both
    // updateGlare and renderGlare.
    glare->set_color(atmosphere->glareColor);
    renderContext->r_glare = atmosphere->glareActive;
}

void CEngine::startUIColors(const CXMLAttributes& attributes)
{
    // A missing attribute sets the default colour, so a ui_colors element always sets both
    // colours.
    screens->setMessagesColor(attributes.getColor("messages_color", kDefaultMessagesColor));
    screens->setConsoleColor(attributes.getColor("console_color", kDefaultConsoleColor));
}

bool CEngine::saveLevelEnvironment(const std::string& folder)
{
    // The whole document is built in memory and handed over in a single call at the end, so
    // nothing is written while the managers are still being asked for their parts.
    std::ostringstream stream;
    stream << getXMLHeader();
    if (levelUnitShadows.empty()) {
        stream << "<level>\n";
    } else {
        CXMLAttributes level;
        level.setString("unit_shadows", levelUnitShadows);
        level.writeOpenTag(stream, "level");
    }
    // The loading picture first: it shows while the rest loads.
    if (!levelSplash.empty()) {
        CXMLAttributes progress;
        progress.setString("splash", levelSplash);
        progress.writeEmptyTag(stream, "progress_loader");
    }
    terrain->writeElement(stream);
    grass->writeElement(stream);
    atmosphere->writeElement(stream);
    // Reading a pvs element switches r_pvs on, so writing one for a level that does not use it
    // would change how the level draws after loading.
    if (renderContext->r_pvs)
        pvs->writeElement(stream);
    sky->writeElement(stream);
    CXMLAttributes colors;
    colors.setString("console_color", colorText(screens->getConsoleColor()));
    colors.setString("messages_color", colorText(screens->getMessagesColor()));
    colors.writeEmptyTag(stream, "ui_colors");
    for (const TLevelTexture& texture : levelTextures) {
        CXMLAttributes named;
        named.setString("name", texture.name);
        named.setString("filename", texture.file);
        named.writeEmptyTag(stream, "texture");
    }
    stream << "</level>\n";
    const std::string path = withSeparator(folder) + kLevelFile;
    std::string error;
    createDirectoriesForPath(path);
    if (replaceFileContents(resolvePath(path), stream.str(), error))
        return true;
    logWarning("Can't save the level environment on file '%s': %s", path.c_str(), error.c_str());
    return false;
}

// Empties the managers but keeps them for the next level, and expects initDeviceObjects to have
// run. The splash name, shadow name and texture list stay until loadLevelEnvironment clears them.
void CEngine::unloadLevelEnvironment()
{
    // Mesh particle groups hold instances of the static meshes.
    particles->releaseAll();
    staticMeshes->unloadMeshes(1);
    staticMeshes->unloadMeshes(0);
    // A host that played another level first finds the same texture files
    // as a fresh copy joining it, so the two agree on the level's data.
    StaticMeshManager::resetTextureFolders();
    forest->clear();
    terrain->clear();
    grass->clear();
    pvs->clear();
    renderContext->r_pvs = false;
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(renderContext->cellFlags);
    sky->release();
    splash->unload();
    renderContext->r_glare = false;
    models->clear();
    shadows->release();
}

void CEngine::scanSkyTextures()
{
    skyTextures.clear();
    // Keyed by file title: if two files share one, the later in name order wins.
    for (const std::string& file : listFolder(kSkyTextureFolder, {".tga"}))
        skyTextures[getFileTitle(file)] = kSkyTextureFolder + file;
}

std::vector<std::string> CEngine::getSkyTextureNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : skyTextures)
        names.push_back(entry.first);
    return names;
}

std::string CEngine::getSkyTexturePath(const std::string& name) const
{
    const auto found = skyTextures.find(name);
    return found == skyTextures.end() ? std::string() : found->second;
}

std::string CEngine::getSkyTextureName() const
{
    // Before initialisation there is no sky and the name is empty. The title is formed as in
    // scanSkyTextures, so a sky file from that folder can be looked up again with
    // getSkyTexturePath.
    const std::string file = sky ? sky->getTextureFileName() : std::string();
    return file.empty() ? std::string() : getFileTitle(file);
}

void CEngine::loadTextureCategory(const std::string& folder, const std::string& category)
{
    // A category is loaded once; to load it anew, call removeTextureCategory first.
    if (textureCategories.count(category)) {
        logWarning("Error while loading Engine textures in '%s'. Category '%s' already exists", folder.c_str(),
                   category.c_str());
        return;
    }
    // The entry is made before any file is read, so a folder without usable images still leaves an
    // existing, empty category.
    std::vector<CTexture*>& list = textureCategories[category];
    for (const std::string& file : listFolder(folder, {".jpg", ".tga", ".dds"})) {
        // The bare file name is the texture's name, so files of the same name in two folders share
        // the first registration.
        std::string name = file;
        CTexture* texture = textures->addTexture(name, withSeparator(folder) + file, true);
        if (texture && texture->LoadTextures(*renderContext))
            list.push_back(texture);
    }
}

// The caller's list is replaced when the category exists and left untouched otherwise. It receives
// plain pointers, so it should not be used after removeTextureCategory has released the textures.
bool CEngine::getTextureCategory(const std::string& category, std::vector<CTexture*>& list) const
{
    const auto found = textureCategories.find(category);
    if (found == textureCategories.end())
        return false;
    list = found->second;
    return true;
}

void CEngine::removeTextureCategory(const std::string& category)
{
    const auto found = textureCategories.find(category);
    if (found == textureCategories.end())
        return;
    for (CTexture* texture : found->second)
        texture->release();
    textureCategories.erase(found);
}

void CEngine::loadForest(const std::string& file)
{
    if (!terrain || !terrain->isValid())
        return;
    // The forest is prepared before its file is read, and the shadows come last because a bake
    // made earlier knows nothing of these trees.
    forest->prepare(*renderContext, *atmosphere);
    forest->load(file);
    computeForestShadows();
}

// Each shadow image is read once for the whole forest: trees of one
// definition share theirs, and definitions without one share the default.
void CEngine::computeForestShadows()
{
    // A bake begins with the maps loaded again and a new shadow buffer instead of building on the
    // result of the last one.
    terrain->loadLightAndColorMaps();
    terrain->createShadowBuffer();
    // Keyed by the path really loaded. If "oak" has its own image and "pine" and "fir" have none,
    // oak's file is read under its own path, pine reads the default, and fir finds the default
    // already there.
    std::map<std::string, std::unique_ptr<CTGAImage>> images;
    for (const std::string& core : forest->getCoreNames()) {
        std::string path = "data/forest/" + core + "/shadow.tga";
        if (!images.count(path)) {
            // A tree name comes from the level's files: it never leads the
            // shadow out of the forest folder.
            const bool ownImage = isSafeRelativePath(core) && usedFiles && usedFiles->getFileSize(path) != -1;
            // The default also serves when there is no file registry or it reports a size of -1.
            if (!ownImage)
                path = kDefaultTreeShadow;
            // Looked up again because the path may just have become the default, which an earlier
            // tree may have loaded.
            if (!images.count(path)) {
                if (usedFiles)
                    usedFiles->registerFile(path);
                auto image = std::make_unique<CTGAImage>();
                image->load(resolvePath(path));
                images[path] = std::move(image);
            }
        }
        const CTGAImage& image = *images[path];
        // An image without pixels stays in the map, so its trees cast no shadow and the file is
        // not tried again during this bake.
        if (!image.getPixels())
            continue;
        for (const CTreeInstance* tree : forest->getInstancesOfCore(core))
            terrain->stampShadow(tree->get_position(), image.getPixels(), image.width, image.height);
    }
    // Blending waits until all trees are stamped, and the upload comes last so that the device
    // gets the finished map.
    terrain->blendShadows();
    terrain->uploadColorMap();
}

void CEngine::recomputeTerrainShadows()
{
    computeForestShadows();
}

void CEngine::addUnitShadow(const CSpatialElem& element, bool onSupport, float baseHeight, float width, float length,
                            float opacity)
{
    TBillboard shadow;
    // White leaves the texture's own colour as it is; the opacity travels in the alpha.
    shadow.colour = TColor(1.0f, 1.0f, 1.0f, opacity);
    const float yaw = element.get_yaw();
    const TPoint forward = angle2vector(yaw);
    const TPoint& position = element.get_position();
    const CCollisionShape* support = element.getSupport();
    // Without a support, or with onSupport false, the shadow follows the terrain instead.
    if (support && onSupport) {
        const TPoint normal = support->getSurfaceNormal(position);
        TPoint side = forward.cross(normal);
        // On a slope the cross product is shorter than one. With forward (0, 0, 1) and normal (0,
        // 0.8, 0.6) its length is 0.8, which would narrow the shadow; normalised, it gives a first
        // axis of (0, -0.6, 0.8) times length, lying in the surface.
        side.normalize();
        shadow.position = TPoint(position.x, baseHeight + 0.02f, position.z);
        shadow.secondAxis = side * width;
        shadow.firstAxis = normal.cross(side) * length;
    } else {
        // Each axis follows the ground under its own end.
        TPoint first = forward * length;
        TPoint second = sideDirectionFromYaw(yaw) * width;
        // The tilt is the ground height at the axis end less baseHeight: ground at 10.5 with a
        // base of 10 gives 0.5. A baseHeight far from the ground under the unit would tilt both
        // axes even on flat land.
        first.y = getTerrainHeight(position + first) - baseHeight;
        second.y = getTerrainHeight(position + second) - baseHeight;
        // The small lift keeps the shadow off the ground, where equal depths would flicker.
        shadow.position = TPoint(position.x, baseHeight + 0.06f, position.z);
        shadow.firstAxis = first;
        shadow.secondAxis = second;
    }
    shadows->addShadow(shadow);
}
