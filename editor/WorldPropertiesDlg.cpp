/*
 * Builds the modeless window and carries each button's click straight into the running engine, so
 * an edit reaches the open level at once. The button handlers fetch the engine again through
 * CEngine::instance and leave everything alone when it, or the part they need, is absent. The sky
 * list is filled on construction; each later showing only moves its selection to the current sky.
 * A new sky or fog colour marks the document modified, while reloading the terrain textures does
 * not.
 */
#include "editor/WorldPropertiesDlg.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "editor/BasicRenderer.h"
#include "editor/EditorDocument.h"
#include "engine/Engine/Engine.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Sky.h"
#include "engine/support/XMLAttributes.h"

namespace {

// A cancelled dialog returns an invalid QColor, and colorRef then keeps its old value.
bool askColor(QWidget* parent, uint32_t& colorRef)
{
    const QColor chosen = QColorDialog::getColor(Qt::black, parent);
    if (!chosen.isValid())
        return false;
    // Red goes into the low byte: red 255, green 128, blue 0 gives 0x000080FF.
    colorRef = uint32_t(chosen.red()) | (uint32_t(chosen.green()) << 8) | (uint32_t(chosen.blue()) << 16);
    return true;
}

} // namespace

CWorldPropertiesDlg::CWorldPropertiesDlg(CEditorDocument& document, QWidget* parent)
    : QDialog(parent), document(document)
{
    setWindowTitle("World Properties");
    setModal(false);
    auto* terrain = new QGroupBox("Terrain", this);
    skyTextures = new QComboBox(terrain);
    skyTextures->setObjectName("skyTexture");
    auto* refresh = new QPushButton("Refresh", terrain);
    auto* reload = new QPushButton("Reload Terrain Textures", terrain);
    fogSwatch = new CFogSwatch(terrain);
    fogSwatch->setObjectName("fogColor");
    fogSwatch->setMinimumSize(48, 20);
    auto* pick = new QPushButton("Pick", terrain);
    auto* grid = new QGridLayout(terrain);
    grid->addWidget(new QLabel("Sky Texture:", terrain), 0, 0);
    grid->addWidget(skyTextures, 0, 1);
    grid->addWidget(refresh, 0, 2);
    grid->addWidget(reload, 1, 0, 1, 3);
    grid->addWidget(new QLabel("Fog Color:", terrain), 2, 0);
    grid->addWidget(fogSwatch, 2, 1);
    grid->addWidget(pick, 2, 2);
    auto* close = new QPushButton("Close", this);
    close->setDefault(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(terrain);
    layout->addWidget(close, 0, Qt::AlignTop);
    connect(refresh, &QPushButton::clicked, this, &CWorldPropertiesDlg::refreshSky);
    connect(reload, &QPushButton::clicked, this, &CWorldPropertiesDlg::reloadTerrainTextures);
    connect(pick, &QPushButton::clicked, this, &CWorldPropertiesDlg::pickFogColor);
    // Closing only hides the window, so the same object can be shown again and showEvent then
    // selects the current sky afresh.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    // Held as a replaceable function, so that setColorChooser can supply a colour without opening
    // the Qt dialog.
    chooseColor = [this](uint32_t& colorRef) { return askColor(this, colorRef); };
    fillSkyTextures();
}

QWidget* CWorldPropertiesDlg::getFogSwatch() const
{
    return fogSwatch;
}

void CWorldPropertiesDlg::fillSkyTextures()
{
    // Emptying the list first keeps a repeated call from listing each name twice.
    skyTextures->clear();
    if (const CEngine* engine = CEngine::instance())
        for (const std::string& name : engine->getSkyTextureNames())
            skyTextures->addItem(QString::fromLatin1(name.c_str()));
    skyTextures->model()->sort(0);
}

void CWorldPropertiesDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const CEngine* engine = CEngine::instance();
    const std::string current = engine ? engine->getSkyTextureName() : std::string();
    // A name missing from the list makes findText return -1, which leaves nothing selected;
    // without a current sky the selection stays as it was.
    if (!current.empty())
        skyTextures->setCurrentIndex(skyTextures->findText(QString::fromLatin1(current.c_str())));
}

void CWorldPropertiesDlg::refreshSky()
{
    CEngine* engine = CEngine::instance();
    if (!engine || !engine->getSky() || !engine->getRenderContext())
        return;
    // Latin-1 in both directions returns the bytes that fillSkyTextures put in, so the name still
    // matches the engine's table.
    const std::string chosen = skyTextures->currentText().toLatin1().toStdString();
    const std::string file = engine->getSkyTexturePath(chosen);
    // Only names of the table are offered; one that left it changes nothing.
    if (file.empty() || chosen == engine->getSkyTextureName())
        return;
    CXMLAttributes attributes;
    // The sky is given the file's path, not the title shown in the list.
    attributes.setString("texture", file);
    engine->getSky()->readElement(attributes, *engine->getTextures(), *engine->getStaticMeshes(), *engine->getRenderContext());
    document.setModified(true);
}

void CWorldPropertiesDlg::reloadTerrainTextures()
{
    if (CEngine* engine = CEngine::instance())
        if (engine->getTerrain())
            engine->recomputeTerrainShadows();
}

void CWorldPropertiesDlg::pickFogColor()
{
    uint32_t colorRef = 0;
    // Calling an empty std::function throws, so it is tested before the call.
    if (!chooseColor || !chooseColor(colorRef))
        return;
    CEngine* engine = CEngine::instance();
    if (CAtmosphere* atmosphere = engine ? engine->getAtmosphere() : nullptr) {
        atmosphere->setFogColorValue(colorRefToColor(colorRef));
        document.setModified(true);
    }
    update();
    // The swatch stores no colour of its own and shows the new one only once it repaints.
    fogSwatch->update();
}

void CFogSwatch::paintEvent(QPaintEvent*)
{
    const CEngine* engine = CEngine::instance();
    const CAtmosphere* atmosphere = engine ? engine->getAtmosphere() : nullptr;
    if (atmosphere)
        fillWindowColor(this, colorToColorRef(atmosphere->getFogColor()));
}
