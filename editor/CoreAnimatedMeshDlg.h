#pragma once
#include <string>

#include "editor/CoreEditor.h"

class CAnimatedMeshManager;
class QLineEdit;

// "AnimatedMesh Properties": the editor of the animated mesh manager's
// cores, which have no options here but their name. A new core takes the
// name typed (a template's name is in use, so it is only a start); the name
// is checked as every core editor checks it.
class CCoreAnimatedMeshDlg : public CCoreDlg {
    Q_OBJECT
public:
    explicit CCoreAnimatedMeshDlg(CAnimatedMeshManager& manager, QWidget* parent = nullptr);

    bool createCore(const std::string& templateName) override;
    bool editCore(const std::string& coreName) override;

    // The control, for the editor's tests.
    QLineEdit* nameEdit() const { return nameBox; }

public slots:
    void accept() override;

private:
    CAnimatedMeshManager& manager;
    QLineEdit* nameBox;
};
