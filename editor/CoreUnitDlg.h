#pragma once
#include <string>

#include "editor/CoreEditor.h"

class CArmyManager;
class CCoreUnit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;
class QSpinBox;

// The editor of the army manager's unit cores: the character model a unit
// is drawn with, its category, life and level, its two weapon sets (chosen
// in "Select Weapon") and the one it starts with, the ratios that steer it
// in combat, two flags and the vehicle kind it is, if any.
class CCoreUnitDlg : public CCoreDlg {
    Q_OBJECT
public:
    static constexpr const char* kMeshMissing = "Has de seleccionar una malla para el modelo";
    static constexpr const char* kReadOnly = "This core unit is read only. You can't modify it from the editor.";
    static constexpr int kMaxLevel = 50;
    static constexpr int kMaxPercent = 100;

    explicit CCoreUnitDlg(CArmyManager& army, QWidget* parent = nullptr);

    bool createCore(const std::string& templateName) override;
    // A read-only core is refused before the dialog opens.
    bool editCore(const std::string& coreName) override;

    // What "..." does: the weapon-set dialog for the kind of set, whose set
    // replaces the box's on OK.
    void chooseWeaponSet(int setKind);

    // The controls, for the editor's tests.
    QLineEdit* nameEdit() const { return nameBox; }
    QLineEdit* categoryEdit() const { return category; }
    QComboBox* meshCombo() const { return mesh; }
    QSlider* lifeSlider() const { return life; }
    QSpinBox* levelEdit() const { return level; }
    QLineEdit* shortSetEdit() const { return shortSet; }
    QLineEdit* longSetEdit() const { return longSet; }
    QComboBox* initialSetCombo() const { return initialSet; }
    QSpinBox* attackEdit() const { return attack; }
    QSpinBox* defenseEdit() const { return defense; }
    QSpinBox* idleEdit() const { return idle; }
    QSpinBox* strafeEdit() const { return strafe; }
    QSpinBox* orbitEdit() const { return orbit; }
    QCheckBox* friendlyFireCheck() const { return friendlyFire; }
    QCheckBox* throwEventsCheck() const { return throwEvents; }
    QComboBox* vehicleCombo() const { return vehicle; }

public slots:
    void accept() override;

private:
    void load(const std::string& coreName);
    void fillCombos(const std::string& meshName, const std::string& vehicleName);
    void applyEdit(CCoreUnit& core);

    CArmyManager& army;
    std::string loadedName;
    QLineEdit* nameBox;
    QLineEdit* category;
    QComboBox* mesh;
    QSlider* life;
    QSpinBox* level;
    QLineEdit* shortSet;
    QLineEdit* longSet;
    QComboBox* initialSet;
    QSpinBox* attack;
    QSpinBox* defense;
    QSpinBox* idle;
    QSpinBox* strafe;
    QSpinBox* orbit;
    QCheckBox* friendlyFire;
    QCheckBox* throwEvents;
    QComboBox* vehicle;
};
