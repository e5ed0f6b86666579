/*
 * Asks for an instance's name in a single text box. The constructor shows the stored name through
 * storedValues, accept() checks the length, and getName() gives the box's text.
 */
#include "editor/DlgEditName.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgEditName::CDlgEditName(const std::string& name, QWidget* parent) : CCheckedDlg(parent), edit(new QLineEdit(this))
{
    setWindowTitle("Change Instance Name");
    storedValues.show(edit, "Name", name, kMaxName);
    auto* label = new QLabel("&Enter name for the selected instance:", this);
    label->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgEditName::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgEditName::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
}

void CDlgEditName::accept()
{
    // When the check fails the base accept() isn't called, so the dialog stays open with the typed
    // text.
    if (checkLength(edit, kMaxName))
        QDialog::accept();
}

std::string CDlgEditName::getName() const
{
    return edit->text().toStdString();
}
