/*
 * Ties each Lua value of a script object to the life record that all values of that object share.
 * The record counts the values and says whether Lua owns the object; push adds a value, and the
 * destructor of the last one deletes an object still owned by Lua. Converters reach the holder
 * through at, then check life and ownership before a binding takes the object with handOver.
 */
#include "scripting/ScriptHolder.h"

namespace {

// The class id that asks a Lua value for its holder: only a CScriptHolder
// answers it.
luabind::detail::class_id holderQuery()
{
    return luabind::detail::registered_class<CScriptHolder>::id;
}

} // namespace

CScriptHolder::CScriptHolder(std::shared_ptr<TScriptLife> life, void* object, class_id staticClass,
                             class_id dynamicClass, void* dynamicObject, bool isConst)
    : instance_holder(isConst), life(std::move(life)), object(object), staticClass(staticClass),
      dynamicClass(dynamicClass), dynamicObject(dynamicObject)
{
    // The parameter of the same name is already moved from and empty, so the member needs this->.
    ++this->life->luaValues;
}

CScriptHolder::~CScriptHolder()
{
    --life->luaValues;
    // With two values of one owned object, collecting the first leaves a count of 1 and the object
    // stays; the second brings 0 and deletes it.
    if (life->luaValues == 0 && life->ownedByLua && life->object) {
        life->ownedByLua = false;
        delete life->object;
    }
}

std::pair<void*, int> CScriptHolder::get(const luabind::detail::cast_graph& casts, class_id target) const
{
    // Answered before the life check, so at still finds the holder of a dead object and
    // requireAlive can raise its error.
    if (target == holderQuery())
        return {const_cast<CScriptHolder*>(this), 0};
    if (!life->object)
        return {nullptr, -1};
    return casts.cast(object, staticClass, target, dynamicClass, dynamicObject);
}

void CScriptHolder::release()
{
    life->ownedByLua = false;
}

CScriptHolder* CScriptHolder::at(lua_State* L, int index)
{
    luabind::detail::object_rep* rep = luabind::detail::get_instance(L, index);
    if (!rep)
        return nullptr;
    const std::pair<void*, int> found = rep->get_instance(holderQuery());
    return found.second == 0 ? static_cast<CScriptHolder*>(found.first) : nullptr;
}

void CScriptHolder::requireAlive(lua_State* L, int index)
{
    const CScriptHolder* holder = at(L, index);
    if (holder && !holder->life->object)
        throw std::runtime_error("object no longer exists");
}

CScriptHolder* CScriptHolder::requireLuaOwned(lua_State* L, int index)
{
    CScriptHolder* holder = at(L, index);
    if (!holder || !holder->life->ownedByLua)
        throw std::runtime_error("object already has an owner");
    return holder;
}

void CScriptHolder::handOver()
{
    // Checked again although requireLuaOwned passed: one object given as two arguments matches
    // twice, and the first take clears the flag.
    if (!life->ownedByLua)
        throw std::runtime_error("object already has an owner");
    release();
}

void CScriptHolder::push(lua_State* L, luabind::detail::class_rep* cls, CScriptObject& object, void* pointer,
                         class_id staticClass, std::pair<class_id, void*> dynamic, bool isConst, bool luaOwns)
{
    luabind::detail::object_rep* rep = luabind::detail::push_new_instance(L, cls);
    void* storage = rep->allocate(sizeof(CScriptHolder));
    const std::shared_ptr<TScriptLife>& life = object.getScriptLife();
    rep->set_instance(new (storage) CScriptHolder(life, pointer, staticClass, dynamic.first, dynamic.second, isConst));
    // Set only, never cleared: showing Lua an object it already owns leaves it the owner.
    if (luaOwns)
        life->ownedByLua = true;
}
