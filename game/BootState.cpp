#include "game/BootState.h"

void CBootState::update(TRenderContext&)
{
    // The screens file, the fonts file and "data/init.lua" are read here once
    // the user interface and the scripter exist.
}
