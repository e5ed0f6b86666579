/*
 * Edits a level's description in a dialog that works on its own copy. The constructor fills the
 * controls from the copy, and accept() writes them back to it once all the checks pass, so after
 * Cancel or a refusal it is unchanged. storedValues takes part at both ends, showing the title,
 * author and player count and later judging them.
 */
#include "editor/DlgLevelDescription.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "game/Game.h"
#include "game/states/BootState.h"

CDlgLevelDescription::CDlgLevelDescription(const CLevelDescription& description, QWidget* parent)
    : QDialog(parent), description(description), title(new QLineEdit(this)), rules(new QComboBox(this)),
      players(new QSpinBox(this)), author(new QLineEdit(this)), path(new QLineEdit(this)),
      text(new QPlainTextEdit(this))
{
    setWindowTitle("Level Description");
    path->setReadOnly(true);
    auto* form = new QFormLayout;
    form->addRow("&Title:", title);
    form->addRow("&Rules:", rules);
    form->addRow("Ma&x Players:", players);
    form->addRow("A&uthor:", author);
    form->addRow("Path:", path);
    form->addRow("&Description:", text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgLevelDescription::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgLevelDescription::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    fillControls();
}

void CDlgLevelDescription::fillControls()
{
    storedValues.show(title, "Title", description.title, kMaxTitle);
    storedValues.show(author, "Author", description.author, kMaxAuthor);
    text->setPlainText(QString::fromStdString(description.description));
    storedValues.show(players, "Max Players", int(description.max_players), kMinPlayers, kMaxPlayers);
    // Shown for information only: the box is read-only and accept() doesn't read it.
    path->setText(QString::fromStdString(description.getLevelName()));
    // The scan comes before the names are read for the list. The game instance must exist by now,
    // as it is used without a test.
    scanRulesScripts();
    for (const std::string& name : CGame::instance()->getRulesNames())
        rules->addItem(QString::fromStdString(name));
    const int current = rules->findText(QString::fromStdString(description.rules));
    // A rules name that isn't listed leaves the first entry selected, as the combo box chose it
    // when it was added.
    if (current >= 0)
        rules->setCurrentIndex(current);
}

void CDlgLevelDescription::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    storedValues.sayNotes(this);
}

bool CDlgLevelDescription::refuse(const QString& message)
{
    QMessageBox::warning(this, windowTitle(), message, QMessageBox::Ok);
    return false;
}

void CDlgLevelDescription::accept()
{
    const QString descriptionText = text->toPlainText();
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (descriptionText.size() > kMaxDescription) {
        refuse(QString::fromStdString(CStoredValues::lengthRefusal(kMaxDescription)));
        return;
    }
    if (title->text().isEmpty()) {
        refuse("The title is required");
        return;
    }
    // All three refusals are worked out before the loop starts, but only the first that isn't
    // empty is shown.
    for (const std::string& refused : {storedValues.refusal(title, kMaxTitle), storedValues.refusal(author, kMaxAuthor),
                                       storedValues.refusal(players, kMinPlayers, kMaxPlayers)}) {
        if (!refused.empty()) {
            refuse(QString::fromStdString(refused));
            return;
        }
    }
    description.title = title->text().toStdString();
    description.author = author->text().toStdString();
    description.description = descriptionText.toStdString();
    description.max_players = players->value();
    description.rules = rules->currentText().toStdString();
    QDialog::accept();
}
