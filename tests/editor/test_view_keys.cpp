// The keys the 3D view passes to the key state that the camera's input
// polls: a key's release lets it go whatever modifier was pressed or let go
// in between, and a key pressed with Ctrl belongs to a shortcut, never to a
// move.

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "editor/EditorQtApp.h"
#include "editor/EditorView.h"
#include "platform/Keyboard.h"
#include "platform/WinTypes.h"

namespace {

// One key event as the window system gives it: the key value, the
// modifiers held and the physical key's scan code.
struct TViewKeyEvent {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode;
};

constexpr quint32 kScanW = 25;
constexpr quint32 kScanS = 39;
constexpr quint32 kScan1 = 10;
constexpr quint32 kScanShift = 50;
constexpr quint32 kScanCtrl = 37;

class EditorViewKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editorQtApp();
        view = std::make_unique<CEditorView>();
        platform::clearKeyStates();
    }
    void TearDown() override { platform::clearKeyStates(); }

    void send(const TViewKeyEvent& key)
    {
        QKeyEvent event(key.type, key.key, key.modifiers, key.scanCode, 0, 0);
        QApplication::sendEvent(view.get(), &event);
    }
    // Whether the key counts for the next frame the input polls.
    static bool heldForNextFrame(int virtualKey)
    {
        platform::settleKeyStates();
        return platform::wasKeyDownThisFrame(virtualKey);
    }

    std::unique_ptr<CEditorView> view;
};

TEST_F(EditorViewKeysTest, AReleaseLetsTheKeyGoWhateverModifierChangedMeanwhile)
{
    const QEvent::Type press = QEvent::KeyPress;
    const QEvent::Type release = QEvent::KeyRelease;
    const struct {
        const char* name;
        std::vector<TViewKeyEvent> events;
        int key;
    } cases[] = {
        {"W alone", {{press, Qt::Key_W, Qt::NoModifier, kScanW}, {release, Qt::Key_W, Qt::NoModifier, kScanW}}, 'W'},
        {"W, with Ctrl pressed before its release",
         {{press, Qt::Key_W, Qt::NoModifier, kScanW},
          {press, Qt::Key_Control, Qt::ControlModifier, kScanCtrl},
          {release, Qt::Key_W, Qt::ControlModifier, kScanW},
          {release, Qt::Key_Control, Qt::NoModifier, kScanCtrl}},
         'W'},
        // Shift turns the release of 1 into '!'.
        {"1, with Shift pressed before its release",
         {{press, Qt::Key_1, Qt::NoModifier, kScan1},
          {press, Qt::Key_Shift, Qt::ShiftModifier, kScanShift},
          {release, Qt::Key_Exclam, Qt::ShiftModifier, kScan1},
          {release, Qt::Key_Shift, Qt::NoModifier, kScanShift}},
         '1'},
        {"W, with Shift let go first",
         {{press, Qt::Key_Shift, Qt::ShiftModifier, kScanShift},
          {press, Qt::Key_W, Qt::ShiftModifier, kScanW},
          {release, Qt::Key_Shift, Qt::NoModifier, kScanShift},
          {release, Qt::Key_W, Qt::NoModifier, kScanW}},
         'W'},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        for (const TViewKeyEvent& event : test.events)
            send(event);
        EXPECT_FALSE(platform::getAsyncKeyState(test.key) & 0x8000);
        EXPECT_FALSE(heldForNextFrame(test.key)) << "a released key moves nothing after the frame it was tapped for";
        EXPECT_FALSE(heldForNextFrame(VK_SHIFT));
        EXPECT_FALSE(heldForNextFrame(VK_CONTROL));
    }
}

TEST_F(EditorViewKeysTest, AKeyPressedWithCtrlIsAShortcutsAndNeverAMove)
{
    send({QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, kScanCtrl});
    send({QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, kScanS});
    EXPECT_TRUE(heldForNextFrame(VK_CONTROL));
    // Ctrl let go before S: S still moves nothing.
    send({QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, kScanCtrl});
    EXPECT_FALSE(heldForNextFrame('S'));
    send({QEvent::KeyRelease, Qt::Key_S, Qt::NoModifier, kScanS});
    EXPECT_FALSE(heldForNextFrame('S'));
    // Pressed alone afterwards, S moves as ever.
    send({QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, kScanS});
    EXPECT_TRUE(heldForNextFrame('S'));
    send({QEvent::KeyRelease, Qt::Key_S, Qt::NoModifier, kScanS});
    EXPECT_FALSE(heldForNextFrame('S'));
}

} // namespace
