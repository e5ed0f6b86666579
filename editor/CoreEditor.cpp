/*
 * Gives the core editors their shared file picker and the checks on names and files, where a
 * failed check returns what refuse() answers.
 */
#include "editor/CoreEditor.h"

#include <QFileDialog>

#include "engine/support/FileUtils.h"

CCoreDlg::CCoreDlg(QWidget* parent) : CCheckedDlg(parent) {}

QString CCoreDlg::chooseFile(const QString& filter, const QString& suffix)
{
    QFileDialog dialog(this, windowTitle(), QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().front();
}

bool CCoreDlg::checkName(const std::string& name)
{
    // With no validator set, any name passes.
    if (!nameValidator || nameValidator->isValidName(name))
        return true;
    return refuse(kNameRefused);
}

bool CCoreDlg::checkFile(const std::string& path)
{
    // A negative size marks a file that cannot be read; an empty file has size 0 and passes.
    if (getFileSize(path) >= 0)
        return true;
    return refuse("The file " + path + " cannot be read");
}
