#pragma once
#include <memory>
#include <string>

#include "engine/math/Matrix.h"
#include "engine/math/Point.h"
#include "game/timed/TimedAction.h"

class CModelInstance;
class CModelManager;

// A skinned model standing at a place and playing one animation in a loop
// (a banner in the wind, a villager at work) until it is removed. The action
// owns the model instance.
class CTimedModel : public CTimedAction {
public:
    // From the engine's model manager. A model it cannot make (reported)
    // leaves the action empty: it ends at its first update.
    CTimedModel(const std::string& modelName, const std::string& animationName, const TPoint& position, float yaw);
    CTimedModel(CModelManager* models, const std::string& modelName, const std::string& animationName,
                const TPoint& position, float yaw);
    ~CTimedModel() override;

    bool isEndless() const override { return true; }
    bool update(float dt) override;
    void render(TRenderContext& context) override;
    // new_timed_model( "model", "animation", TPoint(x,y,z), yaw )
    bool writeLua(std::ostream& out) const override;

    CModelInstance* getModelInstance() const { return instance.get(); }
    // Rotation about Y by the yaw, then the translation to the position.
    const TMatrix& getWorldMatrix() const { return world; }

private:
    std::unique_ptr<CModelInstance> instance;
    TMatrix world;
    TPoint position;
    float yaw;
    std::string modelName;
    std::string animationName;
};
