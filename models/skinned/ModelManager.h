#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/support/XMLParser.h"
#include "models/skinned/CoreModel.h"

class CModelInstance;
class CTextureManager;
struct TRenderContext;

// The skinned-model definitions of the running level and their reader.
// Definition files (one folder per character: index.xml naming the Cal3D
// skeleton, animations and meshes, textures, joints, blend times, behaviour
// tables; bones.xml beside it) are read whole by loadFile, or only indexed
// by indexFile so that a model is read the first time an instance of it is
// asked for. The manager owns every model it read until clear (the level's
// unloading); instances refer to their model and must not outlive that.
//
// Reading keeps three things between elements: the model whose
// "skeleton" element is open, the behaviour table whose "behaviours" element
// is open (its children go to the table), and the bone section ("short_
// distance_bones", "long_distance_bones" or both). Includes and bones.xml are
// read by the same reader, so they fill the open model.
class CModelManager : public CXMLParser {
public:
    explicit CModelManager(CTextureManager& textures);
    ~CModelManager() override;
    CModelManager(const CModelManager&) = delete;
    CModelManager& operator=(const CModelManager&) = delete;

    CTextureManager& getTextures() const { return textures; }
    // Deletes every model and forgets the index (level unload).
    void clear();
    // The device hooks: each model's skin renderers follow the device
    // themselves, so nothing is left to do here.
    void release() {}
    void restore(TRenderContext&) {}

    // Reads a definition file; false when it is missing or not well formed.
    bool loadFile(const std::string& path);
    // Records the file as the definition of the first model it names, to be
    // read when that model is first asked for.
    bool indexFile(const std::string& path);

    // The loaded model of that name, compared in lower case; null when it is
    // not loaded. Never loads.
    CCoreModel* getCoreModel(const std::string& name) const;
    // The same, reading the model's indexed definition first when it is not
    // loaded yet; null when there is no such model.
    CCoreModel* loadCoreModel(const std::string& name);
    // A new instance of the named model, reading its indexed definition
    // first when it is not loaded (the index is looked up with the name as
    // given). Null, after a warning, when there is no such model.
    CModelInstance* getNewInstance(const std::string& name);
    // The file an indexed model is read from; empty when none.
    std::string getIndexedFile(const std::string& name) const;
    // The names of the models indexed or read, each once, in name order.
    std::vector<std::string> getModelNames() const;
    // Every model read, in load order (a model replaced by a later one of
    // the same name stays until clear).
    const std::vector<std::unique_ptr<CCoreModel>>& getLoadedModels() const { return loadedModels; }
    // Keeps a model built elsewhere as if it had been read (it replaces a
    // loaded one of the same name).
    void addSkinnedCore(std::unique_ptr<CCoreModel> model);
    // The meshes read for the model, in file order.
    const std::vector<std::string>& getMeshNames(const std::string& modelName) const;
    // The largest collision radius of the loaded models; 0 when none is.
    float getLargestCollisionRadius() const;

    // Draws the instances every model's skin renderers collected during the
    // frame, in load order, with one shader selection for all of them;
    // answers the constant registers drawn.
    int renderBatchedModels(TRenderContext& context);

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

private:
    // Scale, first cycle and texture of a new instance.
    void prepareInstance(CCoreModel& model, CModelInstance& instance);
    // Reads a file with this reader, refusing one already being read.
    bool readNested(const std::string& path);
    void readModelElement(const std::string& name, const CXMLAttributes& attributes);
    void readInclude(const CXMLAttributes& attributes);
    void readOutsideTexture(const CXMLAttributes& attributes);
    void readSkeleton(const CXMLAttributes& attributes);
    void applySkeletonAttributes(CCoreModel& model, const CXMLAttributes& attributes);
    void readCameraParams(const CXMLAttributes& attributes);
    void readAnimation(const CXMLAttributes& attributes);
    void readBlendTime(const CXMLAttributes& attributes);
    void readTextureEffect(const CXMLAttributes& attributes);
    void readMesh(const CXMLAttributes& attributes);
    void readModelTexture(const CXMLAttributes& attributes);
    void readJoint(const CXMLAttributes& attributes);
    void readBone(const CXMLAttributes& attributes);
    void readBehaviours(const CXMLAttributes& attributes);
    void finishSkeleton();
    // The texture of that name, made from folder + file name when the
    // manager does not know it yet; null when neither works.
    CTexture* findOrAddTexture(std::string name, const std::string& fileName, bool load);
    // The file as the definition names it, inside the game folder; empty
    // (after a warning) when it lies outside.
    std::string modelFile(const std::string& name) const;

    CTextureManager& textures;
    CCoreModel* currentModel = nullptr;
    CBehavioursTable* currentTable = nullptr;
    // 0 short-distance list, 1 long-distance list, BOTH_BONE_LISTS both.
    int boneSection;
    // The folder of the file being read, with its separator.
    std::string currentFolder;
    bool swapFaces = false;
    bool indexOnly = false;
    std::string indexedFile;
    std::map<std::string, std::string> definitionIndex;
    // Turning speed of animations that give none; set by each skeleton.
    float defaultRotationSpeed = 5.0f;
    std::map<std::string, CCoreModel*> modelsByName;
    std::vector<std::unique_ptr<CCoreModel>> loadedModels;
    std::map<std::string, std::vector<std::string>> meshNames;
    // The files being read, outermost first.
    std::vector<std::string> openFiles;
};
