// IMesh files of every version written and read back, and the reader's
// refusal of files that lie about their counts, cut short or reach outside
// their vertices.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/StaticMeshes/IMeshFile.h"

namespace {

// A body of one quad strip (material 0) and a two-index record (material 1)
// that a reader keeps out, with both coordinate sets and normals.
TIMeshBody quadBody(float lift)
{
    TIMeshBody body;
    // The lift makes each body recognisable after reading: with a lift of 20 the second vertex
    // lies at y = 21, which no other body of the full mesh has.
    body.positions = {{0, lift, 0}, {0, lift + 1, 0}, {1, lift, 0}, {1, lift + 1, 0}};
    body.uvSetCount = 2;
    body.uv0 = {0, 1, 0, 0, 1, 1, 1, 0};
    body.uv1 = {0.5f, 0.5f, 0.5f, 0.25f, 0.75f, 0.5f, 0.75f, 0.25f};
    body.normals.assign(4, TPoint(0, 0, 1));
    body.indices = {0, 1, 2, 3, 3, 2};
    // Each record is material, first index and index count. The first takes indices 0 to 3 and the
    // second starts at 4 with two more, so the counts add up to the six indices above, as the
    // reader demands.
    body.subMeshes = {{0, 0, 4}, {1, 4, 2}};
    body.textures = {"wall.tga", "_EMPTY"};
    body.hasLightmap = true;
    body.lightmap = "wall_lm.tga";
    return body;
}

// Fills every section whatever the version. Writing an older version is expected to drop the
// sections it does not have, which is how one mesh serves all versions.
TIMeshFile fullMesh(int version)
{
    TIMeshFile mesh;
    mesh.version = version;
    // The values are chosen to differ from an identity matrix at the elements checked later:
    // transformA[0] is 0.5 instead of 1, and transformB[1] is -1 instead of 0.
    for (int i = 0; i < 12; ++i) {
        mesh.transformA[i] = float(i) + 0.5f;
        mesh.transformB[i] = -float(i);
    }
    mesh.outlines = {{1, {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}}}, {2, {{5, 0, 5}, {6, 0, 5}}}};
    // The second name has 31 characters, so with its zero it exactly fills the 32 bytes of a named
    // point's name.
    mesh.namedPoints = {{"door", {1, 0, 2}, {0, 0, 3}}, {"chimney_with_a_name_of_31_chars", {0, 4, 0}, {0, 1, 0}}};
    mesh.hasCollision = true;
    mesh.collisionVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh.collisionIndices = {0, 1, 2, 2, 1, 3};
    mesh.bodies = {quadBody(0), quadBody(10), quadBody(20)};
    return mesh;
}

std::vector<uint8_t> bytesOf(const TIMeshFile& mesh)
{
    std::vector<uint8_t> bytes;
    writeIMesh(mesh, bytes);
    return bytes;
}

bool read(const std::vector<uint8_t>& bytes, TIMeshFile& mesh, std::string& error)
{
    return readIMesh(bytes.data(), bytes.size(), mesh, error);
}

// Overwrites four bytes with the lowest first: 7 becomes 7, 0, 0, 0. The value is made unsigned
// before shifting, so -1 gives four bytes of 255. The caller must leave room for four bytes at the
// offset.
void putInt(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

// Where the main body starts in a version-2 file of `fullMesh`: after the
// version and the level-of-detail count.
constexpr size_t kBodyOfVersion2 = 8;

// Sections arrive one version at a time: transformA with 3, outlines with 4, transformB with 5,
// outline kinds and named points with 6, collision with 7. A section that the version lacks must
// read back as its default, not as what the written mesh held.
TEST(IMeshFile, EveryVersionReadsBackWithTheSectionsItHas)
{
    for (int version = kIMeshMinVersion; version <= kIMeshMaxVersion; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const TIMeshFile written = fullMesh(version);
        TIMeshFile mesh;
        std::string error;
        ASSERT_TRUE(read(bytesOf(written), mesh, error)) << error;
        EXPECT_EQ(mesh.version, version);
        EXPECT_EQ(mesh.transformA[0], version >= 3 ? 0.5f : 1.0f) << "identity when the version has none";
        EXPECT_EQ(mesh.transformB[1], version >= 5 ? -1.0f : 0.0f);
        // Fatal, since the checks below index into the outlines; the named points, bodies and
        // submeshes are guarded the same way.
        ASSERT_EQ(mesh.outlines.size(), version >= 4 ? 2u : 0u);
        if (version >= 4) {
            EXPECT_EQ(mesh.outlines[0].kind, version >= 6 ? 1 : 0) << "kinds exist from version 6";
            EXPECT_EQ(mesh.outlines[1].points.size(), 2u);
            EXPECT_EQ(mesh.outlines[0].points[2].z, 2.0f);
        }
        ASSERT_EQ(mesh.namedPoints.size(), version >= 6 ? 2u : 0u);
        if (version >= 6) {
            EXPECT_EQ(mesh.namedPoints[1].name, "chimney_with_a_name_of_31_chars");
            EXPECT_EQ(mesh.namedPoints[0].direction.z, 3.0f);
        }
        EXPECT_EQ(mesh.hasCollision, version >= 7);
        EXPECT_EQ(mesh.collisionIndices.size(), version >= 7 ? 6u : 0u);
        ASSERT_EQ(mesh.bodies.size(), 3u) << "the main body and two levels of detail";
        // The last body is the one examined, because a miscounted byte in any earlier section
        // would shift everything read here.
        const TIMeshBody& lod = mesh.bodies[2];
        EXPECT_EQ(lod.positions[1].y, 21.0f);
        EXPECT_EQ(lod.uv1[2], 0.5f);
        EXPECT_EQ(lod.normals.size(), 4u);
        ASSERT_EQ(lod.subMeshes.size(), 2u);
        EXPECT_EQ(lod.subMeshes[1].firstIndex, 4);
        EXPECT_EQ(lod.subMeshes[1].indexCount, 2) << "records too short to draw are still read";
        EXPECT_EQ(lod.textures, (std::vector<std::string>{"wall.tga", "_EMPTY"}));
        EXPECT_EQ(lod.lightmap, "wall_lm.tga");
    }
}

TEST(IMeshFile, OneCoordinateSetGivesZeroLightmapCoordinates)
{
    // The bodies still hold non-zero values in uv1, so the eight zeros expected below, two for
    // each of the four vertices, cannot have come from the mesh that was written.
    TIMeshFile written = fullMesh(7);
    for (TIMeshBody& body : written.bodies)
        body.uvSetCount = 1;
    TIMeshFile mesh;
    std::string error;
    ASSERT_TRUE(read(bytesOf(written), mesh, error)) << error;
    EXPECT_EQ(mesh.bodies[0].uv1, std::vector<float>(8, 0.0f));
    EXPECT_EQ(mesh.bodies[0].uv0[0], 0.0f);
    EXPECT_EQ(mesh.bodies[0].uv0[1], 1.0f);
}

// Every prefix of a complete file is refused with a reason: nothing is read
// past the end, whatever field the cut falls in.
TEST(IMeshFile, EveryTruncationOfEveryVersionIsRefused)
{
    for (int version = kIMeshMinVersion; version <= kIMeshMaxVersion; ++version) {
        const std::vector<uint8_t> bytes = bytesOf(fullMesh(version));
        // Runs from an empty file to one byte short of the whole. The full length is left out, as
        // that file is valid.
        for (size_t length = 0; length < bytes.size(); ++length) {
            // The prefix is copied into a vector of its own size, so a read past the cut leaves
            // the buffer instead of quietly finding the rest of the good file.
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
            TIMeshFile mesh;
            std::string error;
            ASSERT_FALSE(read(cut, mesh, error)) << "version " << version << " cut at " << length;
            ASSERT_FALSE(error.empty()) << "version " << version << " cut at " << length;
        }
    }
}

TEST(IMeshFile, BrokenFilesAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> good = bytesOf(fullMesh(2));
    // Offsets in a version-2 file: body = vertex count, 4 positions (48
    // bytes), texture vertex count, uv set count, 2 x 32 bytes of uvs, normal
    // count, 48 bytes of normals, total index count, submesh count, then the
    // first record (material, index count, indices).
    const size_t vertexCount = kBodyOfVersion2;
    // The offsets build on each other: vertex count at 8, texture vertex count at 60, set count at
    // 64, normal count at 132, total index count at 184 and first index at 200. A change to
    // quadBody's vertex count moves all but the first.
    const size_t texVertexCount = vertexCount + 4 + 48;
    const size_t uvSetCount = texVertexCount + 4;
    const size_t normalCount = uvSetCount + 4 + 64;
    const size_t totalIndexCount = normalCount + 4 + 48;
    // The 16 bytes skipped are four integers: the total, the submesh count, and the first record's
    // material and index count.
    const size_t firstIndex = totalIndexCount + 16;
    // One damaged field per case: where it lies, what is written there, and a part of the message
    // that must come back. Matching the reason shows that the intended check refused the file and
    // not a later one.
    struct TCase {
        const char* what;
        size_t at;
        int32_t value;
        const char* reason;
    } cases[] = {
        {"version 1", 0, 1, "version 1 is invalid"},
        {"version 8", 0, 8, "version 8 is invalid"},
        {"negative levels of detail", 4, -1, "level-of-detail count is negative"},
        {"a lying vertex count", vertexCount, 0x7FFFFFFF, "runs past the end"},
        {"texture vertices that differ", texVertexCount, 3, "differs from the vertex count"},
        {"three coordinate sets", uvSetCount, 3, "neither 1 nor 2"},
        {"normals of another count", normalCount, 2, "neither 0 nor the vertex count"},
        {"a total the submeshes do not hold", totalIndexCount, 7, "not the total"},
        {"an index past the vertices", firstIndex, 4, "addresses no vertex"},
    };
    for (const TCase& c : cases) {
        // A fresh copy each time, so that one case's damage does not carry over into the next.
        std::vector<uint8_t> bytes = good;
        if (std::string(c.what) == "an index past the vertices")
            bytes[c.at] = uint8_t(c.value);
        else
            putInt(bytes, c.at, c.value);
        TIMeshFile mesh;
        std::string error;
        EXPECT_FALSE(read(bytes, mesh, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// Here the mesh is broken before it is written, which avoids computing offsets into the many
// sections of version 7. It relies on the writer passing inconsistent data through unchecked, so
// that the refusal comes from the reader.
TEST(IMeshFile, BrokenSectionsOfVersion7AreRefused)
{
    struct TCase {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing. Clearing
        // the collision indices leaves 0, which divides by 3, yet a mesh that claims collision
        // must still be refused for it.
        void (*breakIt)(TIMeshFile&);
        const char* reason;
    } cases[] = {
        {"a collision index past the vertices", [](TIMeshFile& m) { m.collisionIndices[4] = 9; }, "collision index 9"},
        {"collision indices not in threes", [](TIMeshFile& m) { m.collisionIndices.pop_back(); }, "multiple of 3"},
        {"no collision indices", [](TIMeshFile& m) { m.collisionIndices.clear(); }, "multiple of 3"},
        {"a named point given twice", [](TIMeshFile& m) { m.namedPoints[1].name = "door"; }, "given twice"},
        {"an empty texture name", [](TIMeshFile& m) { m.bodies[1].textures[0].clear(); }, "texture name is empty"},
        {"an empty lightmap name", [](TIMeshFile& m) { m.bodies[0].lightmap.clear(); }, "lightmap name is empty"},
    };
    for (const TCase& c : cases) {
        TIMeshFile broken = fullMesh(7);
        c.breakIt(broken);
        TIMeshFile mesh;
        std::string error;
        EXPECT_FALSE(read(bytesOf(broken), mesh, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(IMeshFile, NamesWithoutTheirZeroAreRefused)
{
    // The file ends inside the last texture name, before its zero.
    TIMeshFile mesh = fullMesh(7);
    // Without a lightmap name, the last body's final texture name is the last text in the file,
    // followed only by its zero and four more bytes.
    mesh.bodies.back().hasLightmap = false;
    std::vector<uint8_t> bytes = bytesOf(mesh);
    ASSERT_EQ(bytes[bytes.size() - 5], 0) << "the zero that ends \"_EMPTY\"";
    // Drops those four bytes and the zero, leaving the "Y" of "_EMPTY" as the last byte.
    bytes.resize(bytes.size() - 5);
    TIMeshFile read_;
    std::string error;
    EXPECT_FALSE(read(bytes, read_, error));
    EXPECT_NE(error.find("no ending zero"), std::string::npos) << error;

    // A named point's 32 bytes all taken by its name.
    bytes = bytesOf(fullMesh(7));
    const std::string name = "chimney_with_a_name_of_31_chars";
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    // The name takes bytes 0 to 30, so byte 31 is its zero. Overwriting it leaves all 32 bytes
    // without an end, and a reader that trusted the zero would run on into the next field.
    at[31] = 'x';
    EXPECT_FALSE(read(bytes, read_, error));
    // The longer phrase is needed because the error string is reused: the message left by the
    // first half concerns a texture name and would not match.
    EXPECT_NE(error.find("named point's name has no ending zero"), std::string::npos) << error;
}

TEST(IMeshFile, UnknownOutlineKindsArePlain)
{
    TIMeshFile written = fullMesh(6);
    // Kind 7 is read as 0 without refusing the file, while the second outline keeps its kind 2, so
    // only the unknown value is replaced. Version 6 is the earliest that stores kinds at all.
    written.outlines[0].kind = 7;
    TIMeshFile mesh;
    std::string error;
    ASSERT_TRUE(read(bytesOf(written), mesh, error)) << error;
    EXPECT_EQ(mesh.outlines[0].kind, 0);
    EXPECT_EQ(mesh.outlines[1].kind, 2);
}

} // namespace
