#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Point.h"

class CEditableManager;
class CSpatialElem;

// One undoable change to the placed objects of the level being edited: a
// move, turn, scale, group turn, lift, mirror, creation, clone, deletion or a
// change of selection. A command works on the editor's selection (a vector of
// placed objects the editor owns, never the command) and reaches instances
// through the manager that was current when the command stack recorded it.
// Every command but the mirror reports its text as a progress step, so that
// each one shows as a line of the editor's console.
class CCommand {
public:
    using VInstances = std::vector<CSpatialElem*>;

    CCommand() = default;
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;
    virtual ~CCommand() = default;

    virtual void execute(VInstances& selection) = 0;
    virtual void undo(VInstances& selection) = 0;
    // Whether recording the command changes the level (a change of selection
    // does not).
    virtual bool modifiesLevel() const { return true; }

    CEditableManager* manager = nullptr;
    std::string text;
    // Undone and redone together with the command recorded right after it.
    bool groupWithNext = false;

protected:
    // Formats the text (at most 1023 characters) and reports it.
    void setText(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

class CCmdMove : public CCommand {
public:
    explicit CCmdMove(const TPoint& offset);
    void execute(VInstances& selection) override;
    void undo(VInstances& selection) override;

private:
    void moveBy(VInstances& selection, const TPoint& step);
    TPoint offset;
};

class CCmdRotate : public CCommand {
public:
    // `angle` in radians about the axis components.
    CCmdRotate(const TPoint& axis, float angle);
    void execute(VInstances& selection) override;
    void undo(VInstances& selection) override;

private:
    void rotateBy(VInstances& selection, float signedAngle);
    TPoint axis;
    float angle;
};

class CCmdScale : public CCommand {
public:
    // From a drag amount per axis: 1 + v upward, 1 / (1 - v) downward, so
    // equal drags up and down cancel.
    explicit CCmdScale(const TPoint& dragAmount);
    // From the first selected element's scale now and when the drag began,
    // along the axis: each factor is current / start * axis, 0 taken as 1.
    CCmdScale(const TPoint& current, const TPoint& start, const TPoint& axis);
    void execute(VInstances& selection) override;
    void undo(VInstances& selection) override;

    const TPoint& getFactors() const { return factors; }

private:
    void reportText();
    void scaleBy(VInstances& selection, const TPoint& by);
    TPoint factors;
};

// Turns the selection about a vertical axis through a centre, each element
// also turning about itself when `rotateEach`.
class CCmdGroupRotate : public CCommand {
public:
    CCmdGroupRotate(bool rotateEach, const TPoint& centre, float angle);
    void execute(VInstances& selection) override;
    void undo(VInstances& selection) override;

private:
    void rotateBy(VInstances& selection, float signedAngle);
    bool rotateEach;
    TPoint centre;
    float angle;
};

class CCmdOffsetY : public CCommand {
public:
    explicit CCmdOffsetY(float dy);
    void execute(VInstances& selection) override;
    void undo(VInstances& selection) override;

private:
    void liftBy(VInstances& selection, float by);
    float dy;
};

// Mirrors the selection along X (axis 0) or Z (axis 1); its own inverse.
class CCmdFlip : public CCommand {
public:
    explicit CCmdFlip(int32_t axis);
    void execute(VInstances& selection) override;
    void undo(VInstances& selection) override { execute(selection); }

private:
    int32_t axis;
};

// Creates one instance of a core; the selection becomes it. Undo takes the
// instance out and keeps it, and redo puts that same instance back: a later
// command of the redo list may name it. Dropping the command deletes what it
// keeps.
class CCmdCreate : public CCommand {
public:
    CCmdCreate(const TPoint& position, const std::string& coreName);
    ~CCmdCreate() override;
    void execute(VInstances& selection) override;
    void undo(VInstances& selection) override;

private:
    TPoint position;
    std::string coreName;
    VInstances undone;
};

class CCmdSelect : public CCommand {
public:
    // "Clear selection".
    CCmdSelect();
    explicit CCmdSelect(const VInstances& list);
    void execute(VInstances& selection) override;
    void undo(VInstances& selection) override;
    bool modifiesLevel() const override { return false; }

protected:
    struct TNoText {};
    explicit CCmdSelect(TNoText) {}
    VInstances previous;
    VInstances next;
};

// Clones every selected element beside itself (one radius along x) with its
// lift, rotation, scale and mirroring; the clones become the selection. Like
// a creation, undo keeps the clones for the redo.
class CCmdClone : public CCmdSelect {
public:
    CCmdClone();
    ~CCmdClone() override;
    void execute(VInstances& selection) override;
    void undo(VInstances& selection) override;

private:
    void makeClones(const VInstances& originals);
    VInstances undone;
};

// Takes the selection out of its manager. While the command holds the
// removed instances they are its own: dropping it deletes them.
class CCmdDelete : public CCommand {
public:
    CCmdDelete();
    ~CCmdDelete() override;
    void execute(VInstances& selection) override;
    void undo(VInstances& selection) override;

private:
    VInstances removed;
};
