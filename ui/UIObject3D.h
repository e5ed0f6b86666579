#pragma once
#include <memory>
#include <string>

#include "engine/math/Point.h"
#include "ui/Container.h"

class CAnimatedMeshInstance;
class CMeshInstance;
class CModelInstance;

namespace UI {

// What a control learns about the named point of the object its parent shows.
enum class ENamedPoint {
    NO_MESH_PARENT, // the parent shows no mesh and no animated mesh
    FOUND,
    MISSING, // reported already
};

// The named point of the mesh or animated mesh that the control's parent
// shows, in world space. A missing point is reported with the warning the
// 3D children and the particles control share.
ENamedPoint findParentNamedPoint(const CControl& control, const std::string& pointName, TPoint& position,
                                 TPoint& direction);

// A 3D object of a viewport: the value of its element makes the object each
// time the screen is shown, and it may stand on a named point of the mesh
// its parent shows, moved by its offset. Children of a 3D object are drawn
// after it, with the viewport's camera.
class CUIObject3D : public CContainer {
public:
    void readAttributes(const CXMLAttributes& attributes) override;
    void show() override;
    void unloadResources() override;

    // The point of the object's own mesh; false when it shows none or the
    // mesh has no such point.
    virtual bool findNamedPoint(const std::string& pointName, TPoint& position, TPoint& direction) const;

    const std::string& getNamedPoint() const { return namedPoint; }
    const TPoint& getOffset() const { return offset; }

protected:
    virtual void deleteInstance() = 0;
    virtual void setObjectPosition(const TPoint& position) = 0;
    // Puts a new object on the parent's named point, when it has one.
    void placeOnNamedPoint();

private:
    std::string namedPoint;
    TPoint offset;
};

// A 3D object that owns an instance placed by its position.
template <typename Instance>
class CUIPlacedObject : public CUIObject3D {
public:
    Instance* getInstance() const { return instance.get(); }

protected:
    void deleteInstance() override { instance.reset(); }
    void setObjectPosition(const TPoint& position) override { instance->set_position(position); }
    // Takes the new instance (or none) of the kind and places it.
    void replaceInstance(const char* kind, Instance* made)
    {
        kindName = kind;
        instance.reset(made);
        if (instance)
            placeOnNamedPoint();
    }

    std::unique_ptr<Instance> instance;
};

// "mesh": a static mesh by name.
class CUIMesh : public CUIPlacedObject<CMeshInstance> {
public:
    CUIMesh();
    ~CUIMesh() override;

    void render(CUIRenderer& renderer) override;
    void send_msg(const std::string& message) override;
    bool findNamedPoint(const std::string& pointName, TPoint& position, TPoint& direction) const override;
};

// "animated_mesh": an animated mesh by name; a click sends it into its
// "destroying" state.
class CUIAnimatedMesh : public CUIPlacedObject<CAnimatedMeshInstance> {
public:
    CUIAnimatedMesh();
    ~CUIAnimatedMesh() override;

    void update(float elapsed) override;
    void render(CUIRenderer& renderer) override;
    void onInput(int input, CScreen& screen) override;
    void send_msg(const std::string& message) override;
    bool findNamedPoint(const std::string& pointName, TPoint& position, TPoint& direction) const override;
};

// "model": a skinned model driven by commands: "set <model>" makes it (tinted
// by the control's colour), "set" alone removes it, "texture <name>" dresses
// it in its texture of that name (a side's colours), "play <type>" plays an
// animation of the type once, "state <type> [blend]" makes one its cycle. A
// click plays one of its "ui_selected" animations before the click events.
class CUIModel : public CUIObject3D {
public:
    CUIModel();
    ~CUIModel() override;

    void update(float elapsed) override;
    void render(CUIRenderer& renderer) override;
    void onInput(int input, CScreen& screen) override;
    void send_msg(const std::string& message) override;

    CModelInstance* getInstance() const { return instance.get(); }
    const TPoint& getPosition() const { return position; }

protected:
    void deleteInstance() override;
    void setObjectPosition(const TPoint& value) override { position = value; }

private:
    // An animation of the type, or -1 after the warning.
    int chooseAnimation(const std::string& typeName) const;
    void playOnce(int animation);

    std::unique_ptr<CModelInstance> instance;
    // Models carry no place of their own: drawn translated by this.
    TPoint position;
};

} // namespace UI
