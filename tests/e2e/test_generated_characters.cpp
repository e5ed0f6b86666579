// The skinned characters that make_characters writes into the game's data:
// the committed files are the generator's output byte for byte, every file
// loads with Cal3D's own loaders and agrees with the skeleton, the
// definitions give every behaviour of the default table an animation, and the
// walking and running cycles carry the body exactly as far as their feet
// push it (no foot slides while it is on the ground).

#include <unistd.h>

#include <cal3d/cal3d.h>
#include <cal3d/coretrack.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/RunTool.h"
#include "common/SourceDir.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLParser.h"

namespace fs = std::filesystem;

namespace {

// The path is rooted at the source tree and not at the working directory, so the tests read the
// committed data wherever they are started from.
fs::path charactersFolder()
{
    return fs::path(sourceDir()) / "data" / "geometry" / "characters";
}

// Binary mode keeps the bytes untranslated, which the byte-for-byte comparison relies on. A file
// that cannot be opened reads as an empty string, so it shows up as a difference and not as an
// error here.
std::string readBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The folders the models index includes.
class CModelsIndex : public CXMLParser {
public:
    std::vector<std::string> folders;
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        if (name == "include")
            folders.push_back(attributes.getString("path", ""));
    }
};

struct TAnimationDef {
    std::string name;
    std::string type;
    // Only x is read by the tests. It is a speed: x times the animation's duration must equal the
    // ground covered in one cycle, and 0 marks an animation that stays in place.
    TPoint velocity;
};

// What the tests need of a character's index.xml.
class CDefinition : public CXMLParser {
public:
    std::string skeleton;
    std::string mesh;
    std::vector<TAnimationDef> animations;
    // Kept in document order, because one test requires the first table to be the default one.
    std::vector<std::string> tables;
    // Behaviour name to animation type, in the default table.
    std::map<std::string, std::string> defaults;
    std::vector<std::string> jointBones;
    int textureEffects = 0;

    // Elements are told apart by whether a behaviours element is open. Inside one, each child's
    // own name is the behaviour and its "uses" the animation type, so <impact uses="hit"/> in the
    // default table stores defaults["impact"] = "hit". That branch has to come first: otherwise a
    // behaviour sharing a name with, say, "mesh" would overwrite the mesh. Children of tables
    // other than the default are ignored.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        if (!table.empty()) {
            if (table == "default")
                defaults[name] = attributes.getString("uses", "");
        } else if (name == "skeleton") {
            skeleton = attributes.getString("name", "");
        } else if (name == "animation") {
            animations.push_back({attributes.getString("name", ""), attributes.getString("type", ""),
                                  attributes.getPoint("velocity")});
        } else if (name == "mesh") {
            mesh = attributes.getString("name", "");
        } else if (name == "joint") {
            jointBones.push_back(attributes.getString("bone", ""));
        } else if (name == "texture_effect") {
            ++textureEffects;
        } else if (name == "behaviours") {
            // A behaviours element without a config attribute counts as the default table.
            table = attributes.getString("config", "default");
            tables.push_back(table);
        }
    }
    // Only the end of the behaviours element closes the table. The end of each behaviour inside it
    // must leave the table open for the next one.
    void endElement(const std::string& name) override
    {
        if (name == "behaviours")
            table.clear();
    }

private:
    // Name of the behaviours table being parsed, empty outside of one.
    std::string table;
};

// One character as Cal3D loads it, turned about x as the game loads it (y
// up, facing +z).
struct TLoadedCharacter {
    std::string folder;
    CDefinition definition;
    // Owns the core data. A CalModel built on core.get() only borrows it, so this struct must
    // outlive the model.
    std::unique_ptr<CalCoreModel> core;
    int mesh = -1;
    // Animation name to the id Cal3D gave it on loading. The mixer and getCoreAnimation take the
    // id, not the name.
    std::map<std::string, int> animationIds;
};

// If the index yields no folders the list is empty and the loops over characters run zero times.
// The test that looks for named characters is the one that then fails.
std::vector<std::string> characterNames()
{
    CModelsIndex index;
    index.parseFile((charactersFolder() / "index.xml").string());
    return index.folders;
}

// Returns null as soon as any step fails, so a non-null result has its definition, skeleton, mesh
// and all its animations loaded. The order matters: the definition supplies the file names, and
// Cal3D refuses animations and meshes for a core model that has no skeleton yet.
std::unique_ptr<TLoadedCharacter> loadCharacter(const std::string& name)
{
    auto character = std::make_unique<TLoadedCharacter>();
    character->folder = (charactersFolder() / name).string() + "/";
    if (!character->definition.parseFile(character->folder + "index.xml"))
        return nullptr;
    // The mode is global to Cal3D's loader and applies to later loads, so it is set before the
    // skeleton. Skeleton, animations and mesh must all be turned the same way to fit together.
    CalLoader::setLoadingMode(LOADER_ROTATE_X_AXIS);
    const CDefinition& d = character->definition;
    character->core = std::make_unique<CalCoreModel>(d.skeleton);
    if (!character->core->loadCoreSkeleton(character->folder + d.skeleton + ".csf"))
        return nullptr;
    for (const TAnimationDef& animation : d.animations) {
        const int id = character->core->loadCoreAnimation(character->folder + animation.name + ".caf", animation.name);
        if (id < 0)
            return nullptr;
        character->animationIds[animation.name] = id;
    }
    character->mesh = character->core->loadCoreMesh(character->folder + d.mesh + ".cmf");
    // The move has to be spelled out: a conditional expression does not move a local implicitly,
    // and a unique_ptr cannot be copied.
    return character->mesh < 0 ? nullptr : std::move(character);
}

// Reads the packed x, y, z triple of one vertex; index 2 takes elements 6, 7 and 8. Serves
// positions and normals alike.
CalVector vertexAt(const std::vector<float>& values, size_t index)
{
    return {values[index * 3], values[index * 3 + 1], values[index * 3 + 2]};
}

TEST(GeneratedCharacters, TheCommittedFilesAreTheGeneratorsOutputByteForByte)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path data = fs::temp_directory_path() / ("velmora_characters_" + std::to_string(getpid()));
    fs::create_directories(data);
    std::string output;
    // The tool is looked up in the current directory, so the test has to be started from the
    // folder that holds make_characters.
    ASSERT_EQ(runTool((fs::current_path() / "make_characters").string() + " " + data.string(), output), 0) << output;
    const fs::path written = data / "geometry" / "characters";
    std::set<std::string> writtenFiles, committedFiles;
    for (const auto& entry : fs::recursive_directory_iterator(written)) {
        if (entry.is_regular_file())
            writtenFiles.insert(fs::relative(entry.path(), written).string());
    }
    for (const auto& entry : fs::recursive_directory_iterator(charactersFolder())) {
        // Combo tables and animation effects are written by hand beside the models.
        const std::string file = entry.path().filename().string();
        if (entry.is_regular_file() && file != "combo_table.xml" && file != "anim_effects.xml")
            committedFiles.insert(fs::relative(entry.path(), charactersFolder()).string());
    }
    // Comparing whole sets of relative paths catches both a generated file that was not committed
    // and a committed file the generator no longer writes.
    EXPECT_EQ(writtenFiles, committedFiles);
    size_t bytes = 0;
    for (const std::string& file : writtenFiles) {
        const std::string generated = readBytes(written / file);
        bytes += generated.size();
        // A plain equality inside EXPECT_TRUE keeps a failure message to the file name; EXPECT_EQ
        // would print the contents of both files.
        EXPECT_TRUE(generated == readBytes(charactersFolder() / file)) << file << " differs from the generator's output";
    }
    // 4u << 20 is 4 * 1,048,576 = 4,194,304 bytes, for all characters together.
    EXPECT_LT(bytes, 4u << 20) << "the characters stay small enough to commit";
    fs::remove_all(data);
}

TEST(GeneratedCharacters, TheModelsIndexNamesTheCharactersTheDataUses)
{
    const std::vector<std::string> names = characterNames();
    for (const char* name : {"militia", "archer", "druid", "hedge_witch", "horse"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST(GeneratedCharacters, EveryFileLoadsWithCal3DAndAgreesWithTheSkeleton)
{
    for (const std::string& name : characterNames()) {
        SCOPED_TRACE(name);
        const auto character = loadCharacter(name);
        ASSERT_TRUE(character) << CalError::getLastErrorDescription();
        EXPECT_EQ(character->definition.skeleton, name) << "model, folder and files share the lower-case name";
        CalCoreSkeleton* skeleton = character->core->getCoreSkeleton();
        const int bones = int(skeleton->getVectorCoreBone().size());
        for (const auto& [animation, id] : character->animationIds) {
            const std::list<CalCoreTrack*>& tracks = character->core->getCoreAnimation(id)->getListCoreTrack();
            EXPECT_EQ(int(tracks.size()), bones) << animation;
            for (CalCoreTrack* track : tracks)
                EXPECT_LT(track->getCoreBoneId(), bones) << animation;
        }
        for (CalCoreSubmesh* submesh : character->core->getCoreMesh(character->mesh)->getVectorCoreSubmesh()) {
            EXPECT_LT(submesh->getFaceCount(), 1500) << "low-poly";
            for (const CalCoreSubmesh::Vertex& vertex : submesh->getVectorVertex()) {
                float weights = 0;
                for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence) {
                    EXPECT_LT(influence.boneId, bones);
                    weights += influence.weight;
                }
                // Skinning adds up the bones' transforms by weight, so weights such as 0.7 and 0.3
                // must total 1. Any other sum would pull the vertex towards the model's origin or
                // push it away.
                EXPECT_NEAR(weights, 1.0f, 1e-4f);
            }
        }
        for (const std::string& bone : character->definition.jointBones)
            EXPECT_GE(skeleton->getCoreBoneId(bone), 0) << bone;
    }
}

TEST(GeneratedCharacters, TheDefaultTableComesFirstAndEveryBehaviourItMapsHasAnAnimation)
{
    for (const std::string& name : characterNames()) {
        SCOPED_TRACE(name);
        CDefinition d;
        ASSERT_TRUE(d.parseFile((charactersFolder() / name / "index.xml").string()));
        ASSERT_FALSE(d.tables.empty());
        EXPECT_EQ(d.tables.front(), "default");
        EXPECT_TRUE(d.defaults.count("impact")) << "impact is mandatory";
        EXPECT_TRUE(d.defaults.count("step_back")) << "step_back is mandatory";
        for (const auto& [behaviour, type] : d.defaults) {
            // The match is by type, not name, so several animations may serve one behaviour. The
            // type is captured through an initialiser because lambdas could not capture structured
            // bindings before C++20.
            const bool animated = std::any_of(d.animations.begin(), d.animations.end(),
                                              [&type = type](const TAnimationDef& a) { return a.type == type; });
            EXPECT_TRUE(animated) << behaviour << " uses the type " << type << ", which has no animation";
        }
        for (const TAnimationDef& animation : d.animations) {
            // Indexing inserts an empty type if the behaviour is absent, so this loop has to stay
            // after the one over defaults, which would otherwise check the inserted entry too.
            if (animation.type == d.defaults["on_destination"]) {
                EXPECT_EQ(animation.velocity.x, 0.0f) << animation.name << " stands still";
            }
        }
    }
}

// The combo table and the spells name animations that the characters have.
TEST(GeneratedCharacters, TheAnimationsThatOtherDataNamesExist)
{
    const struct {
        const char* character;
        std::vector<std::string> animations;
    } cases[] = {{"militia", {"cut_right", "cut_left", "overhead", "shield_bash", "lunge"}},
                 {"druid", {"cast_high", "cast_low", "cast_ground"}},
                 {"hedge_witch", {"cast_point"}}};
    for (const auto& c : cases) {
        CDefinition d;
        ASSERT_TRUE(d.parseFile((charactersFolder() / c.character / "index.xml").string()));
        for (const std::string& animation : c.animations) {
            EXPECT_TRUE(std::any_of(d.animations.begin(), d.animations.end(),
                                    [&](const TAnimationDef& a) { return a.name == animation; }))
                << c.character << " " << animation;
        }
    }
}

// Where every bone of a Cal3D model is at `time` of one cycle played alone
// at full weight by Cal3D's own mixer.
std::vector<CalVector> bonePositions(CalModel& model, float time)
{
    // The time is set outright, not advanced, so samples are independent and can be taken in any
    // order. It is not wrapped either: passing the full duration gives the last pose of the cycle,
    // not the first.
    model.getMixer()->setAnimationTime(time);
    model.getMixer()->updateSkeleton();
    std::vector<CalVector> positions;
    for (CalBone* bone : model.getSkeleton()->getVectorBone())
        positions.push_back(bone->getTranslationAbsolute());
    return positions;
}

// Feet are the bones named "... Foot" (a person's two, a beast's four).
TEST(GeneratedCharacters, CyclesCarryTheBodyAsFarAsTheirVelocitySaysAndPlantedFeetStayPut)
{
    int checkedCycles = 0;
    for (const std::string& name : characterNames()) {
        const auto character = loadCharacter(name);
        ASSERT_TRUE(character) << name;
        CalCoreSkeleton* skeleton = character->core->getCoreSkeleton();
        std::vector<int> feet;
        for (int bone = 0; bone < int(skeleton->getVectorCoreBone().size()); ++bone) {
            const std::string& boneName = skeleton->getCoreBone(bone)->getName();
            // The name must be longer than the five characters of " Foot", so "L Foot" matches and
            // a bare "Foot" does not.
            if (boneName.size() > 5 && boneName.compare(boneName.size() - 5, 5, " Foot") == 0)
                feet.push_back(bone);
        }
        for (const TAnimationDef& animation : character->definition.animations) {
            if (animation.velocity.x == 0.0f)
                continue;
            SCOPED_TRACE(name + " " + animation.name);
            ++checkedCycles;
            // A fresh model for each animation, so no earlier cycle is still blended into the
            // pose.
            CalModel model(character->core.get());
            const int id = character->animationIds[animation.name];
            model.getMixer()->blendCycle(id, 1.0f, 0.0f);
            // A zero-length update makes the mixer take on the full weight and work out the
            // cycle's duration, by which it scales the times set later. Without it the cycle would
            // not show in the sampled poses.
            model.update(0.0f);
            const float duration = character->core->getCoreAnimation(id)->getDuration();
            const std::vector<CalVector> start = bonePositions(model, 0.0f), end = bonePositions(model, duration);
            // Bone 0 stands for the body. At a velocity of 1.5 and a duration of 0.8 it must end
            // 1.2 away from its start, measured over the ground in x and z.
            const CalVector travel = end[0] - start[0];
            EXPECT_NEAR(std::hypot(travel.x, travel.z), animation.velocity.x * duration, 1e-3f);
            EXPECT_NEAR(travel.y, 0.0f, 1e-4f) << "a cycle ends at the height it started";
            const int samples = 100;
            std::vector<std::vector<CalVector>> track(feet.size());
            for (int k = 0; k < samples; ++k) {
                const std::vector<CalVector> pose = bonePositions(model, duration * float(k) / float(samples));
                for (size_t f = 0; f < feet.size(); ++f)
                    track[f].push_back(pose[size_t(feet[f])]);
            }
            for (size_t f = 0; f < feet.size(); ++f) {
                // Each foot's own lowest sample is its ground level, since a bone's origin need
                // not lie at height 0.
                float ground = track[f][0].y;
                for (const CalVector& p : track[f])
                    ground = std::min(ground, p.y);
                int planted = 0;
                // First sample of the current ground contact, null while the foot is in the air.
                // Later samples are compared with it and not with their neighbour, so slow drift
                // adds up: 0.001 per sample passes the 0.01 limit after ten. Lifting the foot
                // resets it, because the next contact is rightly somewhere else.
                const CalVector* landing = nullptr;
                for (const CalVector& p : track[f]) {
                    if (p.y > ground + 5e-3f) {
                        landing = nullptr;
                        continue;
                    }
                    ++planted;
                    if (!landing)
                        landing = &p;
                    EXPECT_NEAR(p.x, landing->x, 0.01f) << "foot " << f << " slides";
                    EXPECT_NEAR(p.z, landing->z, 0.01f) << "foot " << f << " slides";
                }
                // With 100 samples this asks for at least 20 on the ground, so the slide check
                // cannot pass merely because a foot hardly ever lands.
                EXPECT_GE(planted, samples / 5) << "foot " << f << " is on the ground for a fifth of the cycle";
            }
        }
    }
    // Guards against the test passing with few or no moving animations found.
    EXPECT_GE(checkedCycles, 10);
}

// At rest the characters stand on the ground, people at a person's height,
// and their faces are wound with the normals pointing out.
TEST(GeneratedCharacters, RestPoseStandsOnTheGroundWithFacesWoundOutwards)
{
    for (const std::string& name : characterNames()) {
        SCOPED_TRACE(name);
        const auto character = loadCharacter(name);
        ASSERT_TRUE(character);
        CalModel model(character->core.get());
        ASSERT_TRUE(model.attachMesh(character->mesh));
        // No animation has been blended in, so this update leaves the skeleton in its rest pose
        // and prepares the mesh for the renderer.
        model.update(0.0f);
        CalRenderer* renderer = model.getRenderer();
        ASSERT_TRUE(renderer->beginRendering());
        // The counts and buffers below refer to the selected submesh, so the selection must come
        // first, and only the first submesh of the mesh is examined.
        ASSERT_TRUE(renderer->selectMeshSubmesh(0, 0));
        std::vector<float> positions(size_t(renderer->getVertexCount()) * 3), normals(positions.size());
        std::vector<CalIndex> faces(size_t(renderer->getFaceCount()) * 3);
        renderer->getVertices(positions.data());
        renderer->getNormals(normals.data());
        renderer->getFaces(faces.data());
        renderer->endRendering();
        float low = 1e9f, high = -1e9f;
        for (size_t v = 0; v < positions.size(); v += 3) {
            // Element v + 1 is y, which is up after the rotation applied on loading.
            low = std::min(low, positions[v + 1]);
            high = std::max(high, positions[v + 1]);
        }
        EXPECT_NEAR(low, 0.0f, 0.02f);
        EXPECT_GT(high, 1.6f);
        EXPECT_LT(high, 2.3f);
        int inward = 0;
        for (size_t f = 0; f < faces.size(); f += 3) {
            const CalVector a = vertexAt(positions, size_t(faces[f])), b = vertexAt(positions, size_t(faces[f + 1]));
            const CalVector c = vertexAt(positions, size_t(faces[f + 2]));
            CalVector n;
            for (size_t k = 0; k < 3; ++k)
                n += vertexAt(normals, size_t(faces[f + k]));
            // In Cal3D % is the cross product and * the dot product. For a = (0,0,0), b = (1,0,0),
            // c = (0,1,0) the cross product is (0,0,1); with three normals of (0,0,1) the sum is
            // (0,0,3) and the result 3, so the face points outwards. Swapping b and c gives -3.
            // Only the sign matters, so the sum is not averaged. A face without area gives 0 and
            // counts as inward.
            if (((b - a) % (c - a)) * n <= 0)
                ++inward;
        }
        EXPECT_EQ(inward, 0);
    }
}

} // namespace
