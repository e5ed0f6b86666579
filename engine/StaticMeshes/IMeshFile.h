#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Point.h"

// The IMesh file: one static mesh as an exporter writes it. Little-endian,
// no signature but the version (2 to 7), no gaps between fields:
//
//   int32   version
//   v>=3    transformA: 12 floats (a 4 x 3 matrix, row by row)
//   v>=4    int32 outline count; per outline: [v>=6 int32 kind] int32 point
//           count, points x 3 floats
//   v>=5    transformB: 12 floats
//   v>=6    int32 named point count; per point: 32-byte zero-ended name,
//           position and direction (3 floats each)
//   v>=7    uint8 has collision; when set: int32 vertex count, vertices x 3
//           floats, int32 index count, indices x uint16 (a triangle list)
//   int32   level-of-detail count
//   body    the mesh, then one body per level of detail, finest first
//
// A body: int32 vertex count, positions; int32 texture vertex count (equal to
// the vertex count), int32 uv set count (1 or 2), the sets (u, v per vertex);
// int32 normal count (0 or the vertex count), normals; int32 total index
// count, int32 submesh count, per submesh int32 material, int32 index count,
// indices x uint16 (one triangle strip); int32 texture count, zero-ended
// names ("_EMPTY" for none); int32 lightmap count, and one zero-ended name
// when it is not 0.
//
// The reader trusts nothing: every count is checked against the bytes left,
// every index against the vertices it addresses, every name for its ending
// zero, before anything is sized from it. A file that breaks a rule is
// refused as a whole with the reason.

enum class EOutlineKind { Plain = 0, Blocking = 1, BotLimiter = 2 };

struct TIMeshOutline {
    // Kinds other than 1 and 2 count as plain, as do outlines of files before
    // version 6.
    int kind = 0;
    std::vector<TPoint> points;
};

struct TIMeshNamedPoint {
    std::string name;
    TPoint position;
    TPoint direction;
};

struct TIMeshSubMeshRecord {
    int material = 0;
    // Where the record's strip starts in the body's index list.
    int firstIndex = 0;
    int indexCount = 0;
};

struct TIMeshBody {
    std::vector<TPoint> positions;
    int uvSetCount = 1;
    // Two coordinate pairs per vertex: the first set, then the second (the
    // lightmap set, zeros when the file has one set).
    std::vector<float> uv0;
    std::vector<float> uv1;
    std::vector<TPoint> normals;
    std::vector<uint16_t> indices;
    std::vector<TIMeshSubMeshRecord> subMeshes;
    std::vector<std::string> textures;
    bool hasLightmap = false;
    std::string lightmap;
};

struct TIMeshFile {
    int version = 7;
    // 4 x 3, row by row; the identity when the version has none.
    float transformA[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float transformB[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::vector<TIMeshOutline> outlines;
    std::vector<TIMeshNamedPoint> namedPoints;
    bool hasCollision = false;
    std::vector<TPoint> collisionVertices;
    std::vector<uint16_t> collisionIndices;
    // The main body first, then the levels of detail.
    std::vector<TIMeshBody> bodies;
};

constexpr int kIMeshMinVersion = 2;
constexpr int kIMeshMaxVersion = 7;
// The stored size of a named point's name, ending zero included.
constexpr int kIMeshPointNameSize = 32;
// No exported scenery comes near this; a larger file is refused unread.
constexpr int kIMeshMaxFileSize = 64 * 1024 * 1024;

// Reads a whole file. False with the reason in `error` ("" for a file that
// cannot be opened); `mesh` is then unspecified.
bool readIMeshFile(const std::string& path, TIMeshFile& mesh, std::string& error);
bool readIMesh(const uint8_t* data, size_t size, TIMeshFile& mesh, std::string& error);

// Writes the fields that `mesh.version` has; the others are left out.
// Submesh records take their indices from the body's index list.
void writeIMesh(const TIMeshFile& mesh, std::vector<uint8_t>& bytes);
bool writeIMeshFile(const std::string& path, const TIMeshFile& mesh);
