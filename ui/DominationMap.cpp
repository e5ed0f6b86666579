#include "ui/DominationMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/math/BoundingVol.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "net/NetSession.h"

namespace UI {

namespace {

// The battlefield shows through at half strength under the flags.
constexpr float kPictureAlpha = 127.0f / 255.0f;
// The width a map takes when its points span none, and the margin around them.
constexpr float kSingleLineExtent = 10.0f;
constexpr float kExtentMargin = 1.2f;
// Five full pulses over a take: cos(p x pi / 10) for p in percent.
constexpr float kPulsePerPercent = 0.31415927f;
constexpr uint32_t kChosenAlpha = 127;
// A point no side holds keeps the flag picture's own colours: the default
// side's colour is opaque black, which would hide the flag's outline.
constexpr uint32_t kUnheldColour = 0xFFFFFFFFu;

const CItemManager::VItems* dominationPoints()
{
    CGame* game = CGame::instance();
    const CItemManager* items = game ? game->getItemManager() : nullptr;
    return items ? &items->getDominationPoints() : nullptr;
}

CUnitInstance* playerUnit()
{
    CGame* game = CGame::instance();
    return game ? game->getPlayerUnit() : nullptr;
}

// The flags' own attribute set, as a screen file would give it. The style is
// empty so that the flag pictures named here are the ones shown, and the
// title too: a flag has no caption.
CXMLAttributes flagAttributes(int index)
{
    CXMLAttributes attributes;
    attributes.setString("name", CDominationMap::kFlagKind);
    attributes.setString("image", "battlefield/DPIcon.tga");
    attributes.setString("image_selected", "battlefield/SelectedDPIcon.tga");
    attributes.setString("style", "");
    attributes.setString("title", "");
    attributes.setInt("id", index);
    return attributes;
}

uint32_t withAlpha(uint32_t argb, uint32_t alpha)
{
    return (argb & 0x00FFFFFFu) | (alpha << 24);
}

} // namespace

CDominationFlag::CDominationFlag()
{
    kindName = CDominationMap::kFlagKind;
}

CItemInstance* CDominationFlag::getPoint() const
{
    const CItemManager::VItems* points = dominationPoints();
    const int index = getId();
    return points && index >= 0 && size_t(index) < points->size() ? (*points)[size_t(index)] : nullptr;
}

TColor CDominationFlag::computeColour() const
{
    const CItemInstance* point = getPoint();
    CGame* game = CGame::instance();
    const CArmyManager* army = game ? game->getArmyManager() : nullptr;
    if (!point || !army)
        return getColour();
    const int side = point->get_side();
    const bool held = side >= 0 && size_t(side) < army->getSides().size();
    uint32_t argb = held ? army->getSideColor(side) : kUnheldColour;
    int percent = 0;
    if (point->getTakeProgress(&percent))
        argb = withAlpha(argb, uint32_t(int(std::cos(float(percent) * kPulsePerPercent) * 127.0f + 128.0f)));
    const CUnitInstance* unit = playerUnit();
    const CNetSession* session = game->getSession();
    const TNetPlayer* player = unit && session ? session->findPlayerByUnit(unit->get_net_id()) : nullptr;
    if (player && player->dpValue == getId())
        argb = withAlpha(argb, kChosenAlpha);
    return TColor(argb);
}

void CDominationFlag::render(CUIRenderer& renderer)
{
    if (!getPoint())
        return;
    // The picture takes the colour, not only the caption.
    CControl::set_color(computeColour());
    CButton::render(renderer);
}

CDominationMap::CDominationMap()
{
    kindName = "domination_points_map";
}

void CDominationMap::readAttributes(const CXMLAttributes& attributes)
{
    CContainer::readAttributes(attributes);
    zoomFactor = std::max(attributes.getFloat("zoom_out_factor", 2.0f), kMinZoomFactor);
    flagSize = float(attributes.getInt("flag_size", 5));
}

void CDominationMap::show()
{
    send_msg("CREATE_FLAGS");
}

void CDominationMap::receiveMessage(CControl* sender, const std::string& message)
{
    (void)message;
    CGame* game = CGame::instance();
    if (!sender || sender->getKindName() != kFlagKind || !game)
        return;
    game->runOnServer("on_click_ui_domination_point( get_domination_point_by_id( " +
                      std::to_string(sender->getId()) + ") );");
}

void CDominationMap::send_msg(const std::string& message)
{
    if (message == "CREATE_FLAGS") {
        createFlags();
    } else if (message == "REFRESH") {
        refresh();
    } else if (message == "ZOOM_IN") {
        extent /= zoomFactor;
        refresh();
    } else if (message == "ZOOM_OUT") {
        extent *= zoomFactor;
        refresh();
    }
}

void CDominationMap::createFlags()
{
    CControl* picture = getChildren().empty() ? nullptr : getChildren().front();
    if (picture)
        removeChild(picture);
    clearChildren();
    if (picture) {
        addChild(picture);
        picture->set_color(TColor(1.0f, 1.0f, 1.0f, kPictureAlpha));
    }
    CVolAABBox box;
    const CItemManager::VItems* points = dominationPoints();
    const size_t count = points ? points->size() : 0;
    for (size_t i = 0; i < count; ++i) {
        auto* flag = new CDominationFlag();
        flag->readAttributes(flagAttributes(int(i)));
        flag->setClickListener(this);
        flag->loadResources();
        addChild(flag);
        box.addPoint((*points)[i]->get_position());
    }
    // An empty box spans less than nothing; its centre is the origin.
    const float width = box.getSizeX();
    extent = width > 0.0f ? width * kExtentMargin : kSingleLineExtent;
    centre = (box.worldMin() + box.worldMax()) * 0.5f;
    refresh();
}

void CDominationMap::refresh()
{
    if (const CUnitInstance* unit = playerUnit())
        centre = unit->get_position();
    const float scale = 1.0f / extent;
    for (CControl* child : getChildren()) {
        const CDominationFlag* flag = dynamic_cast<CDominationFlag*>(child);
        const CItemInstance* point = flag ? flag->getPoint() : nullptr;
        if (!point)
            continue;
        const TPoint& place = point->get_position();
        const float u = 0.5f - scale * (place.x - centre.x);
        const float w = 0.5f - scale * (place.z - centre.z);
        TUIRect design;
        design.x = u * 100.0f - flagSize / 2.0f;
        design.y = w * 100.0f - flagSize / 2.0f;
        design.width = flagSize;
        design.height = flagSize;
        child->setDesignRect(design);
    }
    layout();
}

} // namespace UI
