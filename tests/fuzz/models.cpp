// Feeds arbitrary bytes as one file of a skinned character to the model
// manager: the first byte picks the file (0 the definition, 1 the .csf
// skeleton, 2 a .caf animation, 3 the .cmf mesh), the rest is its content; the
// other files are a sound two-bone character. What a loaded model answers is
// then read back; its bone volumes and skin renderers are built from what
// Cal3D took in while it loads.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include "FuzzFile.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "models/skinned/ModelManager.h"

namespace {

const char kDefinition[] = "<skeleton name=\"m\"><animation name=\"walk\" type=\"walk\" velocity=\"1 0 0\"/>"
                           "<mesh name=\"body\"/><joint bone=\"Arm R Hand\"/><behaviours><impact uses=\"walk\"/>"
                           "<step_back uses=\"walk\"/></behaviours></skeleton>";
const char* const kFiles[] = {"m/index.xml", "m/m.csf", "m/walk.caf", "m/body.cmf"};
std::string soundFiles[4];

std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void addBone(CalCoreSkeleton& skeleton, const char* name, int parent, const CalVector& at)
{
    auto* bone = new CalCoreBone(name);
    bone->setParentId(parent);
    bone->setTranslation(at);
    bone->setTranslationBoneSpace(CalVector(-at.x, -at.y, -at.z));
    bone->setCoreSkeleton(&skeleton);
    const int id = skeleton.addCoreBone(bone);
    skeleton.mapCoreBoneName(id, name);
    if (parent >= 0)
        skeleton.getCoreBone(parent)->addChildId(id);
}

// Writes the sound character with Cal3D's saver and keeps its files' bytes.
void writeSoundCharacter()
{
    std::filesystem::create_directories("m");
    CalCoreSkeletonPtr skeleton = new CalCoreSkeleton();
    addBone(*skeleton, "Root", -1, CalVector(0, 1, 0));
    addBone(*skeleton, "Arm R Hand", 0, CalVector(0.5f, 0, 0));
    CalSaver::saveCoreSkeleton(kFiles[1], skeleton.get());

    CalCoreAnimationPtr animation = new CalCoreAnimation();
    animation->setDuration(1.0f);
    auto* track = new CalCoreTrack();
    track->create();
    track->setCoreBoneId(0);
    for (float time : {0.0f, 1.0f}) {
        auto* key = new CalCoreKeyframe();
        key->create();
        key->setTime(time);
        key->setTranslation(CalVector(0, 1, time));
        key->setRotation(CalQuaternion());
        track->addCoreKeyframe(key);
    }
    animation->addCoreTrack(track);
    CalSaver::saveCoreAnimation(kFiles[2], animation.get());
    // Cal3D 0.11's core animation leaves its tracks behind when it goes.
    track->destroy();
    delete track;
    animation->getListCoreTrack().clear();

    CalCoreMeshPtr mesh = new CalCoreMesh();
    auto* submesh = new CalCoreSubmesh();
    submesh->reserve(3, 1, 1, 0);
    for (int index = 0; index < 3; ++index) {
        CalCoreSubmesh::Vertex vertex;
        vertex.position = CalVector(float(index), 1, 0);
        vertex.collapseId = -1;
        vertex.faceCollapseCount = 0;
        vertex.vectorInfluence.push_back(CalCoreSubmesh::Influence{index % 2, 1.0f});
        submesh->setVertex(index, vertex);
        submesh->setTextureCoordinate(index, 0, CalCoreSubmesh::TextureCoordinate{0.5f, 0.5f});
    }
    submesh->setFace(0, CalCoreSubmesh::Face{{0, 1, 2}});
    mesh->addCoreSubmesh(submesh);
    CalSaver::saveCoreMesh(kFiles[3], mesh.get());

    writeAll(kFiles[0], kDefinition);
    for (int kind = 0; kind < 4; ++kind)
        soundFiles[kind] = readAll(kFiles[kind]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Names in a definition stay inside the game folder: this scratch folder.
    const std::string folder = "/tmp/velmora_fuzz_models_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    writeSoundCharacter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    setWarningHandler(ignoreFuzzWarning, 0);
    const int kind = data[0] % 4;
    for (int file = 0; file < 4; ++file)
        writeAll(kFiles[file], file == kind ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1)
                                            : soundFiles[file]);
    CTextureManager textures;
    CModelManager manager(textures);
    manager.loadFile(kFiles[0]);
    for (const auto& model : manager.getLoadedModels()) {
        for (int id = 0; id < model->getAnimationCount(); ++id)
            model->getBlendTime(id, model->getAnimationCount() - 1 - id);
        for (int mesh = 0; mesh < model->getMeshCount(); ++mesh)
            model->copyTexCoords(mesh);
    }
    return 0;
}
