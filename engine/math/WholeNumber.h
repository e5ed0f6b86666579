#pragma once
#include <cmath>
#include <limits>

// A number that scripts or saved text gave, as an int: cut toward zero and
// held to int's range, NaN reading as 0, where a plain cast is undefined.
inline int truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(value);
}
