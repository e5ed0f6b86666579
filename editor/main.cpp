// Editor, the level editor: `Editor [level folder]`, the folder as the game
// names it (data/Levels/demo/).
#include <string>

#include "editor/EditorApp.h"

int main(int argc, char** argv)
{
    std::string level = argc > 1 ? argv[1] : "";
    if (!level.empty() && level.back() != '/' && level.back() != '\\')
        level += '/';
    CEditorApp application(argc, argv);
    application.start(level);
    return application.run();
}
