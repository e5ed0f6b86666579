/*
 * Binds a static mesh core's name to a file, three flags and a render effect. load() fills the
 * controls; after OK, createCore() passes a StaticMesh element to the manager, while editCore()
 * changes the core in place and loads the mesh again if its file differs. Two names are kept
 * apart: loadedName tells accept() which core may already own the chosen file, and name tells the
 * Info and Reload Textures buttons which core to look up.
 */
#include "editor/CoreMeshDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/EditorMessageBox.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/render/Texture.h"
#include "engine/support/FileUtils.h"
#include "engine/support/XMLAttributes.h"

CCoreMeshDlg::CCoreMeshDlg(StaticMeshManager& manager, QWidget* parent)
    : CCoreDlg(parent), manager(manager), nameBox(new QLineEdit(this)), fileBox(new QLineEdit(this)),
      alphaTest(new QCheckBox("Use Alpha Test", this)), slope(new QCheckBox("Adopt Terrain Slope", this)),
      light(new QCheckBox("Adopt Terrain Light", this)), effect(new QComboBox(this))
{
    setWindowTitle("StaticMesh Properties");
    fileBox->setReadOnly(true);
    auto* browse = new QPushButton("...", this);
    // A cancelled choice arrives as an empty path, which takeFile() ignores, so the file and name
    // shown stay.
    connect(browse, &QPushButton::clicked, this, [this] { takeFile(chooseFile("IMesh File (*.IMesh)", "IMESH")); });
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileBox);
    fileRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow("Name:", nameBox);
    form->addRow("Filename:", fileRow);

    auto* effects = new QGroupBox("Visual Effects", this);
    auto* effectsForm = new QFormLayout(effects);
    effectsForm->addRow(alphaTest);
    effectsForm->addRow(slope);
    effectsForm->addRow(light);
    effectsForm->addRow("Render Effect:", effect);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* info = buttons->addButton("&Info", QDialogButtonBox::ActionRole);
    auto* reload = buttons->addButton("&Reload Textures", QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCoreMeshDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCoreMeshDlg::reject);
    connect(info, &QPushButton::clicked, this, &CCoreMeshDlg::showInfo);
    connect(reload, &QPushButton::clicked, this, &CCoreMeshDlg::reloadTextures);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(effects);
    layout->addWidget(buttons);
}

void CCoreMeshDlg::load(const std::string& coreName)
{
    const StaticMesh* core = coreName.empty() ? nullptr : manager.getCore(coreName);
    // Both names stay empty when no such core exists, so later lookups do not go after a name the
    // manager lacks.
    loadedName = name = core ? coreName : std::string();
    std::string effectName;
    // A core of the normal type leaves effectName empty, and the combo is then set to "Normal"
    // below.
    if (core && core->getEffectType() != StaticMesh::kNormal)
        effectName = core->getEffectName();
    nameBox->setText(QString::fromStdString(name));
    fileBox->setText(core ? QString::fromStdString(core->getFileName()) : QString());
    alphaTest->setChecked(core && core->use_alpha_test);
    slope->setChecked(core && core->adopt_terrain_slope);
    light->setChecked(core && core->adopt_terrain_light);
    effect->clear();
    for (const std::string& effectEntry : StaticMesh::getEffectNames())
        effect->addItem(QString::fromStdString(effectEntry));
    effect->setCurrentText(effectName.empty() ? "Normal" : QString::fromStdString(effectName));
}

bool CCoreMeshDlg::createCore(const std::string& templateName)
{
    load(templateName);
    // A new core: the template is no core being edited.
    loadedName.clear();
    // With name empty, Info and Reload Textures do nothing until a file is chosen, though the
    // template's file and flags stay in the controls.
    name.clear();
    nameBox->clear();
    if (!run())
        return false;
    CXMLAttributes attributes;
    attributes.setString("type", nameBox->text().toStdString());
    attributes.setString("fileName", fileBox->text().toStdString());
    attributes.setBool("use_alpha_test", alphaTest->isChecked());
    // Culling has no control in this dialog: a new core starts with it unflipped, and applyEdit()
    // does not set it.
    attributes.setBool("flip_culling", false);
    attributes.setInt("adopt_terrain_slope", slope->isChecked());
    attributes.setInt("adopt_terrain_light", light->isChecked());
    attributes.setString("effect_type", effect->currentText().toStdString());
    manager.startElement("StaticMesh", attributes);
    return true;
}

bool CCoreMeshDlg::editCore(const std::string& coreName)
{
    load(coreName);
    if (!run())
        return false;
    if (StaticMesh* core = manager.getCore(loadedName))
        applyEdit(*core);
    return true;
}

void CCoreMeshDlg::applyEdit(StaticMesh& core)
{
    // The name, flags and effect are set whether or not there is an engine; loading the file and
    // adopting the terrain's light each need a part of it.
    core.setName(nameBox->text().toStdString());
    core.use_alpha_test = alphaTest->isChecked();
    core.adopt_terrain_slope = slope->isChecked();
    core.adopt_terrain_light = light->isChecked();
    core.setEffect(effect->currentText().toStdString());
    CEngine* engine = CEngine::instance();
    const std::string file = fileBox->text().toStdString();
    // Loading needs a render context, and a mesh whose path is unchanged is not read again. The
    // old contents are unloaded before the new file is loaded into the same core, so pointers to
    // the core stay valid.
    if (file != core.getFileName() && engine && engine->getRenderContext()) {
        core.unload();
        core.load(file, *engine->getRenderContext());
    }
    // This follows the loading, so the light is adopted with the new mesh and the new flag in
    // place.
    if (engine && engine->getTerrain())
        manager.adoptTerrainLight(*engine->getTerrain());
    // The groups are rebuilt last, once the core's effect, flags and file have their final values.
    manager.rebuildGroups();
}

void CCoreMeshDlg::accept()
{
    // The file box is read-only, so its text comes from load() or takeFile(). An empty one is
    // refused before the manager is asked who owns the file.
    if (fileBox->text().isEmpty()) {
        refuse(kFileMissing);
        return;
    }
    // The manager gives one file one name only.
    const StaticMesh* owner = manager.findCoreOfFile(fileBox->text().toStdString());
    // Editing "rock" without changing its file finds "rock" as the owner, which equals loadedName
    // and passes. For a new core loadedName is empty, so a file owned by "rock" is refused, even
    // when it came from the template "rock".
    if (owner && owner->getName() != loadedName) {
        refuse("The file " + fileBox->text().toStdString() + " is already the mesh " + owner->getName());
        return;
    }
    // The file is checked before the name, and the first failure ends the chain with the dialog
    // still open.
    if (!checkFile(fileBox->text().toStdString()) || !checkLength(nameBox, kMaxName) ||
        !checkName(nameBox->text().toStdString()))
        return;
    QDialog::accept();
}

void CCoreMeshDlg::takeFile(const QString& path)
{
    if (path.isEmpty())
        return;
    fileBox->setText(path);
    // The lookup name follows the chosen file and not the box: typing another name afterwards does
    // not change which core the buttons act on.
    name = getFileTitle(path.toStdString());
    nameBox->setText(QString::fromStdString(name));
}

StaticMesh* CCoreMeshDlg::namedCore() const
{
    // Null when no name is set or the manager has no core of that name, as for a file just chosen
    // that is not loaded yet; callers must test for it.
    return name.empty() ? nullptr : manager.getCore(name);
}

std::string CCoreMeshDlg::getInfo() const
{
    const StaticMesh* core = namedCore();
    return core ? core->getStatistics() : std::string();
}

void CCoreMeshDlg::showInfo()
{
    const std::string info = getInfo();
    // An empty report means there is no core to describe, and no box is shown.
    if (!info.empty())
        editorMessageBox(this, info, "Info", MB_OK);
}

void CCoreMeshDlg::reloadTextures()
{
    StaticMesh* core = namedCore();
    CEngine* engine = CEngine::instance();
    // Textures are reloaded through the render context, so without an engine or a context the
    // button does nothing.
    if (!core || !engine || !engine->getRenderContext())
        return;
    // The list may hold null entries, which are skipped.
    for (CTexture* texture : core->getTextures())
        if (texture)
            texture->reload(*engine->getRenderContext());
}
