#pragma once
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/orders/FormationFixture.h"
#include "net/NetSession.h"

// A unit that this machine's player controls, standing where the test puts
// it; it leaves the army's table with the test.
class CPlayerUnit {
public:
    static constexpr int kId = 7;

    explicit CPlayerUnit(const TPoint& position) : unit(nullptr)
    {
        CGame& game = *CGame::instance();
        unit.setNetId(kId);
        unit.set_position(position);
        game.getArmyManager()->setUnit(kId, &unit);
        TNetPlayer record;
        record.userId = 0;
        record.unitId = kId;
        record.dpValue = -1;
        game.getSession()->addPlayer(record);
        game.getSession()->setOwnUserId(0);
    }
    ~CPlayerUnit()
    {
        if (CGame* game = CGame::instance())
            game->getArmyManager()->setUnit(kId, nullptr);
    }
    CPlayerUnit(const CPlayerUnit&) = delete;
    CPlayerUnit& operator=(const CPlayerUnit&) = delete;

    CFormationUnit unit;
};
