#pragma once
#include <string>
#include <vector>

#include <QDialog>

#include "net/LevelDescription.h"

class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The "Open Level" dialog: the levels of the catalogue, filtered by their
// rules ("All" or one rules name), with the chosen level's players, author,
// rules, folder and description. OK takes the level whose title is
// selected; the chosen folder stays empty otherwise.
class CDlgOpenLevel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxInformation = 512;

    explicit CDlgOpenLevel(QWidget* parent = nullptr);

    const std::string& getSelectedFolder() const { return selectedFolder; }
    // The catalogue entry whose title is selected in the list; -1 for none.
    int findSelectedLevel() const;

    QComboBox* rulesCombo() const { return rules; }
    QListWidget* levelList() const { return list; }
    QPlainTextEdit* informationText() const { return information; }
    QPushButton* okButton() const { return ok; }

public slots:
    void accept() override;

private:
    void onRulesChanged();
    void onLevelChanged();
    void fillList(const std::vector<CLevelDescription>& levels);

    std::string selectedFolder;
    QComboBox* rules;
    QListWidget* list;
    QPlainTextEdit* information;
    QPushButton* ok;
};
