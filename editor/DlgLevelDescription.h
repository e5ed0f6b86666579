#pragma once
#include <QDialog>

#include "editor/StoredValues.h"
#include "net/LevelDescription.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// The "Level Description" dialog: the title, rules, maximum players, author
// and description of a copy of a level description. OK checks the fields
// (lengths, the players' range, a title) and keeps the dialog open on a
// refusal; only OK changes the copy. Stored values beyond the bounds show
// as they are, and OK keeps them while they are untouched.
class CDlgLevelDescription : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxTitle = 32;
    static constexpr int kMaxAuthor = 32;
    static constexpr int kMaxDescription = 255;
    static constexpr int kMinPlayers = 1;
    static constexpr int kMaxPlayers = 16;
    static constexpr const char* kDefaultAuthor = "Velmora team";

    explicit CDlgLevelDescription(const CLevelDescription& description, QWidget* parent = nullptr);

    const CLevelDescription& getDescription() const { return description; }

    // The controls, for the editor's tests.
    QLineEdit* titleEdit() const { return title; }
    QComboBox* rulesCombo() const { return rules; }
    QSpinBox* playersEdit() const { return players; }
    QLineEdit* authorEdit() const { return author; }
    QPlainTextEdit* descriptionEdit() const { return text; }
    // What the dialog said on opening about stored values beyond its bounds.
    const std::vector<std::string>& getNotes() const { return storedValues.getNotes(); }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillControls();
    bool refuse(const QString& message);

    CLevelDescription description;
    CStoredValues storedValues;
    QLineEdit* title;
    QComboBox* rules;
    QSpinBox* players;
    QLineEdit* author;
    QLineEdit* path;
    QPlainTextEdit* text;
};
