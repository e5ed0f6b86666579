#pragma once
#include <cstddef>

#include "engine/support/Log.h"
#include "game/script/Scripter.h"

// A scripter for fuzzing: warnings are dropped (a report per input would
// drown the fuzzer), endless loops end at a short time limit and memory is
// bounded, so every input finishes quickly.
inline CScripter* makeFuzzScripter()
{
    setWarningHandler([](const char*, int) { return 0; }, 0);
    auto* made = new CScripter();
    made->setTimeLimit(0.05);
    made->setMemoryLimit(size_t(64) << 20);
    return made;
}

// The fuzz target's one scripter, made on first use with `setup` run in it.
// Each target is a program of its own, so one instance serves it whole.
inline CScripter& fuzzScripterWith(const char* setup)
{
    static CScripter* instance = [setup] {
        CScripter* made = makeFuzzScripter();
        made->execute(setup, "fuzz");
        return made;
    }();
    return *instance;
}
