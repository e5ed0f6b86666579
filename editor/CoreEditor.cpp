#include "editor/CoreEditor.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QSpinBox>

#include "editor/EditorMessageBox.h"
#include "engine/support/FileUtils.h"

CCoreDlg::CCoreDlg(QWidget* parent) : QDialog(parent) {}

bool CCoreDlg::run()
{
    refusal.clear();
    return exec() == QDialog::Accepted;
}

QString CCoreDlg::chooseFile(const QString& filter, const QString& suffix)
{
    QFileDialog dialog(this, windowTitle(), QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().front();
}

bool CCoreDlg::refuse(const std::string& message)
{
    refusal = message;
    editorMessageBox(this, message, windowTitle().toStdString(), MB_OK);
    return false;
}

bool CCoreDlg::checkLength(const QLineEdit* edit, int maxLength)
{
    if (edit->text().size() <= maxLength)
        return true;
    return refuse(QString("Enter no more than %1 characters.").arg(maxLength).toStdString());
}

bool CCoreDlg::checkRange(const QSpinBox* spin)
{
    bool number = false;
    const int value = spin->cleanText().toInt(&number);
    if (number && value >= spin->minimum() && value <= spin->maximum())
        return true;
    return refuse(
        QString("Enter an integer between %1 and %2.").arg(spin->minimum()).arg(spin->maximum()).toStdString());
}

bool CCoreDlg::readNumber(const QLineEdit* edit, double minimum, double maximum, float& value)
{
    bool number = false;
    const double read = edit->text().trimmed().toDouble(&number);
    if (number && read >= minimum && read <= maximum) {
        value = float(read);
        return true;
    }
    return refuse(QString("Enter a number between %1 and %2.").arg(minimum).arg(maximum).toStdString());
}

bool CCoreDlg::checkName(const std::string& name)
{
    if (!nameValidator || nameValidator->isValidName(name))
        return true;
    return refuse(kNameRefused);
}

bool CCoreDlg::checkFile(const std::string& path)
{
    if (getFileSize(path) >= 0)
        return true;
    return refuse("The file " + path + " cannot be read");
}
