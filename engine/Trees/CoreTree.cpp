/*
 * Loads one kind of tree, builds its buffers and collision mesh, and draws its instances. load
 * reads and computes the model, fetches the textures and fills the buffers; it then makes the
 * clones, which repeat the later steps on copies of the model and borrow the parent's textures.
 * For drawing, setCurrentInstance puts an instance's detail level into the model, the begin
 * methods set what instances share, and the render methods draw the current one. Rendering and
 * statistics both refill `geometry` from the model, so it describes only the latest instance asked
 * about.
 */
#include "engine/Trees/CoreTree.h"

#include <algorithm>
#include <ostream>

#include "Tarnwick/Assertion.h"
#include "engine/Engine/Engine.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/Trees/TreeInstance.h"
#include "engine/app/RenderContext.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/Bytes.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"

const char* const CCoreTree::kBranchShader = "Branches";
const char* const CCoreTree::kLeafShader = "Leaves";

namespace {

// The seeds are constants, so they add no variation between one load and the next.
constexpr uint32_t kParentSeed = 1200;
constexpr uint32_t kCloneSeed = 1;

// The tree file keeps colours with red in the low byte; the device wants
// blue there.
uint32_t swapRedBlue(uint32_t colour)
{
    // Alpha and green stay in place while the outer two colour bytes change places: 0xAA112233
    // becomes 0xAA332211.
    return (colour & 0xFF00FF00u) | (colour & 0xFFu) << 16 | (colour >> 16 & 0xFFu);
}

platform::Direct3DDevice9* currentDevice()
{
    CEngine* engine = CEngine::instance();
    TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    return context ? context->device : nullptr;
}

void registerUsedFile(const std::string& path)
{
    CEngine* engine = CEngine::instance();
    if (engine && engine->getUsedFiles())
        engine->getUsedFiles()->registerFile(path);
}

std::string fileNameOf(const std::string& path)
{
    // Both kinds of slash count as separators, since tree files can name their textures with
    // either.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string baseNameOf(const std::string& path)
{
    const std::string file = fileNameOf(path);
    // Only the last dot counts: "trees/oak.v2.spt" gives "oak.v2".
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

} // namespace

// The parameter `clones` is a number and hides the member vector of that name. It is kept as
// clonesCount, with negative values raised to 0; the vector itself stays empty until load fills
// it.
CCoreTree::CCoreTree(const std::string& name, const std::string& category, const std::string& sptFile,
                     const std::string& leafTextureFile, int clones, float size, float variance,
                     float collisionFactor)
    : name(name), category(category), sptFile(sptFile), leafTextureFile(leafTextureFile), size(size),
      variance(variance), collisionFactor(collisionFactor), clonesCount(std::max(0, clones))
{
}

CCoreTree::~CCoreTree()
{
    unload();
}

void CCoreTree::registerShaders()
{
    CEngine* engine = CEngine::instance();
    CShaderManager* shaders = engine ? engine->getShaders() : nullptr;
    if (!shaders)
        return;
    // Each entry describes a shader with a single vertex stream, so the first FVF is the whole
    // vertex layout.
    for (const TShaderRegistryEntry& entry : getShaderEntries())
        shaders->loadVertexShaderFVF(entry.name, entry.streamFVFs.front(), entry.file);
}

const std::vector<TShaderRegistryEntry>& CCoreTree::getShaderEntries()
{
    static const std::vector<TShaderRegistryEntry> entries = {
        {"Forest_WindyBranch_StaticLighting.vsh", kBranchShader, TShaderRegistryEntry::Kind::Vertex, {TBranchVertex::FVF}},
        {"Forest_WindyLeafs_StaticLighting.vsh", kLeafShader, TShaderRegistryEntry::Kind::Vertex, {TLeafVertex::FVF}},
    };
    return entries;
}

// Takes effect at the next load; a tree already loaded keeps its model and textures.
void CCoreTree::setFiles(const std::string& spt, const std::string& leaf)
{
    sptFile = spt;
    leafTextureFile = leaf;
}

void CCoreTree::getFiles(std::string& spt, std::string& leaf) const
{
    spt = sptFile;
    leaf = leafTextureFile;
}

void CCoreTree::setName(const std::string& value)
{
    name = value;
    if (!isClone)
        for (CCoreTree* clone : clones)
            clone->setName(value);
}

// Hands out the parent and its clones in turn. With two clones the calls return the parent, the
// first clone, the second clone, then the parent again; without clones it is the parent each time.
CCoreTree* CCoreTree::nextClone()
{
    CCoreTree* chosen = nextCloneIndex == 0 || size_t(nextCloneIndex) > clones.size()
                            ? this
                            : clones[size_t(nextCloneIndex - 1)];
    nextCloneIndex = (nextCloneIndex + 1) % (int(clones.size()) + 1);
    return chosen;
}

std::string CCoreTree::cachePath(const std::string& folder, const std::string& spt)
{
    // The folder is joined as it stands and so must end in a separator: "trees/" and "oak.spt"
    // give "trees/oak.tree".
    return folder + baseNameOf(spt) + ".tree";
}

// A damaged cache is not the end: the tree file it was made from is read.
bool CCoreTree::readTree(const std::string& folder)
{
    const std::string cache = resolveGameFile(cachePath(folder, sptFile), "CCoreTree");
    if (!cache.empty() && fileExists(cache)) {
        VBytes bytes;
        if (readFileAndUncompress(cache, bytes) && tree->loadTree(bytes.data(), bytes.size())) {
            // The file registered as used is the one the tree really came from, the cache here or
            // the tree file further down.
            registerUsedFile(cachePath(folder, sptFile));
            return true;
        }
        logWarning("CCoreTree: the cache '%s' is damaged; reading the tree file", cache.c_str());
    }
    const std::string file = resolveGameFile(folder + sptFile, "CCoreTree");
    if (file.empty() || !tree->loadTree(file)) {
        logWarning("SpeedTreeRT Error: %s\n", file.empty() ? "refused tree file" : tree->getError().c_str());
        return false;
    }
    registerUsedFile(folder + sptFile);
    return true;
}

void CCoreTree::setUpTree(CTreeModel& model) const
{
    // A size of 0 or less leaves the model at the size it was read with, and the variance then
    // goes unused.
    if (size > 0.0f)
        model.setTreeSize(size, variance);
}

bool CCoreTree::load(const std::string& folder, TRenderContext& context)
{
    // Loading over a loaded tree trips the assertion; when that returns, the old tree is unloaded
    // first so that its clones and buffers are not left behind.
    if (!checkAssertion(tree == nullptr, "CCoreTree", "!_tree"))
        unload();
    tree = std::make_unique<CTreeModel>();
    if (!readTree(folder))
        return false;
    // The size has to be set before compute, which builds the tree from it.
    setUpTree(*tree);
    if (!tree->compute(kParentSeed)) {
        logWarning("Cannot compute tree '%s'", tree->getError().c_str());
        return false;
    }
    // Comes before the geometry caches because it sets the leaf crop, which buildGeometryCaches
    // writes into the texture coordinates of every leaf.
    loadTextures(folder);
    buildGeometryCaches(&context);
    // The model gives the box as its lowest x, y, z followed by its highest.
    float corners[6];
    tree->getBoundingBox(corners);
    box = CVolAABBox(TPoint(corners[0], corners[1], corners[2]), TPoint(corners[3], corners[4], corners[5]));
    buildCollisionMesh(context);
    for (int i = 0; i < clonesCount; ++i) {
        // A clone gets no file names and a clone count of 0. It is made from the parent's model
        // and never loads or clones anything itself.
        CCoreTree* clone = new CCoreTree(name, "", "", "", 0, size, 0.0f, collisionFactor);
        clone->isClone = true;
        clone->tree.reset(tree->clone());
        // The textures are shared without taking a reference, so they remain the parent's to
        // release; unload treats clones differently for this reason.
        clone->branchTexture = branchTexture;
        clone->leafTexture = leafTexture;
        clone->tree->compute(kCloneSeed);
        clone->buildGeometryCaches(&context);
        // The box is wanted relative to the tree's own origin, so the position is reset before it
        // is read.
        clone->tree->setPosition(TPoint());
        clone->tree->getBoundingBox(corners);
        clone->box = CVolAABBox(TPoint(corners[0], corners[1], corners[2]), TPoint(corners[3], corners[4], corners[5]));
        clone->buildCollisionMesh(context);
        clones.push_back(clone);
    }
    return true;
}

std::string CCoreTree::chooseLeafTextureFile(const std::string& composite, const std::string& leafTextureFile)
{
    // A name of four characters or fewer has no room for a stem and an extension, so the tree's
    // own leaf texture file is used instead. Otherwise "leaf.dds" is kept as it is, and "OakLeaf",
    // with no dot four characters from the end, becomes "OakLeaf.tga".
    if (composite.size() <= 4)
        return leafTextureFile;
    return composite[composite.size() - 4] == '.' ? composite : composite + ".tga";
}

void CCoreTree::loadTextures(const std::string& folder)
{
    CEngine* engine = CEngine::instance();
    CTextureManager* textures = engine ? engine->getTextures() : nullptr;
    if (!textures)
        return;
    const TTreeFile& file = tree->getFile();
    const std::string branchFile = fileNameOf(file.branchTexture);
    const std::string leafFile = chooseLeafTextureFile(fileNameOf(file.leafTexture), fileNameOf(leafTextureFile));
    // The type is a setting of the texture manager that outlasts this call, so it is put back to
    // empty once both textures are added.
    textures->setTextureType("trees");
    // Returns null when the path is refused or the file name is empty. The tree can still be used
    // then, as the begin methods test each texture before setting it.
    auto add = [&](std::string textureName, const std::string& fileName) -> CTexture* {
        const std::string path = resolveGameFile(folder + fileName, "CCoreTree");
        if (path.empty() || fileName.empty())
            return nullptr;
        CTexture* texture = textures->addTexture(textureName, folder + fileName, true);
        registerUsedFile(folder + fileName);
        if (texture)
            textures->loadTexture(texture);
        return texture;
    };
    branchTexture = add(name + "_branches_" + branchFile, branchFile);
    leafTexture = add(name + "_" + branchFile, leafFile);
    textures->setTextureType("");
    if (leafTexture)
        tree->setLeafCrop(readLeafCrop(folder + leafFile));
}

// Most of a leaf card is transparent; drawing only the part whose alpha can
// pass the alpha test spares the pixels that would be thrown away.
TLeafCrop CCoreTree::readLeafCrop(const std::string& fileName)
{
    // An image that cannot be read, is not stored as A8R8G8B8 or holds fewer than width * height *
    // 4 bytes gives the default crop, since there is no alpha channel to measure in the expected
    // form.
    const std::string path = resolveGameFile(fileName, "CCoreTree");
    std::vector<uint8_t> bytes;
    std::string error;
    TImage image;
    if (path.empty() || !readImageFile(path, bytes, error) || !decodeImage(bytes.data(), bytes.size(), image, error) ||
        image.storedFormat != D3DFMT_A8R8G8B8 || image.levels.empty() ||
        image.levels[0].size() < size_t(image.info.width) * size_t(image.info.height) * 4)
        return TLeafCrop();
    // Cards show about as many pixels as their texture has texels, so only
    // the first mip levels are read: a margin of 1/40 of the side keeps what
    // a level-1 texel and its filtering neighbour bring in from beyond the
    // opaque texels. Every texel more is a ring of pixels drawn for nothing.
    const int margin = std::max(2, std::max(image.info.width, image.info.height) / 40);
    return measureLeafCrop(image.levels[0].data(), image.info.width, image.info.height, int(CTreeModel::kOpaqueAlphaTest),
                           margin);
}

// Turns the model into the vertices the two shaders read: one indexed strip for the branches, and
// for each leaf LOD an unindexed buffer with that LOD's fronds first and all the leaves after
// them. renderLeaves relies on this order.
void CCoreTree::buildGeometryCaches(TRenderContext* context)
{
    tree->setLodLevel(1.0f);
    const TTreeFile& file = tree->getFile();
    const std::vector<TTreeBranchVertex>& source = tree->getBranchVertices();
    hasBranches = !source.empty() && !file.branchStrip.empty();
    if (hasBranches) {
        TBranchVertex* out = branchVertices.create(int(source.size()));
        // The wind matrix number is multiplied by 4 because a matrix takes four shader constants:
        // matrix 3 starts 12 constants in.
        for (const TTreeBranchVertex& v : source)
            *out++ = {v.position.x, v.position.y, v.position.z, swapRedBlue(v.colour), v.u, v.v,
                      float(v.windMatrix) * 4.0f, v.windWeight};
        branchLodIndexCounts.clear();
        for (uint32_t length : file.branchLodLengths)
            branchLodIndexCounts.push_back(uint16_t(std::min<uint32_t>(length, 65535)));
        // Only the indices of the first LOD are stored. Every LOD is drawn from index 0 with its
        // own count, so a coarser one must be a leading part of this strip and no longer than the
        // first. With no lengths given, the whole strip is the only LOD.
        const int count = branchLodIndexCounts.empty() ? int(file.branchStrip.size()) : branchLodIndexCounts[0];
        if (branchLodIndexCounts.empty())
            branchLodIndexCounts.push_back(uint16_t(count));
        std::copy_n(file.branchStrip.begin(), count, branchIndices.resize(count));
    }
    const std::vector<TTreeLeaf>& leaves = tree->getLeaves();
    const std::vector<TTreeBranchVertex>& fronds = tree->getFrondVertices();
    hasLeaves = !file.leafLods.empty();
    frondLodIndexCounts.clear();
    for (uint32_t length : file.frondLodLengths)
        frondLodIndexCounts.push_back(uint16_t(std::min<uint32_t>(length, 65535 / 3 * 3)));
    hasFronds = !frondLodIndexCounts.empty() && frondLodIndexCounts[0] > 0;
    leafBuffers.clear();
    const TLeafCrop& crop = tree->getLeafCrop();
    // The card's corners in the order the shader's table numbers them, with the crop's texture
    // coordinates. `order` splits each card into the triangles 0 1 2 and 0 2 3, which makes six
    // vertices a leaf.
    const float corners[4][2] = {{crop.u1, crop.v0}, {crop.u0, crop.v0}, {crop.u0, crop.v1}, {crop.u1, crop.v1}};
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    for (size_t j = 0; j < file.leafLods.size(); ++j) {
        const TTreeLeafLod& lod = file.leafLods[j];
        auto buffer = std::make_unique<FVFBuffer<TLeafVertex>>();
        const int frondCount = getFrondLodIndexCount(int(j));
        // With 30 frond indices and 100 leaves the buffer holds 30 + 600 vertices. Every LOD's
        // buffer holds all the leaves; how many of them are drawn is decided by the layer's
        // leafCount in renderLeaves.
        const int vertexCount = frondCount + int(leaves.size() * 6);
        if (vertexCount > 0) {
            TLeafVertex* out = buffer->create(vertexCount);
            // A frond corner stands where it is: no card offset (size 0).
            for (int i = 0; i < frondCount; ++i) {
                const TTreeBranchVertex& v = fronds[file.frondTriangles[size_t(i)]];
                *out++ = {v.position.x, v.position.y, v.position.z, swapRedBlue(v.colour), v.u, v.v,
                          float(v.windMatrix) * 4.0f, v.windWeight, float(kLeafTableRegister), 0.0f};
            }
            // The last but one value picks the corner's offset from the leaf table, four entries
            // to a card and starting at 4: corner 3 of card 2 gives 15. It has to agree with the
            // table that beginLeaves sends. The LOD's size adjustment follows it.
            for (const TTreeLeaf& leaf : leaves)
                for (int corner : order)
                    *out++ = {leaf.centre.x, leaf.centre.y, leaf.centre.z, swapRedBlue(leaf.colour),
                              corners[corner][0], corners[corner][1], float(leaf.windMatrix) * 4.0f,
                              leaf.windWeight, (float(leaf.card) + 1.0f) * 4.0f + float(corner), lod.sizeAdjustment};
        }
        // A buffer is added even when it has no vertices, so that its position in the list stays
        // equal to the LOD number.
        leafBuffers.push_back(std::move(buffer));
    }
    // Without a context the data waits in memory until restoreDeviceObjects is called.
    if (context)
        restoreDeviceObjects(*context);
}

// Unrolls a strip into separate triangles, starting afresh wherever an index is repeated. The
// strip 0 1 2 2 5 5 6 7 gives 0 1 2, then 1 2 2, where the repeat ends the first piece, then 5 5 6
// and 5 6 7. The triangles without area at the joins are kept.
std::vector<uint16_t> CCoreTree::stripToTriangles(const std::vector<uint16_t>& strip)
{
    std::vector<uint16_t> triangles;
    bool restart = true;
    uint16_t a = 0, b = 0;
    size_t i = 0;
    while (i < strip.size()) {
        if (restart) {
            // A new piece needs two starting indices and a third to close a triangle. Fewer left
            // over are dropped, which also keeps the read of strip[i] below within the strip.
            if (strip.size() - i < 3)
                break;
            a = strip[i];
            b = strip[i + 1];
            i += 2;
            restart = false;
        }
        const uint16_t c = strip[i];
        triangles.insert(triangles.end(), {a, b, c});
        if (c == b)
            restart = true;
        else {
            a = b;
            b = c;
        }
        ++i;
    }
    return triangles;
}

void CCoreTree::buildCollisionMesh(TRenderContext& context)
{
    collisionMesh.reset();
    const std::vector<TTreeBranchVertex>& source = tree->getBranchVertices();
    const TTreeFile& file = tree->getFile();
    if (source.empty() || file.branchStrip.empty())
        return;
    // The collision mesh uses the branches of the first, most detailed LOD; fronds and leaves do
    // not collide.
    const size_t length = file.branchLodLengths.empty() ? file.branchStrip.size() : file.branchLodLengths[0];
    const std::vector<uint16_t> strip(file.branchStrip.begin(), file.branchStrip.begin() + long(length));
    std::vector<TPoint> points;
    points.reserve(source.size());
    // Points are copied in vertex order, so the strip's indices fit them unchanged.
    for (const TTreeBranchVertex& v : source)
        points.push_back(v.position);
    collisionMesh = std::make_unique<CollisionableMesh>();
    // A mesh that cannot be built is dropped, so code that uses it tests for null and not for a
    // half-built mesh.
    if (!collisionMesh->build(stripToTriangles(strip), points, context))
        collisionMesh.reset();
}

// Brings the object back to its state before load, and may be called when nothing is loaded. The
// destructor relies on it, so deleting a clone also passes through here.
void CCoreTree::unload()
{
    collisionMesh.reset();
    branchLodIndexCounts.clear();
    branchVertices.release();
    branchIndices.release();
    frondLodIndexCounts.clear();
    leafBuffers.clear();
    if (isClone) {
        // A clone only forgets the textures it borrowed; releasing them here would take them from
        // the parent and the other clones.
        isClone = false;
        branchTexture = leafTexture = nullptr;
    } else {
        // The clones go before the textures they point to are released.
        for (CCoreTree* clone : clones)
            delete clone;
        for (CTexture* texture : {branchTexture, leafTexture})
            if (texture && texture->isLoaded())
                texture->release();
        branchTexture = leafTexture = nullptr;
    }
    clones.clear();
    hasBranches = hasFronds = hasLeaves = false;
    tree.reset();
    currentInstance = nullptr;
    nextCloneIndex = 0;
    geometry = TTreeGeometry();
}

// The radius of the trunk: the first dimension of the last cylinder.
float CCoreTree::getCollisionRadius() const
{
    if (!checkAssertion(tree != nullptr, "CCoreTree", "_tree"))
        return 0.0f;
    const std::vector<TTreeCollisionObject>& objects = tree->getFile().collisionObjects;
    if (objects.empty())
        return 0.0f;
    float dimension = 0.0f;
    // Objects of other kinds are skipped, and each cylinder found replaces the one before it.
    for (const TTreeCollisionObject& object : objects)
        if (object.kind == 1)
            dimension = object.dimensions.x;
    // The dimension counts as a percentage of the tree's size: factor 0.5, size 20 and dimension
    // 10 give a radius of 1.
    return collisionFactor * size * dimension * 0.01f;
}

void CCoreTree::computeLodLevel(const TPoint& position, const TPoint& camera, float& lod)
{
    // The model is shared by all instances of this tree, so the instance's position has to be put
    // in before the level is worked out, and it stays there afterwards. The tree must be loaded.
    tree->setPosition(position);
    lod = tree->computeLodLevel(camera);
}

void CCoreTree::setLodLimits(float nearLimit, float farLimit)
{
    if (tree)
        tree->setLodLimits(nearLimit, farLimit);
}

void CCoreTree::writeDefinition(std::ostream& stream, const std::string& folder) const
{
    // File names are written without their folders; the reader supplies the folder again, as load
    // does.
    stream << "<tree_def name=\"" << name << "\" category=\"" << category << "\" spt_file=\"" << fileNameOf(sptFile)
           << "\" leaf_texture=\"" << fileNameOf(leafTextureFile) << "\" clones=\"" << clonesCount << "\" size=\""
           << size << "\" variance=\"" << variance << "\" collision_factor=\"" << collisionFactor << "\" />\n";
    // Besides writing the element, this refreshes the compressed cache that readTree looks for
    // first. Without a source file on disk there is nothing to make it from and the cache is left
    // alone.
    const std::string cache = resolveGameFile(cachePath(folder, sptFile), "CCoreTree");
    const std::string source = resolveGameFile(folder + sptFile, "CCoreTree");
    if (cache.empty() || source.empty() || !fileExists(source))
        return;
    // The cache is kept if it is at least as new as the tree file and can be unpacked. The
    // unpacked bytes serve only as that test; the buffer is filled again with the compressed
    // source below.
    VBytes bytes;
    // A damaged cache is made again whatever its age.
    if (fileExists(cache) && getFileTime(cache) >= getFileTime(source) && readFileAndUncompress(cache, bytes))
        return;
    if (!readFileAndCompress(source, bytes))
        return;
    std::string error;
    if (!replaceFileContents(cache, std::string(bytes.begin(), bytes.end()), error))
        logWarning("CCoreTree: cannot write the cache '%s': %s", cache.c_str(), error.c_str());
}

// An LOD outside the table, negative ones included, counts as 0 indices, which the callers take as
// nothing to draw.
int CCoreTree::getBranchLodIndexCount(int lod) const
{
    return lod >= 0 && size_t(lod) < branchLodIndexCounts.size() ? branchLodIndexCounts[size_t(lod)] : 0;
}

int CCoreTree::getFrondLodIndexCount(int lod) const
{
    return lod >= 0 && size_t(lod) < frondLodIndexCounts.size() ? frondLodIndexCounts[size_t(lod)] : 0;
}

// The instance is only pointed to, not owned. Its detail level goes into the shared model, so this
// must be called before the render methods and addRenderStatistics for each instance; null just
// clears the pointer.
void CCoreTree::setCurrentInstance(CTreeInstance* instance)
{
    currentInstance = instance;
    if (tree && instance)
        tree->setLodLevel(instance->getLodLevel());
}

void CCoreTree::setInstanceConstants() const
{
    platform::Direct3DDevice9* device = currentDevice();
    if (!device || !checkAssertion(currentInstance != nullptr, "CCoreTree", "_current_instance"))
        return;
    const TPoint& p = currentInstance->get_position();
    // The fourth value is a brightness taken from the low byte of the instance's colour: 0x80
    // gives about 0.5.
    const float values[4] = {p.x, p.y + currentInstance->getHeightOffset(), p.z,
                             float(currentInstance->getColour() & 0xFF) / 255.0f};
    device->SetVertexShaderConstantF(kInstanceRegister, values, 1);
}

// Sets the state that all instances of this tree share: texture, shader, indices and vertices.
// renderBranches sets only what differs from one instance to the next, so this has to come before
// it and again after another tree has been drawn.
void CCoreTree::beginBranches()
{
    if (branchTexture)
        branchTexture->set(0);
    if (!hasBranches)
        return;
    CEngine* engine = CEngine::instance();
    if (engine && engine->getShaders())
        engine->getShaders()->setShader(kBranchShader);
    platform::Direct3DDevice9* device = currentDevice();
    if (device) {
        branchIndices.setIndices(device);
        branchVertices.setStreamSource(device, 0);
    }
}

int CCoreTree::renderBranches()
{
    if (!tree || !hasBranches)
        return 0;
    tree->getGeometry(geometry);
    const int count = getBranchLodIndexCount(geometry.branchLod);
    // An alpha test of 0 or less means the model shows no branches at this distance, and fewer
    // than three indices make no triangle.
    if (geometry.branchAlphaTest <= 0.0f || geometry.branchLod < 0 || count < 3)
        return 0;
    setInstanceConstants();
    platform::Direct3DDevice9* device = currentDevice();
    if (!device)
        return 0;
    device->SetRenderState(D3DRS_ALPHAREF, DWORD(geometry.branchAlphaTest));
    // A strip of 200 indices makes 198 triangles. Drawing starts at index 0 for every LOD, as the
    // coarser ones are the beginning of the same strip.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, UINT(branchVertices.getVertexCount()), 0, UINT(count - 2));
    return count - 2;
}

// Unlike beginBranches this sets no shader, so the leaf shader must be made current separately.
// The vertex buffers are left to renderLeaves, because each leaf LOD has its own.
void CCoreTree::beginLeaves()
{
    if (leafTexture)
        leafTexture->set(0);
    platform::Direct3DDevice9* device = currentDevice();
    if (!device || !tree)
        return;
    const std::vector<float>& table = tree->getLeafBillboardTable();
    // Four floats fill one shader constant, so a table of 400 floats takes 100 registers.
    if (table.size() >= 4)
        device->SetVertexShaderConstantF(kLeafTableRegister, table.data(), UINT(table.size() / 4));
}

int CCoreTree::renderLeaves()
{
    if (!tree || !hasLeaves)
        return 0;
    tree->getGeometry(geometry);
    setInstanceConstants();
    platform::Direct3DDevice9* device = currentDevice();
    CEngine* engine = CEngine::instance();
    const TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    // The fronds can be switched off by a render setting; without a context to ask, they are
    // drawn.
    const bool withFronds = hasFronds && (!context || context->r_forest_fronds);
    int triangles = 0;
    // More than one layer can be active for the same tree; each is drawn from its own LOD's buffer
    // with its own alpha test.
    for (const TTreeGeometry::TLeafLayer& layer : geometry.leaves) {
        if (!layer.active || layer.lod < 0 || size_t(layer.lod) >= leafBuffers.size())
            continue;
        // The fronds of the layer's LOD lie ahead of its leaves.
        const int frondVertices = getFrondLodIndexCount(layer.lod);
        // Fronds are drawn only with the layer whose LOD they share, so they do not appear again
        // with another LOD's leaves.
        const int frondTriangles = withFronds && geometry.frondLod == layer.lod ? frondVertices / 3 : 0;
        const int count = frondTriangles + 2 * layer.leafCount;
        FVFBuffer<TLeafVertex>& buffer = *leafBuffers[size_t(layer.lod)];
        if (count == 0 || !device || !buffer.hasDeviceBuffer())
            continue;
        device->SetRenderState(D3DRS_ALPHAREF, DWORD(layer.alphaTest));
        buffer.setStreamSource(device, 0);
        // The start decides whether the fronds are included. With 30 frond vertices and 100
        // leaves, drawing starts at vertex 0 with 210 triangles, or at vertex 30 with 200 when the
        // fronds are left out.
        device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(frondVertices - 3 * frondTriangles), UINT(count));
        triangles += count;
    }
    return triangles;
}

namespace {

void countAt(std::vector<int>& instances, std::vector<int>& triangles, int lod, int count)
{
    // Both lists grow together, so they stay the same length. The LOD must not be negative: for
    // branches and fronds a count above 0 already ensures that, and for leaves the caller tests
    // it.
    if (size_t(lod) >= instances.size()) {
        instances.resize(size_t(lod) + 1, 0);
        triangles.resize(size_t(lod) + 1, 0);
    }
    instances[size_t(lod)] += 1;
    triangles[size_t(lod)] += count;
}

} // namespace

// Adds up what the model asks for at the current instance's detail level, under tests close to
// those of the render methods but without drawing. Call setCurrentInstance first. The setting that
// hides fronds is not looked at here.
void CCoreTree::addRenderStatistics(TTreeRenderStatistics& statistics)
{
    if (!tree)
        return;
    tree->getGeometry(geometry);
    statistics.trees += 1;
    const int branchIndices = getBranchLodIndexCount(geometry.branchLod);
    if (geometry.branchAlphaTest > 0.0f && branchIndices > 2)
        countAt(statistics.branchInstances, statistics.branchTriangles, geometry.branchLod, branchIndices - 2);
    const int frondIndices = getFrondLodIndexCount(geometry.frondLod);
    if (geometry.frondAlphaTest > 0.0f && frondIndices > 0)
        countAt(statistics.frondInstances, statistics.frondTriangles, geometry.frondLod, frondIndices / 3);
    for (const TTreeGeometry::TLeafLayer& layer : geometry.leaves)
        if (layer.active && layer.lod >= 0 && layer.leafCount > 0)
            countAt(statistics.leafInstances, statistics.leafTriangles, layer.lod, 2 * layer.leafCount);
    if (geometry.billboardActive)
        statistics.billboards += 1;
}

// Lets go of the device buffers but keeps the model, the LOD counts and the textures, so
// restoreDeviceObjects can bring the tree back without loading it again. The parent passes the
// call on to its clones.
void CCoreTree::releaseDeviceObjects()
{
    branchVertices.release();
    branchIndices.release();
    for (auto& buffer : leafBuffers)
        buffer->release();
    if (collisionMesh)
        collisionMesh->releaseDeviceObjects();
    for (CCoreTree* clone : clones)
        clone->releaseDeviceObjects();
}

void CCoreTree::restoreDeviceObjects(TRenderContext& context)
{
    if (!context.device)
        return;
    if (hasBranches) {
        branchVertices.restore(context);
        branchIndices.restore(context);
    }
    // Skips the empty buffers that buildGeometryCaches adds for LODs without any vertices.
    for (auto& buffer : leafBuffers)
        if (buffer->getVertexCount() > 0)
            buffer->restore(context);
    // During load this method runs from buildGeometryCaches, before the collision mesh and the
    // clones exist; both parts below then have nothing to do.
    if (collisionMesh)
        collisionMesh->restoreDeviceObjects(context);
    for (CCoreTree* clone : clones)
        clone->restoreDeviceObjects(context);
}
