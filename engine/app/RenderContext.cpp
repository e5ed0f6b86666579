/*
 * Returns a statistics block to the zeros it is constructed with.
 */
#include "engine/app/RenderContext.h"

#include <algorithm>

void TRenderStats::reset()
{
    std::fill(std::begin(timings), std::end(timings), 0.0);
    std::fill(std::begin(counters), std::end(counters), 0);
}
