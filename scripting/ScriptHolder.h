#pragma once
// How objects cross the Lua boundary: one rule for every binding.
//
// 1. A Lua value never points at a dead object. Every class that scripts
//    reach by pointer or reference derives from CScriptObject. Lua holds such
//    an object through a CScriptHolder, which reads the object's life; once
//    the object is destroyed, by whichever owner, any use of a Lua value that
//    holds it raises the Lua error "object no longer exists", and the game
//    goes on.
// 2. An object has one owner. The types of a binding say who:
//    - a binding that returns std::unique_ptr<T> (the "new_" factories) hands
//      Lua a new object: Lua owns it, and collects it when its last value is
//      collected, unless a script hands it on first;
//    - a parameter of type TGiven<T> is offered the object by Lua, and the
//      binding takes it over with `take` when it keeps it (the setters: set
//      and push a camera controller, attach a timed action, give a tracker,
//      a mesh or an action to its new owner). Only an object that Lua owns
//      can be offered: one that the game owns already (handed over before,
//      or reached through a getter) raises the Lua error "object already
//      has an owner", and so does one that Lua built with a class
//      constructor, or one taken twice in one call; nil offers nothing;
//    - a binding that returns T* or T& shows Lua an object the game owns
//      (the camera and its current controller, missions, placed meshes,
//      particle instances, killing particle systems and their particles,
//      and the units, squadrons, items, projectiles and sessions to come):
//      Lua only observes it, and a parameter of type T* or T& only uses it.
//    Objects that Lua builds with a class constructor (CSpatialElem(),
//    CKillingParticle()) stay Lua's; a setter that needs such an object
//    keeps a copy.
// 3. Values (TPoint, TColor, TMatrix, VStrings, VInts) cross as copies. A
//    binding that hands Lua a pointer or a reference to any class that is no
//    CScriptObject does not compile.
// 4. A number for an int parameter must fit an int (WholeNumberConverter.h).
// Game code that keeps a pointer to a script object it does not own keeps a
// TLiveRef, which reads null once the object is gone.
//
// The converters below implement the rule for every binding: each binding
// source includes this header (through BindingWords.h), and so must any other
// source that binds classes (a test's own bindings), so that no conversion of
// a script object is ever compiled without it.
#include <luabind/luabind.hpp>

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "engine/support/ScriptObject.h"
#include "scripting/WholeNumberConverter.h"

// The Lua side of one script object: keeps its life and answers luabind's
// casts while the object lives. The last holder of an object that Lua owns
// deletes it.
class CScriptHolder : public luabind::detail::instance_holder {
public:
    using class_id = luabind::detail::class_id;

    CScriptHolder(std::shared_ptr<TScriptLife> life, void* object, class_id staticClass, class_id dynamicClass,
                  void* dynamicObject, bool isConst);
    ~CScriptHolder() override;
    CScriptHolder(const CScriptHolder&) = delete;
    CScriptHolder& operator=(const CScriptHolder&) = delete;

    // A dead object matches no type, so no converter ever reads it.
    std::pair<void*, int> get(const luabind::detail::cast_graph& casts, class_id target) const override;
    // What luabind's adopt policy asks: the same as handing the object over.
    void release() override;

    // The holder of the Lua value at the index; null for anything else.
    static CScriptHolder* at(lua_State* L, int index);
    // Raises "object no longer exists" when the value at the index holds a
    // dead object.
    static void requireAlive(lua_State* L, int index);
    // The holder of the value at the index; raises "object already has an
    // owner" unless Lua owns its object.
    static CScriptHolder* requireLuaOwned(lua_State* L, int index);
    // Lua gives the object up; raises "object already has an owner" when
    // Lua no longer owns it (given twice in one call).
    void handOver();
    // Pushes a new Lua value for the object; `luaOwns` for a new object that
    // a factory gives Lua.
    static void push(lua_State* L, luabind::detail::class_rep* cls, CScriptObject& object, void* pointer,
                     class_id staticClass, std::pair<class_id, void*> dynamic, bool isConst, bool luaOwns);

private:
    std::shared_ptr<TScriptLife> life;
    void* object;
    class_id staticClass;
    class_id dynamicClass;
    void* dynamicObject;
};

// What a setter receives from Lua: an object that Lua owns, or nothing (nil).
// Lua keeps it until the binding takes it; a binding takes what it keeps.
template <class T>
class TGiven {
public:
    TGiven(T* object, CScriptHolder* holder) : object(object), holder(holder) {}

    T* get() const { return object; }
    // The binding's from here on; null for nil.
    std::unique_ptr<T> take()
    {
        if (!object)
            return nullptr;
        holder->handOver();
        return std::unique_ptr<T>(object);
    }

private:
    T* object;
    CScriptHolder* holder;
};

namespace luabind {
namespace script_objects {

template <class T>
constexpr bool isScriptObject = std::is_base_of<CScriptObject, std::remove_cv_t<T>>::value;

template <class T>
void push(lua_State* L, T* object, bool luaOwns)
{
    if (!object) {
        lua_pushnil(L);
        return;
    }
    using Plain = std::remove_cv_t<T>;
    Plain* plain = const_cast<Plain*>(object);
    const std::pair<detail::class_id, void*> dynamic = detail::get_dynamic_class(L, plain);
    detail::class_rep* cls = detail::get_pointee_class(L, plain, dynamic.first);
    if (!cls)
        throw std::runtime_error("Trying to use unregistered class");
    CScriptHolder::push(L, cls, *plain, plain, detail::registered_class<Plain>::id, dynamic, std::is_const<T>::value,
                        luaOwns);
}

// Pointers and references to script objects: checked alive on the way in,
// observed on the way out.
struct pointer_converter : detail::pointer_converter {
    using detail::pointer_converter::apply;

    template <class T>
    int match(lua_State* L, detail::by_pointer<T> type, int index)
    {
        CScriptHolder::requireAlive(L, index);
        return detail::pointer_converter::match(L, type, index);
    }
    template <class T>
    void apply(lua_State* L, T* object)
    {
        push(L, object, false);
    }
};

struct const_pointer_converter : detail::const_pointer_converter {
    using detail::const_pointer_converter::apply;

    template <class T>
    int match(lua_State* L, detail::by_const_pointer<T> type, int index)
    {
        CScriptHolder::requireAlive(L, index);
        return detail::const_pointer_converter::match(L, type, index);
    }
    template <class T>
    void apply(lua_State* L, const T* object)
    {
        push(L, object, false);
    }
};

struct ref_converter : detail::ref_converter {
    using detail::ref_converter::apply;

    template <class T>
    int match(lua_State* L, detail::by_reference<T> type, int index)
    {
        CScriptHolder::requireAlive(L, index);
        return detail::ref_converter::match(L, type, index);
    }
    template <class T>
    void apply(lua_State* L, T& object)
    {
        push(L, &object, false);
    }
};

struct const_ref_converter : detail::const_ref_converter {
    using detail::const_ref_converter::apply;

    template <class T>
    int match(lua_State* L, detail::by_const_reference<T> type, int index)
    {
        CScriptHolder::requireAlive(L, index);
        return detail::const_ref_converter::match(L, type, index);
    }
    template <class T>
    void apply(lua_State* L, const T& object)
    {
        push(L, &object, false);
    }
};

// std::unique_ptr<T>: a new object for Lua.
template <class T>
struct created_converter {
    using is_native = boost::mpl::false_;

    int consumed_args() const { return 1; }

    void apply(lua_State* L, std::unique_ptr<T> created)
    {
        push(L, created.get(), true);
        created.release();
    }
    template <class U>
    void converter_postcall(lua_State*, U, int)
    {
    }
};

// TGiven<T>: an object Lua owns, offered to a setter.
template <class T>
struct given_converter {
    using is_native = boost::mpl::false_;

    int consumed_args() const { return 1; }

    int match(lua_State* L, detail::by_value<TGiven<T>>, int index)
    {
        if (lua_isnil(L, index))
            return 0;
        detail::object_rep* rep = detail::get_instance(L, index);
        if (!rep)
            return -1;
        CScriptHolder::requireAlive(L, index);
        if (rep->is_const())
            return -1;
        const std::pair<void*, int> found = rep->get_instance(detail::registered_class<T>::id);
        if (found.second < 0)
            return -1;
        holder = CScriptHolder::requireLuaOwned(L, index);
        object = static_cast<T*>(found.first);
        return found.second;
    }
    TGiven<T> apply(lua_State*, detail::by_value<TGiven<T>>, int) { return TGiven<T>(object, holder); }
    template <class U>
    void converter_postcall(lua_State*, U, int)
    {
    }

    T* object = nullptr;
    CScriptHolder* holder = nullptr;
};

template <class T>
using if_script_object = std::enable_if_t<isScriptObject<T>>;

// Any other class handed to Lua by pointer or reference would give Lua a raw
// pointer into the game: such a binding does not compile. Taking one from Lua
// (a TColor const*, a TPoint const&) is the stock conversion.
template <class T>
using if_other_class = std::enable_if_t<std::is_class<std::remove_cv_t<T>>::value && !isScriptObject<T> &&
                                        !is_value_wrapper<std::remove_cv_t<T>>::value>;

template <class T>
struct dependent_false : std::false_type {
};

template <class Stock>
struct taken_only_converter : Stock {
    using Stock::apply;

    template <class T>
    void apply(lua_State*, T*)
    {
        static_assert(dependent_false<T>::value, "only a CScriptObject or a copy may be handed to Lua");
    }
    template <class T>
    void apply(lua_State*, T&)
    {
        static_assert(dependent_false<T>::value, "only a CScriptObject or a copy may be handed to Lua");
    }
};

} // namespace script_objects

template <class T>
struct default_converter<T*, script_objects::if_script_object<T>>
    : std::conditional_t<std::is_const<T>::value, script_objects::const_pointer_converter,
                         script_objects::pointer_converter> {
};

template <class T>
struct default_converter<T&, script_objects::if_script_object<T>>
    : std::conditional_t<std::is_const<T>::value, script_objects::const_ref_converter, script_objects::ref_converter> {
};

template <class T>
struct default_converter<std::unique_ptr<T>, script_objects::if_script_object<T>>
    : script_objects::created_converter<T> {
};

template <class T>
struct default_converter<TGiven<T>> : script_objects::given_converter<T> {
};

template <class T>
struct default_converter<T*, script_objects::if_other_class<T>>
    : script_objects::taken_only_converter<
          std::conditional_t<std::is_const<T>::value, detail::const_pointer_converter, detail::pointer_converter>> {
};

template <class T>
struct default_converter<T&, script_objects::if_other_class<T>>
    : script_objects::taken_only_converter<
          std::conditional_t<std::is_const<T>::value, detail::const_ref_converter, detail::ref_converter>> {
};

} // namespace luabind
