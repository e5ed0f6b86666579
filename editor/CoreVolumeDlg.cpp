/*
 * Edits volume definitions and waypoints through two dialogs that share a base holding the name,
 * the category and the colour. Each dialog's load() fills the controls, run() shows them, and
 * after OK the values go to the manager as a new entry or into the existing one, found by
 * loadedName. The colour is held in the base as a number and the swatch only mirrors it, so
 * changes go through setColor(). The waypoint dialog adds four check boxes, some of which can be
 * used only while others are ticked.
 */
#include "editor/CoreVolumeDlg.h"

#include <cstdlib>

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"

namespace {

// A sunken frame filled, inside a 2 pixel border, with the colour without
// its alpha.
class CSwatch : public QFrame {
public:
    explicit CSwatch(QWidget* parent) : QFrame(parent)
    {
        setFrameStyle(QFrame::Box | QFrame::Sunken);
        setMinimumSize(48, 20);
    }

    void setColour(uint32_t argb)
    {
        // 0xFF336699 gives red 51, green 102 and blue 153; the top byte is dropped.
        colour = QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF));
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The base class draws the frame first; the fill then stays 2 pixels inside the edges and
        // leaves it visible.
        QFrame::paintEvent(event);
        QPainter(this).fillRect(rect().adjusted(2, 2, -2, -2), colour);
    }

private:
    QColor colour;
};

// Three draws of the C library's generator give red, green and blue; the
// alpha stays 0.
uint32_t randomColour()
{
    // Separate statements fix the order of the draws, which a single expression would leave open.
    // Only the low byte of each draw is kept.
    const uint32_t red = uint32_t(std::rand()) & 0xFF;
    const uint32_t green = uint32_t(std::rand()) & 0xFF;
    const uint32_t blue = uint32_t(std::rand()) & 0xFF;
    return red << 16 | green << 8 | blue;
}

} // namespace

CCoreColourDlg::CCoreColourDlg(const char* title, QWidget* parent)
    : CCoreDlg(parent), nameBox(new QLineEdit(this)), category(new QLineEdit(this)), swatch(new CSwatch(this)),
      rows(new QFormLayout)
{
    setWindowTitle(title);
    auto* pick = new QPushButton("Pick", this);
    connect(pick, &QPushButton::clicked, this, [this] {
        // The colour dialog opens on black, not on the present colour. Cancelling it returns an
        // invalid colour, and the old one stays.
        const QColor chosen = QColorDialog::getColor(Qt::black, this, windowTitle());
        if (chosen.isValid())
            takeColour(chosen);
    });
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(swatch);
    colourRow->addWidget(pick);
    rows->addRow("Name:", nameBox);
    rows->addRow("Category:", category);
    rows->addRow("Color:", colourRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept() is virtual, so OK reaches the derived dialog's version and its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &CCoreColourDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCoreColourDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addWidget(buttons);
}

void CCoreColourDlg::setColor(uint32_t value)
{
    color = value;
    // The header knows the swatch only as a QWidget; the cast holds because the constructor always
    // creates a CSwatch.
    static_cast<CSwatch*>(swatch)->setColour(value);
}

void CCoreColourDlg::takeColour(const QColor& chosen)
{
    // Red 51, green 102 and blue 153 give 0xFF336699. A loaded colour keeps its own alpha until a
    // new one is picked.
    setColor(0xFF000000u | uint32_t(chosen.red()) << 16 | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()));
}

bool CCoreColourDlg::checkTexts(int maxName)
{
    // Stops at the first failure. The name's limit depends on the dialog, the category's is
    // kMaxName in both.
    return checkLength(nameBox, maxName) && checkLength(category, kMaxName) && checkName(nameBox->text().toStdString());
}

// Volumes.

CCoreVolumeDlg::CCoreVolumeDlg(CVolumeManager& volumes, QWidget* parent)
    : CCoreColourDlg("Volume Properties", parent), volumes(volumes)
{
}

void CCoreVolumeDlg::load(const std::string& coreName)
{
    // Without a definition the category is empty and the colour is the default one.
    const TVolumeDef* definition = coreName.empty() ? nullptr : volumes.findDefinition(coreName);
    loadedName = coreName;
    nameBox->setText(QString::fromStdString(coreName));
    category->setText(definition ? QString::fromStdString(definition->category) : QString());
    setColor(definition ? definition->color : TVolumeDef::kDefaultColor);
    nameBox->setFocus();
}

bool CCoreVolumeDlg::createCore(const std::string& templateName)
{
    load(templateName);
    nameBox->clear();
    category->clear();
    if (!run())
        return false;
    volumes.addDefinition(nameBox->text().toStdString(), category->text().toStdString(), getColor());
    return true;
}

bool CCoreVolumeDlg::editCore(const std::string& coreName)
{
    load(coreName);
    if (!run())
        return false;
    // The box may hold a new name by now, so the definition is searched by the one it was loaded
    // under and then changed in place.
    if (TVolumeDef* definition = volumes.findDefinition(loadedName)) {
        definition->name = nameBox->text().toStdString();
        definition->category = category->text().toStdString();
        definition->color = getColor();
    }
    return true;
}

void CCoreVolumeDlg::accept()
{
    if (checkTexts(kMaxVolumeName))
        QDialog::accept();
}

// Waypoints.

CCoreWaypointDlg::CCoreWaypointDlg(CWaypointManager& waypoints, QWidget* parent)
    : CCoreColourDlg("Flag Properties", parent), waypoints(waypoints), closed(new QCheckBox("Closed", this)),
      wall(new QCheckBox("Wall", this)), damages(new QCheckBox("Damages", this)),
      botLimiter(new QCheckBox("Bot Limiter", this))
{
    // The base has already placed the form above the buttons, so these rows appear between the
    // colour and OK.
    for (QCheckBox* check : {closed, wall, damages, botLimiter})
        form()->addRow(check);
    // clicked() comes from the user's clicks and not from setChecked(), so load() can set the
    // boxes without running these handlers.
    connect(closed, &QCheckBox::clicked, this, &CCoreWaypointDlg::closedClicked);
    connect(wall, &QCheckBox::clicked, this, &CCoreWaypointDlg::wallClicked);
}

void CCoreWaypointDlg::load(const std::string& coreName)
{
    const CWaypoint* waypoint = coreName.empty() ? nullptr : waypoints.findWaypoint(coreName);
    loadedName = coreName;
    nameBox->setText(QString::fromStdString(coreName));
    category->setText(waypoint ? QString::fromStdString(waypoint->category) : QString());
    setColor(waypoint ? waypoint->color : randomColour());
    closed->setChecked(waypoint && waypoint->closed);
    wall->setChecked(waypoint && waypoint->is_wall);
    damages->setChecked(waypoint && waypoint->damages);
    botLimiter->setChecked(waypoint && waypoint->bot_limiter);
    // As the handlers don't run here, load() has to set which boxes are usable itself.
    wall->setEnabled(closed->isChecked());
    botLimiter->setEnabled(closed->isChecked());
    damages->setEnabled(wall->isChecked());
}

void CCoreWaypointDlg::closedClicked()
{
    // Clearing the wall box doesn't call wallClicked(), so damages is cleared here too. Ticking
    // closed again brings none of the three ticks back.
    if (!closed->isChecked()) {
        wall->setChecked(false);
        damages->setChecked(false);
        botLimiter->setChecked(false);
    }
    wall->setEnabled(closed->isChecked());
    botLimiter->setEnabled(closed->isChecked());
    damages->setEnabled(closed->isChecked() && wall->isChecked());
}

void CCoreWaypointDlg::wallClicked()
{
    if (!wall->isChecked())
        damages->setChecked(false);
    // The wall box can be clicked only while it is enabled, so closed needs no test here.
    damages->setEnabled(wall->isChecked());
}

bool CCoreWaypointDlg::createCore(const std::string&)
{
    load(std::string());
    if (!run())
        return false;
    waypoints.createWaypoint(nameBox->text().toStdString(), category->text().toStdString(), getColor(),
                             closed->isChecked(), wall->isChecked(), damages->isChecked(), botLimiter->isChecked());
    return true;
}

bool CCoreWaypointDlg::editCore(const std::string& coreName)
{
    load(coreName);
    if (!run())
        return false;
    if (CWaypoint* waypoint = waypoints.findWaypoint(loadedName)) {
        waypoint->name = nameBox->text().toStdString();
        waypoint->category = category->text().toStdString();
        waypoint->color = getColor();
        waypoint->closed = closed->isChecked();
        waypoint->is_wall = wall->isChecked();
        waypoint->damages = damages->isChecked();
        waypoint->bot_limiter = botLimiter->isChecked();
        // Sorting comes last, when the waypoint already has its new values.
        waypoints.sortFlags();
    }
    return true;
}

void CCoreWaypointDlg::accept()
{
    if (checkTexts(kMaxName))
        QDialog::accept();
}
