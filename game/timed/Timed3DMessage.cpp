#include "game/timed/Timed3DMessage.h"

#include <ostream>

#include "engine/math/Color.h"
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

bool CTimed3DMessage::writeLua(std::ostream& out) const
{
    out << "new_timed_3d_message( " << luaStringLiteral(text) << ", " << point.to_net_code() << ", "
        << TColor(uint32_t(colour)).toString() << " )";
    return true;
}
