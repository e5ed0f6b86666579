/*
 * Walks the bytes of a Cal3D skeleton, animation or mesh file record by record, without building
 * any Cal3D object, and stops at the first thing that does not fit. Each public check starts a
 * reader, passes the header through checkHeader and then consumes the records in file order. The
 * reader's position is what ties the helpers together, so each must consume exactly the bytes of
 * its record. Helpers for parts of a mesh return fragments such as "has a bad collapse id", which
 * their callers complete with the number of the record.
 */
#include "models/skinned/cal3d/CalFileCheck.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <cal3d/global.h>

namespace cal3dcheck {
namespace {

constexpr size_t INT_BYTES = 4;
constexpr size_t FLOAT_BYTES = 4;
// A bone: translation, rotation, bone-space translation and rotation.
constexpr size_t BONE_TRANSFORM_BYTES = 14 * FLOAT_BYTES;
// A keyframe: time, translation, rotation.
constexpr size_t KEYFRAME_BYTES = 8 * FLOAT_BYTES;
// A vertex before its texture coordinates: position, normal, collapse id,
// face collapse count.
constexpr size_t VERTEX_HEAD_BYTES = 6 * FLOAT_BYTES + 2 * INT_BYTES;
constexpr size_t TEXTURE_COORDINATE_BYTES = 2 * FLOAT_BYTES;
constexpr size_t INFLUENCE_BYTES = INT_BYTES + FLOAT_BYTES;
// Two vertex ids and two floats; only the ids are checked.
constexpr size_t SPRING_BYTES = 2 * INT_BYTES + 2 * FLOAT_BYTES;
constexpr size_t FACE_BYTES = 3 * INT_BYTES;
// Face indices are stored in the library's index type.
constexpr int64_t MAX_VERTICES = sizeof(CalIndex) == 2 ? 65536 : INT32_MAX;

// Reads little-endian fields, failing once anything runs past the end.
class CReader {
public:
    // Keeps a reference, so the string must outlive the reader.
    explicit CReader(const std::string& bytes) : bytes(bytes) {}

    // The position never passes the end, so this subtraction cannot wrap around.
    size_t left() const { return bytes.size() - position; }
    // Compares the count with what is left instead of adding it to the position, where a huge
    // count could overflow. A failed skip moves nothing.
    bool skip(size_t count)
    {
        if (count > left())
            return false;
        position += count;
        return true;
    }
    bool readInt(int32_t& value)
    {
        if (left() < INT_BYTES)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + position);
        // Putting the value together byte by byte works at any alignment and on any processor: the
        // bytes 01 02 00 00 give 513. The casts to unsigned keep the shift by 24 out of the sign
        // bit of an int.
        value = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        position += INT_BYTES;
        return true;
    }
    // A text stored as its length and its characters with their terminator.
    // The library's reader measures it with strlen and moves on by that
    // measure, so the terminator must be its only zero byte.
    bool skipText()
    {
        int32_t length = 0;
        // The length includes the terminator, so even an empty name has length 1. The sign is
        // tested before the cast, which would turn a negative length into a huge one.
        if (!readInt(length) || length < 1 || size_t(length) > left())
            return false;
        // The first zero byte must be the last byte of the text: with length 4, "abc" and its
        // terminator pass, but a zero in second place is found at index 1 instead of 3 and fails.
        const char* text = bytes.data() + position;
        if (std::memchr(text, '\0', size_t(length)) != text + length - 1)
            return false;
        position += size_t(length);
        return true;
    }
    // A count of records of `recordBytes` bytes each that must all be there.
    bool readCount(int32_t& count, size_t recordBytes)
    {
        // Dividing avoids the overflow that count times size could have: with 100 bytes left and
        // records of 32, a count of 3 passes and 4 fails. Where recordBytes is only the smallest
        // size of a record, this bounds the count but does not prove that the records fit, so they
        // are still tested one by one.
        return readInt(count) && count >= 0 && size_t(count) <= left() / recordBytes;
    }

private:
    const std::string& bytes;
    size_t position = 0;
};

// On success the reader stands behind the magic and the version, at byte 8.
std::string checkHeader(CReader& reader, const std::string& bytes, const char* magic)
{
    // The size is tested first because memcmp reads four bytes; it also means the skip below
    // cannot fail.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), magic, 4) != 0)
        return "not a Cal3D file of this kind";
    reader.skip(4);
    int32_t version = 0;
    if (!reader.readInt(version))
        return "truncated header";
    if (version != cal3d::CURRENT_FILE_VERSION)
        return "unsupported file version " + std::to_string(version);
    return std::string();
}

// One bone record; its parent and children are checked once all are known.
bool readBone(CReader& reader, int32_t& parent, std::vector<int32_t>& children)
{
    if (!reader.skipText())
        return false;
    int32_t childCount = 0;
    if (!reader.skip(BONE_TRANSFORM_BYTES) || !reader.readInt(parent) || !reader.readCount(childCount, INT_BYTES))
        return false;
    // The count was held against the bytes left, so the vector cannot outgrow the file and the
    // reads below cannot fail.
    children.resize(size_t(childCount));
    for (int32_t& child : children)
        reader.readInt(child);
    return true;
}

} // namespace

std::string checkSkeleton(const std::string& bytes)
{
    CReader reader(bytes);
    std::string problem = checkHeader(reader, bytes, cal3d::SKELETON_FILE_MAGIC);
    if (!problem.empty())
        return problem;
    int32_t boneCount = 0;
    // The smallest bone: a one-byte name with its length, transforms, parent
    // and child count.
    const size_t smallestBone = INT_BYTES + 1 + BONE_TRANSFORM_BYTES + 2 * INT_BYTES;
    // The smallest bone takes 4 + 1 + 56 + 8 = 69 bytes, so 690 bytes allow at most ten bones.
    // This bound has to come before the vectors below are sized by the count.
    if (!reader.readCount(boneCount, smallestBone) || boneCount < 1)
        return "bad bone count";
    std::vector<int32_t> parents(static_cast<size_t>(boneCount));
    std::vector<std::vector<int32_t>> children(static_cast<size_t>(boneCount));
    for (int32_t bone = 0; bone < boneCount; ++bone) {
        if (!readBone(reader, parents[size_t(bone)], children[size_t(bone)]))
            return "bone " + std::to_string(bone) + " runs past the end of the file or its name has no end";
    }
    // The library walks the hierarchy down from the roots by the child
    // lists and up by the parent ids: each child must name its parent back,
    // which also rules out cycles.
    for (int32_t bone = 0; bone < boneCount; ++bone) {
        // A parent of -1 marks a root. This needs a second pass, as a bone may name a parent or
        // child whose record comes later.
        const int32_t parent = parents[size_t(bone)];
        if (parent < -1 || parent >= boneCount || parent == bone)
            return "bone " + std::to_string(bone) + " has a bad parent";
        // If bone 0 lists child 2, parents[2] must be 0. As a bone has a single parent entry, two
        // different bones cannot both list it.
        for (int32_t child : children[size_t(bone)]) {
            if (child < 0 || child >= boneCount || parents[size_t(child)] != bone)
                return "bone " + std::to_string(bone) + " has a bad child";
        }
    }
    return std::string();
}

std::string checkAnimation(const std::string& bytes, int boneCount)
{
    CReader reader(bytes);
    std::string problem = checkHeader(reader, bytes, cal3d::ANIMATION_FILE_MAGIC);
    if (!problem.empty())
        return problem;
    int32_t durationBits = 0;
    if (!reader.readInt(durationBits))
        return "truncated header";
    float duration = 0.0f;
    // The reader only delivers integers; copying the bits gives the float without breaking the
    // aliasing rules.
    std::memcpy(&duration, &durationBits, sizeof duration);
    // The mixer divides by it and wraps times into it.
    if (!std::isfinite(duration) || duration <= 0.0f)
        return "bad duration";
    int32_t trackCount = 0;
    // An id, a count and one keyframe, 40 bytes: tracks without keyframes are refused below, so no
    // valid track is smaller.
    const size_t smallestTrack = 2 * INT_BYTES + KEYFRAME_BYTES;
    if (!reader.readCount(trackCount, smallestTrack) || trackCount < 1)
        return "bad track count";
    for (int32_t track = 0; track < trackCount; ++track) {
        int32_t boneId = 0;
        int32_t keyframeCount = 0;
        if (!reader.readInt(boneId) || !reader.readCount(keyframeCount, KEYFRAME_BYTES) || keyframeCount < 1)
            return "track " + std::to_string(track) + " runs past the end of the file";
        // The bone count belongs to the skeleton and not to this file, so a pass holds only for
        // skeletons with at least that many bones.
        if (boneId < 0 || boneId >= boneCount)
            return "track " + std::to_string(track) + " animates bone " + std::to_string(boneId) +
                   " of a skeleton of " + std::to_string(boneCount) + " bones";
        // Cannot fail after readCount with the exact record size. The keyframe values themselves
        // are not examined.
        reader.skip(size_t(keyframeCount) * KEYFRAME_BYTES);
    }
    return std::string();
}

namespace {

// `physical` tells that the submesh has springs, in which case each vertex ends with one more
// float.
std::string checkVertex(CReader& reader, int32_t vertexCount, int32_t mapCount, bool physical, int boneCount)
{
    int32_t collapseId = 0;
    int32_t influenceCount = 0;
    // The conditions run from left to right in the order of the fields in the file, so they must
    // not be rearranged.
    if (!reader.skip(6 * FLOAT_BYTES) || !reader.readInt(collapseId) || !reader.skip(INT_BYTES) ||
        !reader.skip(size_t(mapCount) * TEXTURE_COORDINATE_BYTES) || !reader.readCount(influenceCount, INFLUENCE_BYTES))
        return "runs past the end of the file";
    // Besides the vertices of this submesh, -1 is accepted.
    if (collapseId < -1 || collapseId >= vertexCount)
        return "has a bad collapse id";
    for (int32_t influence = 0; influence < influenceCount; ++influence) {
        int32_t boneId = 0;
        // The results need no test here: readCount has found room for all the influences.
        reader.readInt(boneId);
        reader.skip(FLOAT_BYTES);
        if (boneId < 0 || boneId >= boneCount)
            return "is influenced by bone " + std::to_string(boneId) + " of a skeleton of " +
                   std::to_string(boneCount) + " bones";
    }
    if (physical && !reader.skip(FLOAT_BYTES))
        return "runs past the end of the file";
    return std::string();
}

// Tests every read, so callers need not have proved that `count` indices are there. Springs pass 2
// at a time, the faces of a submesh all at once.
std::string checkIndices(CReader& reader, int32_t count, int32_t vertexCount)
{
    for (int32_t index = 0; index < count; ++index) {
        int32_t vertex = 0;
        if (!reader.readInt(vertex))
            return "runs past the end of the file";
        if (vertex < 0 || vertex >= vertexCount)
            return "names vertex " + std::to_string(vertex) + " of " + std::to_string(vertexCount);
    }
    return std::string();
}

std::string checkSubmesh(CReader& reader, int boneCount)
{
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    int32_t lodCount = 0;
    int32_t springCount = 0;
    int32_t mapCount = 0;
    const size_t smallestVertex = VERTEX_HEAD_BYTES + INT_BYTES;
    // All counts stand together ahead of the records, so each is held against the same remaining
    // bytes. They may fit singly and still not together, which is why the loops below test again.
    if (!reader.skip(INT_BYTES) || !reader.readCount(vertexCount, smallestVertex) || !reader.readCount(faceCount, FACE_BYTES) ||
        !reader.readInt(lodCount) || !reader.readCount(springCount, SPRING_BYTES) ||
        !reader.readCount(mapCount, TEXTURE_COORDINATE_BYTES))
        return "header runs past the end of the file";
    if (vertexCount > MAX_VERTICES)
        return "too many vertices for the index type";
    // Bounds the coordinates of all vertices together, dividing twice so that no product can
    // overflow: 80000 bytes for 1000 vertices allow 80000 / 1000 / 8 = 10 maps.
    if (vertexCount > 0 && size_t(mapCount) > reader.left() / size_t(vertexCount) / TEXTURE_COORDINATE_BYTES)
        return "texture coordinates run past the end of the file";
    for (int32_t vertex = 0; vertex < vertexCount; ++vertex) {
        const std::string problem = checkVertex(reader, vertexCount, mapCount, springCount > 0, boneCount);
        if (!problem.empty())
            return "vertex " + std::to_string(vertex) + " " + problem;
    }
    for (int32_t spring = 0; spring < springCount; ++spring) {
        std::string problem = checkIndices(reader, 2, vertexCount);
        if (problem.empty() && !reader.skip(2 * FLOAT_BYTES))
            problem = "runs past the end of the file";
        if (!problem.empty())
            return "spring " + std::to_string(spring) + " " + problem;
    }
    // The faces follow the springs and are read as one run of indices, three to a face.
    const std::string problem = checkIndices(reader, 3 * faceCount, vertexCount);
    return problem.empty() ? problem : "face " + problem;
}

} // namespace

std::string checkMesh(const std::string& bytes, int boneCount)
{
    CReader reader(bytes);
    std::string problem = checkHeader(reader, bytes, cal3d::MESH_FILE_MAGIC);
    if (!problem.empty())
        return problem;
    int32_t submeshCount = 0;
    // The header of six integers alone, so a submesh without vertices or faces is accepted.
    const size_t smallestSubmesh = 6 * INT_BYTES;
    if (!reader.readCount(submeshCount, smallestSubmesh) || submeshCount < 1)
        return "bad submesh count";
    for (int32_t submesh = 0; submesh < submeshCount; ++submesh) {
        // The reader is shared: the next submesh begins where this one ended, so nothing after a
        // failed one could be read sensibly.
        problem = checkSubmesh(reader, boneCount);
        if (!problem.empty())
            return "submesh " + std::to_string(submesh) + " " + problem;
    }
    return std::string();
}

} // namespace cal3dcheck
