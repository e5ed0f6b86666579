#pragma once
#include <memory>
#include <vector>

#include "ui/Control.h"

namespace UI {

// A control that holds others: every screen, message box and layer, and the
// base of tables, lists and panels. It places its children in percent of its
// own rectangle, hands input, the pointer, keys, updates, drawing, resources,
// showing, hiding and saving down to them, knows the child under the pointer
// (the hot child) and the one that takes keys first (the focused child),
// starts its children's timed effects when shown, and keeps removed children
// alive until the end of the frame.
class CContainer : public CControl {
public:
    CContainer() = default;
    ~CContainer() override;

    void setAlpha(float alpha) override;
    void onInput(int input, CScreen& screen) override;
    void setDesignRect(const TUIRect& value) override;
    void render(CUIRenderer& renderer) override;
    void update(float elapsed) override;
    bool mouseMove(float x, float y, CScreen& screen) override;
    void loadResources() override;
    void unloadResources() override;
    void layout() override;
    void readAttributes(const CXMLAttributes& attributes) override;
    int isContainer() const override { return 1; }
    bool capturesMouse() const override { return false; }
    void save() override;
    void show() override;
    void hide() override;
    bool onKey(int key, CScreen& screen) override;
    void writeStatus(std::ostream& stream) override;
    void startLevel() override;

    // The child's rectangle: its design rectangle in percent of ours. Tables
    // and lists place by index instead.
    virtual TUIRect computeChildRect(size_t index, const CControl& child) const;
    // Takes ownership. A timed child without a start of its own starts when
    // the timed children before it have run.
    virtual void addChild(CControl* child);
    // Hands the child back to the caller, who owns it again.
    virtual void removeChild(CControl* child);
    virtual bool onScroll(int input) { (void)input; return false; }
    // Kinds that lay their children out last to first by default.
    void setOrderAscending(bool value) { orderAscending = value; }

    // Takes every child out; they stay alive until deleteRemovedChildren, so
    // that handlers running in the same frame may still use them.
    void clearChildren();
    // Deletes the children taken out, and those of every container inside.
    void deleteRemovedChildren();
    // Depth first, in document order; ourselves when the name is ours.
    CControl* findControl(const std::string& name);
    // Makes the named control the hot child of its container (and the focused
    // one when it is a text box); false when no control bears the name.
    bool focusControl(const std::string& name);

    const std::vector<CControl*>& getChildren() const { return children; }
    CControl* getHotChild() const { return hotChild; }
    CControl* getFocusChild() const { return focusChild; }
    void setFocusChild(CControl* child) { focusChild = child; }
    CContainer* getCoveredContainer() const { return coveredContainer; }
    void setCoveredContainer(CContainer* container) { coveredContainer = container; }
    float getTimeline() const { return timeline; }
    int getAlign() const { return align; }
    bool isOrderAscending() const { return orderAscending; }

protected:
    void setHotChild(CControl* child) { hotChild = child; }

private:
    std::vector<CControl*> children;
    std::vector<CControl*> removedChildren;
    CContainer* coveredContainer = nullptr;
    float timeline = 0.0f;
    bool orderAscending = true;
    CControl* hotChild = nullptr;
    CControl* focusChild = nullptr;
    int align = 0;

    void startTimedEffect(CControl& child);
};

} // namespace UI
