// What the follow cameras read of a unit through its camera target: the
// camera parameters of the unit's model. The cameras' record and the models'
// record are two types, both seen here in one translation unit.

#include <gtest/gtest.h>

#include "game/CameraTarget.h"
#include "game/GameFixture.h"
#include "game/SkinnedTestCore.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitCameraTargets.h"
#include "game/army/UnitInstance.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

namespace {

// A unit standing in the army with the model the test gives it.
class CModelledUnit : public CUnitInstance {
public:
    explicit CModelledUnit(CModelInstance* body) : body(body) {}
    const CModelInstance* getModel() const override { return body; }

    CModelInstance* body;
};

class UnitCameraTargetsTest : public GameFixture {
protected:
    void TearDown() override
    {
        game->getArmyManager()->setUnit(kUnitId, nullptr);
        GameFixture::TearDown();
    }

    static constexpr int kUnitId = 3;
};

TEST_F(UnitCameraTargetsTest, AUnitsTargetReportsItsModelsCameraParametersOrTheDefaultsWithoutAModel)
{
    CTestSkinnedCore core{"camera_probe"};
    TCameraParams own;
    own.minDistance = 2.0f;
    own.maxDistance = 40.0f;
    own.optimalDistance = 6.0f;
    own.heightRatio = 0.9f;
    own.getFocusWhenRided = true;
    core.setCameraParams(own);
    CModelInstance model(core);
    const TCameraTargetParams defaults;

    const struct {
        const char* name;
        CModelInstance* body;
        TCameraTargetParams expected;
    } cases[] = {
        {"with its model", &model, {2.0f, 40.0f, 0.9f, true}},
        {"without a model", nullptr, defaults},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CModelledUnit unit(test.body);
        unit.setNetId(kUnitId);
        game->getArmyManager()->setUnit(kUnitId, &unit);
        CUnitCameraTargets targets(*game->getArmyManager());
        CCameraTarget* target = targets.targetOf(&unit);
        ASSERT_NE(target, nullptr);
        const TCameraTargetParams seen = target->getCameraParams();
        EXPECT_EQ(seen.minDistance, test.expected.minDistance);
        EXPECT_EQ(seen.maxDistance, test.expected.maxDistance);
        EXPECT_EQ(seen.heightRatio, test.expected.heightRatio);
        EXPECT_EQ(seen.getFocusWhenRided, test.expected.getFocusWhenRided);
        game->getArmyManager()->setUnit(kUnitId, nullptr);
    }
}

} // namespace
