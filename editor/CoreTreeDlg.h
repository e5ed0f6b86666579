#pragma once
#include <string>

#include <QString>

#include "editor/CoreEditor.h"

class CCoreTree;
class CForest;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;

// "Tree Properties": the editor of the forest's tree cores, a tree model
// (its SPT file and leaf texture in a folder named after the core under the
// forest's data path) with a category, clones, size, size variance and
// collision value.
class CCoreTreeDlg : public CCoreDlg {
    Q_OBJECT
public:
    static constexpr const char* kSptMissing = "Falta el archivo SPT!!";
    static constexpr const char* kLeafMissing = "Falta el archivo TGA de las hojas!!";
    static constexpr int kMaxClones = 10;
    static constexpr double kMinSize = 0.1;
    static constexpr double kMaxSize = 1000.0;
    // One collisions slider step.
    static constexpr float kCollisionStep = 0.05f;
    static constexpr int kDefaultCollisionStep = 10;

    explicit CCoreTreeDlg(CForest& forest, QWidget* parent = nullptr);

    bool createCore(const std::string& templateName) override;
    bool editCore(const std::string& coreName) override;

    // What each "..." does with the chosen file (none when empty): the
    // file's name into its box, and the folder holding it as the core's name.
    void takeFile(QLineEdit* edit, const QString& path);

    // The controls, for the editor's tests.
    QLineEdit* nameEdit() const { return nameBox; }
    QLineEdit* categoryEdit() const { return category; }
    QLineEdit* sptEdit() const { return spt; }
    QLineEdit* leafEdit() const { return leaf; }
    QSpinBox* clonesEdit() const { return clones; }
    QLineEdit* sizeEdit() const { return size; }
    QSlider* varianceSlider() const { return variance; }
    QSlider* collisionSlider() const { return collision; }
    QLabel* varianceLabel() const { return varianceText; }
    QLabel* collisionLabel() const { return collisionText; }

public slots:
    void accept() override;

private:
    void load(const std::string& coreName);
    void updateLabels();
    void applyEdit(CCoreTree& core);
    // Whether OK's values differ from the core's.
    bool changes(const CCoreTree& core) const;
    float chosenVariance() const;
    float chosenCollision() const;

    CForest& forest;
    std::string loadedName;
    // The size OK read.
    float sizeValue = 1.0f;
    // What the dialog opened with, and the slider steps that showed it.
    float loadedSize = 1.0f;
    QString shownSize;
    float loadedVariance = 0.0f;
    float loadedCollision = 0.0f;
    int loadedVarianceStep = 0;
    int loadedCollisionStep = 0;
    QLineEdit* nameBox;
    QLineEdit* category;
    QLineEdit* spt;
    QLineEdit* leaf;
    QSpinBox* clones;
    QLineEdit* size;
    QSlider* variance;
    QLabel* varianceText;
    QSlider* collision;
    QLabel* collisionText;
};
