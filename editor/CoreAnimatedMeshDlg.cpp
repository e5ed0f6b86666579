/*
 * Names animated mesh cores, either defining a new one from an element built in memory or renaming
 * one in place. createCore() and editCore() both fill the name box, call run() and go on only when
 * it answers true; accept() keeps OK from closing the dialog while the name fails a check.
 */
#include "editor/CoreAnimatedMeshDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "engine/support/XMLAttributes.h"
#include "models/animated/AnimatedMeshManager.h"

CCoreAnimatedMeshDlg::CCoreAnimatedMeshDlg(CAnimatedMeshManager& manager, QWidget* parent)
    : CCoreDlg(parent), manager(manager), nameBox(new QLineEdit(this))
{
    setWindowTitle("AnimatedMesh Properties");
    auto* form = new QFormLayout;
    form->addRow("Name:", nameBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCoreAnimatedMeshDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCoreAnimatedMeshDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel("No options for cores at this moment...", this));
    layout->addWidget(buttons);
}

bool CCoreAnimatedMeshDlg::createCore(const std::string& templateName)
{
    nameBox->setText(QString::fromStdString(templateName));
    if (!run())
        return false;
    CXMLAttributes attributes;
    attributes.setString("name", nameBox->text().toStdString());
    // The manager defines the core from its element calls, opened and closed in the order a parser
    // would make them.
    manager.startElement("animated_mesh", attributes);
    manager.endElement("animated_mesh");
    return true;
}

bool CCoreAnimatedMeshDlg::editCore(const std::string& coreName)
{
    nameBox->setText(QString::fromStdString(coreName));
    if (!run())
        return false;
    CAnimatedCoreMesh* core = manager.findCore(coreName);
    if (!core)
        return true;
    // Collected before the rename, because the lookup goes by the old name; the same instances are
    // then given the core under its new one.
    const CEditableManager::VInstances users = manager.instancesOfCore(coreName);
    core->setName(nameBox->text().toStdString());
    manager.setCoreOfInstances(core->getName(), users);
    return true;
}

void CCoreAnimatedMeshDlg::accept()
{
    if (!checkLength(nameBox, kMaxName) || !checkName(nameBox->text().toStdString()))
        return;
    QDialog::accept();
}
