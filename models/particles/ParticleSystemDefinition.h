#pragma once
#include <string>

class CParticleInstance;

// A particle system as its file defines it; the particle manager keeps one
// per name and makes the running instances from it.
class CParticleSystemDefinition {
public:
    explicit CParticleSystemDefinition(const std::string& name) : name(name) {}
    virtual ~CParticleSystemDefinition() = default;

    const std::string& getName() const { return name; }
    // A new instance bound to this definition, not registered anywhere; the
    // caller owns it.
    virtual CParticleInstance* newInstance() const = 0;

private:
    std::string name;
};
