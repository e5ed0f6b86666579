#pragma once
#include <string>

class CSpatialElem;

// Simple particle systems: fire-and-forget bursts (sparks, dust, splashes)
// that no one holds on to once they are launched.
class CSimpleParticleManager {
public:
    virtual ~CSimpleParticleManager() = default;
    // One burst of the named system at the element's position and yaw.
    virtual void launchParticles(const std::string& name, const CSpatialElem& placement, float amount) = 0;
};
