#pragma once
#include <map>
#include <string>
#include <vector>

#include "game/script/Event.h"

class CEventDispatcher;

// An object that hears events by name. It subscribes through the game's one
// dispatcher and is forgotten by it when destroyed, so a later dispatch never
// calls a dead receiver.
class CEventReceiver {
public:
    CEventReceiver() = default;
    CEventReceiver(const CEventReceiver&) = delete;
    CEventReceiver& operator=(const CEventReceiver&) = delete;
    virtual ~CEventReceiver();

    virtual void receive(const CEvent& event) = 0;
    virtual std::string getName() const = 0;

    // Only the event's name is used; it may be a temporary. Each does
    // nothing while the game has no dispatcher.
    void subscribe(const CEvent& event);
    void unsubscribe(const CEvent& event);
    void unsubscribeAll();

private:
    static CEventDispatcher* gameDispatcher();
};

// Calls the receivers subscribed under an event's name. Receivers may
// subscribe and unsubscribe while they are being called (missions do so every
// second): a delivery works on a copy of the receivers taken when it began,
// and changes count from the next dispatch. A receiver destroyed during a
// delivery is not called afterwards.
class CEventDispatcher {
public:
    CEventDispatcher() = default;
    CEventDispatcher(const CEventDispatcher&) = delete;
    CEventDispatcher& operator=(const CEventDispatcher&) = delete;
    virtual ~CEventDispatcher() = default;

    // Subscribing twice under one name makes two entries; the receiver is
    // still called once per event.
    void subscribe(const CEvent& event, CEventReceiver* receiver);
    // Every entry of the receiver under that name.
    void unsubscribe(CEventReceiver* receiver, const std::string& eventName);
    // Every entry of the receiver, whatever the name.
    void removeReceiver(CEventReceiver* receiver);
    // A name nobody subscribed to is dropped silently.
    void dispatch(const CEvent& event);

    // The receiver is going away: its entries go, and the deliveries in
    // progress skip it.
    void forgetReceiver(CEventReceiver* receiver);
    size_t getRegistrationCount() const { return registrations.size(); }
    // Event names with their receivers, by name.
    const std::multimap<std::string, CEventReceiver*>& getRegistrations() const { return registrations; }

private:
    // Names compare byte by byte.
    std::multimap<std::string, CEventReceiver*> registrations;
    // The receiver lists of the deliveries running now (dispatch may nest).
    std::vector<std::vector<CEventReceiver*>*> deliveries;
};
