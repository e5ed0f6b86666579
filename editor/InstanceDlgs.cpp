/*
 * Builds two small modal forms, one for a placed mesh's name and animation state, one for an
 * item's starting side. Each constructor fills its widgets from the caller's current values, and
 * edit() then runs the dialog and reads the widgets back. The caller's strings are written only
 * after OK, so a cancel leaves them untouched.
 */
#include "editor/InstanceDlgs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "game/Game.h"
#include "game/army/ArmyManager.h"

namespace {

// The texts sorted, the wanted one found by its beginning as a list box
// finds what is typed; none when no text starts so.
void fillAndSelect(QComboBox* combo, QStringList texts, const std::string& wanted)
{
    texts.sort(Qt::CaseInsensitive);
    combo->addItems(texts);
    // Sorting first matters: the search takes the first match from the top and ignores case, so
    // "run" picks "Run" ahead of "Run fast". Without a match the index is -1, nothing is selected
    // and currentText() stays empty until the user chooses.
    combo->setCurrentIndex(combo->findText(QString::fromStdString(wanted), Qt::MatchStartsWith));
}

QDialogButtonBox* okCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // accept is virtual, so OK reaches a dialog's own override, such as the length check below,
    // though the base method is named here.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

CAnimatedMeshInstanceDlg::CAnimatedMeshInstanceDlg(const std::string& name, const std::vector<std::string>& stateNames,
                                                   const std::string& stateName, QWidget* parent)
    : CCheckedDlg(parent), nameBox(new QLineEdit(this)), states(new QComboBox(this))
{
    setWindowTitle("Animated Mesh Instance Properties");
    QStringList texts;
    for (const std::string& state : stateNames)
        texts << QString::fromStdString(state);
    fillAndSelect(states, texts, stateName);
    nameBox->setText(QString::fromStdString(name));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("&Enter name for the selected instance:", this));
    layout->addWidget(nameBox);
    layout->addWidget(new QLabel("Animation State:", this));
    layout->addWidget(states);
    layout->addWidget(okCancel(this));
}

bool CAnimatedMeshInstanceDlg::edit(std::string& name, std::string& stateName)
{
    if (!run())
        return false;
    name = nameBox->text().toStdString();
    stateName = states->currentText().toStdString();
    return true;
}

void CAnimatedMeshInstanceDlg::accept()
{
    // When the check fails the base accept is not called, so the dialog stays open and edit()
    // keeps waiting.
    if (checkLength(nameBox, kMaxText))
        QDialog::accept();
}

CItemInstanceDlg::CItemInstanceDlg(const std::string& sideName, QWidget* parent)
    : CCheckedDlg(parent), sides(new QComboBox(this))
{
    setWindowTitle("Item properties");
    const CArmyManager& army = *CGame::instance()->getArmyManager();
    QStringList texts;
    for (const TArmySide& side : army.getSides())
        texts << QString::fromStdString(side.name);
    // Side -1 stands for no side; added before the sort, it takes its alphabetical place among the
    // others.
    texts << QString::fromStdString(army.getSide(-1).name);
    fillAndSelect(sides, texts, sideName);
    auto* form = new QFormLayout;
    form->addRow("Initial Side:", sides);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

bool CItemInstanceDlg::edit(std::string& sideName)
{
    if (!run())
        return false;
    sideName = sides->currentText().toStdString();
    return true;
}
