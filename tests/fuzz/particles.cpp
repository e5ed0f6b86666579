// Feeds arbitrary bytes to the particle-system definition reader, then runs
// what it read: an instance emits and moves its particles for a few frames
// (a long one among them), grows an extra system and is moved, and a simple
// ring takes bursts and expires them. Nothing the file says may divide by
// zero, read an empty track or grow without bound.
#include <memory>
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "engine/math/Random.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "models/particles/ParticleGroup.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleSystemCore.h"
#include "models/particles/SimpleParticleManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    seedRandom(1);
    auto core = std::make_unique<CParticleSystemCore>("fuzz");
    core->loadFromText(std::string(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<CParticleInstance> instance(core->newInstance());
    instance->set_direction(TPoint(0.0f, 1.0f, 0.0f));
    for (float step : {0.0078125f, 0.0f, 0.05f, 2.5f, 0.05f})
        instance->update(step);
    instance->add_system_particle(TPoint(1.0f, 0.0f, 1.0f));
    instance->set_position(TPoint(2.0f, 0.0f, 2.0f));
    instance->set_yaw_3d_orientation(1.0f);
    instance->kill();
    instance->update(0.5f);

    CSimpleParticleManager simple;
    simple.addSystem(*core);
    CSpatialElem spot;
    for (const auto& group : core->getGroups())
        for (int burst = 0; burst < 3; ++burst)
            simple.launchParticlesAt(group->name, spot, 1.0f, float(burst));
    simple.update(100.0f);
    simple.clear();
    core.reset();
    instance->update(0.1f);
    return 0;
}
