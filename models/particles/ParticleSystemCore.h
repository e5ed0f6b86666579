#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/math/NamedObject.h"
#include "engine/support/WarningTally.h"
#include "engine/support/XMLParser.h"

class CParticleGroup;
class CParticleInstance;

// The definition of one particle effect, read from a "group_particles" file:
// its groups in file order. The registry owns the cores; instances borrow
// theirs. A core keeps a list of the instances bound to it and unbinds them
// when it goes, so that no instance reads a deleted definition: an unbound
// instance draws nothing and reports itself finished.
class CParticleSystemCore : public CXMLParser, public CNamedObject {
public:
    // Bounds that keep a bad file from growing the game without limit.
    static constexpr size_t kMaxGroups = 64;
    static constexpr int kMaxParticles = 16384;

    explicit CParticleSystemCore(const std::string& name);
    ~CParticleSystemCore() override;
    CParticleSystemCore(const CParticleSystemCore&) = delete;
    CParticleSystemCore& operator=(const CParticleSystemCore&) = delete;

    // Deletes the groups and reads the file (counted as used); false after
    // the reader's report when it cannot be read. Groups read before an
    // error stay.
    bool load(const std::string& path);
    // Reads a definition from text (the fuzz target and tests).
    bool loadFromText(const std::string& text);
    // A new instance bound to this core; the caller owns it.
    virtual CParticleInstance* newInstance();

    void startElement(const std::string& element, const CXMLAttributes& attributes) override;
    void endElement(const std::string& element) override;

    const std::string& getCoreName() const { return coreName; }
    const std::vector<std::unique_ptr<CParticleGroup>>& getGroups() const { return groups; }
    // Whether a group is drawn over the finished scene (distortion pass).
    bool hasShaderGroup() const;
    // Particles of one system of an instance: the sum of the group counts.
    int getParticleCount() const;

    // Kept by CParticleInstance::setDefinition.
    void attachInstance(CParticleInstance& instance);
    void detachInstance(CParticleInstance& instance);
    size_t getInstanceCount() const { return instances.size(); }

private:
    void clearGroups();
    void startGroup(const CXMLAttributes& attributes);
    void addReadGroup();

    std::string coreName;
    std::unique_ptr<CParticleGroup> reading;
    std::vector<std::unique_ptr<CParticleGroup>> groups;
    std::vector<CParticleInstance*> instances;
    // Outside elements and groups past the bounds are reported once a file.
    bool reportedStray = false;
    bool skippingGroup = false;
    CWarningTally skipped;
};
