// Feeds arbitrary bytes to the game-status reader (saved games, the status a
// server sends to joining clients), plain or as a "COMP" blob, into a game
// with a sequencer and killing-particle systems to give particles back to.
// Whatever it accepted is written again, and that document must read back.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/states/GameState.h"
#include "models/particles/KillingParticleSystem.h"
#include "net/NetSession.h"
#include "scripting/LuaBindings.h"

namespace {

class CFuzzState : public CGameState {
public:
    CFuzzState() : CGameState(OWN_SEQUENCER) {}
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 3; }
    const char* getName() const override { return "fuzz"; }
};

CGame& game()
{
    static CGame* instance = [] {
        setWarningHandler(ignoreFuzzWarning, 0);
        CGame::createInstance();
        CGame* made = CGame::instance();
        made->init(nullptr);
        made->getScripter()->setTimeLimit(0.05);
        made->getScripter()->setMemoryLimit(size_t(64) << 20);
        register_lua_bindings(made->getScripter()->getState());
        made->getStateStack().push(new CFuzzState());
        CNetSession& session = *made->getSession();
        session.setOwnUserId(0);
        TNetPlayer player;
        player.userId = 0;
        session.addPlayer(player);
        return made;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CGame& status = game();
    std::unique_ptr<CKillingParticleSystem> systems[] = {std::make_unique<CKillingParticleSystem>(0),
                                                         std::make_unique<CKillingParticleSystem>(3)};
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    if (!status.loadGameStatus(input))
        return 0;
    std::ostringstream written;
    status.writeGameStatus(written, size % 2 == 1);
    std::istringstream again(written.str());
    if (!status.loadGameStatus(again))
        std::abort();
    return 0;
}
