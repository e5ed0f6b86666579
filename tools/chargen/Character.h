#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BodyMesh.h"
#include "Clip.h"
#include "Painter.h"
#include "Rig.h"

// One entry of a behaviour table: the animation type a behaviour plays,
// as an action or a cycle, for one alert level or (-1) both.
struct TBehaviourUse {
    std::string behaviour;
    std::string uses;
    bool isAction = false;
    int alert = -1;
};

struct TBehaviourTable {
    std::string config;
    std::string base;
    std::vector<TBehaviourUse> uses;
};

// An animated texture effect and the mesh faces it runs on.
struct TTextureEffect {
    float speed;
    float size;
    std::vector<int> frames;
    std::vector<int> faces;
};

struct TBlendTime {
    std::string source;
    std::string target;
    float time;
};

// Everything the generator writes for one character: its skeleton, mesh,
// texture and animations, and the definition that ties them together.
struct TCharacter {
    std::string name;
    // Shared, so that the animations' pose functions keep it when the
    // character moves.
    std::shared_ptr<const CRig> rig;
    CBodyMesh mesh;
    CPainter painter{128, 1};
    std::vector<TClip> clips;
    // Attributes of the skeleton element after its name, as written.
    std::string skeletonAttributes;
    std::string cameraParams;
    std::vector<std::pair<std::string, std::string>> joints;
    std::vector<TBlendTime> blendTimes;
    std::vector<TBehaviourTable> behaviours;
    std::vector<TTextureEffect> textureEffects;
    // Damage factor of hits on a bone, by bone name; others take 1.
    std::map<std::string, float> damage;
    // The same body in another side's colours, by the name of that side's
    // army definition: written as "<name>_<side>.tga", the model's texture
    // the side's units are drawn with.
    std::vector<std::pair<std::string, CPainter>> sideTextures;
};

// The generated characters, in the order the models index lists them.
std::vector<TCharacter> makeCharacters();

// Writes a character into `folder` (its own, with the separator): the Cal3D
// skeleton, animations and mesh through Cal3D's saver, the TGA texture and
// index.xml, bones.xml and texture_effects.xml. False, with the reason on
// standard error, when a file cannot be written.
bool writeCharacter(const TCharacter& character, const std::string& folder);
