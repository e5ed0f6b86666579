#pragma once
#include <string>

#include "game/GameFixture.h"

// A character folder written with Cal3D's own saver into a scratch folder of
// the data folder, where the model-definition reader looks for it: the
// walker of CalTestModels.h as "walker.csf", its animations as <name>.caf
// (walk, idle, sway, slow, swing, step_back) and two meshes: "body", whose
// vertices the root and the spine move, and "arm", moved by the arm alone.
class CModelFolder : public DataScratchFolder {
public:
    explicit CModelFolder(const std::string& name);

    // Writes the definition file "index.xml"; answers its path.
    std::string define(const std::string& text) const { return write("index.xml", text); }
    // The bytes of one of the files.
    std::string read(const std::string& name) const;
    // Copies one of the files under another name.
    void copy(const std::string& from, const std::string& to) const;
};
