/*
 * Turns a message into a column of labels and, in the derived classes, moves or expires them.
 * CTextArea::send_msg drops the old rows, resolves the text, wraps it to the free width and adds
 * one label per row. CScrollText keeps a rolled distance that computeChildRect takes off the row
 * positions, and counts the rows that have left so that update can start again. CMessageQueue runs
 * a timer that send_msg refills and update counts down.
 */
#include "ui/TextArea.h"

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/Engine/FontManager.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "media/SoundManager.h"
#include "ui/Label.h"
#include "ui/TextWrap.h"
#include "ui/UIRenderer.h"

namespace UI {

namespace {

CFontManager* fontManager()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getFonts() : nullptr;
}

// A child's percent size replaces the cell's when it is not the whole.
constexpr float kWhole = 100.0f;

} // namespace

CTextArea::CTextArea()
{
    kindName = "textarea";
    selectionEnabled = false;
}

void CTextArea::readAttributes(const CXMLAttributes& attributes)
{
    CListbox::readAttributes(attributes);
    playVoice = attributes.getBool("text_play_sound", false);
}

void CTextArea::show()
{
    // The value is sent again at each show, so its rows are rebuilt and an "@id" text is spoken
    // again when voices are on.
    CListbox::show();
    if (!get_value().empty())
        send_msg(get_value());
}

std::string CTextArea::resolveText(const std::string& text) const
{
    CEngine* engine = CEngine::instance();
    if (text.empty() || text[0] != '@' || !engine)
        return text;
    // Handed to getText by address, so the voice follows the id that stands here after the lookup.
    // If "@intro" keeps its id, the voice asked for is "@INTRO".
    std::string chosenId = text.substr(1);
    const std::string resolved = engine->getText(text.substr(1), {}, &chosenId);
    CGame* game = CGame::instance();
    CSoundManager* sounds = game ? game->getSoundManager() : nullptr;
    if (playVoice && sounds)
        sounds->playVoice("@" + toUpper(chosenId), getEffect() == "fade_sound");
    return resolved;
}

float CTextArea::measureText(const std::string& text) const
{
    CFontManager* fonts = fontManager();
    return fonts ? fonts->getTextWidth(text) : 0.0f;
}

void CTextArea::send_msg(const std::string& message)
{
    clearChildren();
    const std::string text = resolveText(message);
    // The font and scale must be set before wrapping, because measureText passes the manager just
    // the text; otherwise the rows would be broken by the widths of another font.
    if (CFontManager* fonts = fontManager(); fonts && !getFontName().empty()) {
        fonts->selectFont(getFontName());
        fonts->setScale(getFontSize());
    }
    // The thumb's width is taken off so that rows leave room for the scroll bar.
    const float width = getRect().width - (hasScrollBar ? thumb.getRect().width : 0.0f);
    for (const TTextRow& row : wrapText(text, width, [this](const std::string& line) { return measureText(line); })) {
        auto* label = new CLabel();
        label->set_font(getFont());
        label->send_msg(row.text);
        label->setName(getName());
        label->set_interactive(row.endsParagraph);
        addChild(label);
        layout();
    }
    sizeThumb();
}

void CScrollText::readAttributes(const CXMLAttributes& attributes)
{
    CListbox::readAttributes(attributes);
    playVoice = attributes.getBool("text_play_sound", false);
    // Without "vel_scroll" the text stands still and without "repeat" it repeats, whatever values
    // the fields started with.
    scrollSpeed = attributes.getFloat("vel_scroll", 0.0f);
    repeat = attributes.getBool("repeat", true);
}

// A text that does not roll stays where the table puts it.
void CScrollText::restart()
{
    // In a box at y 0.2 with height 0.5, rolling up puts the first row at 0.2 + 0.5 = 0.7, the
    // bottom edge. Rolling down gives the offset 0.7 and puts that row at 0.2 - 0.7 = -0.5.
    if (scrollSpeed > 0.0f)
        scrollOffset = -getRect().height;
    else if (scrollSpeed < 0.0f)
        scrollOffset = getRect().y + getRect().height;
    else
        scrollOffset = 0.0f;
}

void CScrollText::onInput(int input, CScreen& screen)
{
    // Goes straight to the container, passing over the list box's own handling.
    CContainer::onInput(input, screen);
}

bool CScrollText::mouseMove(float x, float y, CScreen& screen)
{
    return selectionEnabled && CContainer::mouseMove(x, y, screen);
}

void CScrollText::send_msg(const std::string& message)
{
    // Comes before the rows are built, because the base lays them out as it adds them and their
    // places depend on the offset.
    restart();
    rowsOut = 0;
    CTextArea::send_msg(message);
}

void CScrollText::show()
{
    rowsOut = 0;
    restart();
    // Calls the list box's show and not CTextArea's, which would send the value once there and
    // then again below.
    CListbox::show();
    if (!get_value().empty())
        send_msg(get_value());
}

// The rows stay, to roll on when shown again.
void CScrollText::hide()
{
    CContainer::hide();
}

void CScrollText::update(float elapsed)
{
    CListbox::update(elapsed);
    if (scrollSpeed == 0.0f)
        return;
    // Uses the count left by the last layout, so it must come before the reset below. An empty
    // area also passes this test and just stays at its starting offset.
    if (repeat && rowsOut >= int(getChildren().size()))
        restart();
    // computeChildRect adds to this count, so without the reset the rows of earlier frames would
    // be counted again and the text would restart too soon.
    rowsOut = 0;
    scrollOffset += elapsed * scrollSpeed;
    layout();
}

void CScrollText::layout()
{
    CContainer::layout();
}

// Works in percent of the box until the cell is built. Without a first column width each child has
// a row of its own; with two columns of width 30, child 3 lands in row 1 at x 30.
TUIRect CScrollText::computeChildRect(size_t index, const CControl& child) const
{
    const int i = int(index);
    int row = i;
    float x = 0.0f;
    float width = kWhole / float(columns);
    if (firstColumnWidth > 0.0f) {
        row = i / columns;
        x = firstColumnWidth * float(i % columns);
        width = firstColumnWidth;
    }
    float height = rowHeight;
    float offset = (space + rowHeight) * float(row);
    if (rowHeight == -1.0f) {
        // Fewer rows than columns still make one row.
        const int rows = std::max(int(getChildren().size()) / columns, 1);
        // Four rows with a space of 5 are 100 / 4 - 5 = 20 high and start at 0, 25, 50 and 75.
        height = kWhole / float(rows) - space;
        offset = kWhole / float(rows) * float(row);
    }
    const TUIRect& design = child.getDesignRect();
    if (design.height != kWhole)
        height = design.height;
    if (design.width != kWhole) {
        // A child 40 wide in a cell of 100 leaves 60 spare: alignment 1 moves it by 30 to the
        // middle, other nonzero values by 60 to the right.
        const float spare = width - design.width;
        if (spare > 0.0f && getAlign() != 0)
            x += getAlign() == 1 ? spare * 0.5f : spare;
        width = design.width;
    }
    const TUIRect& box = getRect();
    TUIRect cell;
    cell.x = box.x + box.width * 0.01f * x;
    // Cut so that the cell does not reach past the right edge of the box.
    cell.width = std::min(box.width * 0.01f * width, box.x + box.width - cell.x);
    cell.y = box.y + box.height * 0.01f * offset - scrollOffset;
    cell.height = box.height * 0.01f * height;
    // Tests just the edge the rows leave by. Rows still waiting on the other side must not count,
    // or the text would restart before it came into view.
    const bool out = scrollSpeed > 0.0f ? cell.y + cell.height < box.y : cell.y > box.y + box.height;
    if (out)
        ++rowsOut;
    return cell;
}

void CScrollText::render(CUIRenderer& renderer)
{
    const TUIRect& box = getRect();
    const float pixelsWide = float(renderer.getContext().backBufferWidth);
    const float pixelsHigh = float(renderer.getContext().backBufferHeight);
    RECT clip;
    // The box is in fractions of the screen and the clip in pixels. On 800 pixels, x 0.5 and width
    // 0.7 give left 400 and right 800, as the right edge is held to 1.
    clip.left = int32_t(pixelsWide * box.x);
    clip.top = int32_t(pixelsHigh * box.y);
    clip.right = int32_t(pixelsWide * std::clamp(box.x + box.width, 0.0f, 1.0f));
    clip.bottom = int32_t(pixelsHigh * std::clamp(box.y + box.height, 0.0f, 1.0f));
    renderer.pushClipRect(clip);
    CContainer::render(renderer);
    renderer.popClipRect();
}

void CMessageQueue::readAttributes(const CXMLAttributes& attributes)
{
    CListbox::readAttributes(attributes);
    playVoice = attributes.getBool("text_play_sound", false);
    showTime = attributes.getFloat("max_time", 3.0f);
    setOrderAscending(attributes.getBool("order_asc", false));
}

// Rows taken out stay alive until the end of the frame, as the container
// keeps every row it clears, and are freed then.
void CMessageQueue::update(float elapsed)
{
    timer -= elapsed;
    if (timer < 0.0f) {
        // Refilled even when there are no rows, so the timer does not keep falling while the queue
        // is empty.
        timer = showTime;
        if (!getChildren().empty()) {
            clearChildren();
            layout();
        }
    }
    CListbox::update(elapsed);
}

void CMessageQueue::send_msg(const std::string& message)
{
    CTextArea::send_msg(message);
    timer = showTime;
}

void CMessageQueue::show()
{
    // An empty timer lets the next update clear rows left from an earlier showing; a value sent
    // below refills it.
    timer = 0.0f;
    CListbox::show();
    if (!get_value().empty())
        send_msg(get_value());
}

} // namespace UI
