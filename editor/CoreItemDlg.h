#pragma once
#include <string>

#include "editor/CoreEditor.h"

class CCoreItem;
class CItemManager;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The editor of the item manager's item cores: the prop an item gives and
// the mesh it shows, what becomes of it once taken (its type), how long it
// takes to come back, to refresh and to take, whether it is a domination
// point or picked on touch, and the Lua functions asked before and after a
// pick.
class CCoreItemDlg : public CCoreDlg {
    Q_OBJECT
public:
    static constexpr int kMaxItemName = 32;
    static constexpr int kMaxSeconds = 20;
    static constexpr double kMaxTimeToTake = 3600.0;
    static constexpr const char* kDefaultCanPick = "can_start_to_pick_item";
    static constexpr const char* kDefaultOnPick = "on_pick_item";

    explicit CCoreItemDlg(CItemManager& items, QWidget* parent = nullptr);

    // The template's name stays in the box: it must be changed to pass.
    bool createCore(const std::string& templateName) override;
    bool editCore(const std::string& coreName) override;

    // The controls, for the editor's tests.
    QLineEdit* nameEdit() const { return nameBox; }
    QComboBox* propCombo() const { return prop; }
    QComboBox* meshCombo() const { return mesh; }
    QComboBox* typeCombo() const { return type; }
    QSpinBox* rebornEdit() const { return reborn; }
    QSpinBox* refreshEdit() const { return refresh; }
    QLineEdit* takeEdit() const { return take; }
    QLineEdit* canPickEdit() const { return canPick; }
    QLineEdit* onPickEdit() const { return onPick; }
    QCheckBox* dominationCheck() const { return domination; }
    QCheckBox* automaticCheck() const { return automatic; }

public slots:
    void accept() override;

private:
    void load(const std::string& coreName);
    void fillCombos(const CCoreItem* core);
    // Whether OK's values differ from the core's.
    bool changes(const CCoreItem& core) const;
    void applyEdit(CCoreItem& core) const;

    CItemManager& items;
    std::string loadedName;
    // The time to take OK read.
    float timeToTake = 0.0f;
    QLineEdit* nameBox;
    QComboBox* prop;
    QComboBox* mesh;
    QComboBox* type;
    QSpinBox* reborn;
    QSpinBox* refresh;
    QLineEdit* take;
    QLineEdit* canPick;
    QLineEdit* onPick;
    QCheckBox* domination;
    QCheckBox* automatic;
};
