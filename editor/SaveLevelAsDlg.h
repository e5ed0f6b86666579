#pragma once
#include <string>

#include <QDialog>

class QLineEdit;

// The "Save level as..." dialog: the name of the new level's folder under
// the levels folder, never one the level lists leave out. The name of a
// folder that exists (a level or not) is taken only once the user agreed to
// overwrite it; a new name also asks for its folder to be made.
class CSaveLevelAsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxName = 128;

    // `levelsFolder` ends with a separator; the name starts as the current
    // level's folder name.
    CSaveLevelAsDlg(const std::string& levelsFolder, const std::string& currentFolder, QWidget* parent = nullptr);

    // levels folder + name + "/" once OK ended the dialog.
    const std::string& getFolder() const { return folder; }
    bool isCreateFolder() const { return createFolder; }
    QLineEdit* nameEdit() const { return name; }

public slots:
    void accept() override;

private:
    std::string levelsFolder;
    std::string folder;
    bool createFolder = false;
    QLineEdit* name;
};
