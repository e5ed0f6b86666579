// The camera as the demo level's scripts read it while the player's captain
// is in play.
#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/HumanDirector.h"
#include "net/NetSession.h"
#include "scripting/DemoLevelSuite.h"

class CameraBindings : public DemoLevelSuite {
protected:
    static TNetPlayer& ownPlayer()
    {
        CNetSession& session = *CGame::instance()->getSession();
        return *session.getPlayer(session.getOwnUserId());
    }
};

// The front is where the player unit looks by its director's view angles; a
// player without a unit has only the camera's own direction.
TEST_F(CameraBindings, TheFrontFollowsThePlayerUnitsView)
{
    run("give_player_the_captain()");
    CUnitInstance* unit = CGame::instance()->getPlayerUnit();
    ASSERT_NE(unit, nullptr);
    CHumanDirector* director = unit->getHumanDirector();
    ASSERT_NE(director, nullptr);
    const CCamera& camera = *CEngine::instance()->getRenderContext()->camera;
    TInputActions view = director->getInputState();
    view.yaw = 1.0f;
    view.pitch = -0.25f;
    director->setInputState(view);
    const std::string cameraFront = TPoint(camera.getFront()).to_net_code();
    ASSERT_NE(cameraFront, eval("angles2axis(1.0, -0.25):to_net_code()"));

    const int unitId = ownPlayer().unitId;
    struct TCase {
        int playerUnitId;
        std::string front;
    } cases[] = {
        {unitId, eval("angles2axis(1.0, -0.25):to_net_code()")},
        {-1, cameraFront},
    };
    for (const TCase& c : cases) {
        ownPlayer().unitId = c.playerUnitId;
        EXPECT_EQ(eval("camera_get_front():to_net_code()"), c.front) << c.playerUnitId;
    }
    ownPlayer().unitId = unitId;
}
