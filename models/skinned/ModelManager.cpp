/*
 * Reads XML definitions of skinned characters into core models and hands out instances of them.
 * Files can first be indexed, which only notes the file that defines a skeleton name; the full
 * read then happens when a model of that name is first asked for. During a full read the parser
 * calls startElement and endElement, and a skeleton element makes its model current, so that the
 * elements inside it fill that model until its end tag prepares it for drawing. The current model,
 * folder, bone section and behaviours table are shared by the readers, so elements depend on what
 * was opened before them.
 */
#include "models/skinned/ModelManager.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include <cal3d/loader.h>

#include "engine/Engine/Engine.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/render/TextureManager.h"
#include "engine/math/Random.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/SkinRendererBatchPass.h"

namespace {

// The bone section that fills both lists.
constexpr int BOTH_BONE_LISTS = 3;
// Includes nest at most this deep.
constexpr int MAX_INCLUDE_DEPTH = 16;
// Passenger joints take the slots after the hands and the shield; a model
// with more passengers than this is not one the game can seat.
constexpr int MAX_PASSENGER = 64;
constexpr float RADIANS_PER_DEGREE = 0.0174533f;

// Does nothing without an engine or when the engine keeps no registry of used files.
void registerUsedFile(const std::string& path)
{
    CEngine* engine = CEngine::instance();
    if (engine && engine->getUsedFiles())
        engine->getUsedFiles()->registerFile(path);
}

// Keeps the slash at the end, since modelFile appends names to it directly: "data/orc/orc.xml"
// gives "data/orc/", and a bare "orc.xml" gives "./".
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The names data files give in lower case: files on disk are expected so.
std::string lowerString(const CXMLAttributes& attributes, const char* name)
{
    return toLower(attributes.getString(name, ""));
}

// The slot that the bone's name suggests: " R " right hand, " L " left
// hand, "Shield" the shield; -1 for none.
int guessJointSlot(const std::string& bone)
{
    // The first match wins: a name with both " R " and "Shield" is a right hand. The spaces on
    // both sides are part of the test, so a name that ends in " R" does not match.
    if (bone.find(" R ") != std::string::npos)
        return JOINT_RIGHT_HAND;
    if (bone.find(" L ") != std::string::npos)
        return JOINT_LEFT_HAND;
    if (bone.find("Shield") != std::string::npos)
        return JOINT_SHIELD;
    return -1;
}

// The n of a bone named "Passenger n" (n a whole number, nothing after it);
// -1 when the name is not of that form.
int passengerNumber(const std::string& bone)
{
    const std::string prefix = "Passenger ";
    if (bone.compare(0, prefix.size(), prefix) != 0 || bone.size() == prefix.size())
        return -1;
    const std::string digits = bone.substr(prefix.size());
    // Digits alone, and three at most, keep std::stoi from throwing on text or on a number too
    // large for an int. "Passenger 064" gives 64, "Passenger 65" passes here but is over
    // MAX_PASSENGER and gives -1, and "Passenger 1000" stops here.
    if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int number = std::stoi(digits);
    return number <= MAX_PASSENGER ? number : -1;
}

// Reads whole numbers parted by white space and stops at the first thing that is not one: "0 1 2 x
// 3" gives 0, 1, 2. Empty text gives an empty sequence.
std::vector<int32_t> readSequence(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<int32_t> frames;
    int32_t frame = 0;
    while (stream >> frame)
        frames.push_back(frame);
    return frames;
}

} // namespace

// Starting with both lists lets a bone read outside any section reach the short-distance and the
// long-distance list alike.
CModelManager::CModelManager(CTextureManager& textures) : textures(textures), boneSection(BOTH_BONE_LISTS) {}

CModelManager::~CModelManager()
{
    clear();
}

// modelsByName holds plain pointers to models that loadedModels owns, so the two must be emptied
// together. Instances hold a reference to their core model and must not be used after this.
void CModelManager::clear()
{
    modelsByName.clear();
    loadedModels.clear();
    meshNames.clear();
    definitionIndex.clear();
}

bool CModelManager::loadFile(const std::string& path)
{
    // Our characters are modelled with z up; the game's y is up.
    CalLoader::setLoadingMode(LOADER_ROTATE_X_AXIS);
    // Includes call loadFile again from within the parse. Putting the folder back afterwards, also
    // when the read failed, lets the rest of the including file resolve its names against its own
    // folder.
    const std::string previousFolder = currentFolder;
    currentFolder = folderOf(path);
    const bool read = readNested(path);
    currentFolder = previousFolder;
    return read;
}

// Parses with indexOnly set, so startElement acts on skeleton elements alone and no model is made.
// It goes straight to parseFile: includes are not followed here, so neither the folder nor the
// list of open files is needed.
bool CModelManager::indexFile(const std::string& path)
{
    indexOnly = true;
    indexedFile = path;
    const bool read = parseFile(path);
    indexOnly = false;
    return read;
}

// Reads a file while keeping it on the openFiles stack, which shows both cycles and depth. A
// skipped file counts as read (true), so the including file goes on and the caller does not report
// a parse error. The same file may be read again once it has been closed; only an include of a
// file still open is refused.
bool CModelManager::readNested(const std::string& path)
{
    if (std::find(openFiles.begin(), openFiles.end(), path) != openFiles.end()) {
        logWarning("ModelManager: '%s' includes itself; the include is skipped", path.c_str());
        return true;
    }
    // With a limit of 16, the sixteenth open file is still read and the seventeenth is skipped.
    // The bones.xml that readMesh opens counts as a level too.
    if (int(openFiles.size()) >= MAX_INCLUDE_DEPTH) {
        logWarning("ModelManager: '%s' nests deeper than %d files; it is skipped", path.c_str(), MAX_INCLUDE_DEPTH);
        return true;
    }
    openFiles.push_back(path);
    const bool read = parseFile(path);
    openFiles.pop_back();
    return read;
}

// Finds loaded models only and ignores case, as the map's keys are in lower case; loadCoreModel is
// the one that reads a file on demand.
CCoreModel* CModelManager::getCoreModel(const std::string& name) const
{
    const auto found = modelsByName.find(toLower(name));
    return found == modelsByName.end() ? nullptr : found->second;
}

// The name is looked up as given, and the index holds the lower-case names that readSkeleton
// enters. Empty when no indexed file defines it.
std::string CModelManager::getIndexedFile(const std::string& name) const
{
    const auto found = definitionIndex.find(name);
    return found == definitionIndex.end() ? std::string() : found->second;
}

std::vector<std::string> CModelManager::getModelNames() const
{
    // The set merges names that are both indexed and loaded, and returns them sorted.
    std::set<std::string> names;
    for (const auto& indexed : definitionIndex)
        names.insert(indexed.first);
    for (const auto& loaded : modelsByName)
        names.insert(loaded.first);
    return std::vector<std::string>(names.begin(), names.end());
}

// Registers a model built elsewhere and takes ownership of it. If the name is taken, the new model
// answers to it from now on, while the old one stays in loadedModels so that its instances keep a
// valid core.
void CModelManager::addSkinnedCore(std::unique_ptr<CCoreModel> model)
{
    // The name and the pointer must be taken before the move below empties `model`.
    modelsByName[toLower(model->getName())] = model.get();
    loadedModels.push_back(std::move(model));
}

// Mesh names in the order they were loaded. An unknown model gives a shared empty list, so the
// returned reference is valid either way.
const std::vector<std::string>& CModelManager::getMeshNames(const std::string& modelName) const
{
    static const std::vector<std::string> none;
    const auto found = meshNames.find(modelName);
    return found == meshNames.end() ? none : found->second;
}

// Covers loaded models only, so the result can grow as more are loaded on demand; 0 while there
// are none.
float CModelManager::getLargestCollisionRadius() const
{
    float largest = 0.0f;
    for (const auto& model : modelsByName)
        largest = std::max(largest, model.second->getCollisionRadius());
    return largest;
}

// Returns the loaded model or reads its indexed file first. The result of loadFile is not needed:
// the second lookup tells whether the file really defined the model, and gives null if not.
CCoreModel* CModelManager::loadCoreModel(const std::string& name)
{
    if (CCoreModel* model = getCoreModel(name))
        return model;
    const std::string file = getIndexedFile(name);
    if (!file.empty())
        loadFile(file);
    return getCoreModel(name);
}

// Loads the core model if needed and returns an instance with scale, mesh, first cycle and texture
// already chosen. Null after a warning when the model is unknown or cannot make an instance.
CModelInstance* CModelManager::getNewInstance(const std::string& name)
{
    CCoreModel* model = loadCoreModel(name);
    if (!model) {
        logWarning("Error on getNewInstance(%s): Skeleton not defined", name.c_str());
        return nullptr;
    }
    CModelInstance* instance = model->newInstance();
    if (!instance) {
        logWarning("Error on getNewInstance(%s): Can't create model", name.c_str());
        return nullptr;
    }
    prepareInstance(*model, *instance);
    return instance;
}

void CModelManager::prepareInstance(CCoreModel& model, CModelInstance& instance)
{
    instance.setScale(model.getRandomScale());
    instance.setMeshIndex(0);
    // The first animation in the file is the starting cycle, and an instance's first cycle starts
    // at once without a fade. A model without animations starts none.
    if (model.getAnimationCount() > 0)
        instance.blendCycle(0, 0.0f);
    const int textureCount = int(model.getTextures().size());
    TRenderContext* context = textures.getRenderContext();
    // Setting a texture needs a render context, and a count of zero would make the remainder below
    // divide by zero.
    if (textureCount == 0 || !context)
        return;
    // The remainder turns the random number into an index: with 3 textures, 7 picks texture 1.
    // Models with random textures disabled take the first.
    instance.setTexture(model.isRandomTextureDisabled() ? 0 : randomNumber() % textureCount, *context);
}

// Draws through loadedModels rather than the name map, so a model whose name was taken over by a
// later one is still drawn for the instances it has. Each model is drawn with its first texture,
// or null when it has none, and the counts the pass returns are added up.
int CModelManager::renderBatchedModels(TRenderContext& context)
{
    CEngine* engine = CEngine::instance();
    CSkinRendererBatchPass pass(context, engine ? engine->getShaders() : nullptr);
    int registers = 0;
    for (const auto& model : loadedModels) {
        const std::vector<CTexture*>& modelTextures = model->getTextures();
        registers += pass.drawModel(modelTextures.empty() ? nullptr : modelTextures.front(), model->getRenderers());
    }
    return registers;
}

// Names in a definition are relative to the folder of the file being read. Callers take an empty
// result as a file that could not be found.
std::string CModelManager::modelFile(const std::string& name) const
{
    return resolveGameFile(currentFolder + name, "ModelManager");
}

// The order of the tests matters. An open behaviours table gets every element first, even one
// named like ours; skeleton comes before the indexOnly test because indexing needs it; and a
// texture counts as a model's own only while a model is current. An include inside a skeleton
// leaves the model current, so the included file can go on filling it.
void CModelManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (currentTable) {
        currentTable->startElement(name, attributes);
        return;
    }
    if (name == "skeleton")
        readSkeleton(attributes);
    else if (indexOnly)
        return;
    else if (name == "include")
        readInclude(attributes);
    else if (name == "texture" && !currentModel)
        readOutsideTexture(attributes);
    else if (currentModel)
        readModelElement(name, attributes);
}

void CModelManager::readModelElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "camera_params")
        readCameraParams(attributes);
    else if (name == "animation")
        readAnimation(attributes);
    else if (name == "blend_time")
        readBlendTime(attributes);
    else if (name == "texture_effect")
        readTextureEffect(attributes);
    else if (name == "mesh")
        readMesh(attributes);
    else if (name == "texture")
        readModelTexture(attributes);
    else if (name == "joint")
        readJoint(attributes);
    else if (name == "bone")
        readBone(attributes);
    else if (name == "behaviours")
        readBehaviours(attributes);
    else if (name == "short_distance_bones")
        boneSection = CCoreModel::SHORT_DISTANCE_BONES;
    else if (name == "long_distance_bones")
        boneSection = CCoreModel::LONG_DISTANCE_BONES;
}

// The end of behaviours is tested first, as it is what closes the table; other end tags inside an
// open table are ignored here.
void CModelManager::endElement(const std::string& name)
{
    if (name == "behaviours") {
        currentTable = nullptr;
    } else if (currentTable) {
        return;
    } else if (name == "skeleton") {
        finishSkeleton();
    } else if (name == "model_bones") {
        // The bone entries just read may have changed the volumes, so the bounds are computed
        // anew. Only here does the section go back to both lists: a bone that follows the end of
        // short_distance_bones still goes to the short list.
        if (currentModel)
            currentModel->computeBoneBounds();
        boneSection = BOTH_BONE_LISTS;
    }
}

void CModelManager::readInclude(const CXMLAttributes& attributes)
{
    const std::string path = lowerString(attributes, "path");
    const std::string fileName = lowerString(attributes, "filename");
    if (path.empty() && fileName.empty()) {
        logWarning("Invalid syntax for include element. path or name must be given");
        return;
    }
    // A path alone means its index.xml, so "orc" gives "orc/index.xml"; with both attributes the
    // file name replaces index.xml, and a file name alone lies in the current folder.
    const std::string file =
        modelFile((path.empty() ? "" : path + "/") + (fileName.empty() ? std::string("index.xml") : fileName));
    if (!file.empty() && !loadFile(file))
        logWarning("%s", getError().c_str());
}

// A name already known wins and its file name is not looked at. Otherwise the file must exist
// before the texture is added. With `load` false the texture is only registered, and its image is
// left for later. Null when the name is unknown and no usable file is given.
CTexture* CModelManager::findOrAddTexture(std::string name, const std::string& fileName, bool load)
{
    if (CTexture* known = textures.findTexture(name))
        return load ? textures.getTexture(name) : known;
    if (fileName.empty())
        return nullptr;
    const std::string file = modelFile(fileName);
    if (file.empty() || !fileExists(file))
        return nullptr;
    CTexture* texture = textures.addTexture(name, file, true);
    if (texture && load)
        textures.loadTexture(texture);
    return texture;
}

void CModelManager::readOutsideTexture(const CXMLAttributes& attributes)
{
    const std::string name = lowerString(attributes, "name");
    const std::string fileName = lowerString(attributes, "filename");
    if (!findOrAddTexture(name, fileName, true))
        logWarning("Can't create texture '%s' from filename '%s'", name.c_str(), fileName.c_str());
}

// While indexing, only notes the file under the skeleton's name. Otherwise it builds the model and
// makes it current only after its skeleton file has loaded; on an earlier return the model is
// dropped and never registered.
void CModelManager::readSkeleton(const CXMLAttributes& attributes)
{
    const std::string name = lowerString(attributes, "name");
    if (indexOnly) {
        // emplace keeps the first entry, so of two indexed files with the same skeleton name the
        // earlier one counts. Parsing stops here, so only the first skeleton of a file gets into
        // the index.
        definitionIndex.emplace(name, indexedFile);
        stop();
        return;
    }
    auto model = std::make_unique<CCoreModel>(name, &textures);
    model->setFolder(currentFolder);
    model->setClass(attributes.getString("class", ""));
    const std::string skeletonFile = modelFile(name + ".csf");
    if (skeletonFile.empty())
        return;
    registerUsedFile(skeletonFile);
    std::string error;
    if (!model->loadSkeleton(skeletonFile, error)) {
        logWarning("Error loading core skeleton from %s: %s", skeletonFile.c_str(), error.c_str());
        return;
    }
    model->setSkeletonOffset(attributes.getFloat("offset_z", 0.0f));
    swapFaces = attributes.getBool("swap_faces", true);
    currentModel = model.get();
    // The plain pointer is stored before ownership moves into loadedModels. A second definition
    // takes the name over, and the first model stays alive for its instances.
    modelsByName[name] = currentModel;
    loadedModels.push_back(std::move(model));
    applySkeletonAttributes(*currentModel, attributes);
    // Kept for the animations of this skeleton: readAnimation uses it where an animation gives no
    // rotation speed.
    defaultRotationSpeed = attributes.getFloat("default_rotation_speed", 5.0f);
}

// Must run after the skeleton has loaded, because bone_to_aim is looked up among its bones. Absent
// attributes get the defaults given here, and little_collision_radius falls back to the collision
// radius rather than to a fixed number.
void CModelManager::applySkeletonAttributes(CCoreModel& model, const CXMLAttributes& attributes)
{
    const float collisionRadius = attributes.getFloat("collision_radius", 1.0f);
    model.setRadii(attributes.getFloat("radius", 1.0f), collisionRadius,
                   attributes.getFloat("little_collision_radius", collisionRadius));
    model.setDefaultBlendTime(attributes.getFloat("blend_time", 0.1f));
    model.setScale(attributes.getFloat("scale", 1.0f), attributes.getFloat("scale_variance", 0.0f));
    model.setShadowSize(attributes.getFloat("shadow_size_x", 1.0f), attributes.getFloat("shadow_size_z", 1.0f));
    model.setDisableRandomTexture(attributes.getBool("disable_random_texture", false));
    model.setIdleTimes(attributes.getFloat("min_idle_time", 15.0f), attributes.getFloat("max_idle_time", 30.0f));
    const std::string boneToAim = attributes.getString("bone_to_aim", "");
    if (boneToAim.empty())
        return;
    const int bone = model.getBoneId(boneToAim);
    if (bone < 0)
        logWarning("ModelManager: bone_to_aim '%s' names no bone of skeleton '%s'; bone %d is aimed at",
                   boneToAim.c_str(), model.getName().c_str(), model.getBoneToAim());
    else
        model.setBoneToAim(bone);
}

void CModelManager::readCameraParams(const CXMLAttributes& attributes)
{
    TCameraParams params;
    params.minDistance = attributes.getFloat("min_distance", 3.5f);
    params.maxDistance = attributes.getFloat("max_distance", 75.0f);
    params.optimalDistance = attributes.getFloat("optimal_distance", 4.0f);
    params.heightRatio = attributes.getFloat("height_ratio", 1.25f);
    // Without the attribute, only models of class "light_vehicle" take the focus. The class is
    // compared as written in the skeleton element, case included.
    params.getFocusWhenRided =
        attributes.getBool("get_focus_when_rided", currentModel->getClass() == "light_vehicle");
    currentModel->setCameraParams(params);
}

void CModelManager::readAnimation(const CXMLAttributes& attributes)
{
    CCoreModel& model = *currentModel;
    const std::string name = lowerString(attributes, "name");
    const std::string type = lowerString(attributes, "type");
    // One file may serve several types: a name already in use is registered with its type added,
    // so a second "walk" of type "run" becomes "walk-run". The file read is still walk.caf.
    const std::string registeredName = model.getAnimationId(name) >= 0 ? name + "-" + type : name;
    const std::string file = modelFile(name + ".caf");
    if (file.empty())
        return;
    registerUsedFile(file);
    std::string error;
    const int id = model.loadAnimation(file, registeredName, error);
    if (id < 0) {
        logWarning("Error loading core animation with type '%s' from file '%s': %s\r\nMaybe combination of animation "
                   "and type is already defined.",
                   type.c_str(), file.c_str(), error.c_str());
        return;
    }
    // An animation past the limit is loaded by now but gets no entry through addAnimation.
    if (id >= CCoreModel::MAX_ANIMATIONS) {
        logWarning("Too many animations defined for a single character '%s'", model.getName().c_str());
        return;
    }
    const TPoint velocity = attributes.getPoint("velocity");
    TAnimationInfo info;
    info.velocityX = velocity.x;
    // Zero, also when the attribute is missing, means the skeleton's default rotation speed, and
    // negative values are the way to ask for none: with the default of 5, y = 0 gives 5, y = 3
    // gives 3 and y = -1 gives 0.
    info.velocityY = velocity.y == 0.0f ? defaultRotationSpeed : std::max(velocity.y, 0.0f);
    info.velocityZ = velocity.z;
    info.extraDamageLevels = attributes.getInt("extra_damage_levels", 0);
    info.timeFactor = attributes.getFloat("time_factor", 1.0f);
    info.startRange = attributes.getFloat("start_range", -1.0f);
    info.endRange = attributes.getFloat("end_range", -1.0f);
    info.autoblock = attributes.getBool("autoblock", false);
    info.rotationAllowedStart = attributes.getFloat("rotation_allowed_start", -1.0f);
    info.rotationAllowedEnd = attributes.getFloat("rotation_allowed_end", -1.0f);
    model.addAnimation(id, registeredName, type, info);
}

// A pair without a time gets the model's default blend time, which applySkeletonAttributes has set
// from the skeleton element.
void CModelManager::readBlendTime(const CXMLAttributes& attributes)
{
    currentModel->setBlendTime(lowerString(attributes, "source"), lowerString(attributes, "target"),
                               attributes.getFloat("time", currentModel->getDefaultBlendTime()));
}

void CModelManager::readTextureEffect(const CXMLAttributes& attributes)
{
    TTextureEffectDef effect;
    effect.speed = attributes.getFloat("speed", 1.0f);
    effect.size = attributes.getFloat("size", 0.125f);
    effect.vertical = attributes.getBool("is_vertical", false);
    effect.frames = readSequence(attributes.getString("seq", ""));
    currentModel->addTextureEffect(effect);
}

void CModelManager::readMesh(const CXMLAttributes& attributes)
{
    const std::string name = lowerString(attributes, "name");
    const std::string file = modelFile(name + ".cmf");
    if (file.empty())
        return;
    registerUsedFile(file);
    std::string error;
    if (currentModel->loadMesh(file, error) < 0) {
        logWarning("Error loading core mesh from %s.cmf: %s", (currentFolder + name).c_str(), error.c_str());
        return;
    }
    // Entered only after the mesh has loaded, so failed meshes leave no gap in the list.
    meshNames[currentModel->getName()].push_back(name);
    // The new mesh changes what the volumes must enclose, so they are computed before bones.xml
    // adjusts them.
    currentModel->computeBoneBounds();
    const std::string bones = modelFile("bones.xml");
    if (bones.empty())
        return;
    // bones.xml is optional, so a missing one is not reported; the reporting must be switched on
    // again for the files that follow. readNested is used instead of loadFile because the file
    // lies in the current folder, and its entries go to the current model.
    setReportMissingFile(false);
    readNested(bones);
    setReportMissingFile(true);
}

void CModelManager::readModelTexture(const CXMLAttributes& attributes)
{
    const std::string name = lowerString(attributes, "name");
    const std::string fileName = lowerString(attributes, "filename");
    if (!fileName.empty())
        registerUsedFile(modelFile(fileName));
    // The type applies to textures added from here on, so it is reset right after the lookup,
    // before either outcome is handled, to keep it off textures outside models.
    textures.setTextureType("models");
    // Loaded once the model's definition is read.
    CTexture* texture = findOrAddTexture(name, fileName, false);
    textures.setTextureType("");
    if (texture)
        currentModel->addTexture(texture);
    else
        logWarning("Texture with name %s not defined in skeleton '%s'. Specify a filename attribute or verify the list "
                   "of defined textures in the file textures.xml",
                   name.c_str(), currentModel->getName().c_str());
}

// Binds a bone to a joint slot. A valid type attribute decides first, then a passenger name, then
// the slot guessed from the bone's name: "Bip01 L Hand" with type "rhand" is a right hand. An
// unknown type is no error as long as the name gives a slot.
void CModelManager::readJoint(const CXMLAttributes& attributes)
{
    CCoreModel& model = *currentModel;
    const std::string bone = attributes.getString("bone", "");
    const char* skeleton = model.getName().c_str();
    const int boneId = model.getBoneId(bone);
    if (boneId < 0) {
        logWarning("Can't find bone '%s' in skeleton '%s'", bone.c_str(), skeleton);
        return;
    }
    int slot = guessJointSlot(bone);
    const std::string type = lowerString(attributes, "type");
    if (type == "rhand") {
        slot = JOINT_RIGHT_HAND;
    } else if (type == "lhand") {
        slot = JOINT_LEFT_HAND;
    } else if (type == "shield") {
        slot = JOINT_SHIELD;
    } else if (bone.find("Passenger") != std::string::npos) {
        // Passenger slots follow the fixed ones, so "Passenger 2" takes JOINT_FIRST_PASSENGER + 2.
        // A bad number is refused here, since the -1 would land on the slot before the passengers.
        const int passenger = passengerNumber(bone);
        if (passenger < 0) {
            logWarning("While loading bone '%s' at skeleton '%s'\r\nPassenger must specify a number as 'Passenger 1'",
                       bone.c_str(), skeleton);
            return;
        }
        slot = JOINT_FIRST_PASSENGER + passenger;
    } else if (slot < 0) {
        logWarning("While loading bone '%s' at skeleton '%s'\r\n<joint> must specify attribute type or bone name "
                   "contain ' R '/' L '/'Head'. Valid types are: 'lhand', 'rhand' or 'head'.",
                   bone.c_str(), skeleton);
        return;
    }
    if (!model.setJointBone(slot, boneId))
        logWarning("While loading bone '%s' at skeleton '%s'\r\n<joint> type %d redefined", bone.c_str(), skeleton,
                   slot);
}

void CModelManager::readBone(const CXMLAttributes& attributes)
{
    CCoreModel& model = *currentModel;
    const int id = attributes.getInt("id", -1);
    const int boneCount = model.getBoneCount();
    if (id < 0 || id >= boneCount) {
        logWarning("Bone id %d out of range (only %d bones defined) while reading bones of model %s", id, boneCount,
                   model.getName().c_str());
        return;
    }
    // The loop relies on the short-distance constant coming before the long-distance one with no
    // other list between them. A list that has no volume for this bone is passed over.
    for (int list = CCoreModel::SHORT_DISTANCE_BONES; list <= CCoreModel::LONG_DISTANCE_BONES; ++list) {
        if (boneSection != BOTH_BONE_LISTS && boneSection != list)
            continue;
        if (TBoneParams* params = model.findBoneParams(list, id))
            params->read(attributes);
    }
}

// Opens the table that startElement then feeds until the end of the behaviours element. The
// model's "default" table must come first, and each config may be declared once; a refused one
// leaves currentTable unset.
void CModelManager::readBehaviours(const CXMLAttributes& attributes)
{
    CCoreModel& model = *currentModel;
    std::string config = attributes.getString("config", "");
    std::string base = attributes.getString("base", "");
    if (config.empty())
        config = "default";
    if (base.empty())
        base = "default";
    if (config != "default" && !model.hasBehavioursTable("default")) {
        logWarning("You should declare a default behaviour before declaring behaviours %s", config.c_str());
        return;
    }
    if (model.hasBehavioursTable(config)) {
        logWarning("Behaviour Table %s already defined!", config.c_str());
        return;
    }
    // Fetched before the base is checked, because the first table is "default" with base "default"
    // and must be found as its own base.
    currentTable = &model.getBehavioursTable(config);
    if (!model.hasBehavioursTable(base)) {
        logWarning("Behaviour Table base %s is not defined!", base.c_str());
        return;
    }
    CBehavioursTable& table = *currentTable;
    // The base is copied before this element's own settings are applied, so that they override it.
    // A table that is its own base has nothing to copy.
    if (base != config)
        table.copyContent(model.getBehavioursTable(base));
    const std::string defaultUses = attributes.getString("default_uses", "");
    if (!defaultUses.empty())
        table.applyDefaultUses(defaultUses);
    // Set after the copy, so a missing attribute gives the default written here and not the base's
    // value.
    table.aproximation = attributes.getFloat("aproximation", 2.0f);
    table.shortDistance = attributes.getFloat("short_distance", 0.3f);
    // Files give degrees and the table holds radians: the default of 90 becomes about 1.5708.
    table.selfRotationThresholdBots = attributes.getFloat("self_rotation_threshold_bots", 90.0f) * RADIANS_PER_DEGREE;
    table.selfRotationThresholdPlayers =
        attributes.getFloat("self_rotation_threshold_players", 60.0f) * RADIANS_PER_DEGREE;
}

// Runs at the skeleton's end tag, when its meshes and bones have all been read. There is no
// current model when the skeleton failed to load. Clearing it makes later texture elements count
// as outside ones again.
void CModelManager::finishSkeleton()
{
    if (!currentModel)
        return;
    currentModel->prepareRenderData(swapFaces);
    currentModel = nullptr;
}
