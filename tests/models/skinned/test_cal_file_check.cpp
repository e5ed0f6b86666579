#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "models/skinned/ModelFolder.h"
#include "models/skinned/cal3d/CalFileCheck.h"

namespace {

using TCheck = std::string (*)(const std::string&, int);

std::string checkSkeleton(const std::string& bytes, int)
{
    return cal3dcheck::checkSkeleton(bytes);
}

// The walker's three bones.
constexpr int kBones = 3;

std::string withInt(std::string bytes, size_t offset, int32_t value)
{
    const uint32_t raw = uint32_t(value);
    for (int byte = 0; byte < 4; ++byte)
        bytes[offset + size_t(byte)] = char((raw >> (8 * byte)) & 0xFF);
    return bytes;
}

class CalFileCheckTest : public ::testing::Test {
protected:
    CModelFolder folder{"test_cal_file_check"};
};

} // namespace

// Every file cut short is refused: no count may claim bytes that are not there.
TEST_F(CalFileCheckTest, EveryTruncationOfASoundFileIsRefused)
{
    const struct {
        const char* file;
        TCheck check;
    } kinds[] = {{"walker.csf", checkSkeleton},
                 {"walk.caf", cal3dcheck::checkAnimation},
                 {"body.cmf", cal3dcheck::checkMesh}};
    for (const auto& kind : kinds) {
        const std::string sound = folder.read(kind.file);
        ASSERT_EQ(kind.check(sound, kBones), "") << kind.file;
        for (size_t size = 0; size < sound.size(); ++size)
            EXPECT_NE(kind.check(sound.substr(0, size), kBones), "") << kind.file << " cut to " << size;
    }
}

// Fields the library trusts: counts that would size an allocation, ids that
// would index its arrays.
TEST_F(CalFileCheckTest, CountsAndIdsOutsideTheFileAreRefused)
{
    const std::string skeleton = folder.read("walker.csf");
    const std::string animation = folder.read("walk.caf");
    const std::string mesh = folder.read("body.cmf");
    // Skeleton: magic, version, bone count, then the first bone's name length
    // and name ("Root" and its terminator), 14 floats, parent, child count, child.
    const size_t firstParent = 16 + 5 + 56;
    // Animation: magic, version, duration, track count, then the first track's
    // bone id and keyframe count.
    // Mesh: magic, version, submesh count, then material, vertex count, face
    // count, level-of-detail count, spring count, coordinate set count, and
    // the first vertex's position, normal, collapse id...
    const size_t firstCollapse = 36 + 24;
    const size_t firstInfluenceBone = firstCollapse + 8 + 8 + 4;
    const struct {
        const char* what;
        std::string bytes;
        TCheck check;
    } cases[] = {
        {"other magic", std::string("CAF") + skeleton.substr(3), checkSkeleton},
        {"other version", withInt(skeleton, 4, 1200), checkSkeleton},
        {"no bones", withInt(skeleton, 8, 0), checkSkeleton},
        {"a billion bones", withInt(skeleton, 8, 1000000000), checkSkeleton},
        {"a name longer than the file", withInt(skeleton, 12, 1 << 30), checkSkeleton},
        {"an empty name", withInt(skeleton, 12, 0), checkSkeleton},
        {"a name without its terminator", skeleton.substr(0, 20) + "x" + skeleton.substr(21), checkSkeleton},
        {"a name with a zero inside", skeleton.substr(0, 18) + std::string(1, '\0') + skeleton.substr(19), checkSkeleton},
        {"a root whose parent is out of range", withInt(skeleton, firstParent, 7), checkSkeleton},
        {"a root whose parent is itself", withInt(skeleton, firstParent, 0), checkSkeleton},
        {"a child out of range", withInt(skeleton, firstParent + 8, 9), checkSkeleton},
        {"a child that is not its child", withInt(skeleton, firstParent + 8, 2), checkSkeleton},
        {"a negative child count", withInt(skeleton, firstParent + 4, -1), checkSkeleton},
        {"no duration", withInt(animation, 8, 0), cal3dcheck::checkAnimation},
        {"a duration that is no number", withInt(animation, 8, 0x7FC00000), cal3dcheck::checkAnimation},
        {"a billion tracks", withInt(animation, 12, 1000000000), cal3dcheck::checkAnimation},
        {"a track of a bone beyond the skeleton", withInt(animation, 16, kBones), cal3dcheck::checkAnimation},
        {"a track of bone -1", withInt(animation, 16, -1), cal3dcheck::checkAnimation},
        {"a billion keyframes", withInt(animation, 20, 1000000000), cal3dcheck::checkAnimation},
        {"no keyframes", withInt(animation, 20, 0), cal3dcheck::checkAnimation},
        {"a billion submeshes", withInt(mesh, 8, 1000000000), cal3dcheck::checkMesh},
        {"a billion vertices", withInt(mesh, 16, 1000000000), cal3dcheck::checkMesh},
        {"a billion faces", withInt(mesh, 20, 1000000000), cal3dcheck::checkMesh},
        {"a billion coordinate sets", withInt(mesh, 32, 1000000000), cal3dcheck::checkMesh},
        {"a collapse beyond the vertices", withInt(mesh, firstCollapse, 3), cal3dcheck::checkMesh},
        {"an influence of a bone beyond the skeleton", withInt(mesh, firstInfluenceBone, kBones), cal3dcheck::checkMesh},
        {"a face corner beyond the vertices", withInt(mesh, mesh.size() - 4, 3), cal3dcheck::checkMesh},
        {"a negative face corner", withInt(mesh, mesh.size() - 4, -2), cal3dcheck::checkMesh},
    };
    for (const auto& c : cases)
        EXPECT_NE(c.check(c.bytes, kBones), "") << c.what;
    const std::string slow = folder.read("slow.caf");
    EXPECT_EQ(cal3dcheck::checkAnimation(slow, 2), "") << "the slow turn moves the spine only";
    EXPECT_NE(cal3dcheck::checkAnimation(slow, 1), "");
    EXPECT_NE(cal3dcheck::checkMesh(mesh, 1), "") << "the body's spine vertex needs a second bone";
}
