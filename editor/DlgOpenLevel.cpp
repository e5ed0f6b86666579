/*
 * Shows the net manager's levels by title, narrows them by rules and gives the caller the chosen
 * level's folder. The list holds nothing but titles, so showing the details and accepting both go
 * through findSelectedLevel() to get back to the catalogue entry. The game and its net manager
 * have to exist before the dialog is made, as they are used without a check.
 */
#include "editor/DlgOpenLevel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "game/Game.h"
#include "game/states/BootState.h"
#include "net/NetManager.h"

namespace {

const char kAllRules[] = "All";

const std::vector<CLevelDescription>& catalogue()
{
    return CGame::instance()->getNetManager()->getLevels();
}

} // namespace

CDlgOpenLevel::CDlgOpenLevel(QWidget* parent)
    : QDialog(parent), rules(new QComboBox(this)), list(new QListWidget(this)), information(new QPlainTextEdit(this))
{
    setWindowTitle("Open Level");
    information->setReadOnly(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgOpenLevel::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgOpenLevel::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rules);
    layout->addWidget(list);
    layout->addWidget(information);
    layout->addWidget(buttons);

    // Both scans come before the boxes are filled, since the level list and the rules names are
    // read right after them.
    CGame::instance()->getNetManager()->scanLevels();
    scanRulesScripts();
    rules->addItem(kAllRules);
    for (const std::string& name : getRulesNames())
        rules->addItem(QString::fromStdString(name));
    rules->setCurrentIndex(0);
    fillList(catalogue());
    ok->setEnabled(false);
    // Connected last, so that filling the boxes above doesn't run the handlers.
    connect(rules, &QComboBox::currentIndexChanged, this, &CDlgOpenLevel::onRulesChanged);
    connect(list, &QListWidget::currentRowChanged, this, &CDlgOpenLevel::onLevelChanged);
}

void CDlgOpenLevel::fillList(const std::vector<CLevelDescription>& levels)
{
    list->clear();
    for (const CLevelDescription& level : levels)
        list->addItem(QString::fromStdString(level.title));
}

void CDlgOpenLevel::onRulesChanged()
{
    const QString chosen = rules->currentText();
    if (chosen == kAllRules)
        fillList(catalogue());
    else
        fillList(CGame::instance()->getNetManager()->findLevelsByName(chosen.toStdString()));
    // Refilling the list drops the selection, so OK waits until a level is picked again.
    ok->setEnabled(false);
}

// Searches by title because a row number is no catalogue index under a filter: row 0 may be
// catalogue entry 4. If titles repeat, the first entry is returned.
int CDlgOpenLevel::findSelectedLevel() const
{
    const QListWidgetItem* item = list->currentItem();
    if (!item)
        return -1;
    const std::string title = item->text().toStdString();
    const std::vector<CLevelDescription>& levels = catalogue();
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i].title == title)
            return int(i);
    return -1;
}

void CDlgOpenLevel::onLevelChanged()
{
    const int index = findSelectedLevel();
    if (index < 0)
        return;
    const CLevelDescription& level = catalogue()[size_t(index)];
    // The four strings go into a single arg() call, so a "%4" within an author's name is kept as
    // text and not replaced by the next value.
    const QString text = QString("Players: %1\t Author: %2\r\nRules: %3\r\n%4\r\n%5")
                             .arg(level.max_players)
                             .arg(QString::fromStdString(level.author), QString::fromStdString(level.rules),
                                  QString::fromStdString(level.getLevelName()),
                                  QString::fromStdString(level.description));
    ok->setEnabled(true);
    information->setPlainText(text.left(kMaxInformation));
}

// Looks the level up again and stays open if there is none, leaving selectedFolder untouched.
void CDlgOpenLevel::accept()
{
    const int index = findSelectedLevel();
    if (index < 0)
        return;
    selectedFolder = catalogue()[size_t(index)].getLevelName();
    QDialog::accept();
}
