#include "game/script/NetCodeBudget.h"

#include <algorithm>
#include <cmath>

void CNetCodeBudget::refill(double gameSeconds)
{
    const long now = long(std::floor(gameSeconds));
    if (now == second)
        return;
    second = now;
    left = limits;
}

bool CNetCodeBudget::takeBytes(size_t bytes)
{
    if (bytes > left.bytes)
        return false;
    left.bytes -= bytes;
    return true;
}

bool CNetCodeBudget::takeStatement()
{
    if (left.statements <= 0)
        return false;
    --left.statements;
    return true;
}

bool CNetCodeBudget::takeValues(long values)
{
    if (values > left.values)
        return false;
    left.values -= values;
    return true;
}

void CNetCodeBudget::spendInstructions(long instructions)
{
    left.instructions = std::max(0L, left.instructions - std::max(0L, instructions));
}
