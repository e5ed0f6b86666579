#pragma once
#include <memory>
#include <string>

#include <QDialog>

#include "editor/StoredValues.h"
#include "game/level/Mission.h"

class CMissionManager;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;

// "Mission Properties": one mission of the level, its name, kind and the
// kind's details, time-out, flags, hint and objective. OK builds a new mission
// of the chosen kind from the controls once every check of that kind passes,
// and keeps it for the caller; the mission given is only read, so a Cancel
// (or a caller refusing the new mission) leaves it as it was. The dialog may
// be run again after OK: it then builds its mission anew.
class CDlgMission : public QDialog {
    Q_OBJECT
public:
    // The kinds, as the type box's item data.
    enum EKind { kNone = 0, kVehicle = 1, kReach = 2, kKillSquadron = 3, kMeetSquadrons = 4, kTimeout = 5 };
    static constexpr int kMaxName = 32;
    static constexpr int kMaxSeconds = 99999;
    static constexpr int kMinVolumeCounter = 1;
    static constexpr int kMaxVolumeCounter = 10;
    static constexpr int kDefaultPercentage = 100;
    static constexpr const char* kAnySquadron = "- Any Squadron -";

    // The squadrons come from the game's army manager, the volumes from its
    // volume manager; a null mission is a new one.
    CDlgMission(CMissionManager& manager, const CMission* mission, QWidget* parent = nullptr);
    ~CDlgMission() override;

    // The mission the last OK built; null before.
    CMission* getMission() const { return made.get(); }
    // Whether that mission differs from the one given (as the level's file
    // would hold it): OK on a mission left as it was changes nothing.
    bool changesMission() const;
    std::unique_ptr<CMission> takeMission() { return std::move(made); }

    // What the dialog said on opening about stored values beyond its bounds.
    const std::vector<std::string>& getNotes() const { return storedValues.getNotes(); }

    // The controls, for the editor's tests.
    QLineEdit* nameEdit() const { return name; }
    QComboBox* typeCombo() const { return type; }
    QSpinBox* secondsEdit() const { return seconds; }
    QCheckBox* activeCheck() const { return active; }
    QCheckBox* goalCheck() const { return goal; }
    QCheckBox* actionCheck() const { return action; }
    QLineEdit* hintEdit() const { return hint; }
    QLineEdit* briefEdit() const { return brief; }
    QSpinBox* fragsEdit() const { return frags; }
    QComboBox* squadronCombo() const { return squadron1; }
    QComboBox* secondSquadronCombo() const { return squadron2; }
    QSlider* percentageSlider() const { return percentage; }
    QComboBox* volumeCombo() const { return volume; }
    QComboBox* stateCombo() const { return state; }
    QSpinBox* counterEdit() const { return counter; }

    // The type box's selected kind.
    int selectedKind() const;
    // Shows the selected kind's controls.
    void applyKindLayout();
    // The frags box serves a count of kills, the slider a concrete squadron.
    void applyKillCoupling();

public slots:
    void accept() override;

protected:
    // A message box with an OK button; tests read the texts.
    virtual void tell(const std::string& text);
    void showEvent(QShowEvent* event) override;

private:
    QLabel* addDetail(QGridLayout* grid, int row, const char* label, QWidget* control);
    void fillLists();
    void readMission(const CMission& mission);
    void selectKind(int kind);
    static void selectSquadron(QComboBox* combo, const std::string& squadron);
    static std::string squadronName(const QComboBox* combo);
    std::unique_ptr<CMission> buildReach();
    std::unique_ptr<CMission> buildKillSquadron();
    std::unique_ptr<CMission> buildMeetSquadrons();
    // Whether the squadron or any of its units raises game events.
    static bool throwsEvents(const std::string& squadron);
    void applyCommon(CMission& mission);
    // The name, time-out and volume counter within their bounds, or as stored.
    bool checkBounds();

    CMissionManager& manager;
    // The number of the vehicle event an edited vehicle mission waits for.
    int vehicle;
    std::unique_ptr<CMission> made;
    // The given mission's element; empty for a new mission.
    std::string givenElement;
    CStoredValues storedValues;
    QLineEdit* name;
    QComboBox* type;
    QSpinBox* seconds;
    QCheckBox* active;
    QCheckBox* goal;
    QCheckBox* action;
    QLineEdit* hint;
    QLineEdit* brief;
    QSpinBox* frags;
    QComboBox* squadron1;
    QSlider* percentage;
    QComboBox* squadron2;
    QComboBox* volume;
    QComboBox* state;
    QSpinBox* counter;
    QLabel* fragsLabel = nullptr;
    QLabel* squadron1Label = nullptr;
    QLabel* percentageLabel = nullptr;
    QLabel* squadron2Label = nullptr;
    QLabel* volumeLabel = nullptr;
    QLabel* stateLabel = nullptr;
    QLabel* counterLabel = nullptr;
};
