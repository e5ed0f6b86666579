#pragma once
#include <iosfwd>
#include <vector>

#include "game/army/UnitInstance.h"
#include "game/army/VehicleLink.h"

class CXMLAttributes;
struct TVehicleDefinition;

// A unit that other units ride: a horse, a cart. Its seats (links) hang on
// bones of its model, numbered as its definition lists them; one of them may
// be the pilot's, whose rider steers. Riders are carried and turned with the
// vehicle and leave their weapon sets in the seat while they ride.
//
// Seats pass from free to reserved (a unit under the SLAVE director walks up
// to it), to occupied (the rider sits on the seat's bone every frame) and
// back to free when the rider leaves or the vehicle gives up its combat state.
// A vehicle looks for idle units nearby to fill its free seats (its pilot's
// squadron only, once it has a pilot) when its squadron searches riders.
//
// The vehicle is neutral while no rider sits in it or every rider is
// neutral; setNeutral cannot change that.
//
// Every link index that comes from a script, a saved game or a peer is
// checked against the links: an index outside them names no seat.
class CVehicleInstance : public CUnitInstance {
public:
    // A rider walking to its seat sits down once it is this close (squared,
    // horizontal) to the contact centre.
    static constexpr float kSeatingDistanceSquared = 25.0f;
    // Riders are gathered at the start of the game within this distance.
    static constexpr float kGatheringRadius = 5.0f;
    // A rider walking up stops this far beyond the two bodies' radii.
    static constexpr float kApproachMargin = 0.5f;
    // After a stun the vehicle stays where it stands this long.
    static constexpr float kStunStandTime = 10.0f;

    CVehicleInstance() = default;
    ~CVehicleInstance() override;

    // The unit's construction, then one link per link definition of the
    // core's vehicle definition; a vehicle of an unknown definition has no
    // links.
    bool setCore(const CCoreUnit& core) override;
    void set_position(const TPoint& p) override;
    // The position moved back along the facing by the model's skeleton
    // offset.
    TPoint getContactCentre() const override { return contactCentre; }
    // Seats every unit standing within kGatheringRadius that can take one.
    void attachNearbyRiders() override;
    CUnitInstance* get_rider() const override { return pilot; }
    bool isVehicle() const override { return true; }
    bool isLightVehicle() const override { return light; }
    bool is_heavy_vehicle() const override { return !light; }
    // The vehicle's behaviour, passed on to riders (see the definition).
    void change_to_behaviour(int behaviour) override;
    // Riders on their bones, the rider search, then the unit's frame.
    void update(float dt) override;
    // Every rider is stunned alike; the vehicle stands where it is.
    void stun(int kind, float seconds, const TPoint& point) override;
    // A light vehicle hit hard enough plays the impact of the side the blow
    // came from; otherwise the impact the damage chooses.
    void receiveDamage(float damage, float hitYaw, CUnitInstance* attacker) override;
    // What running a unit over, or crashing, costs: the definition's heavy
    // impact damage.
    float getImpactDamage() const override;
    // Reservations are released and every rider leaves first.
    void releaseCombatState() override;
    // Asked of the first rider; false while nobody rides.
    bool is_my_enemy(const CUnitInstance& other) const override;
    bool is_my_friend(const CUnitInstance& other) const override;
    // The flag follows the riders.
    void setNeutral(bool) override {}
    CUnitInstance* getFirstRider() const override;

    // Seating. attach seats the unit in the link findLinkFor gives; null
    // when none fits. attachAt seats it in that link (its rider leaves
    // first); null for an index outside the links, a seat without bone or a
    // unit that carries the vehicle.
    CVehicleLink* attach(CUnitInstance& unit);
    CVehicleLink* attachAt(CUnitInstance& unit, int index);
    // Moves the rider of `from` to the link of that index; false for an index
    // outside the links, a seat without bone, or (but on a network client) a
    // seat held by another rider.
    bool changeSeat(CVehicleLink& from, int index);
    // The rider leaves the link and stands beside the vehicle with its own
    // weapon sets back.
    void detach(CVehicleLink& link);
    void detachAll();

    // Reservations: a unit walking to a seat under the SLAVE director.
    // Nothing happens for an index outside the links, a seat reserved or
    // occupied already, or a dead unit.
    void reserve_unit_in_slot(CUnitInstance& unit, int index);
    // The unit stops where it stands and goes back to the IDLE director.
    void releaseReservation(CVehicleLink& link);
    // Units the pilot does not count as friends lose their reservations.
    void dropForbiddenReservations();

    // The first free seat with a bone or, for a player's unit, the first seat
    // of a rider no player controls; -1 for none.
    int findLinkFor(const CUnitInstance& unit) const;
    // The first seat with a bone, no rider and no reservation; -1 for none.
    int findFreeLink() const;
    int get_links_count() const { return int(links.size()); }
    // Null for an index outside the links.
    CVehicleLink* getLink(int index);
    CUnitInstance* get_unit_in_link(int index) const;
    CUnitInstance* get_reserved_unit_in_link(int index) const;
    int getFreeSeatCount() const { return int(links.size()) - occupiedLinks; }
    int getOccupiedLinkCount() const { return occupiedLinks; }
    const TVehicleDefinition* getDefinition() const { return definition; }
    // The link's place on the vehicle's model: turned by the rider's yaw
    // relative to the vehicle, then the bone's matrix.
    TMatrix getLinkMatrix(const CVehicleLink& link) const;

    // The "vehicle_link" line of every occupied link, for the vehicle's
    // status; reading one seats the rider in the link it names (a rider that
    // carries the vehicle is refused).
    void writeLinkStatus(std::ostream& stream) const;
    void readLinkStatus(CUnitInstance& rider, const CXMLAttributes& attributes);

private:
    void buildLinks();
    void refreshNeutral();
    bool isValidLink(int index) const { return index >= 0 && index < int(links.size()); }
    // Whether the unit is this vehicle or one it rides, however deep: seated
    // here, it would carry itself, and every placement along the chain would
    // recurse for ever.
    bool isCarriedBy(const CUnitInstance& unit) const;
    CVehicleLink* pilotLink();
    void placeRiders();
    void searchRiders();
    void reserveNearbyRiders(int freeLinks);
    bool canBeReserved(CUnitInstance& unit) const;
    void updateReservations();
    void walkUpOrSit(CVehicleLink& link);
    void standBeside(CUnitInstance& unit);
    void restoreWeaponSets(CUnitInstance& unit, CVehicleLink& link);
    void raiseVehicleEvent(const CUnitInstance& unit, int which) const;
    void installDirectorOn(CUnitInstance& unit, int type) const;
    bool isImmune() const;
    // The directional impact behaviour for a blow travelling along the yaw.
    int impactFromSide(float hitYaw) const;
    void playDamageImpact(float damage);

    std::vector<CVehicleLink> links;
    bool light = true;
    CUnitInstance* pilot = nullptr;
    TPoint contactCentre;
    int occupiedLinks = 0;
    const TVehicleDefinition* definition = nullptr;
};
