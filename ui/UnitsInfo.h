#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ui/Control.h"

struct TArmySide;

namespace UI {

class CImage;
class CLabel;
class CListbox;

// One side's card: its portrait and its "living / total" units counter.
struct TSideCounterRow {
    std::string sideName;
    std::unique_ptr<CImage> picture;
    std::unique_ptr<CLabel> counter;
    int alive = 0;
    int total = 0;
};

// The unit picker of a multiplayer game: ties a list box of sides, a list box
// of that side's units and an apply button of the same screen together, so
// that a player picks the unit he will control. It may also draw a column of
// side cards, each a portrait with the side's living units over all its
// units. The cards are no children: this control alone draws them, placed in
// screen fractions.
class CUnitsInfo : public CControl {
public:
    CUnitsInfo();
    ~CUnitsInfo() override;

    void readAttributes(const CXMLAttributes& attributes) override;
    void show() override;
    void update(float elapsed) override;
    void render(CUIRenderer& renderer) override;
    void loadResources() override;
    void unloadResources() override;
    // "RUN" (the apply button's click) takes control of the chosen unit.
    void send_msg(const std::string& message) override;

    const std::vector<TSideCounterRow>& getCards() const { return cards; }
    const std::vector<int>& getUnitIds() const { return unitIds; }
    int getLastSideIndex() const { return lastSideIndex; }

    // The portrait of a side's card: the picture of the emblem its
    // definition names in data/ui/default/portraits/ when there is one, else
    // one chosen by the side's name.
    static std::string portraitOf(const TArmySide& side);

private:
    std::vector<TSideCounterRow> cards;
    float counterLeft = 0.0f;
    float counterTop = 0.0f;
    float counterWidth = 1.0f;
    float counterHeight = 1.0f;
    float countersSpace = 0.0f;
    int lastSideIndex = -1;
    std::string unitsListName;
    std::string sidesListName;
    std::vector<int> unitIds;
    std::string applyName;
    int playersStamp = -1;
    CListbox* unitsList = nullptr;
    CListbox* sidesList = nullptr;

    CListbox* findList(const std::string& listName) const;
    void buildCards();
    void refreshCounters();
    void rebuildUnitList(int side);
    bool anyListedUnitFell() const;
    void dropFallenUnits();
};

} // namespace UI
