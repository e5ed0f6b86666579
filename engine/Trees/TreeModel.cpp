/*
 * Reads and writes the binary tree format, and turns a loaded tree into a sized, turned copy ready
 * for drawing. TTreeFile::read checks counts and indices while it fills its lists, and the model
 * may be computed only after a successful load. CTreeModel keeps the file's data unchanged in
 * model, and compute derives the placed vertices, leaves, cards, box and billboard size from it,
 * so it can be run again with another seed. After that, setCamera refreshes the leaf corner table,
 * and setLodLevel steers what getGeometry reports. A clone copies the loaded file but has to be
 * computed itself.
 */
#include "engine/Trees/TreeModel.h"

#include "engine/support/FileUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

const char kMagic[4] = {'V', 'T', 'R', 'E'};

// Reads little-endian fields; any read past the end marks the reader bad.
class CByteReader {
public:
    CByteReader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool bad() const { return failed; }
    bool atEnd() const { return offset == size; }
    const uint8_t* take(size_t count)
    {
        // The offset never passes size, so the subtraction cannot wrap. Once failed is set, later
        // reads yield zeros and null, which lets callers read whole records and test bad() once at
        // the end.
        if (failed || size - offset < count) {
            failed = true;
            return nullptr;
        }
        const uint8_t* at = data + offset;
        offset += count;
        return at;
    }
    uint8_t u8()
    {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    uint16_t u16()
    {
        const uint8_t* p = take(2);
        // Bytes are combined by shifts, so the result does not depend on the machine's byte order.
        return p ? uint16_t(p[0] | p[1] << 8) : 0;
    }
    uint32_t u32()
    {
        const uint8_t* p = take(4);
        return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : 0;
    }
    float f32()
    {
        const uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, 4);
        // Infinities and NaN mark the reader bad just as a short file does, which keeps them out
        // of the later scaling and box arithmetic.
        return std::isfinite(value) ? value : (failed = true, 0.0f);
    }
    TPoint point()
    {
        // Separate declarators are evaluated in order; reading inside the constructor call's
        // arguments would leave the order of x, y and z open.
        const float x = f32(), y = f32(), z = f32();
        return TPoint(x, y, z);
    }
    std::string text()
    {
        const uint16_t length = u16();
        const uint8_t* p = take(length);
        return p ? std::string(reinterpret_cast<const char*>(p), length) : std::string();
    }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
    bool failed = false;
};

// Mirrors CByteReader field by field; a change of layout in one has to be made in the other.
class CByteWriter {
public:
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(v >> (8 * i)));
    }
    void f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void point(const TPoint& p)
    {
        f32(p.x);
        f32(p.y);
        f32(p.z);
    }
    void text(const std::string& s)
    {
        // The length field holds 16 bits, so longer text is cut to 65535 bytes, and the same limit
        // is applied to the bytes that follow.
        u16(uint16_t(std::min<size_t>(s.size(), 65535)));
        bytes.insert(bytes.end(), s.begin(), s.begin() + std::min<size_t>(s.size(), 65535));
    }
    void branchVertices(const std::vector<TTreeBranchVertex>& vertices)
    {
        u32(uint32_t(vertices.size()));
        for (const TTreeBranchVertex& v : vertices) {
            point(v.position);
            u32(v.colour);
            f32(v.u);
            f32(v.v);
            u8(v.windMatrix);
            f32(v.windWeight);
        }
    }
    void indices(const std::vector<uint16_t>& list)
    {
        u32(uint32_t(list.size()));
        for (uint16_t index : list)
            u16(index);
    }
};

// A small deterministic generator, so a seed gives the same tree everywhere.
class CSeedRandom {
public:
    explicit CSeedRandom(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {}
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Takes the low 24 bits, which a float holds exactly, so the result is at least 0 and
        // below 1.
        return float(state & 0xFFFFFF) / float(0x1000000);
    }

private:
    uint32_t state;
};

bool readBranchVertices(CByteReader& in, size_t size, const char* what, std::vector<TTreeBranchVertex>& vertices,
                        std::string& message)
{
    const uint32_t count = in.u32();
    // A vertex takes 29 bytes in the file: 12 for the position, 4 for the colour, 8 for u and v, 1
    // for the wind matrix and 4 for the weight. Checking the count against size / 29 before the
    // resize keeps a damaged count from allocating more than the file could fill.
    if (count > TTreeFile::kMaxBranchVertices || count > size / 29) {
        message = std::string("too many ") + what + " vertices";
        return false;
    }
    vertices.resize(count);
    for (TTreeBranchVertex& v : vertices) {
        v.position = in.point();
        v.colour = in.u32();
        v.u = in.f32();
        v.v = in.f32();
        v.windMatrix = in.u8();
        v.windWeight = in.f32();
        if (v.windMatrix >= TTreeFile::kWindMatrices) {
            message = std::string(what) + " vertex with a bad wind matrix";
            return false;
        }
    }
    return true;
}

bool readIndices(CByteReader& in, size_t size, const char* what, uint32_t vertexCount, std::vector<uint16_t>& indices,
                 std::string& message)
{
    const uint32_t length = in.u32();
    // Two bytes an index, so a list longer than size / 2 cannot be in the file.
    if (length > TTreeFile::kMaxStripIndices || length > size / 2) {
        message = std::string(what) + " too long";
        return false;
    }
    indices.resize(length);
    for (uint16_t& index : indices) {
        index = in.u16();
        // With no vertices even index 0 is refused, so a non-empty list implies a non-empty vertex
        // list.
        if (index >= vertexCount) {
            message = std::string(what) + " index beyond the vertices";
            return false;
        }
    }
    return true;
}

// Prefix lengths of an index list, one per level of detail.
bool readLodLengths(CByteReader& in, const char* what, size_t indexCount, std::vector<uint32_t>& lengths,
                    std::string& message)
{
    const int count = in.u8();
    if (count > TTreeFile::kMaxLods) {
        message = std::string("too many ") + what + " levels of detail";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const uint32_t length = in.u32();
        // Each length counts from the start of the list, so a level may share its indices with the
        // others but not run past the end.
        if (length > indexCount) {
            message = std::string(what) + " level of detail longer than its indices";
            return false;
        }
        lengths.push_back(length);
    }
    return true;
}

// Fronds are drawn as triangles at the leaves' levels of detail.
bool readFronds(CByteReader& in, size_t size, TTreeFile& file, std::string& message)
{
    // The order of the three calls is the order in the file, and each needs the sizes read by the
    // one before it. The short circuit stops at the first failure and keeps its message.
    if (!readBranchVertices(in, size, "frond", file.frondVertices, message) ||
        !readIndices(in, size, "frond triangle", uint32_t(file.frondVertices.size()), file.frondTriangles, message) ||
        !readLodLengths(in, "frond", file.frondTriangles.size(), file.frondLodLengths, message))
        return false;
    if (file.frondTriangles.size() % 3 != 0) {
        message = "frond triangles cut short";
        return false;
    }
    // getGeometry indexes these lengths with the leaves' level, so a non-empty list must have as
    // many entries as leafLods. That is why the leaf levels have to be read before the fronds.
    if (!file.frondLodLengths.empty() && file.frondLodLengths.size() != file.leafLods.size()) {
        message = "frond levels of detail do not match the leaves'";
        return false;
    }
    for (uint32_t length : file.frondLodLengths)
        if (length % 3 != 0) {
            message = "frond level of detail cuts a triangle";
            return false;
        }
    return true;
}

} // namespace

bool TTreeFile::read(const uint8_t* data, size_t size, std::string& message)
{
    *this = TTreeFile();
    // Starting from an empty file drops what an earlier read left; readLodLengths appends and
    // relies on that.
    CByteReader in(data, size);
    const uint8_t* magic = in.take(4);
    if (!magic || std::memcmp(magic, kMagic, 4) != 0) {
        message = "not a tree file";
        return false;
    }
    const uint32_t version = in.u32();
    if (version < kOldestVersion || version > kVersion) {
        message = "unknown tree file version";
        return false;
    }
    branchTexture = in.text();
    leafTexture = in.text();
    if (!readBranchVertices(in, size, "branch", branchVertices, message) ||
        !readIndices(in, size, "branch strip", uint32_t(branchVertices.size()), branchStrip, message) ||
        !readLodLengths(in, "branch", branchStrip.size(), branchLodLengths, message))
        return false;
    const int cardCount = in.u8();
    if (cardCount > kMaxCards) {
        message = "too many leaf cards";
        return false;
    }
    cards.resize(size_t(cardCount));
    for (TTreeLeafCard& card : cards) {
        card.width = in.f32();
        card.height = in.f32();
        card.turn = in.f32();
    }
    const uint32_t leafCount = in.u32();
    // A leaf takes 22 bytes: 12 for the centre, 4 for the colour, 1 for the wind matrix, 4 for the
    // weight and 1 for the card.
    if (leafCount > kMaxLeaves || leafCount > size / 22) {
        message = "too many leaves";
        return false;
    }
    leaves.resize(leafCount);
    for (TTreeLeaf& leaf : leaves) {
        leaf.centre = in.point();
        leaf.colour = in.u32();
        leaf.windMatrix = in.u8();
        leaf.windWeight = in.f32();
        leaf.card = in.u8();
        // The card index is used unchecked in compute, so it is checked here, against the cards
        // read before the leaves.
        if (leaf.windMatrix >= kWindMatrices || leaf.card >= cards.size()) {
            message = "leaf with a bad wind matrix or card";
            return false;
        }
    }
    const int leafLodCount = in.u8();
    if (leafLodCount > kMaxLods) {
        message = "too many leaf levels of detail";
        return false;
    }
    leafLods.resize(size_t(leafLodCount));
    for (TTreeLeafLod& lod : leafLods) {
        lod.sizeAdjustment = in.f32();
        lod.leafCount = in.u32();
        if (lod.leafCount > leafCount) {
            message = "leaf level of detail with more leaves than the tree";
            return false;
        }
    }
    collisionObjects.resize(in.u8());
    for (TTreeCollisionObject& object : collisionObjects) {
        object.kind = in.u8();
        object.position = in.point();
        object.dimensions = in.point();
    }
    // Version 1 files end here.
    if (version > 1 && !readFronds(in, size, *this, message))
        return false;
    // Short reads and non-finite numbers surface here, since the fields above were read without
    // testing each one. It comes before the atEnd test so that a short file gets the right
    // message.
    if (in.bad()) {
        message = "tree file cut short or with a bad number";
        return false;
    }
    if (!in.atEnd()) {
        message = "bytes after the end of the tree";
        return false;
    }
    return true;
}

std::vector<uint8_t> TTreeFile::write() const
{
    CByteWriter out;
    out.bytes.assign(kMagic, kMagic + 4);
    // The current version is written whatever was read, so a tree from a version 1 file gains a
    // frond section of 9 bytes: two zero 32-bit counts and one zero byte.
    out.u32(kVersion);
    out.text(branchTexture);
    out.text(leafTexture);
    out.branchVertices(branchVertices);
    out.indices(branchStrip);
    out.u8(uint8_t(branchLodLengths.size()));
    for (uint32_t length : branchLodLengths)
        out.u32(length);
    out.u8(uint8_t(cards.size()));
    for (const TTreeLeafCard& card : cards) {
        out.f32(card.width);
        out.f32(card.height);
        out.f32(card.turn);
    }
    out.u32(uint32_t(leaves.size()));
    for (const TTreeLeaf& leaf : leaves) {
        out.point(leaf.centre);
        out.u32(leaf.colour);
        out.u8(leaf.windMatrix);
        out.f32(leaf.windWeight);
        out.u8(leaf.card);
    }
    out.u8(uint8_t(leafLods.size()));
    for (const TTreeLeafLod& lod : leafLods) {
        out.f32(lod.sizeAdjustment);
        out.u32(lod.leafCount);
    }
    out.u8(uint8_t(collisionObjects.size()));
    for (const TTreeCollisionObject& object : collisionObjects) {
        out.u8(object.kind);
        out.point(object.position);
        out.point(object.dimensions);
    }
    out.branchVertices(frondVertices);
    out.indices(frondTriangles);
    out.u8(uint8_t(frondLodLengths.size()));
    for (uint32_t length : frondLodLengths)
        out.u32(length);
    return out.bytes;
}

bool CTreeModel::loadTree(const uint8_t* data, size_t length)
{
    loaded = model.read(data, length, error);
    // The derived lists still belong to the former model, so compute has to run again before they
    // fit this one.
    computed = false;
    return loaded;
}

bool CTreeModel::loadTree(const std::string& path)
{
    // Only a regular file is opened: a pipe in its place would block the game.
    std::ifstream file;
    // A negative size leaves the stream closed, and the test below then reports the path.
    if (getFileSize(path) >= 0)
        file.open(path, std::ios::binary);
    if (!file.is_open()) {
        error = "cannot open '" + path + "'";
        loaded = false;
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return loadTree(bytes.data(), bytes.size());
}

void CTreeModel::setTreeSize(float value, float sizeVariance)
{
    // Takes effect at the next compute. A size of 0 or less keeps the file's own scale.
    size = value;
    variance = sizeVariance;
}

// The model stands with its foot at the origin; the seed picks its turn about
// the vertical axis and its height within size +- variance.
bool CTreeModel::compute(uint32_t seed)
{
    if (!loaded || seed == 0) {
        error = loaded ? "seed 0" : "no tree loaded";
        return false;
    }
    // The serial shifts the seed, so a clone given the same seed as its source draws other
    // numbers; the source itself has serial 0.
    CSeedRandom random(seed + uint32_t(cloneSerial) * 7919u);
    // Height is measured up from the origin over vertices and leaf centres; parts below the origin
    // do not count.
    float height = 0.0f;
    for (const auto* vertices : {&model.branchVertices, &model.frondVertices})
        for (const TTreeBranchVertex& v : *vertices)
            height = std::max(height, v.position.y);
    for (const TTreeLeaf& leaf : model.leaves)
        height = std::max(height, leaf.centre.y);
    float scale = 1.0f;
    if (size > 0.0f && height > 0.0f)
        scale = std::max(0.05f, size + variance * (2.0f * random.next() - 1.0f)) / height;
    // The turn takes the second draw when a size is set and the first when it is not, so setting a
    // size also changes the turn for a given seed.
    const float turn = 6.2831853f * random.next();
    const float c = std::cos(turn), s = std::sin(turn);
    auto place = [&](const TPoint& p) { return TPoint((c * p.x - s * p.z) * scale, p.y * scale, (s * p.x + c * p.z) * scale); };
    // Copies start from the file's data each time, so repeated calls do not pile up scale and
    // turn.
    branchVertices = model.branchVertices;
    for (TTreeBranchVertex& v : branchVertices)
        v.position = place(v.position);
    frondVertices = model.frondVertices;
    for (TTreeBranchVertex& v : frondVertices)
        v.position = place(v.position);
    leaves = model.leaves;
    for (TTreeLeaf& leaf : leaves)
        leaf.centre = place(leaf.centre);
    cards = model.cards;
    for (TTreeLeafCard& card : cards) {
        // Only the size is scaled; the card's own turn lies in the plane facing the camera and is
        // not touched by the tree's turn.
        card.width *= scale;
        card.height *= scale;
    }
    collisionObjects = model.collisionObjects;
    for (TTreeCollisionObject& object : collisionObjects) {
        object.position = place(object.position);
        // Dimensions are lengths, not places, so they are scaled but not turned.
        object.dimensions = object.dimensions * scale;
    }
    // The limits start inside out, so the first point sets both ends. If they are still inside out
    // afterwards there was no geometry, and the box becomes all zeros.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    auto grow = [&](const TPoint& p, float reach) {
        const float q[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], q[i] - reach);
            hi[i] = std::max(hi[i], q[i] + reach);
        }
    };
    for (const auto* vertices : {&branchVertices, &frondVertices})
        for (const TTreeBranchVertex& v : *vertices)
            grow(v.position, 0.0f);
    // Leaves reach half the longer side of their scaled card in every direction, because cards
    // turn with the camera.
    for (const TTreeLeaf& leaf : leaves)
        grow(leaf.centre, 0.5f * std::max(cards[leaf.card].width, cards[leaf.card].height));
    if (lo[0] > hi[0])
        std::fill(lo, lo + 3, 0.0f), std::fill(hi, hi + 3, 0.0f);
    for (int i = 0; i < 3; ++i) {
        box[i] = lo[i];
        box[i + 3] = hi[i];
    }
    // The billboard is centred on the foot, so the farthest side in x or z sets both halves: x
    // from -2 to 3 with z within 1 gives a width of 6.
    billboardWidth = 2.0f * std::max({std::fabs(lo[0]), std::fabs(hi[0]), std::fabs(lo[2]), std::fabs(hi[2])});
    billboardHeight = hi[1];
    // Sixteen floats a card, four corners of four. The table has to be sized before setCamera,
    // which writes into it by card index.
    leafTable.assign(cards.size() * 16, 0.0f);
    setCamera(TPoint(0.0f, 0.0f, 1.0f));
    computed = true;
    return true;
}

CTreeModel* CTreeModel::clone() const
{
    // The caller owns the returned tree. It takes over the model, size, limits and leaf crop, but
    // its computed flag is cleared because the copied geometry carries the source's turn and
    // scale.
    CTreeModel* twin = new CTreeModel(*this);
    twin->cloneSerial = ++clonesMade;
    twin->clonesMade = 0;
    twin->computed = false;
    return twin;
}

TLeafCrop measureLeafCrop(const uint8_t* pixels, int width, int height, int threshold, int margin)
{
    // Starts with an empty range; right stays -1 if no texel passes, and the default crop of the
    // whole image is returned.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] <= threshold)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    TLeafCrop crop;
    if (right < 0)
        return crop;
    crop.u0 = float(std::max(0, left - margin)) / float(width);
    // One is added because right is the last texel kept and the crop ends at its far edge. With
    // width 64, texels 10 to 20 and margin 2, u runs from 8 / 64 to 23 / 64.
    crop.u1 = float(std::min(width, right + 1 + margin)) / float(width);
    crop.v0 = float(std::max(0, top - margin)) / float(height);
    crop.v1 = float(std::min(height, bottom + 1 + margin)) / float(height);
    return crop;
}

void CTreeModel::setLodLimits(float nearLimit, float farLimit)
{
    nearLod = nearLimit;
    // Keeps far above near, so computeLodLevel does not divide by zero.
    farLod = std::max(farLimit, nearLimit + 0.001f);
}

float CTreeModel::computeLodLevel(const TPoint& camera) const
{
    const float distance = (camera - position).length();
    if (distance <= nearLod)
        return 1.0f;
    if (distance >= farLod)
        return 0.0f;
    // Falls in a straight line between the limits: with 5 and 200, a distance of 102.5 gives 0.5.
    return 1.0f - (distance - nearLod) / (farLod - nearLod);
}

void CTreeModel::setLodLevel(float value)
{
    lodLevel = std::clamp(value, 0.0f, 1.0f);
}

// LOD 0 of a kind is its most detailed; the levels share out the range
// above the fade band evenly.
int CTreeModel::lodIndex(int count) const
{
    if (count == 0 || lodLevel <= 0.0f)
        return -1;
    // With three levels, a lodLevel of 0.9 gives detail 1 and index 0, 0.5 gives about 0.59 and
    // index 1, and 0.2 gives about 0.24 and index 2. The min with count - 1 catches a detail so
    // near 0 that the product reaches count.
    const float detail = std::min(1.0f, lodLevel / (1.0f - kFadeBand));
    return std::min(count - 1, int((1.0f - detail) * float(count)));
}

void CTreeModel::getGeometry(TTreeGeometry& geometry) const
{
    geometry = TTreeGeometry();
    float alphaTest = kOpaqueAlphaTest;
    // Raises the threshold from 84 towards 255 as the level drops through the fade band, so fewer
    // texels pass while the billboard comes in. Halfway, at 0.075, it is 169.5.
    if (lodLevel < kFadeBand)
        alphaTest += (255.0f - kOpaqueAlphaTest) * (1.0f - lodLevel / kFadeBand);
    geometry.branchLod = lodIndex(int(model.branchLodLengths.size()));
    geometry.branchAlphaTest = geometry.branchLod >= 0 ? alphaTest : 0.0f;
    const int leafLod = lodIndex(int(model.leafLods.size()));
    if (leafLod >= 0) {
        TTreeGeometry::TLeafLayer& layer = geometry.leaves[0];
        layer.active = true;
        layer.lod = leafLod;
        layer.leafCount = int(model.leafLods[size_t(leafLod)].leafCount);
        layer.alphaTest = alphaTest;
        // A frond length of 0 means that leaf level has no fronds, so frondLod stays -1. Only the
        // first leaf layer is ever filled.
        if (!model.frondLodLengths.empty() && model.frondLodLengths[size_t(leafLod)] > 0) {
            geometry.frondLod = leafLod;
            geometry.frondAlphaTest = alphaTest;
        }
    }
    geometry.billboardActive = getBillboardFade(lodLevel) > 0;
}

int CTreeModel::getBillboardFade(float lod) const
{
    if (lod >= kFadeBand)
        return 0;
    // Rounds to the nearest step but gives at least 1, so that inside the band the billboard
    // counts as active at once: 0.1499 would round to 0 and yields 1. At 0.075 the fade is 128, at
    // 0 it is 255.
    return std::clamp(int(255.0f * (1.0f - lod / kFadeBand) + 0.5f), 1, 255);
}

// Corners 0..3 of a card run anticlockwise from the top right, matching the
// leaf crop's corners (u1, v0), (u0, v0), (u0, v1), (u1, v1).
void CTreeModel::setCamera(const TPoint& direction)
{
    TPoint front = direction;
    front.normalize();
    TPoint right = TPoint(0.0f, 1.0f, 0.0f).cross(front);
    // Looking straight up or down leaves no horizontal right vector, so x is used.
    if (right.length() < 1e-4f)
        right = TPoint(1.0f, 0.0f, 0.0f);
    right.normalize();
    TPoint up = front.cross(right);
    up.normalize();
    // Texture u runs with x, v against y, both from the card's centre.
    const float minX = leafCrop.u0 - 0.5f, maxX = leafCrop.u1 - 0.5f;
    const float maxY = 0.5f - leafCrop.v0, minY = 0.5f - leafCrop.v1;
    const float corners[4][2] = {{maxX, maxY}, {minX, maxY}, {minX, minY}, {maxX, minY}};
    for (size_t k = 0; k < cards.size(); ++k) {
        const TTreeLeafCard& card = cards[k];
        const float c = std::cos(card.turn), s = std::sin(card.turn);
        for (int i = 0; i < 4; ++i) {
            const float x = corners[i][0] * card.width, y = corners[i][1] * card.height;
            // The corner is first rotated by the card's turn in its own plane, then laid out along
            // right and up. The result is an offset from the leaf's centre, so one table serves
            // all leaves that use the card.
            const TPoint offset = right * (c * x - s * y) + up * (s * x + c * y);
            float* at = &leafTable[k * 16 + size_t(i) * 4];
            at[0] = offset.x;
            at[1] = offset.y;
            at[2] = offset.z;
            at[3] = 0.0f;
        }
    }
}

void CTreeModel::getBoundingBox(float out[6]) const
{
    // Lowest x, y, z come first, then the highest; all are 0 until compute has run.
    std::copy(box, box + 6, out);
}
