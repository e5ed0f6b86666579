#pragma once
#include <memory>
#include <type_traits>

class CScriptObject;

// What the Lua values and the game's observers of one object share: the
// object while it lives (null once it is gone), whether Lua owns it, and how
// many Lua values hold it. The rules that use it are written at the top of
// scripting/ScriptHolder.h.
struct TScriptLife {
    CScriptObject* object = nullptr;
    bool ownedByLua = false;
    int luaValues = 0;
};

// The base of every object that scripts reach by pointer or reference:
// placed objects, cameras and their controllers, trackers, timed actions,
// missions, killing particle systems, and what later subsystems bind. It
// clears its life when it is destroyed, so nothing that holds the life ever
// reaches a dead object.
class CScriptObject {
public:
    // Lua deletes the objects it owns through this base.
    virtual ~CScriptObject();

    // Made on first use, so objects that never meet Lua carry no life.
    const std::shared_ptr<TScriptLife>& getScriptLife();

protected:
    CScriptObject() = default;
    // A copy is another object, with a life of its own; an assignment keeps
    // the object it changes.
    CScriptObject(const CScriptObject&) {}
    CScriptObject& operator=(const CScriptObject&) { return *this; }

private:
    std::shared_ptr<TScriptLife> life;
};

// A pointer to a script object that game code keeps without owning it (a
// tracker following an element a script made): it reads null once the object
// is gone.
template <typename T>
class TLiveRef {
public:
    TLiveRef() = default;
    explicit TLiveRef(T* object) : object(object)
    {
        if (object)
            life = const_cast<std::remove_const_t<T>*>(object)->getScriptLife();
    }

    T* get() const { return life && life->object ? object : nullptr; }

private:
    T* object = nullptr;
    std::shared_ptr<TScriptLife> life;
};
