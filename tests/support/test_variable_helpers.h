/*
 * Supplies one variable of each type for the dictionary tests. registerIn hands the dictionary the
 * addresses of the struct's fields, so a set through the dictionary shows in the field at once,
 * and the struct must stay in place for as long as the dictionary is used.
 */
#pragma once
#include "common/WarningRecorder.h"
#include "engine/support/Log.h"
#include "engine/support/VariableDictionary.h"

#include <memory>
#include <string>
#include <vector>

// The values behind a dictionary of one variable of each type, reached through
// value accessors as the engine's switches are.
struct TVariableStorage {
    bool fog = true;
    int count = 7;
    float blurAmount = 0.5f;
    std::string label = "plain";
    TColor tint{1.0f, 0.5f, 0.0f, 1.0f};

    void registerIn(CVariableDictionary& dictionary)
    {
        dictionary.addBool("r_fog", std::make_unique<CValueAccessor<bool>>(&fog));
        dictionary.addInt("l_count", std::make_unique<CValueAccessor<int>>(&count));
        dictionary.addFloat("r_blur_amount", std::make_unique<CValueAccessor<float>>(&blurAmount));
        dictionary.addString("s_label", std::make_unique<CValueAccessor<std::string>>(&label));
        dictionary.addColor("r_fog_color", std::make_unique<CValueAccessor<TColor>>(&tint));
    }
};

// Compares exactly, without tolerance; a NaN component never matches, even itself.
inline bool sameColor(const TColor& left, const TColor& right)
{
    return left.r == right.r && left.g == right.g && left.b == right.b && left.a == right.a;
}
