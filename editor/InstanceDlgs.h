#pragma once
#include <string>
#include <vector>

#include "editor/CheckedDlg.h"

class QComboBox;
class QLineEdit;

// "Animated Mesh Instance Properties": a placed animated mesh's name and the
// animation state it shows, among its core's states.
class CAnimatedMeshInstanceDlg : public CCheckedDlg {
    Q_OBJECT
public:
    static constexpr int kMaxText = 64;

    CAnimatedMeshInstanceDlg(const std::string& name, const std::vector<std::string>& stateNames,
                             const std::string& stateName, QWidget* parent = nullptr);

    // Shows the dialog; true on OK, with the name and the state chosen.
    bool edit(std::string& name, std::string& stateName);

    QLineEdit* nameEdit() const { return nameBox; }
    QComboBox* stateCombo() const { return states; }

public slots:
    void accept() override;

private:
    QLineEdit* nameBox;
    QComboBox* states;
};

// "Item properties": the side a placed item starts on, or "<No side>".
class CItemInstanceDlg : public CCheckedDlg {
    Q_OBJECT
public:
    explicit CItemInstanceDlg(const std::string& sideName, QWidget* parent = nullptr);

    // Shows the dialog; true on OK, with the side's name chosen.
    bool edit(std::string& sideName);

    QComboBox* sideCombo() const { return sides; }

private:
    QComboBox* sides;
};
