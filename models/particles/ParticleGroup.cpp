/*
 * Turns one `particles` element into the values and tracks that instances read. The opening tag
 * resets the tracks and reads the attributes, nested elements append keys and textures in file
 * order, and the closing tag fills empty tracks and decides whether the group is usable. Counts,
 * times and sheet sizes out of range are pulled to a limit with a warning, so such a file still
 * yields a group. The texture manager's current type is shared state: it is set at the opening tag
 * and changed again at the closing one, and the nested textures load in between.
 */
#include "models/particles/ParticleGroup.h"

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMesh.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

const char CParticleGroup::kTextureFolder[] = "data/effects/bmp/";

namespace {

const char kParticlesTextureType[] = "particles";

// Null without an engine; the callers then skip the manager, and texture entries keep a null
// pointer.
CTextureManager* engineTextures()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getTextures() : nullptr;
}

void registerParticleFile(const std::string& path)
{
    CEngine* engine = CEngine::instance();
    if (engine && engine->getUsedFiles())
        engine->getUsedFiles()->registerFile(path);
}

// Appends unless the track is full; false when it is.
template <class Key>
bool appendKey(std::vector<Key>& keys, const Key& key)
{
    if (keys.size() >= CParticleGroup::kMaxKeys)
        return false;
    keys.push_back(key);
    return true;
}

} // namespace

CParticleGroup::CParticleGroup() = default;

CParticleGroup::~CParticleGroup()
{
    releaseTextures();
}

// Entries whose texture failed to load hold null and are passed over. Clearing the list keeps a
// later call, such as the destructor's, from releasing a texture twice.
void CParticleGroup::releaseTextures()
{
    for (TGroupTexture& entry : textures)
        if (entry.texture)
            entry.texture->release();
    textures.clear();
}

void CParticleGroup::startElement(const std::string& element, const CXMLAttributes& attributes)
{
    if (element == "particles")
        readGroup(attributes);
    else if (element == "texture")
        addTexture(attributes.getString("filename", ""));
    else if (element == "size" || element == "velocity" || element == "direction" || element == "color")
        readTrackKey(element, attributes);
    else
        logWarning("CParticleGroup: unknown element '%s' in group '%s' ignored", element.c_str(), name.c_str());
}

void CParticleGroup::endElement(const std::string& element)
{
    if (element == "particles")
        finish();
}

void CParticleGroup::readGroup(const CXMLAttributes& a)
{
    if (CTextureManager* manager = engineTextures())
        manager->setTextureType(kParticlesTextureType);
    // Nested elements only append, so a repeated `particles` element would otherwise add its keys
    // to the earlier ones.
    sizeKeys.clear();
    directionKeys.clear();
    velocityKeys.clear();
    colorKeys.clear();
    releaseTextures();
    name = a.getString("name", "");
    count = a.getInt("count", 0);
    type = a.getInt("type", 0);
    random = a.getInt("random", 0);
    range_angle = a.getInt("range_angle", 0);
    life = a.getInt("life", 0);
    effect = a.getInt("effect", 0);
    type_particle = a.getInt("type_particle", 0);
    change_direction = a.getInt("change_direction", 0);
    time_generate = a.getInt("time_generate", 0);
    life_var = a.getInt("life_var", 0);
    texture_spritesX = a.getInt("texture_spritesX", 1);
    texture_spritesY = a.getInt("texture_spritesY", 1);
    emitter_radius = a.getFloat("emitter_radius", 0.0f);
    spin = a.getFloat("spin", 0.0f);
    weight = a.getFloat("weight", 0.0f);
    velocity_var = a.getFloat("velocity_var", 0.0f);
    weight_var = a.getFloat("weight_var", 0.0f);
    size_var = a.getFloat("size_var", 0.0f);
    spin_var = a.getFloat("spin_var", 0.0f);
    // Milliseconds to seconds: 50 in the file becomes 0.05.
    texture_change_vel = a.getFloat("texture_change_vel", 0.0f) * 0.001f;
    cicly = a.getBool("cicly", true);
    affected_by_terrain_color = a.getBool("affected_by_terrain_color", true);
    // Needs `type_particle` already read: ground billboards get true whatever the attribute says.
    m_h_orientation = a.getBool("m_h_orientation", false) || type_particle == 2;
    textures_random = a.getBool("textures_random", false);
    link_move = a.getBool("link_move", false);
    fixed_angle = a.getBool("fixed_angle", false);
    use_alpha_test_meshes = a.getBool("use_alpha_test_meshes", false);
    direction_orientation = a.getBool("direction_orientation", false);
    initial_pos = a.getPoint("initial_pos");
    initial_pos_var = a.getPoint("initial_pos_var");
    shader = a.getString("shader", "");
    mesh = a.getString("mesh", "");
    // The attribute becomes a key at time 0, ahead of those from nested `direction` elements. A
    // zero vector adds none, which leaves the first place to them.
    TPoint direction = a.getPoint("direction");
    direction.normalize();
    if (direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f)
        directionKeys.push_back({direction.x, direction.y, direction.z, 0.0f});
    // The count later sizes a pool through a cast to `size_t`, where a negative number would turn
    // huge: -3 becomes 0, and 5000 becomes 4096.
    if (count < 0 || count > kMaxParticles) {
        logWarning("CParticleGroup: group '%s' asks for %d particles; it gets %d", name.c_str(), count,
                   count < 0 ? 0 : kMaxParticles);
        count = count < 0 ? 0 : kMaxParticles;
    }
    clampSpriteSheet();
    clampTimes();
    // Comes last because `loadMesh` uses `m_h_orientation`, `shader` and `use_alpha_test_meshes`
    // as read above.
    if (!mesh.empty())
        loadMesh();
}

// A sheet of fewer than one column or row would divide every frame choice
// by zero; a huge one would overflow the frame count.
void CParticleGroup::clampSpriteSheet()
{
    const auto inRange = [](int cells) { return cells >= 1 && cells <= kMaxSprites; };
    if (inRange(texture_spritesX) && inRange(texture_spritesY))
        return;
    logWarning("CParticleGroup: group '%s' has a sprite sheet of %d x %d; each side is held within 1 to %d",
               name.c_str(), texture_spritesX, texture_spritesY, kMaxSprites);
    // A sheet of 0 x 100 becomes 1 x 64.
    texture_spritesX = std::clamp(texture_spritesX, 1, kMaxSprites);
    texture_spritesY = std::clamp(texture_spritesY, 1, kMaxSprites);
}

// Lives are added to their variation and compared in milliseconds of a
// float clock: beyond an hour they would overflow or stop counting.
void CParticleGroup::clampTimes()
{
    // Negative times are kept down to minus an hour. 5000000 becomes 3600000, so a life plus its
    // variation stays within 7200000.
    for (int* time : {&life, &life_var, &time_generate, &random}) {
        if (*time >= -kMaxTime && *time <= kMaxTime)
            continue;
        logWarning("CParticleGroup: group '%s' has a time of %d ms; it is held within an hour", name.c_str(), *time);
        *time = std::clamp(*time, -kMaxTime, kMaxTime);
    }
}

// `type_particle` is set to 1 only once the mesh is loaded. An early return keeps the file's
// value, so a group read as a billboard one stays so and `finish` asks it for a texture.
void CParticleGroup::loadMesh()
{
    CEngine* engine = CEngine::instance();
    StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr;
    const std::string resolved = resolveGameFile(mesh, "CParticleGroup");
    if (!meshes || resolved.empty())
        return;
    const std::string title = getFileTitle(resolved);
    StaticMesh* core = meshes->loadMesh(getFolderPath(resolved), title, title, false, true);
    if (!core)
        return;
    core->adopt_terrain_slope = m_h_orientation;
    meshInstance.reset(meshes->createMeshInstance(title));
    // A named shader takes precedence: `use_alpha_test_meshes` is applied only without one.
    if (!shader.empty())
        core->setEffect(shader);
    else
        core->use_alpha_test = use_alpha_test_meshes;
    type_particle = 1;
}

void CParticleGroup::readTrackKey(const std::string& element, const CXMLAttributes& a)
{
    const float time = a.getFloat("time", 0.0f);
    bool added = true;
    if (element == "size") {
        added = appendKey(sizeKeys, TValueKey{a.getFloat("value", 0.0f), time});
    } else if (element == "velocity") {
        added = appendKey(velocityKeys, TValueKey{a.getFloat("value", 0.0f), time});
    } else if (element == "direction") {
        TPoint value = a.getPoint("value");
        value.normalize();
        added = appendKey(directionKeys, TDirectionKey{value.x, value.y, value.z, time});
    } else {
        const TColor colour = a.getColor("rgba");
        added = appendKey(colorKeys, TColorKey{colour.r, colour.g, colour.b, colour.a, time});
    }
    // The flag is shared by the four tracks, so a group warns once, for whichever track overflows
    // first.
    if (!added && !reportedFullTrack) {
        reportedFullTrack = true;
        logWarning("CParticleGroup: group '%s' has more than %d %s keys; the rest are ignored", name.c_str(),
                   int(kMaxKeys), element.c_str());
    }
}

// An entry is stored even when its file is missing or fails to load. Billboards are drawn with the
// first entry, so with a null there `finish` still accepts the group, but `beginGroupBatch` gives
// no batch and nothing is drawn.
void CParticleGroup::addTexture(const std::string& fileName)
{
    if (textures.size() >= kMaxTextures) {
        logWarning("CParticleGroup: group '%s' has more than %d textures; '%s' is ignored", name.c_str(),
                   int(kMaxTextures), fileName.c_str());
        return;
    }
    TGroupTexture entry;
    entry.fileName = fileName;
    const std::string path = resolveGameFile(kTextureFolder + fileName, "CParticleGroup");
    if (!path.empty() && !fileExists(path)) {
        logWarning("CParticleGroup: texture '%s' of group '%s' not found", fileName.c_str(), name.c_str());
    } else if (!path.empty()) {
        registerParticleFile(path);
        if (CTextureManager* manager = engineTextures()) {
            entry.texture = manager->addTextureFile(path, true);
            if (entry.texture && !manager->loadTexture(entry.texture))
                entry.texture = nullptr;
        }
    }
    textures.push_back(entry);
}

void CParticleGroup::finish()
{
    if (CTextureManager* manager = engineTextures())
        manager->setTextureType("");
    // Stays true while no key lies after time 0: one key at 0 is constant, keys at 0 and 0.5 are
    // not.
    constantColor = true;
    for (const TColorKey& key : colorKeys)
        if (key.time > 0.0f)
            constantColor = false;
    // `rebuildEmitters` takes the front key unchecked, so the track must not be empty; a zero
    // vector stands for no direction.
    if (directionKeys.empty())
        directionKeys.push_back({0.0f, 0.0f, 0.0f, 0.0f});
    // Emission reads the first key of both tracks.
    if (velocityKeys.empty()) {
        logWarning("CParticleGroup: group '%s' has no velocity key; its particles stand still", name.c_str());
        velocityKeys.push_back({0.0f, 0.0f});
    }
    if (colorKeys.empty()) {
        logWarning("CParticleGroup: group '%s' has no color key; its particles are white", name.c_str());
        colorKeys.push_back({1.0f, 1.0f, 1.0f, 1.0f, 0.0f});
    }
    // Checked at the closing tag because textures arrive as nested elements, and after `loadMesh`
    // has settled whether this is a mesh group.
    if (!isMeshGroup() && textures.empty()) {
        logWarning("CParticleGroup: billboard group '%s' has no texture; the group is skipped", name.c_str());
        usable = false;
    }
}
