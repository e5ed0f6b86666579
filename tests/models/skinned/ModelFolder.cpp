/*
 * Writes the walker and two small meshes to disk as Cal3D files, so that tests can load a
 * character folder through the normal reader. The constructor does it all: the base class supplies
 * the folder, a temporary core model is built and saved, and only the files outlive it.
 */
#include "models/skinned/ModelFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <cal3d/coremodel.h>
#include <cal3d/saver.h>

#include "models/skinned/CalTestModels.h"

namespace {

using caltest::TWalker;

// Indexed by animation id, so the order must match the addAnimation calls in buildWalker;
// otherwise a motion would be saved under another's name.
const char* const kAnimations[] = {"walk", "idle", "sway", "slow", "swing", "step_back"};

// Bound to one bone with full weight; x and y double as texture coordinates.
caltest::TVertex vertex(float x, float y, float z, int bone)
{
    return {CalVector(x, y, z), {{bone, 1.0f}}, x, y};
}

} // namespace

CModelFolder::CModelFolder(const std::string& name) : DataScratchFolder(name)
{
    CalCoreModel model("walker");
    caltest::buildWalker(model);
    const int body = caltest::addMesh(model,
                                      {vertex(-0.2f, 0.8f, 0.0f, TWalker::root), vertex(0.2f, 0.8f, 0.0f, TWalker::root),
                                       vertex(0.0f, 1.8f, 0.1f, TWalker::spine)},
                                      {0, 1, 2});
    const int arm = caltest::addMesh(
        model, {vertex(0.5f, 1.5f, 0.0f, TWalker::arm), vertex(0.9f, 1.5f, 0.0f, TWalker::arm), vertex(0.7f, 1.6f, 0.0f, TWalker::arm)},
        {0, 1, 2});
    CalSaver::saveCoreSkeleton(path + "walker.csf", model.getCoreSkeleton());
    for (int id = 0; id < int(std::size(kAnimations)); ++id)
        CalSaver::saveCoreAnimation(path + kAnimations[id] + ".caf", model.getCoreAnimation(id));
    CalSaver::saveCoreMesh(path + "body.cmf", model.getCoreMesh(body));
    CalSaver::saveCoreMesh(path + "arm.cmf", model.getCoreMesh(arm));
}

// Binary mode keeps the bytes unchanged. A file that can't be opened gives an empty string.
std::string CModelFolder::read(const std::string& name) const
{
    std::ifstream file(path + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Replaces an existing target; a missing source throws.
void CModelFolder::copy(const std::string& from, const std::string& to) const
{
    std::filesystem::copy_file(path + from, path + to, std::filesystem::copy_options::overwrite_existing);
}
