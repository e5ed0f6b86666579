#include "models/skinned/ModelManager.h"

#include <algorithm>

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

namespace {

constexpr int kMaxIncludeDepth = 16;

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

void CModelManager::clear()
{
    models.clear();
    definitionIndex.clear();
    skinnedCores.clear();
}

bool CModelManager::loadFile(const std::string& path)
{
    const std::string previousFolder = currentFolder;
    currentFolder = folderOf(path);
    const bool read = parseFile(path);
    currentFolder = previousFolder;
    return read;
}

bool CModelManager::indexFile(const std::string& path)
{
    indexOnly = true;
    indexedFile = path;
    const bool read = parseFile(path);
    indexOnly = false;
    return read;
}

const TCoreModelInfo* CModelManager::getCoreModel(const std::string& name) const
{
    const auto found = models.find(lowerCase(name));
    return found == models.end() ? nullptr : &found->second;
}

std::string CModelManager::getIndexedFile(const std::string& name) const
{
    const auto found = definitionIndex.find(lowerCase(name));
    return found == definitionIndex.end() ? std::string() : found->second;
}

float CModelManager::getLargestCollisionRadius() const
{
    float largest = 0.0f;
    for (const auto& model : models)
        largest = std::max(largest, model.second.collision_radius);
    return largest;
}

void CModelManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "skeleton") {
        const std::string modelName = attributes.getString("name", "");
        const std::string key = lowerCase(modelName);
        if (indexOnly) {
            definitionIndex.emplace(key, indexedFile);
            stop();
            return;
        }
        models[key] = TCoreModelInfo{modelName, attributes.getFloat("collision_radius", 1.0f)};
    } else if (name == "include" && !indexOnly) {
        readInclude(attributes);
    }
}

void CModelManager::readInclude(const CXMLAttributes& attributes)
{
    const std::string path = attributes.getString("path", "");
    const std::string fileName = attributes.getString("filename", "");
    if (path.empty() && fileName.empty()) {
        logWarning("Invalid syntax for include element. path or name must be given");
        return;
    }
    if (includeDepth >= kMaxIncludeDepth) {
        logWarning("Models include '%s%s' nests deeper than %d files", path.c_str(), fileName.c_str(),
                   kMaxIncludeDepth);
        return;
    }
    const std::string file = resolveGameFile(
        currentFolder + (path.empty() ? "" : path + "/") + (fileName.empty() ? "index.xml" : fileName), "include");
    if (file.empty())
        return;
    // The nested file is read by a reader of its own that adds to this one's
    // models: a parser cannot read two files at once.
    CModelManager nested(textures);
    nested.includeDepth = includeDepth + 1;
    const bool read = nested.loadFile(file);
    for (const auto& model : nested.models)
        models[model.first] = model.second;
    if (!read)
        logWarning("%s", nested.getError().c_str());
}

void CModelManager::addSkinnedCore(std::unique_ptr<CCoreModel> core)
{
    if (!core)
        return;
    const std::string name = core->getName();
    skinnedCores[name] = std::move(core);
}

CModelInstance* CModelManager::getNewInstance(const std::string& name) const
{
    const auto found = skinnedCores.find(name);
    return found == skinnedCores.end() ? nullptr : found->second->newInstance();
}
