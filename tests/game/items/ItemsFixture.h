#pragma once
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/GameFixture.h"
#include "game/army/UnitInstance.h"
#include "game/items/ItemManager.h"
#include "game/items/PropManager.h"
#include "game/level/MissionManager.h"
#include "game/script/EventDispatcher.h"
#include "game/script/Scripter.h"
#include "net/NetSession.h"

// A unit that can be placed, killed and named by id, without a model.
class CItemTaker : public CUnitInstance {
public:
    explicit CItemTaker(int id) { setNetId(id); }
    bool has_died() const override { return dead; }
    void setDied(bool died) override { dead = died; }
    void installDirector(int) override {}
    float get_radius() const override { return 0.5f; }
    bool dead = false;
};

// The game with the shipped props, an item manager of the test's own and a
// game clock the test drives: every whole second raises its timer event, as
// the playing state does.
class ItemsTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        ASSERT_TRUE(game->getPropManager()->loadFile("data/geometry/items/props.xml"));
        game->getMissionManager()->setClock([this] { return now; });
    }
    // Items leave the game's grid and dispatcher before the game goes.
    void TearDown() override
    {
        items.clear();
        GameFixture::TearDown();
    }

    // Reads the elements of an "items" section.
    bool read(CItemManager& manager, const std::string& section)
    {
        std::istringstream stream(section);
        return manager.parse(stream, "items");
    }
    bool read(const std::string& section) { return read(items, section); }

    // Runs the clock and the items for that long, in frames of `frame` seconds.
    void advance(float seconds, float frame = 0.25f)
    {
        for (float done = 0.0f; done < seconds; done += frame) {
            const int before = int(now);
            now += frame;
            if (int(now) != before)
                game->getEventDispatcher()->dispatch(CEventTimer(0, now));
            items.update(frame);
        }
    }

    CScripter& scripter() { return *game->getScripter(); }
    const std::vector<uint8_t>& sent() { return game->getSession()->getOutput(CNetSession::kStreamChannel); }
    std::vector<std::string> queued()
    {
        std::vector<std::string> texts;
        for (const TQueuedScript& entry : scripter().getQueue())
            texts.push_back(entry.code);
        return texts;
    }

    float now = 0.0f;
    CItemManager items;
};
