#pragma once
#include <string>

class CModelInstance;

// A skinned model's definition: skeleton, meshes and animations grouped by
// type ("idle", "walk"...). The skinned-model subsystem builds them; the
// model manager keeps them by name and makes instances from them.
class CCoreModel {
public:
    explicit CCoreModel(const std::string& name) : name(name) {}
    virtual ~CCoreModel() = default;

    const std::string& getName() const { return name; }
    // The index of the animation type of that name; -1 when there is none.
    virtual int getAnimationTypeId(const std::string& typeName) const = 0;
    // One of the type's animations, chosen at random.
    virtual int getRandomAnimation(int typeIndex) const = 0;
    // A new instance; the caller owns it.
    virtual CModelInstance* newInstance() const = 0;

private:
    std::string name;
};
