/*
 * Edits a forest's tree cores: their names, model and leaf files, clones, size, variance and
 * collisions. The size box and the sliders can show a float only roughly, so load() keeps the
 * exact values beside what was shown, and accept(), chosenVariance() and chosenCollision() go back
 * to them for controls left alone. That is what lets changes() compare floats exactly and leave a
 * core untouched after a plain OK. When a core is made or changed, the forest's billboards are
 * created again.
 */
#include "editor/CoreTreeDlg.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "engine/Trees/CoreTree.h"
#include "engine/Trees/Forest.h"
#include "engine/support/FileUtils.h"

namespace {

QSlider* percentSlider(QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, 100);
    return slider;
}

QHBoxLayout* row(QWidget* first, QWidget* second)
{
    auto* layout = new QHBoxLayout;
    layout->addWidget(first);
    layout->addWidget(second);
    return layout;
}

} // namespace

CCoreTreeDlg::CCoreTreeDlg(CForest& forest, QWidget* parent)
    : CCoreDlg(parent), forest(forest), nameBox(new QLineEdit(this)), category(new QLineEdit(this)),
      spt(new QLineEdit(this)), leaf(new QLineEdit(this)), clones(new QSpinBox(this)), size(new QLineEdit(this)),
      variance(percentSlider(this)), varianceText(new QLabel(this)), collision(percentSlider(this)),
      collisionText(new QLabel(this))
{
    setWindowTitle("Tree Properties");
    spt->setReadOnly(true);
    leaf->setReadOnly(true);
    auto* sptButton = new QPushButton("...", this);
    auto* leafButton = new QPushButton("...", this);
    connect(sptButton, &QPushButton::clicked, this,
            [this] { takeFile(spt, chooseFile("Tree Files (*.SPT *.Tree)", "SPT")); });
    connect(leafButton, &QPushButton::clicked, this, [this] { takeFile(leaf, chooseFile("TGA File (*.TGA)", "TGA")); });
    // Both sliders share one slot, which ignores the value sent and reads the two sliders itself.
    connect(variance, &QSlider::valueChanged, this, &CCoreTreeDlg::updateLabels);
    connect(collision, &QSlider::valueChanged, this, &CCoreTreeDlg::updateLabels);

    auto* form = new QFormLayout;
    form->addRow("Name:", nameBox);
    form->addRow("Category:", category);
    form->addRow("SPT File:", row(spt, sptButton));
    form->addRow("Leaf Texture:", row(leaf, leafButton));
    form->addRow("Clones Count:", clones);
    form->addRow("Size:", size);
    form->addRow("Variance:", row(variance, varianceText));
    form->addRow("Collisions:", row(collision, collisionText));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCoreTreeDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCoreTreeDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CCoreTreeDlg::load(const std::string& coreName)
{
    const CCoreTree* core = coreName.empty() ? nullptr : forest.findCore(coreName);
    loadedName = core ? coreName : std::string();
    std::string sptFile, leafFile;
    if (core)
        core->getFiles(sptFile, leafFile);
    // Without a core the size is 1 and the variance 0; the size must not start at 0, as the
    // variance is worked out as a share of it.
    sizeValue = core ? core->getSize() : 1.0f;
    loadedSize = sizeValue;
    loadedVariance = core ? core->getVariance() : 0.0f;
    loadedCollision = core ? core->getCollisionFactor() : float(kDefaultCollisionStep) * kCollisionStep;
    nameBox->setText(QString::fromStdString(loadedName));
    category->setText(core ? QString::fromStdString(core->getCategory()) : QString());
    spt->setText(QString::fromStdString(sptFile));
    leaf->setText(QString::fromStdString(leafFile));
    storedValues.show(clones, "Clones Count", core ? core->getClonesCount() : 0, 0, kMaxClones);
    // The text is kept so that accept() can tell an untouched box. A size of 1.2345678 is shown as
    // 1.23457, and while that text stands the exact size is put back.
    shownSize = QString::number(double(sizeValue));
    size->setText(shownSize);
    // The sliders keep whole steps: a fraction of a step is lost.
    variance->setValue(core && sizeValue != 0.0f ? int(core->getVariance() / sizeValue * 100.0f) : 0);
    collision->setValue(core ? int(core->getCollisionFactor() / kCollisionStep) : kDefaultCollisionStep);
    // The steps are read back from the sliders, after truncation and after the slider has held
    // them within 0 to 100. A size of 2 with variance 0.75 gives 37.5, so the step is 37. A
    // variance above the size shows 100, and 100 is then the step that counts as untouched.
    loadedVarianceStep = variance->value();
    loadedCollisionStep = collision->value();
    // A slider signals only when its value changes, so the labels need this call for one that
    // already stood at the loaded step.
    updateLabels();
}

void CCoreTreeDlg::updateLabels()
{
    varianceText->setText(QString("%1%").arg(variance->value()));
    collisionText->setText(QString::number(double(collision->value() * kCollisionStep), 'f', 2));
}

bool CCoreTreeDlg::createCore(const std::string& templateName)
{
    load(templateName);
    // The template lends its files and numbers but not its name, so the user has to give the new
    // core one.
    nameBox->clear();
    if (!run())
        return false;
    // sizeValue and the two chosen values are settled by now: accept() has read the size, and the
    // variance depends on it.
    forest.createCore(nameBox->text().toStdString(), category->text().toStdString(), spt->text().toStdString(),
                      leaf->text().toStdString(), clones->value(), sizeValue, chosenVariance(), chosenCollision());
    forest.createBillboards();
    return true;
}

bool CCoreTreeDlg::editCore(const std::string& coreName)
{
    load(coreName);
    if (!run())
        return false;
    // OK without a change leaves the core, and the level, as they were.
    CCoreTree* core = forest.findCore(loadedName);
    // Also false when the forest has no core of the loaded name.
    if (!core || !changes(*core))
        return false;
    applyEdit(*core);
    forest.createBillboards();
    return true;
}

bool CCoreTreeDlg::changes(const CCoreTree& core) const
{
    // The files are compared as bare names, the form in which takeFile() puts them in the boxes.
    std::string sptFile, leafFile;
    core.getFiles(sptFile, leafFile);
    return nameBox->text().toStdString() != core.getName() || category->text().toStdString() != core.getCategory() ||
           spt->text().toStdString() != sptFile || leaf->text().toStdString() != leafFile ||
           clones->value() != core.getClonesCount() || sizeValue != core.getSize() ||
           chosenVariance() != core.getVariance() || chosenCollision() != core.getCollisionFactor();
}

void CCoreTreeDlg::applyEdit(CCoreTree& core)
{
    core.setName(nameBox->text().toStdString());
    core.setCategory(category->text().toStdString());
    core.setFiles(spt->text().toStdString(), leaf->text().toStdString());
    core.setClonesCount(clones->value());
    core.setSize(sizeValue);
    core.setVariance(chosenVariance());
    core.setCollisionFactor(chosenCollision());
    // The core is computed last, from the files, size and variance just set; calling it earlier
    // would work on the old ones.
    forest.computeCore(&core);
}

// A slider left where it was keeps the value it showed, which its whole
// steps may only approach: OK without a change changes nothing. The variance
// is a share of the size and follows a new size.
float CCoreTreeDlg::chosenVariance() const
{
    // A moved slider is a percentage of the size now chosen: step 50 with size 4 gives 2. A loaded
    // size of 0 also comes this way, since the line below divides by it.
    if (variance->value() != loadedVarianceStep || loadedSize == 0.0f)
        return float(variance->value()) * sizeValue * 0.01f;
    // With an unchanged size the stored variance is returned as it is, because dividing and
    // multiplying again could alter its last digits and look like a change. Otherwise it is
    // scaled: 0.75 at size 2 becomes 1.5 at size 4.
    return sizeValue == loadedSize ? loadedVariance : loadedVariance / loadedSize * sizeValue;
}

float CCoreTreeDlg::chosenCollision() const
{
    // Moving the slider away and back to its loaded step also counts as untouched and gives the
    // exact stored factor.
    return collision->value() == loadedCollisionStep ? loadedCollision : float(collision->value()) * kCollisionStep;
}

void CCoreTreeDlg::accept()
{
    // Both file boxes are read-only and must be filled, or the paths checked below would name just
    // the folder.
    if (spt->text().isEmpty()) {
        refuse(kSptMissing);
        return;
    }
    if (leaf->text().isEmpty()) {
        refuse(kLeafMissing);
        return;
    }
    // readNumber() is given sizeValue to fill, and the variance and changes() are worked out from
    // it after OK.
    if (!checkLength(nameBox, kMaxName) || !checkLength(category, kMaxName) || !checkRange(clones, 0, kMaxClones) ||
        !readNumber(size, kMinSize, kMaxSize, sizeValue))
        return;
    // The size shown, rounded to its digits, stands for the size stored.
    if (size->text() == shownSize)
        sizeValue = loadedSize;
    // The forest reads the model from the folder named after the core.
    const std::string folder = forest.getDataPath() + nameBox->text().toStdString() + "/";
    // The folder comes from the name as typed, so renaming "oak" to "elm" passes only if both
    // files can be read in the folder "elm".
    if (!checkName(nameBox->text().toStdString()) || !checkFile(folder + spt->text().toStdString()) ||
        !checkFile(folder + leaf->text().toStdString()))
        return;
    QDialog::accept();
}

void CCoreTreeDlg::takeFile(QLineEdit* edit, const QString& path)
{
    if (path.isEmpty())
        return;
    // Only the file's own name is kept, and its parent folder's name becomes the core's, matching
    // the path accept() builds. Picking the second file from another folder therefore renames the
    // core, and the first file is then looked for there too.
    edit->setText(QFileInfo(path).fileName());
    nameBox->setText(QString::fromStdString(getParentFolderName(path.toStdString())));
}
