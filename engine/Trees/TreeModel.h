#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Point.h"

// Our tree file ("VTRE"), written by the tree generator and read by the tree
// cores, all little-endian:
//
//   "VTRE"  uint32 version (2; version 1 ends before the fronds)
//   branch texture, leaf texture     uint16 length + bytes each
//   uint32 n   branch vertices: position (3 float), colour (uint32, kit byte
//              order: red in the low byte), u, v (float), wind matrix (uint8,
//              0..3), wind weight (float)
//   uint32 n   branch strip: uint16 indices below the vertex count
//   uint8 n    branch LODs: uint32 strip prefix length each (most detailed first)
//   uint8 n    leaf cards: width, height, turn in radians (float)
//   uint32 n   leaves: centre (3 float), colour (uint32), wind matrix (uint8),
//              wind weight (float), card (uint8)
//   uint8 n    leaf LODs: size adjustment (float), number of leaves drawn (uint32)
//   uint8 n    collision objects: kind (uint8, 1 = trunk cylinder),
//              position (3 float), dimensions (3 float)
//   uint32 n   frond vertices, laid out as branch vertices
//   uint32 n   frond triangles: uint16 indices below the frond vertex count,
//              three a triangle
//   uint8 n    frond LODs, none or one per leaf LOD (fronds are drawn with
//              the leaves): uint32 prefix length in indices each
//
// Counts are bounded (see the constants) and every index is checked, so a
// damaged file is refused whole with the reason.
struct TTreeBranchVertex {
    TPoint position;
    uint32_t colour = 0;
    float u = 0.0f, v = 0.0f;
    uint8_t windMatrix = 0;
    float windWeight = 0.0f;
};

struct TTreeLeafCard {
    float width = 1.0f, height = 1.0f, turn = 0.0f;
};

struct TTreeLeaf {
    TPoint centre;
    uint32_t colour = 0;
    uint8_t windMatrix = 0;
    float windWeight = 0.0f;
    uint8_t card = 0;
};

struct TTreeLeafLod {
    float sizeAdjustment = 1.0f;
    uint32_t leafCount = 0;
};

struct TTreeCollisionObject {
    uint8_t kind = 1;
    TPoint position;
    TPoint dimensions;
};

struct TTreeFile {
    static constexpr uint32_t kVersion = 2;
    // Version 1 files, from before fronds, are still read.
    static constexpr uint32_t kOldestVersion = 1;
    static constexpr uint32_t kMaxBranchVertices = 65535;
    static constexpr uint32_t kMaxStripIndices = 1u << 20;
    static constexpr uint32_t kMaxLeaves = 65536;
    static constexpr int kMaxLods = 16;
    // The cards' corners fill the shader registers 4..51.
    static constexpr int kMaxCards = 12;
    static constexpr int kWindMatrices = 4;

    std::string branchTexture;
    std::string leafTexture;
    std::vector<TTreeBranchVertex> branchVertices;
    std::vector<uint16_t> branchStrip;
    std::vector<uint32_t> branchLodLengths;
    std::vector<TTreeLeafCard> cards;
    std::vector<TTreeLeaf> leaves;
    std::vector<TTreeLeafLod> leafLods;
    std::vector<TTreeCollisionObject> collisionObjects;
    std::vector<TTreeBranchVertex> frondVertices;
    std::vector<uint16_t> frondTriangles;
    std::vector<uint32_t> frondLodLengths;

    // Reads this version and the earlier one (which has no fronds); false
    // with the reason in `error` for anything but a whole, sound file.
    bool read(const uint8_t* data, size_t size, std::string& error);
    std::vector<uint8_t> write() const;
};

// The part of the leaf texture a card shows, in texture coordinates (u to the
// right, v down).
struct TLeafCrop {
    float u0 = 0.0f, v0 = 0.0f;
    float u1 = 1.0f, v1 = 1.0f;
};

// The smallest crop of a width x height A8R8G8B8 image (bytes B, G, R, A)
// that holds every texel whose alpha is above `threshold`, grown by `margin`
// texels on every side so that filtered and smaller mip levels lose nothing
// at its edge; the whole image when no texel is above it.
TLeafCrop measureLeafCrop(const uint8_t* pixels, int width, int height, int threshold, int margin);

// What one geometry query answers for the tree's current level of detail.
struct TTreeGeometry {
    struct TLeafLayer {
        bool active = false;
        int lod = -1;
        int leafCount = 0;
        float alphaTest = 0.0f;
    };
    int branchLod = -1;
    float branchAlphaTest = 0.0f;
    // Fronds follow the leaves' level of detail: they are drawn with them.
    int frondLod = -1;
    float frondAlphaTest = 0.0f;
    TLeafLayer leaves[2];
    bool billboardActive = false;
};

// One tree of our tree layer: the model read from a tree file, computed once
// at its size with a seed (clones differ by their seed), its levels of detail
// chosen by distance, its leaf cards turned towards the camera and its
// billboard fade.
class CTreeModel {
public:
    // Below this level of detail the tree fades out and its billboard in.
    static constexpr float kFadeBand = 0.15f;
    static constexpr float kOpaqueAlphaTest = 84.0f;

    bool loadTree(const uint8_t* data, size_t size);
    bool loadTree(const std::string& path);
    const std::string& getError() const { return error; }

    void setTreeSize(float value, float variance);
    // Scales and turns the file's model; seed 0 is refused.
    bool compute(uint32_t seed);
    // A tree of the same file, computed apart.
    CTreeModel* clone() const;
    bool isComputed() const { return computed; }

    void setLodLimits(float nearLimit, float farLimit);
    void setPosition(const TPoint& value) { position = value; }
    const TPoint& getPosition() const { return position; }
    // Level of detail 1 (nearest) .. 0 (billboard only) for the camera.
    float computeLodLevel(const TPoint& camera) const;
    void setLodLevel(float value);
    float getLodLevel() const { return lodLevel; }
    void getGeometry(TTreeGeometry& geometry) const;
    // The billboard's fade 0..255 at a level of detail; 0 when it does not show.
    int getBillboardFade(float lod) const;

    // Turns the leaf cards to face a camera looking along `direction`.
    void setCamera(const TPoint& direction);
    // Cards cover only this part of their texture (the rest is never drawn:
    // it is below the alpha test); clones take it with them.
    void setLeafCrop(const TLeafCrop& crop) { leafCrop = crop; }
    const TLeafCrop& getLeafCrop() const { return leafCrop; }
    // Four corners (x, y, z, 0) for every card, in card order.
    const std::vector<float>& getLeafBillboardTable() const { return leafTable; }

    const TTreeFile& getFile() const { return model; }
    const std::vector<TTreeBranchVertex>& getBranchVertices() const { return branchVertices; }
    const std::vector<TTreeBranchVertex>& getFrondVertices() const { return frondVertices; }
    const std::vector<TTreeLeaf>& getLeaves() const { return leaves; }
    const std::vector<TTreeCollisionObject>& getCollisionObjects() const { return collisionObjects; }
    void getBoundingBox(float box[6]) const;
    float getBillboardWidth() const { return billboardWidth; }
    float getBillboardHeight() const { return billboardHeight; }

private:
    int lodIndex(int count) const;

    TTreeFile model;
    std::string error;
    bool loaded = false;
    bool computed = false;
    float size = 0.0f;
    float variance = 0.0f;
    int cloneSerial = 0;
    // Every clone of one tree gets its own serial, so clones differ.
    mutable int clonesMade = 0;
    float nearLod = 5.0f;
    float farLod = 200.0f;
    float lodLevel = 1.0f;
    TPoint position;
    std::vector<TTreeBranchVertex> branchVertices;
    std::vector<TTreeBranchVertex> frondVertices;
    std::vector<TTreeLeaf> leaves;
    std::vector<TTreeLeafCard> cards;
    std::vector<TTreeCollisionObject> collisionObjects;
    std::vector<float> leafTable;
    TLeafCrop leafCrop;
    float box[6] = {};
    float billboardWidth = 0.0f;
    float billboardHeight = 0.0f;
};
