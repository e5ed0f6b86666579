#pragma once
#include <string>

#include "editor/CoreEditor.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class StaticMesh;
class StaticMeshManager;
struct TRenderContext;

// "StaticMesh Properties": the editor of the static mesh manager's cores, a
// name bound to an IMesh file with three rendering flags and a render effect.
// Also reports a loaded mesh's statistics and reloads its textures.
class CCoreMeshDlg : public CCoreDlg {
    Q_OBJECT
public:
    static constexpr const char* kFileMissing = "Falta el archivo IMesh!!";

    explicit CCoreMeshDlg(StaticMeshManager& manager, QWidget* parent = nullptr);

    bool createCore(const std::string& templateName) override;
    bool editCore(const std::string& coreName) override;

    // What "..." does with the chosen file (none when empty): the file, and
    // its title as the name.
    void takeFile(const QString& path);
    // The statistics report of the core named in the dialog; empty when none.
    std::string getInfo() const;
    // Reloads the textures and lightmaps of the core named in the dialog.
    void reloadTextures();

    // The controls, for the editor's tests.
    QLineEdit* nameEdit() const { return nameBox; }
    QLineEdit* fileEdit() const { return fileBox; }
    QCheckBox* alphaTestCheck() const { return alphaTest; }
    QCheckBox* slopeCheck() const { return slope; }
    QCheckBox* lightCheck() const { return light; }
    QComboBox* effectCombo() const { return effect; }

public slots:
    void accept() override;

private:
    void load(const std::string& coreName);
    void showInfo();
    StaticMesh* namedCore() const;
    void applyEdit(StaticMesh& core);

    StaticMeshManager& manager;
    // The name the core had when the dialog loaded it, and the one the
    // buttons look up (the loaded or the chosen file's).
    std::string loadedName;
    std::string name;
    QLineEdit* nameBox;
    QLineEdit* fileBox;
    QCheckBox* alphaTest;
    QCheckBox* slope;
    QCheckBox* light;
    QComboBox* effect;
};
