/*
 * Ties membership in the engine's list to the object's lifetime; without an engine, joining only
 * logs a warning and leaving does nothing.
 */
#include "engine/Engine/ManagedResource.h"

#include "engine/Engine/Engine.h"
#include "engine/support/Log.h"

CManagedResource::CManagedResource()
{
    if (CEngine* engine = CEngine::instance())
        engine->addManagedResource(this);
    else
        logWarning("CManagedResource: built before the engine exists; it will not follow device resets");
}

CManagedResource::~CManagedResource()
{
    if (CEngine* engine = CEngine::instance())
        engine->removeManagedResource(this);
}
