#pragma once
#include <string>

#include <QStringList>

#include "editor/CheckedDlg.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// What "Squadron Properties" shows and hands back of one squadron.
struct TSquadronValues {
    std::string name;
    // The side's index; -1 for none.
    int side = -1;
    bool neutral = false;
    bool persecutor = false;
    bool throwEvents = false;
    int coneAperture = 0;
    int coneDepth = 0;
    int fullPerceptionRadius = 0;
    int fullPerceptionRadiusInCombat = 0;
    bool searchRaiders = false;
    bool canBeRidedByPlayers = true;
    std::string weaponPicture;
    std::string iconPicture;

    bool operator==(const TSquadronValues& other) const;
    bool operator!=(const TSquadronValues& other) const { return !(*this == other); }
};

// "Squadron Properties": a squadron's name and side (fixed once it exists),
// its vision, pictures and flags. A squadron that holds a vehicle neither
// searches raiders nor can be ridden by players.
class CDlgSquadron : public CCheckedDlg {
    Q_OBJECT
public:
    static constexpr int kMaxName = 64;
    static constexpr int kMaxAperture = 180;
    static constexpr int kMaxDistance = 500;
    static constexpr const char* kNoSide = "Select a side!!";
    static constexpr const char* kNameTaken = "Ya existe un escuadron con ese nombre!!";
    static constexpr const char* kNameEmpty = "Name empty!!";

    // A new squadron has no name yet; `listed` are the names the squadrons
    // editor shows, which a new name may not repeat (in any case).
    CDlgSquadron(const TSquadronValues& values, const QStringList& listed, QWidget* parent = nullptr);

    // The values after OK.
    TSquadronValues getValues() const;
    bool isExisting() const { return existing; }

    // The controls, for the editor's tests.
    QLineEdit* nameEdit() const { return name; }
    QComboBox* sideCombo() const { return side; }
    QSpinBox* apertureEdit() const { return aperture; }
    QSpinBox* depthEdit() const { return depth; }
    QSpinBox* radiusEdit() const { return radius; }
    QSpinBox* combatRadiusEdit() const { return combatRadius; }
    QComboBox* iconCombo() const { return icon; }
    QComboBox* weaponCombo() const { return weapon; }
    QCheckBox* neutralCheck() const { return neutral; }
    QCheckBox* throwEventsCheck() const { return throwEvents; }
    QCheckBox* persecutorCheck() const { return persecutor; }
    QCheckBox* searchRaidersCheck() const { return searchRaiders; }
    QCheckBox* ridableCheck() const { return ridable; }

public slots:
    void accept() override;

private:
    void load(TSquadronValues values);

    QStringList listed;
    bool existing = false;
    QLineEdit* name;
    QComboBox* side;
    QSpinBox* aperture;
    QSpinBox* depth;
    QSpinBox* radius;
    QSpinBox* combatRadius;
    QComboBox* icon;
    QComboBox* weapon;
    QCheckBox* neutral;
    QCheckBox* throwEvents;
    QCheckBox* persecutor;
    QCheckBox* searchRaiders;
    QCheckBox* ridable;
};
