#pragma once
#include <string>

#include "engine/support/ScriptObject.h"
#include "ui/Control.h"

class CMission;

namespace UI {

// The time of a mission as minutes and seconds in a label of the same screen,
// counting down ("desc") or up from the mission's limit. The control draws
// nothing of its own; its value names the mission, and the saved game
// remembers it. The label shows only while the mission exists; it lies in
// the screen, which draws it, so the timer draws nothing at all.
class CMissionInfo : public CControl {
public:
    static constexpr const char* kCountDown = "desc";

    CMissionInfo();

    void readAttributes(const CXMLAttributes& attributes) override;
    void show() override;
    // The text names the mission to show.
    void send_msg(const std::string& message) override;
    void update(float elapsed) override;
    // A statement that names the mission again when the saved game loads.
    void writeStatus(std::ostream& stream) override;
    // The screen file's mission again: another level's is none of this one's.
    void startLevel() override;

    // "mm:ss" of the mission's time; "00:00" for none or no positive time.
    std::string timeText(const CMission* mission) const;

    const std::string& getLabelName() const { return labelName; }
    CControl* getTimeLabel() const { return timeLabel.get(); }
    const std::string& getTimeType() const { return timeType; }

private:
    CMission* findMission() const;

    std::string labelName;
    std::string fileMission;
    TLiveRef<CControl> timeLabel;
    std::string timeType = kCountDown;
};

} // namespace UI
