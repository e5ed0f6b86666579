#pragma once
#include <string>

class CEngine;

// What the scripts' functions of the same names do with the engine's
// localised texts.

// The text of `id` with none, one or two parameters for its '$' placeholders.
std::string gt(const CEngine& engine, const std::string& id);
std::string gt(const CEngine& engine, const std::string& id, const std::string& parameter1);
std::string gt(const CEngine& engine, const std::string& id, const std::string& parameter1,
               const std::string& parameter2);
void load_messages(CEngine& engine, const std::string& folder);
// Replaces the configured locale; texts already read keep their language.
void set_locale(CEngine& engine, const std::string& code);
