/*
 * Builds a small modal form and, on OK, turns its two fields into a side plus that side's first
 * squadron in the game's army manager. accept() runs its checks in order, and each failed one
 * reports through tell() and returns with the dialog still open. The army manager is fetched
 * through the game instance, which must exist before the dialog is constructed.
 */
#include "editor/EditSideDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/EditorMessageBox.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"

namespace {

CArmyManager& sideArmy()
{
    return *CGame::instance()->getArmyManager();
}

} // namespace

CEditSideDlg::CEditSideDlg(QWidget* parent) : QDialog(parent), name(new QLineEdit(this)), armyDef(new QComboBox(this))
{
    setWindowTitle("New Side");
    name->setMaxLength(kMaxName);
    for (const auto& definition : sideArmy().getSideDefs())
        armyDef->addItem(QString::fromStdString(definition.first));
    // With no definitions the index is -1 and the current text is empty, which accept() then looks
    // up.
    armyDef->setCurrentIndex(armyDef->count() > 0 ? 0 : -1);
    auto* form = new QFormLayout;
    form->addRow("Name:", name);
    form->addRow("Army Def:", armyDef);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditSideDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEditSideDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CEditSideDlg::tell(const std::string& text)
{
    editorMessageBox(this, text, windowTitle().toStdString(), MB_OK);
}

void CEditSideDlg::accept()
{
    const std::string sideName = name->text().toStdString();
    CArmyManager& armies = sideArmy();
    if (sideName.empty()) {
        tell("Name empty!!");
        return;
    }
    // An id of -1 is how findSide() reports that no side has the name.
    if (armies.findSide(sideName).id != -1) {
        tell("Ya existe un side con este nombre");
        return;
    }
    // Without a definition there is nothing to build the side from.
    const TSideDef* definition = armies.findSideDef(armyDef->currentText().toStdString());
    if (!definition) {
        tell("The level has no side definition to build the side from");
        return;
    }
    armies.createSide(sideName, *definition);
    // The squadron needs the new side's id, so it is looked up by name after the creation.
    const int side = armies.findSide(sideName).id;
    // A side "North" gets "Default - North".
    const std::string squadron = kDefaultSquadronPrefix + sideName;
    if (armies.findSquadron(squadron)) {
        tell("No se puede crear el escuadron por defecto para el nuevo side porque ya existe uno con ese nombre");
        return;
    }
    armies.createSquadron(squadron, side, false, false);
    QDialog::accept();
}
