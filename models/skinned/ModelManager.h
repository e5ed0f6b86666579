#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/support/XMLParser.h"
#include "models/skinned/CoreModel.h"

class CModelInstance;
class CTextureManager;
struct TRenderContext;

// What the manager knows of a skinned model before its skeleton, meshes and
// animations are built: its skeleton element's name and collision radius.
struct TCoreModelInfo {
    std::string name;
    float collision_radius = 1.0f;
};

// The skinned-model definitions that units and animated objects are made
// from, with their textures from the texture manager. Definition files are
// read for their skeleton elements (following their "include" elements);
// files that are only indexed record the first model they define, to be read
// when that model is first asked for. Built cores make the instances.
class CModelManager : public CXMLParser {
public:
    explicit CModelManager(CTextureManager& textures) : textures(textures) {}

    CTextureManager& getTextures() const { return textures; }
    // Forgets every definition, built core and the index (level unload).
    void clear();
    void release() {}
    void restore(TRenderContext&) {}

    // Reads a definition file or models index; false when it was not read.
    bool loadFile(const std::string& path);
    // Records the file as the definition of the first model it names.
    bool indexFile(const std::string& path);

    // Names are compared in lower case. Null when the model is not loaded.
    const TCoreModelInfo* getCoreModel(const std::string& name) const;
    // The file an indexed model is read from; empty when none.
    std::string getIndexedFile(const std::string& name) const;
    const std::map<std::string, TCoreModelInfo>& getModels() const { return models; }
    // The largest collision radius of the loaded models; 0 when none is.
    float getLargestCollisionRadius() const;

    // A built core replaces an earlier one of the same name.
    void addSkinnedCore(std::unique_ptr<CCoreModel> core);
    // A new instance of the named model; null when no such core is built.
    CModelInstance* getNewInstance(const std::string& name) const;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;

private:
    void readInclude(const CXMLAttributes& attributes);

    CTextureManager& textures;
    std::map<std::string, TCoreModelInfo> models;
    std::map<std::string, std::string> definitionIndex;
    std::map<std::string, std::unique_ptr<CCoreModel>> skinnedCores;
    // The folder of the file being read, with its separator.
    std::string currentFolder;
    bool indexOnly = false;
    std::string indexedFile;
    // Includes nest at most this deep, so that a file including itself ends.
    int includeDepth = 0;
};
