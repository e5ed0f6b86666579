/*
 * Joins a Qt OpenGL widget to the device layer, acting as the host of its window. Once Qt has made
 * the context, the hosted window is created and the owner is told; paints and resizes then go to
 * the owner's callbacks. Key events become Windows key codes in the platform's key state, with a
 * record by scan code so that a release undoes its own press. Mouse events given to trackPointer
 * set the position that cursorScreenPos reports.
 */
#include "editor/EditorView.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>

#include "platform/Keyboard.h"

CEditorView::CEditorView(QWidget* parent) : QOpenGLWidget(parent)
{
    setFormat(deviceFormat());
    // Without these two settings the widget would take no keyboard focus and would get mouse moves
    // only while a button is held.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

CEditorView::~CEditorView()
{
    if (window)
        platform::destroyWindow(window);
}

QSurfaceFormat CEditorView::deviceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setSwapInterval(0);
    return format;
}

void CEditorView::initializeGL()
{
    // Qt calls this again when it makes a new context, for example after the view moves to another
    // top-level window. The hosted window is then kept, but the handler runs again.
    if (!window)
        window = platform::createHostedWindow("Velmora Editor", this);
    if (onContextReady)
        onContextReady();
}

void CEditorView::paintGL()
{
    if (onFrame)
        onFrame();
}

void CEditorView::resizeGL(int, int)
{
    // Qt passes the size in logical units; the handler expects pixels, so they are computed here.
    int width = 0, height = 0;
    drawableSize(width, height);
    if (onResize)
        onResize(width, height);
}

bool CEditorView::makeContextCurrent()
{
    QOpenGLContext* own = context();
    if (!own)
        return false;
    // A context that is already current is left as it is, with whatever framebuffer is bound;
    // makeCurrent would bind the widget's own.
    if (QOpenGLContext::currentContext() == own)
        return true;
    makeCurrent();
    return QOpenGLContext::currentContext() == own;
}

unsigned CEditorView::framebuffer() const
{
    return defaultFramebufferObject();
}

void CEditorView::drawableSize(int& width, int& height) const
{
    // At a ratio of 1.5 a view of 800 by 600 gives 1200 by 900 pixels; fractions are cut off.
    const qreal ratio = devicePixelRatioF();
    width = int(this->width() * ratio);
    height = int(this->height() * ratio);
}

void CEditorView::clientSize(int& width, int& height) const
{
    width = this->width();
    height = this->height();
}

bool CEditorView::hasKeyboardFocus() const
{
    return hasFocus();
}

POINT CEditorView::screenOrigin() const
{
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    return {origin.x(), origin.y()};
}

bool CEditorView::cursorScreenPos(POINT& point) const
{
    const QPoint position = pointer.value_or(QCursor::pos());
    point = {position.x(), position.y()};
    return true;
}

void CEditorView::setCursorScreenPos(int x, int y)
{
    QCursor::setPos(x, y);
    // The stored position wins over the desktop's in cursorScreenPos, so it has to follow the
    // move, or the next reading would still give the old place.
    pointer = QPoint(x, y);
}

void CEditorView::trackPointer(const QMouseEvent& event)
{
    pointer = event.globalPosition().toPoint();
}

int CEditorView::virtualKeyOf(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey; // the virtual keys of letters and digits are their upper-case codes
    // F5 is four past F1 and so gives 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Insert:
        return 0x2D;
    default:
        return 0;
    }
}

// Both Shift keys end up as the left one, and likewise for Ctrl and Alt, since the Qt key value
// does not tell the sides apart.
int CEditorView::physicalKeyOf(int virtualKey)
{
    switch (virtualKey) {
    case VK_SHIFT:
        return kLeftShift;
    case VK_CONTROL:
        return kLeftControl;
    case VK_MENU:
        return kLeftAlt;
    default:
        return virtualKey;
    }
}

bool CEditorView::isModifierKey(int virtualKey)
{
    return virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU;
}

void CEditorView::keyPressEvent(QKeyEvent* event)
{
    const int key = virtualKeyOf(event->key());
    // A key pressed with Ctrl is a shortcut's, never a move: letting Ctrl go
    // first must not leave it flying the camera.
    const bool chord = (event->modifiers() & Qt::ControlModifier) && !isModifierKey(key);
    // An unknown key has code 0 and is left out. A press without a native scan code sets the key
    // down but is not recorded, so its release is matched by key value alone.
    if (key && !chord) {
        platform::setKeyDown(physicalKeyOf(key), true);
        if (event->nativeScanCode())
            pressedKeys[event->nativeScanCode()] = physicalKeyOf(key);
    }
    QOpenGLWidget::keyPressEvent(event);
}

void CEditorView::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat can send releases for a key that is still held; acting on them would let it go
    // up too early.
    if (!event->isAutoRepeat()) {
        // The key the press set down goes up, though a modifier pressed or
        // let go since gives the release another key value (Shift+1 is '!').
        const auto pressed = pressedKeys.find(event->nativeScanCode());
        if (pressed != pressedKeys.end()) {
            platform::setKeyDown(pressed->second, false);
            pressedKeys.erase(pressed);
        }
        if (const int key = virtualKeyOf(event->key()))
            platform::setKeyDown(physicalKeyOf(key), false);
    }
    QOpenGLWidget::keyReleaseEvent(event);
}

void CEditorView::focusOutEvent(QFocusEvent* event)
{
    // Keys released elsewhere must not stay down.
    platform::clearKeyStates();
    pressedKeys.clear();
    QOpenGLWidget::focusOutEvent(event);
}
