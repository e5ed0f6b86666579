#pragma once
#include <memory>
#include <vector>

#include "game/timed/TimedAction.h"

class CParticleInstance;

// The particle instances a finished effect leaves behind (the last sparks of
// a spell): they run on, drawn as a whole, until none has anything left.
// The action owns them. Saved as a comment only: what is left of an effect
// is not worth bringing back.
class CTimedCollectorParticles : public CTimedAction {
public:
    explicit CTimedCollectorParticles(std::vector<std::unique_ptr<CParticleInstance>> instances);
    ~CTimedCollectorParticles() override;

    bool isEndless() const override { return true; }
    bool update(float dt) override;
    void render(TRenderContext& context) override;
    bool matches(int code, int value) override;
    bool writeLua(std::ostream& out) const override;

private:
    std::vector<std::unique_ptr<CParticleInstance>> instances;
};
