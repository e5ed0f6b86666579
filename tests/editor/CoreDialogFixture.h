#pragma once
#include <functional>

#include <QDialog>
#include <QTimer>

#include "editor/EditorDocument.h"
#include "editor/EditorQtApp.h"
#include "editor/LevelFiles.h"
#include "harness/SharedAppTest.h"

// The demo level loaded for the core editors, and a way to answer their
// modal dialogs.
class CoreDialogFixture : public SharedAppTest {
protected:
    void SetUp() override
    {
        editorQtApp();
        CLevelFiles files(document);
        ASSERT_TRUE(files.loadLevel("data/Levels/demo/"));
    }

    // Once the dialog shows: `fill`, then OK (or Cancel); an OK the dialog
    // refuses is followed by Cancel, so the run always ends.
    static void answer(QDialog& dialog, std::function<void()> fill, bool ok = true)
    {
        QTimer::singleShot(0, &dialog, [&dialog, fill, ok] {
            fill();
            if (ok)
                dialog.accept();
            if (dialog.isVisible())
                dialog.reject();
        });
    }

    CEditorDocument document;
};
