#pragma once
#include <vector>

// Operations on a list of particle instances that the engine's drawing code
// shares with the particle systems. `Instance` is the particle-instance type:
// it offers `bool update(float elapsed)`, answering whether the instance
// changed in a way its owner must act on.

// Whether `index` addresses an element of the list.
template <class Instance>
bool isValidParticleIndex(const std::vector<Instance*>& instances, int index)
{
    return index >= 0 && static_cast<typename std::vector<Instance*>::size_type>(index) < instances.size();
}

// Updates every instance in order, each exactly once, skipping empty slots;
// true when any of them answered true.
template <class Instance>
bool updateParticleInstances(const std::vector<Instance*>& instances, float elapsed)
{
    bool any = false;
    for (Instance* instance : instances)
        if (instance && instance->update(elapsed))
            any = true;
    return any;
}
