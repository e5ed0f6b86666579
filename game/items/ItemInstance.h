#pragma once
#include <iosfwd>
#include <string>

#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/ScriptObject.h"
#include "game/items/ItemStatus.h"
#include "game/script/EventDispatcher.h"

class CCollisionGrid;
class CCoreItem;
class CItemManager;
class CMeshInstance;
class CUnitInstance;
struct TRenderContext;

// A placed item: a weapon or other prop lying in the level, a pick-up, or a
// domination point. It is a placed object, a collision shape of kind 5 (an
// automatic-pick item sits in the collision grid, and a unit walking into it
// starts to take it) and a receiver of its reborn and refresh timers. The
// shape's `enabled` says whether the item is present: shown with its prop,
// takeable, answered by collision queries.
//
// Items are named by their index in the manager's list ("get_item_by_id(3)"
// in Lua, in saved games and on the network); the index changes when an item
// before it is deleted. The server decides takes, timers and statuses;
// clients follow the status messages. The timers reach the item through a
// receiver of its own (the receiver's and the shape's name queries differ in
// their result types, so one class cannot answer both).
class CItemInstance : public CSpatialElem, public CCollisionShape {
public:
    // What changed since the status was last sent.
    enum EStatusChange { TAKE_STARTED = 0, TAKE_STOPPED = 1, CHANGED = 2, SENT = 3 };

    explicit CItemInstance(CItemManager& manager);
    ~CItemInstance() override;

    // The definition, set once right after the item is made: mesh, first
    // prop, presence and refresh timer.
    void setCore(CCoreItem* core);
    CCoreItem* getCoreItem() const { return core; }

    void set_side(int value);
    int get_side() const { return side; }

    // The unit starts to take the item (a script, or the unit walking into
    // an automatic-pick item); with no time to take the item is handed over
    // at once. An absent item is not takeable.
    void start_to_pick(CUnitInstance* unit);
    void stop_to_pick();

    void set_prop_name(const std::string& name);
    const std::string& get_prop_name() const { return propName; }
    // An empty text drops the item's mesh (its box becomes the unit cube);
    // any other text shows the definition's mesh again.
    void set_mesh(const std::string& text);
    CMeshInstance* get_mesh() const { return mesh; }
    void set_regeneration_type(int type) { regenerationType = type; }
    int getRegenerationType() const { return regenerationType; }

    // False when the definition takes no time; otherwise the whole percent
    // of the take done goes to `percent` (when given) and the answer says
    // whether a take is running.
    bool getTakeProgress(int* percent = nullptr) const;
    CUnitInstance* getPicker() const { return picker.get(); }
    void setPicker(CUnitInstance* unit);
    float getTakeTime() const { return takeTime; }
    void setTakeTime(float seconds) { takeTime = seconds; }
    // Present: shown, takeable and answered by collision queries.
    bool isEnabled() const { return enabled; }
    // Presence alone, without a status to the clients.
    void set_enabled(bool value) { enabled = value; }
    int getStatusChange() const { return statusChange; }

    // One frame: sends a pending status, then runs the take; true when the
    // take is complete and the manager must hand the item over.
    bool update(float elapsed);
    void render(TRenderContext& context);
    // The item's line of the "items" section.
    void writeXML(std::ostream& stream) const;
    // The item's two Lua lines of the "items_status" section.
    void writeStatus(std::ostream& stream, int id) const;
    // The item's status as the server sends it.
    TItemStatus makeStatus() const;
    // Sends the status to the clients (nothing on a client).
    void sendStatus();

    // The regeneration of the item's type; false for DISAPPEAR.
    bool regenerate();
    // Hides the item for the given seconds when its definition has a reborn
    // time.
    void startRebornTimer(int seconds);
    // A saved timer with `seconds` left: the refresh timer of a present
    // item, the reborn timer of an absent one.
    void resumeTimer(int seconds);
    // Whole seconds left on the running reborn or refresh timer, never below 0.
    int getRemainingTime() const;
    // After a take was handed over: regeneration, then no take running.
    // Answers what the regeneration answered.
    bool resetAfterTake();
    // The reborn and refresh timers.
    void onEvent(const CEvent& event);

    // Automatic-pick items sit in the grid; moving one moves its entry, and
    // destroying it takes it out.
    void registerInGrid(CCollisionGrid& grid);
    bool belongsTo(const CItemManager& owner) const { return &manager == &owner; }

    // A take handed over whose queued "picked" statement has not run yet.
    bool isPickPending() const { return pickPending; }
    void setPickPending(bool value) { pickPending = value; }

    // Placed object.
    void set_position(const TPoint& p) override;
    bool intersectsSegment(const TPoint& start, const TPoint& delta) const override;
    const std::string& get_core_name() const override;
    // The index in the manager's list.
    int get_net_id() const override;
    // "get_item_by_id(<index>)".
    std::string to_net_code() const override;

    // Collision shape: items never block nor push; a unit touches an item
    // when its circle reaches the item's box.
    bool containsPoint(const TPoint& point, float radius) const override;
    bool pushOut(CSpatialElem& element) override;
    bool collide(CSpatialElem& element) override;
    bool clipSegment(CSpatialElem& element) override;
    void getBox(CVolAABBox& box) const override;
    void renderDebug(TRenderContext& context) override;
    const std::string& getName() const override;
    int getId() const override;
    int getShapeKind() const override { return COLLISION_SHAPE_ITEM; }

    const CVolAABBox& getBoundingBox() const { return box; }

private:
    bool isAuthority() const;
    float gameTime() const;
    // Regenerates the present item in the given seconds when its definition
    // has a refresh time.
    void startRefreshTimer(int seconds);
    void refreshPropInstance();
    void placeProp(const TPoint& p);
    void renderInfo(TRenderContext& context, int percent);
    void renderHelperInfo(TRenderContext& context);
    // Hands the item's timer events to it; answers the definition's name.
    class CTimerReceiver : public CEventReceiver {
    public:
        explicit CTimerReceiver(CItemInstance& item) : item(item) {}
        void receive(const CEvent& event) override { item.onEvent(event); }
        std::string getName() const override;

    private:
        CItemInstance& item;
    };

    CItemManager& manager;
    CTimerReceiver timers{*this};
    CCoreItem* core = nullptr;
    CVolAABBox box;
    CMeshInstance* mesh = nullptr;
    std::string propName;
    CMeshInstance* propInstance = nullptr;
    int side = -1;
    float takeTime = 0.0f;
    TLiveRef<CUnitInstance> picker;
    float timerStart = 0.0f;
    int statusChange = SENT;
    int regenerationType = 0;
    bool pickPending = false;
    CCollisionGrid* grid = nullptr;
};
