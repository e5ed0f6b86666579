#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/SkinnedTestCore.h"
#include "game/combat/ComboManager.h"
#include "models/skinned/CalTestModels.h"

// A one-bone model whose animations (one second long, each of its own type)
// carry the names given, ids in that order; and a combo reader that knows
// it as the only loaded model.
class CComboTestModel {
public:
    CComboTestModel(const std::string& name, const std::vector<std::string>& animations)
        : model(std::make_unique<CTestSkinnedCore>(name))
    {
        for (const std::string& animation : animations)
            model->addAnimation(caltest::addAnimation(*model, animation, 1.0f, {}), animation, animation,
                                TAnimationInfo());
    }

    CComboManager makeReader() const
    {
        return CComboManager([this](const std::string& name) -> const CCoreModel* {
            return name == model->getName() ? model.get() : nullptr;
        });
    }
    int id(const std::string& animation) const { return model->getAnimationId(animation); }

private:
    std::unique_ptr<CTestSkinnedCore> model;
};
