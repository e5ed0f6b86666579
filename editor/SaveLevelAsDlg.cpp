#include "editor/SaveLevelAsDlg.h"

#include <filesystem>
#include <system_error>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "engine/support/FileUtils.h"
#include "net/LevelDescription.h"

CSaveLevelAsDlg::CSaveLevelAsDlg(const std::string& levelsFolder, const std::string& currentFolder, QWidget* parent)
    : QDialog(parent), levelsFolder(levelsFolder), name(new QLineEdit(this))
{
    setWindowTitle("Save level as...");
    name->setMaxLength(kMaxName);
    // The folder's own name: the folder holding its last component.
    name->setText(QString::fromStdString(getParentFolderName(currentFolder)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSaveLevelAsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSaveLevelAsDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addWidget(buttons);
}

void CSaveLevelAsDlg::accept()
{
    const std::string entered = name->text().toStdString();
    // One folder name below the levels folder, nothing that leads elsewhere.
    if (entered.empty() || !isSafeRelativePath(entered) ||
        entered.find_first_of("/\\") != std::string::npos) {
        QMessageBox::warning(this, windowTitle(), "Enter the name of a folder.", QMessageBox::Ok);
        return;
    }
    // A level of such a name would be missing from Open Level; one named as
    // the folder a Save As builds beside a level would also be removed by the
    // next Save As to that level, or its next open.
    if (CLevelDescription::isUnlistedFolderName(entered)) {
        QMessageBox::warning(this, windowTitle(),
                             "Open Level would not list a level named \"" + name->text() + "\". Enter another name.",
                             QMessageBox::Ok);
        return;
    }
    folder = levelsFolder + entered + "/";
    // Whatever the folder holds (a level, a copy the catalogue does not list),
    // it is not overwritten without a question.
    std::error_code unreadable;
    if (std::filesystem::exists(std::filesystem::symlink_status(resolvePath(folder), unreadable))) {
        const QString question = QString("Level ") + QString::fromStdString(folder) +
                                 " already exists. Do you want to overwrite?";
        if (QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
            QMessageBox::No)
            return;
    } else {
        createFolder = true;
    }
    QDialog::accept();
}
