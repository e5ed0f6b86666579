/*
 * Makes an object's shared life on first request and nulls its pointer on destruction.
 */
#include "engine/support/ScriptObject.h"

const std::shared_ptr<TScriptLife>& CScriptObject::getScriptLife()
{
    if (!life) {
        life = std::make_shared<TScriptLife>();
        life->object = this;
    }
    return life;
}

CScriptObject::~CScriptObject()
{
    if (life)
        life->object = nullptr;
}
