#include "game/timed/Timed3DMessage.h"

#include <ostream>

#include "engine/math/FloatText.h"
#include "engine/render/DebugDraw.h"
#include "engine/support/Log.h"

CTimed3DMessage::CTimed3DMessage(const std::string& text, const TPoint& point, int32_t colour)
    : CTimedAction(SPACE_POSTFX), text(text), point(point), colour(colour)
{
}

bool CTimed3DMessage::update(float)
{
    return false;
}

void CTimed3DMessage::render(TRenderContext& context)
{
    drawText3D(point, context, D3DCOLOR(colour), text.c_str());
}

namespace {
// Each channel as the middle of its byte's step: packing truncates, so the
// text reads back to the same byte, where byte / 255 could fall just short.
std::string savedColourText(uint32_t argb)
{
    auto channel = [argb](int shift) { return floatToText((float((argb >> shift) & 0xFFu) + 0.5f) / 255.0f); };
    return "TColor( " + channel(16) + ", " + channel(8) + ", " + channel(0) + ", " + channel(24) + " )";
}
} // namespace

bool CTimed3DMessage::writeLua(std::ostream& out) const
{
    out << "new_timed_3d_message( " << luaStringLiteral(text) << ", " << point.to_net_code() << ", "
        << savedColourText(uint32_t(colour)) << " )";
    return true;
}
