/*
 * Builds a resizable window border out of fixed pictures and puts a title in its top row.
 * readAttributes chooses the pictures and adds them and the title as children, setLayoutRect
 * places them from the outer rectangle, and loadResources swaps the separate pictures for cells of
 * one shared atlas. The attributes must be read before the atlas is loaded, because it is made
 * from the pieces' file names. A change of title text repeats the layout, since the title's place
 * can depend on its width.
 */
#include "ui/Frame.h"

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/Engine/FontManager.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "ui/PictureAtlas.h"

namespace UI {

namespace {

// The order is the index order setLayoutRect relies on: top row, left and right edge, bottom row,
// interior. The first three match kTitleBar in position, so both modes share the code that places
// the top row.
const char* const kFullFrame[] = {"up_left.tga",  "horizontal.tga", "up_right.tga",   "vertical.tga",  "vertical.tga",
                                  "down_left.tga", "horizontal.tga", "down_right.tga", "interior.tga"};
const char* const kTitleBar[] = {"left.tga", "horizontal.tga", "right.tga"};
constexpr float kDefaultFrameSize = 4.0f;

// Width over height of the view the user interface is drawn in: the border
// is as many pixels tall as it is wide.
float viewAspect()
{
    // With an aspect of 1.6 a border 0.04 wide becomes 0.064 tall; in a view of 1280 by 800 both
    // are 51.2 pixels.
    CEngine* engine = CEngine::instance();
    const TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    if (context && context->camera)
        return context->camera->getAspect();
    if (context && context->backBufferHeight > 0)
        return float(context->backBufferWidth) / float(context->backBufferHeight);
    return 1.0f;
}

} // namespace

void CFramePiece::useAtlas(CTexture* pictures, const TUITexCoords& cell)
{
    // The piece only borrows the atlas: CFrame loads and releases it, and must detach the pieces
    // before it lets go.
    atlas = pictures;
    texCoords() = pictures ? cell : TUITexCoords();
}

void CFramePiece::render(CUIRenderer& renderer)
{
    drawPicture(renderer, atlas ? atlas : getTexture());
}

CFrame::CFrame() = default;

// The pieces and the title are members: out of the child list before the
// container deletes what it holds.
CFrame::~CFrame()
{
    for (int i = 0; i < pieceCount; ++i)
        removeChild(&pieces[size_t(i)]);
    removeChild(&titleLabel);
}

void CFrame::readAttributes(const CXMLAttributes& attributes)
{
    CContainer::readAttributes(attributes);
    // The attribute is in percent, so the default of 4 becomes 0.04.
    frameSize = attributes.getFloat("frame_size", kDefaultFrameSize) / 100.0f;
    mode = attributes.getInt("mode", 0);
    readPictures();
    const std::string* titleText = attributes.findText("title");
    // A missing title falls back to a text id made from the name, such as "@ID_OPTIONS" for
    // "options". A title given as empty stays empty, and show then leaves the label alone.
    title = titleText ? *titleText : "@ID_" + toUpper(getName());
    // The label is handed a set of attributes holding the variable alone, so the frame's own
    // position, size and other attributes do not reach it.
    CXMLAttributes variable;
    variable.setString("var", getVariable());
    titleLabel.readAttributes(variable);
    titleLabel.setAutowidth(true);
    addChild(&titleLabel);
}

void CFrame::readPictures()
{
    const char* const* names = mode == 0 ? kFullFrame : kTitleBar;
    pieceCount = mode == 0 ? 9 : mode == 1 ? 3 : 0;
    for (int i = 0; i < pieceCount; ++i) {
        pieces[size_t(i)].setPicture(std::string(CImage::kPictureFolder) + "frame_" + names[i], true);
        addChild(&pieces[size_t(i)]);
    }
}

void CFrame::loadResources()
{
    CContainer::loadResources();
    loadAtlas();
}

void CFrame::unloadResources()
{
    // The atlas goes before the children unload, the reverse of the order in loadResources.
    releaseAtlas();
    CContainer::unloadResources();
}

// A picture used twice (the edges) has one cell.
void CFrame::loadAtlas()
{
    CTextureManager* textures = CImage::textureManager();
    // An atlas already held is kept; loading it again would need a second release, and
    // releaseAtlas makes just one.
    if (atlas || pieceCount == 0 || !textures)
        return;
    std::vector<std::string> files;
    std::vector<size_t> cellOf(static_cast<size_t>(pieceCount));
    for (size_t i = 0; i < size_t(pieceCount); ++i) {
        const CTexture* own = pieces[i].getTexture();
        const std::string file = own ? own->getFileName() : pieces[i].getPrimaryFile();
        // When the file is not listed yet, find returns the end and the index equals files.size(),
        // the slot the push below fills. A full frame of nine pieces gives seven files and the
        // cells 0, 1, 2, 3, 3, 4, 1, 5, 6.
        cellOf[i] = size_t(std::find(files.begin(), files.end(), file) - files.begin());
        if (cellOf[i] == files.size())
            files.push_back(file);
    }
    // The name is derived from the file list, so a frame with the same pictures finds the atlas an
    // earlier one registered.
    const std::string name = CPictureAtlas::nameOf(files);
    auto* shared = dynamic_cast<CPictureAtlas*>(textures->findTexture(name));
    if (!shared) {
        shared = new CPictureAtlas(files);
        if (!textures->registerTexture(name, shared)) {
            // The manager did not accept the atlas, so it is still owned here; once registered it
            // must not be deleted by the frame.
            delete shared;
            return;
        }
    }
    if (!textures->loadTexture(shared))
        return;
    // Set only after a successful load, so on each failure above the pieces go on drawing their
    // own pictures.
    atlas = shared;
    for (size_t i = 0; i < size_t(pieceCount); ++i)
        pieces[i].useAtlas(atlas, shared->getCellCoords(cellOf[i]));
}

void CFrame::releaseAtlas()
{
    if (!atlas)
        return;
    // Every piece is detached before the release, so none keeps a pointer to an atlas that may go
    // away.
    for (CFramePiece& piece : pieces)
        piece.useAtlas(nullptr, TUITexCoords());
    atlas->release();
    atlas = nullptr;
}

void CFrame::set_font(const CUIFont& font)
{
    titleLabel.set_font(font);
    CContainer::set_font(font);
}

void CFrame::show()
{
    CContainer::show();
    if (title.empty())
        return;
    titleLabel.send_msg(title);
    // The rectangle is unchanged; the call is made to place the title again for its new text.
    setLayoutRect(getRect());
}

void CFrame::send_msg(const std::string& message)
{
    // Only the label changes: `title` keeps its text, and the next show puts it back unless it is
    // empty.
    titleLabel.send_msg(toUpper(message));
    setLayoutRect(getRect());
}

bool CFrame::isPart(const CControl* child) const
{
    return child == &titleLabel ||
           std::any_of(pieces.begin(), pieces.end(), [child](const CImage& piece) { return child == &piece; });
}

// The frame places its own parts; the children inside it lie in percent of
// its rectangle as in any container.
void CFrame::layout()
{
    const std::vector<CControl*>& children = getChildren();
    for (size_t i = 0; i < children.size(); ++i)
        if (!isPart(children[i]))
            children[i]->setLayoutRect(computeChildRect(i, *children[i]));
}

// Corners keep their size; the edges and the interior stretch. The top and
// left edges are the bottom and right pictures mirrored by a negative size.
void CFrame::setLayoutRect(const TUIRect& value)
{
    // For a box at 0.1, 0.1 of size 0.5 by 0.4, a frame size of 0.04 and an aspect of 1.5, the
    // inner lines are xa 0.14, xb 0.56, ya 0.16 and yb 0.44. The top edge then starts at ya with
    // height -0.06, which flips it.
    const float x0 = value.x, y0 = value.y, x1 = value.x + value.width, y1 = value.y + value.height;
    const float xa = x0 + frameSize, xb = x1 - frameSize;
    const float ya = y0 + viewAspect() * frameSize, yb = y1 - viewAspect() * frameSize;
    if (pieceCount >= 3) {
        pieces[0].setLayoutRect(TUIRect{x0, y0, xa - x0, ya - y0});
        pieces[1].setLayoutRect(TUIRect{xa, ya, xb - xa, y0 - ya});
        pieces[2].setLayoutRect(TUIRect{xb, y0, x1 - xb, ya - y0});
    }
    if (pieceCount == 9) {
        pieces[3].setLayoutRect(TUIRect{xa, ya, x0 - xa, yb - ya});
        pieces[4].setLayoutRect(TUIRect{xb, ya, x1 - xb, yb - ya});
        pieces[5].setLayoutRect(TUIRect{x0, yb, xa - x0, y1 - yb});
        pieces[6].setLayoutRect(TUIRect{xa, yb, xb - xa, y1 - yb});
        pieces[7].setLayoutRect(TUIRect{xb, yb, x1 - xb, y1 - yb});
        pieces[8].setLayoutRect(TUIRect{xa, ya, xb - xa, yb - ya});
    }
    placeTitle(y0, xa, xb, ya);
    CContainer::setLayoutRect(value);
}

// Centred in the top row; in a full frame it starts beside the corner, in a
// title bar it is centred along it.
void CFrame::placeTitle(float y0, float xa, float xb, float ya)
{
    CEngine* engine = CEngine::instance();
    CFontManager* fonts = engine ? engine->getFonts() : nullptr;
    float lineHeight = 0.0f, textWidth = 0.0f;
    if (fonts) {
        // Font and scale must be selected before measuring, as the line height and text width are
        // those of the font manager's current font.
        fonts->selectFont(titleLabel.getFontName());
        fonts->setScale(titleLabel.getFontSize());
        lineHeight = fonts->getLineHeight();
        textWidth = fonts->getTextWidth(titleLabel.get_value());
    }
    const float y = y0 + (ya - y0 - lineHeight) / 2.0f;
    // In a title bar with xa 0.14, xb 0.56 and a text 0.1 wide, x is 0.14 + 0.32 / 2 = 0.3.
    // Without fonts the width counts as 0 and the title starts in the middle.
    const float x = mode == 0 ? xa + kTitleIndent : xa + (xb - xa - textWidth) / 2.0f;
    titleLabel.setLayoutRect(TUIRect{x, y, xb - x, ya - y0});
}

} // namespace UI
