#pragma once
// A fresh engine in a scratch game folder (with its own "data/" folder) as
// the working folder, and a recorder of the warnings it logs.

#include "engine/Engine/Engine.h"
#include "support/test_file_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

class TextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousFolder = std::filesystem::current_path();
        std::filesystem::create_directories(game / "data");
        std::filesystem::current_path(game.path);
        CEngine::create();
        engine = CEngine::instance();
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override
    {
        CEngine::destroy();
        std::filesystem::current_path(previousFolder);
    }

    // Writes `document` as data/<folder>/messages.xml and loads that folder.
    void loadDocument(const std::string& document, const std::string& folder = "messages")
    {
        game.write("data/" + folder + "/messages.xml", document);
        engine->loadMessages("data/" + folder);
    }

    // The stored text, or nothing when the id is not defined (the lookup's
    // warning is not kept).
    std::optional<std::string> storedText(const std::string& id)
    {
        const size_t before = warnings().size();
        std::string text = engine->getText(id);
        if (warnings().size() > before && warnings().back() == "Text with id '" + id + "' doesn't exists") {
            warnings().pop_back();
            return std::nullopt;
        }
        return text;
    }

    static std::vector<std::string>& warnings() { return WarningRecorder::texts(); }
    static bool warned(const std::string& text)
    {
        return std::find(warnings().begin(), warnings().end(), text) != warnings().end();
    }

    TempFolder game;
    WarningRecorder recorder;
    CEngine* engine = nullptr;

private:
    std::filesystem::path previousFolder;
};
