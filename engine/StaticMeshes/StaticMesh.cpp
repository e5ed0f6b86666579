/*
 * Loads a mesh file into vertex, normal and index buffers, submeshes, textures, lightmaps,
 * outlines, named points and an optional collision mesh, and manages the device side of those
 * buffers. The first body of the file becomes this mesh and each further body a nested StaticMesh
 * serving as a level of detail. Loading fills memory first and creates device buffers when a
 * device exists; releaseDeviceObjects and restoreDeviceObjects drop and rebuild them around a
 * device reset. Changing the effect can rebuild buffers too. unload returns the mesh to a state in
 * which load accepts it again.
 */
#include "engine/StaticMeshes/StaticMesh.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/StaticMeshes/IMeshFile.h"
#include "engine/app/RenderContext.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

namespace {

// A texture slot with this name stays null on purpose and raises no warning.
const char kEmptyTexture[] = "_EMPTY";
// Lower case with backslashes, the form setCategories gives a path before searching it.
const char kStaticMeshesKey[] = "data\\staticmeshes\\";

// Several names can stand for one effect type, so the type alone doesn't give the name back;
// setEffect keeps the name beside it.
const std::map<std::string, int>& effectTable()
{
    static const std::map<std::string, int> table = {
        {"Normal", StaticMesh::kNormal},         {"BlackAndWhite", StaticMesh::kBlackAndWhite},
        {"Distortion", StaticMesh::kDistortion}, {"DistortionICE", StaticMesh::kDistortion},
        {"DistortionFresnel", StaticMesh::kDistortion}, {"DistortionShield", StaticMesh::kDistortion},
    };
    return table;
}

// One list for all meshes, created on first use so that it doesn't depend on the order in which
// static objects are built.
std::vector<std::string>& meshTexturePaths()
{
    static std::vector<std::string> paths;
    return paths;
}

std::string lowerCase(std::string text)
{
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 may
    // have.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

CTextureManager* textureManager()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getTextures() : nullptr;
}

// The extension of a file name, dot included; empty when it has none.
std::string extensionOf(const std::string& name)
{
    // The folder is cut off first, so a dot in a folder name isn't taken for an extension.
    const std::string fileName = getFileName(name);
    return fileName.find('.') == std::string::npos ? std::string() : getFileExtension(fileName);
}

// "01" to "09", then the number as it is.
std::string lightmapNumber(int n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

} // namespace

StaticMesh::StaticMesh()
{
    // The first nine numbers are an identity rotation, the last three a zero offset.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::copy(identity, identity + 12, transformA);
    std::copy(identity, identity + 12, transformB);
}

StaticMesh::~StaticMesh()
{
    unload();
}

void StaticMesh::addMeshTexturePath(const std::string& folder)
{
    std::vector<std::string>& paths = meshTexturePaths();
    // Folders are searched in the order they were added; empty and repeated ones are ignored.
    if (!folder.empty() && std::find(paths.begin(), paths.end(), folder) == paths.end())
        paths.push_back(folder);
}

const std::vector<std::string>& StaticMesh::getMeshTexturePaths()
{
    return meshTexturePaths();
}

void StaticMesh::clearMeshTexturePaths()
{
    meshTexturePaths().clear();
}

// "Data/StaticMeshes/Houses/Big/hut.x" gives the key "houses\big\" and the category "Houses/Big".
// Lowering and replacing slashes keep the length, so positions found in the lowered text also fit
// the original path.
void StaticMesh::setCategories(const std::string& path)
{
    std::string lowered = lowerCase(path);
    std::replace(lowered.begin(), lowered.end(), '/', '\\');
    categoryKey.clear();
    category.clear();
    const size_t found = lowered.find(kStaticMeshesKey);
    if (found == std::string::npos)
        return;
    const size_t start = found + sizeof(kStaticMeshesKey) - 1;
    const size_t last = lowered.find_last_of('\\');
    // For a file directly in the static meshes folder the last backslash is the key's own, so both
    // values stay empty.
    if (last == std::string::npos || last < start)
        return;
    categoryKey = lowered.substr(start, last - start + 1);
    category = path.substr(start, last - start);
}

// Reads the file, then fills the mesh from it in steps. A failure returns false part way through
// and keeps what was read before it, so such a mesh has to go through unload before another try.
bool StaticMesh::load(const std::string& path, TRenderContext& context)
{
    if (_ready || _lods.size() || _collisionableMesh) {
        logWarning("StaticMesh: assertion '!_ready' failed: '%s' is loaded already", file.c_str());
        return false;
    }
    // The transforms go back to a fresh file's defaults, so a read that fails below doesn't leave
    // those of an earlier mesh.
    const TIMeshFile identity;
    std::copy(identity.transformA, identity.transformA + 12, transformA);
    std::copy(identity.transformB, identity.transformB + 12, transformB);
    file = path;
    renderContext = &context;
    setCategories(path);
    // A path without a folder comes back unchanged and is passed on as empty, which
    // addMeshTexturePath ignores. The mesh's own folder thus joins the texture search.
    addMeshTexturePath(getFolderPath(path) == path ? std::string() : getFolderPath(path));

    TIMeshFile mesh;
    std::string error;
    if (!readIMeshFile(resolvePath(path), mesh, error)) {
        // Version errors are told apart by how the message begins, so the reader's wording matters
        // here. An empty message fails without a report.
        if (error.find("version") == 0)
            logWarning("IMesh version of file '%s' is invalid!!", path.c_str());
        else if (!error.empty())
            logWarning("StaticMesh: '%s' is not a sound IMesh file: %s", path.c_str(), error.c_str());
        return false;
    }
    std::copy(mesh.transformA, mesh.transformA + 12, transformA);
    std::copy(mesh.transformB, mesh.transformB + 12, transformB);
    for (const TIMeshOutline& outline : mesh.outlines) {
        TMeshOutline kept;
        kept.points = outline.points;
        // The flags exclude each other; an outline of another kind has neither.
        kept.blocking = outline.kind == int(EOutlineKind::Blocking);
        kept.botLimiter = outline.kind == int(EOutlineKind::BotLimiter);
        outlines.push_back(std::move(kept));
    }
    // Keyed by name, so a repeated name keeps the last point.
    for (const TIMeshNamedPoint& point : mesh.namedPoints)
        _namedPoints[point.name] = TNamedPoint{point.position, point.direction};
    if (mesh.hasCollision) {
        _collisionableMesh = std::make_unique<CollisionableMesh>();
        if (!_collisionableMesh->build(mesh.collisionIndices, mesh.collisionVertices, context))
            return false;
    }
    // Body 0 is the full mesh: a file with three bodies has two levels of detail, taken from
    // bodies 1 and 2.
    lodCount = int(mesh.bodies.size()) - 1;
    if (!readBody(mesh.bodies[0], context))
        return false;
    for (int i = 0; i < lodCount; ++i) {
        auto lod = std::make_unique<StaticMesh>();
        // The level gets the file and category before its body is read, because the texture search
        // uses the category. It has no outlines, named points or collision mesh of its own.
        lod->file = path;
        lod->categoryKey = categoryKey;
        lod->category = category;
        lod->renderContext = &context;
        if (!lod->readBody(mesh.bodies[size_t(i) + 1], context))
            return false;
        _lods.push_back(std::move(lod));
    }
    // Comes after the bodies, since changing the effect rebuilds buffers that must already hold
    // their vertices.
    setEffect("Normal");
    return true;
}

// Shared by the full mesh and its levels of detail. Vertices are written to memory first, then
// submeshes and textures are set up, and the device buffers come last.
bool StaticMesh::readBody(const TIMeshBody& body, TRenderContext& context)
{
    const int count = int(body.positions.size());
    TMeshVertex* target = vertices.create(count);
    for (int i = 0; i < count; ++i) {
        target[i].position = body.positions[size_t(i)];
        target[i].diffuse = 0xFFFFFFFF;
        // The coordinates lie in pairs in a flat array: vertex 3 reads elements 6 and 7.
        target[i].u = body.uv0[size_t(i) * 2];
        target[i].v = body.uv0[size_t(i) * 2 + 1];
        target[i].u2 = body.uv1[size_t(i) * 2];
        target[i].v2 = body.uv1[size_t(i) * 2 + 1];
    }
    if (!body.normals.empty()) {
        // Normals are optional. They are kept twice: as plain points, and in a buffer of their own
        // beside the vertices.
        _normalBuffer = body.normals;
        TMeshNormal* normalTarget = normals.create(count);
        for (int i = 0; i < count; ++i)
            normalTarget[i].normal = body.normals[size_t(i)];
        normals.setShaderMode(true);
    }
    buildSubMeshes(body);
    loadTextures(body);
    // Without a device the mesh still becomes ready with its data in memory; restoreDeviceObjects
    // can create the buffers later.
    if (count > 0 && context.device) {
        vertices.restore(context);
        indices.restore(context);
    }
    _ready = true;
    return true;
}

void StaticMesh::buildSubMeshes(const TIMeshBody& body)
{
    totalIndexCount = int(body.indices.size());
    uint16_t* target = indices.resize(totalIndexCount);
    if (target)
        std::copy(body.indices.begin(), body.indices.end(), target);
    // Records too short for a triangle are dropped, so a submesh's position here can differ from
    // its record's. Its material number is stored with it and doesn't shift.
    _subMeshes.clear();
    const int records = int(body.subMeshes.size());
    for (int i = 0; i < records; ++i) {
        const TIMeshSubMeshRecord& record = body.subMeshes[size_t(i)];
        if (record.indexCount < 3) {
            // A lone empty record is skipped silently; the warning is for meshes with several
            // materials.
            if (records > 1)
                logWarning("Mesh %s must be reexported. Material %d/%d has no faces assigned.", getName().c_str(), i + 1,
                           records);
            continue;
        }
        // Triangles are counted as in a strip, where each index after the second adds one: 10
        // indices make 8.
        _subMeshes.push_back(TSubMesh{record.firstIndex, record.indexCount, record.indexCount - 2, record.material});
    }
}

void StaticMesh::loadTextures(const TIMeshBody& body)
{
    CTextureManager* manager = textureManager();
    // The folder type is switched here only if the caller hasn't chosen one, first for the
    // textures and then for the lightmaps.
    const bool typeWasEmpty = manager && manager->getTextureType().empty();
    if (typeWasEmpty)
        manager->setTextureType("meshes");
    // Failed and empty textures are stored as null, so that positions still match the submeshes'
    // material numbers.
    for (const std::string& name : body.textures)
        textures.push_back(loadMeshTexture(name, false));
    if (body.hasLightmap) {
        if (typeWasEmpty)
            manager->setTextureType("lightmaps");
        _lightMaps.push_back(loadMeshTexture(body.lightmap, false));
        // Further lightmaps are found by numbering the first one's name: "hut.tga" is followed by
        // "hut01.tga", "hut02.tga" and so on. The number equals the position in the list, which is
        // the index an instance asks for.
        const std::string title = getFileTitle(body.lightmap);
        const std::string extension = extensionOf(body.lightmap);
        for (int n = 1;; ++n) {
            // Loaded quietly, since a missing number is the normal end of the series. A gap ends
            // it too: without 02, lightmap 03 isn't looked for.
            CTexture* numbered = loadMeshTexture(title + lightmapNumber(n) + extension, true);
            if (!numbered)
                break;
            _lightMaps.push_back(numbered);
        }
    }
    if (manager)
        manager->setTextureType("");
}

CTexture* StaticMesh::loadMeshTexture(const std::string& name, bool quiet)
{
    if (name == kEmptyTexture)
        return nullptr;
    CTextureManager* manager = textureManager();
    for (const std::string& folder : getMeshTexturePaths()) {
        // Any folder within the given name is dropped; the file is looked for under the mesh's
        // category in each search folder.
        const std::string candidate = folder + categoryKey + ::getFileName(name);
        if (!fileExists(candidate))
            continue;
        // The first folder that has the file decides. If it can't be resolved or loaded there, the
        // remaining folders aren't tried.
        const std::string resolved = resolveGameFile(candidate, "StaticMesh");
        if (resolved.empty() || !manager)
            return nullptr;
        if (CEngine* engine = CEngine::instance(); engine && engine->getUsedFiles())
            engine->getUsedFiles()->registerFile(resolved);
        CTexture* texture = manager->addTextureFile(resolved, true);
        return texture && manager->loadTexture(texture) ? texture : nullptr;
    }
    if (!quiet)
        logWarning("Can't load the texture '%s' of mesh '%s'", name.c_str(), getName().c_str());
    return nullptr;
}

// An index can lie within the list and still name no lightmap, because a failed first lightmap is
// stored as null.
bool StaticMesh::hasLightmap(int index) const
{
    return index >= 0 && index < int(_lightMaps.size()) && _lightMaps[size_t(index)] != nullptr;
}

// The pointer leads into the mesh's own map and is valid until unload.
const TNamedPoint* StaticMesh::getNamedPoint(const std::string& name) const
{
    const auto found = _namedPoints.find(name);
    return found == _namedPoints.end() ? nullptr : &found->second;
}

std::vector<CTexture*> StaticMesh::getTextures() const
{
    // Textures first, then lightmaps, null slots included, so callers must check each pointer.
    std::vector<CTexture*> all = textures;
    all.insert(all.end(), _lightMaps.begin(), _lightMaps.end());
    return all;
}

const TMeshVertex* StaticMesh::getVertexList() const
{
    if (vertices.getVertexCount() == 0)
        return nullptr;
    // The buffer's accessor isn't const; the const return type keeps callers from writing through
    // it.
    return const_cast<FVFBuffer<TMeshVertex>&>(vertices).getVertexs();
}

TRenderContext* StaticMesh::deviceContext() const
{
    return renderContext && renderContext->device ? renderContext : nullptr;
}

void StaticMesh::recreateVertexBuffer(TRenderContext* context)
{
    if (vertices.getVertexCount() == 0)
        return;
    vertices.release();
    // Without a context the buffer stays released, and a later restoreDeviceObjects creates it.
    if (context)
        vertices.restore(*context);
}

std::vector<std::string> StaticMesh::getEffectNames()
{
    std::vector<std::string> names;
    for (const auto& entry : effectTable())
        names.push_back(entry.first);
    return names;
}

void StaticMesh::setEffect(const std::string& name)
{
    const auto found = effectTable().find(name);
    const int type = found == effectTable().end() ? kNoEffect : found->second;
    // An unknown name leaves the current effect and its name as they were.
    if (type == kNoEffect) {
        logWarning("The given effect '%s' to a static mesh is unknown!", name.c_str());
        return;
    }
    // Going from "Distortion" to "DistortionICE" keeps the type, so no buffer is rebuilt and the
    // name alone changes.
    if (type != effectType) {
        effectType = type;
        TRenderContext* context = deviceContext();
        const bool shaderMode = type == kDistortion;
        // The mode is set before the buffers are released and restored, so that they are created
        // anew under it.
        vertices.setShaderMode(shaderMode);
        normals.setShaderMode(shaderMode);
        blackAndWhite = type == kBlackAndWhite;
        if (shaderMode && normals.getVertexCount() > 0) {
            normals.release();
            if (context)
                normals.restore(*context);
        }
        recreateVertexBuffer(context);
    }
    effectName = name;
}

void StaticMesh::unbindFromDevice()
{
    // The device keeps a reference on the buffers drawn last; a released
    // buffer must be held by nobody.
    if (TRenderContext* context = deviceContext()) {
        context->device->SetStreamSource(0, nullptr, 0, 0);
        context->device->SetStreamSource(1, nullptr, 0, 0);
        context->device->SetIndices(nullptr);
    }
}

void StaticMesh::releaseDeviceObjects()
{
    // Has to come before the releases, while the device may still hold these buffers.
    unbindFromDevice();
    normals.release();
    indices.release();
    vertices.release();
    if (_collisionableMesh)
        _collisionableMesh->releaseDeviceObjects();
    // Levels of detail live in the default pool too.
    for (const auto& lod : _lods)
        lod->releaseDeviceObjects();
}

bool StaticMesh::restoreDeviceObjects(TRenderContext& context)
{
    // Normals get a device buffer again only under the distortion effect, the same condition as in
    // setEffect.
    if (effectType == kDistortion && normals.getVertexCount() > 0)
        normals.restore(context);
    if (indices.getCount() > 0)
        indices.restore(context);
    // An empty mesh counts as restored. The result reports vertex buffers alone; the outcome for
    // indices, normals and collision isn't part of it.
    bool restored = vertices.getVertexCount() == 0 || vertices.restore(context);
    if (_collisionableMesh)
        _collisionableMesh->restoreDeviceObjects(context);
    for (const auto& lod : _lods)
        restored = lod->restoreDeviceObjects(context) && restored;
    return restored;
}

// Also run by the destructor, so it must cope with a mesh that was never loaded or only partly.
// Levels of detail go first and release their own textures as they are destroyed.
void StaticMesh::unload()
{
    _collisionableMesh.reset();
    _lods.clear();
    // Each filled slot gives back one reference, so this has to run before the two lists are
    // cleared.
    for (CTexture* texture : getTextures()) {
        if (texture)
            texture->release();
    }
    textures.clear();
    _lightMaps.clear();
    _normalBuffer.clear();
    unbindFromDevice();
    normals.release();
    vertices.release();
    indices.release();
    indices.resize(0);
    _subMeshes.clear();
    outlines.clear();
    _namedPoints.clear();
    // load refuses a mesh that is ready or still has levels or a collision mesh; all three are
    // gone by now.
    _ready = false;
}

void StaticMesh::writeElement(std::ostream& stream) const
{
    if (getName().empty()) {
        logWarning("StaticMesh: assertion '!getName( ).empty( )' failed: a core without a name is not written");
        return;
    }
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    // The file name is put together from the category key, so it comes out in lower case with
    // backslashes after the fixed prefix, whatever folder the mesh was loaded from. The normal
    // effect is written as an empty value.
    stream << "\t<StaticMesh "
           << "type=\"" << getName() << "\" "
           << "fileName=\"" << "Data/StaticMeshes/" << categoryKey << getFileTitle(file) << getFileExtension(file) << "\" "
           << "use_alpha_test=\"" << flag(use_alpha_test) << "\" "
           << "use_alpha_blend=\"" << flag(use_alpha_blend) << "\" "
           << "adopt_terrain_light=\"" << flag(adopt_terrain_light) << "\" "
           << "adopt_terrain_slope=\"" << flag(adopt_terrain_slope) << "\" "
           << "effect_type=\"" << (effectType == kNormal ? std::string() : effectName) << "\" "
           << "/>\n";
}

std::string StaticMesh::getStatistics() const
{
    std::ostringstream text;
    const char* end = "\r\n";
    const uint16_t* list = const_cast<IndexBuffer&>(indices).getIndices();
    int degenerated = 0;
    // Counts equal neighbours in the index list: 0 1 2 2 3 has one. Starting at 1 means an empty
    // list is not read.
    for (int i = 1; i < totalIndexCount; ++i)
        degenerated += list[i - 1] == list[i];
    text << "Vertices Count: " << getVertexCount() << end;
    text << "Submeshes Count: " << _subMeshes.size() << end;
    text << "Faces Count: " << totalIndexCount - 2 << end;
    text << "Degenerated Faces: " << degenerated << end;
    text << "Named Points: " << _namedPoints.size() << end;
    for (const auto& [name, point] : _namedPoints) {
        text << "  Point: " << name << end;
        text << "    Position: " << point.position << end;
        text << "    Direction: " << point.direction << end;
    }
    text << "LODs count: " << lodCount << end;
    text << "Lightmap: " << (hasLightmap(0) ? "true" : "false") << end;
    if (_collisionableMesh) {
        // The collision mesh gives three indices per triangle, hence the division by 3 below.
        std::vector<uint16_t> triangles;
        std::vector<TPoint> points;
        _collisionableMesh->getTriangles(triangles, points);
        text << "Collision Mesh: " << triangles.size() / 3 << " faces and " << points.size() << " vertexs" << end;
    }
    text << "Edges: " << outlines.size() << end;
    text << "Textures: " << textures.size() << end;
    // Null slots are listed as well, so the line order matches the material numbers.
    for (const CTexture* texture : textures)
        text << "  " << (texture ? texture->getFileName() : std::string("Undefined texture")) << end;
    text << "LightMaps: " << _lightMaps.size() << end;
    for (const CTexture* lightmap : _lightMaps)
        text << "  " << (lightmap ? lightmap->getFileName() : std::string("Undefined lightmap")) << end;
    return text.str();
}
