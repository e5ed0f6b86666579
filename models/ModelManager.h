#pragma once
#include <map>
#include <memory>
#include <string>

#include "models/CoreModel.h"

class CModelInstance;
class CTextureManager;
struct TRenderContext;

// The skinned-model definitions that units and animated objects are made
// from, with their textures from the texture manager.
class CModelManager {
public:
    explicit CModelManager(CTextureManager& textures) : textures(textures) {}

    CTextureManager& getTextures() const { return textures; }
    // Forgets every definition (level unload).
    void clear() { skinnedCores.clear(); }
    void release() {}
    void restore(TRenderContext&) {}

    // A built core replaces an earlier one of the same name.
    void addSkinnedCore(std::unique_ptr<CCoreModel> core);
    // A new instance of the named model; null when no such core is built.
    CModelInstance* getNewInstance(const std::string& name) const;

private:
    CTextureManager& textures;
    std::map<std::string, std::unique_ptr<CCoreModel>> skinnedCores;
};
