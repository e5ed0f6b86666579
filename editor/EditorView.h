#pragma once
#include <functional>
#include <map>
#include <optional>

#include <QOpenGLWidget>
#include <QPoint>

#include "platform/Window.h"

// The main window's 3D view: a QOpenGLWidget whose OpenGL 3.3 core context
// the engine's device draws with, through a hosted window of the device
// layer. Each paint draws one frame through the callback; the keys pressed
// while the view has the focus reach the asynchronous key state that the
// input devices poll.
class CEditorView : public QOpenGLWidget, public platform::WindowHost {
    Q_OBJECT
public:
    explicit CEditorView(QWidget* parent = nullptr);
    ~CEditorView() override;

    // The context format the device needs: OpenGL 3.3 core, 24-bit depth and
    // 8-bit stencil.
    static QSurfaceFormat deviceFormat();

    // The hosted window; null until the context exists.
    HWND getWindow() const { return window; }
    // Called once the context exists (the device can be made) and for every
    // frame to draw.
    void setContextReadyHandler(std::function<void()> handler) { onContextReady = std::move(handler); }
    void setFrameHandler(std::function<void()> handler) { onFrame = std::move(handler); }
    // Called with the new size in pixels when the view is resized.
    void setResizeHandler(std::function<void(int, int)> handler) { onResize = std::move(handler); }

    // WindowHost.
    bool makeContextCurrent() override;
    unsigned framebuffer() const override;
    void drawableSize(int& width, int& height) const override;
    void clientSize(int& width, int& height) const override;
    bool hasKeyboardFocus() const override;
    POINT screenOrigin() const override;
    // The pointer where the view's own mouse events last put it: the mouse
    // device measures mouse look from it, so a drag the view receives turns
    // the camera however the events were made (a global pointer query does
    // not follow them). Before any event, the desktop's pointer.
    bool cursorScreenPos(POINT& point) const override;
    void setCursorScreenPos(int x, int y) override;
    // Called with every mouse event for the view before anything handles it.
    void trackPointer(const QMouseEvent& event);

    // The key-state codes of the left modifier keys, which the asynchronous
    // key state reads for VK_SHIFT, VK_CONTROL and VK_MENU.
    static constexpr int kLeftShift = 0xA0;
    static constexpr int kLeftControl = 0xA2;
    static constexpr int kLeftAlt = 0xA4;

    // The Windows virtual-key code of a Qt key; 0 for keys the editor does
    // not know.
    static int virtualKeyOf(int qtKey);
    // The key-state code of a virtual key: a modifier's left-side key.
    static int physicalKeyOf(int virtualKey);
    static bool isModifierKey(int virtualKey);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    HWND window = nullptr;
    std::optional<QPoint> pointer;
    // The key-state code each held key's press set down, by scan code.
    std::map<quint32, int> pressedKeys;
    std::function<void()> onContextReady;
    std::function<void()> onFrame;
    std::function<void(int, int)> onResize;
};
