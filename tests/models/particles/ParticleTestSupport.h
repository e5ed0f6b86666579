#pragma once
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "models/particles/ParticleGroup.h"
#include "models/particles/ParticleSystemCore.h"

// A core read from the text of a group_particles file.
inline std::unique_ptr<CParticleSystemCore> coreFromText(const std::string& name, const std::string& text)
{
    auto core = std::make_unique<CParticleSystemCore>(name);
    EXPECT_TRUE(core->loadFromText(text)) << text;
    return core;
}

// One `particles` element with the given attributes and children, and the
// velocity and colour keys every emitting group has, unless given.
inline std::string groupText(const std::string& attributes, const std::string& children = "",
                             bool withKeys = true)
{
    const std::string keys = withKeys ? "<velocity time=\"0\" value=\"1\"/><color time=\"0\" rgba=\"1 1 1 1\"/>"
                                        "<texture filename=\"spark.tga\"/>"
                                      : "";
    return "<particles " + attributes + ">" + keys + children + "</particles>";
}

inline std::string fileText(const std::string& groups)
{
    return "<group_particles>" + groups + "</group_particles>";
}
