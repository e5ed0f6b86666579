#pragma once
#include <cstdint>
#include <string>

#include "editor/CoreEditor.h"

class CVolumeManager;
class CWaypointManager;
class QCheckBox;
class QColor;
class QFormLayout;
class QLineEdit;
class QWidget;

// The editors of the small cores named, categorised and drawn in a colour:
// a name and category box, a swatch of the colour (A8R8G8B8) and "Pick".
class CCoreColourDlg : public CCoreDlg {
public:
    uint32_t getColor() const { return color; }
    // What "Pick" does with the chosen colour: it becomes opaque.
    void takeColour(const QColor& chosen);

    QLineEdit* nameEdit() const { return nameBox; }
    QLineEdit* categoryEdit() const { return category; }

protected:
    explicit CCoreColourDlg(const char* title, QWidget* parent);

    // The rows of the name, category and colour, for the dialog to extend.
    QFormLayout* form() const { return rows; }
    void setColor(uint32_t value);
    // Name and category read within their lengths, then the name checked.
    bool checkTexts(int maxName);

    std::string loadedName;
    QLineEdit* nameBox;
    QLineEdit* category;

private:
    uint32_t color = 0;
    QWidget* swatch;
    QFormLayout* rows;
};

// "Volume Properties": the editor of the volume manager's definitions.
class CCoreVolumeDlg : public CCoreColourDlg {
    Q_OBJECT
public:
    static constexpr int kMaxVolumeName = 32;

    explicit CCoreVolumeDlg(CVolumeManager& volumes, QWidget* parent = nullptr);

    // A template gives its colour only.
    bool createCore(const std::string& templateName) override;
    bool editCore(const std::string& coreName) override;

public slots:
    void accept() override;

private:
    void load(const std::string& coreName);

    CVolumeManager& volumes;
};

// "Flag Properties": the editor of the waypoint manager's waypoints, which
// the designer sees as chains of flags: besides the colour, whether the path
// is closed, a wall (that may do damage) or a bot limiter.
class CCoreWaypointDlg : public CCoreColourDlg {
    Q_OBJECT
public:
    explicit CCoreWaypointDlg(CWaypointManager& waypoints, QWidget* parent = nullptr);

    // Every new waypoint starts from a random colour; the template is unused.
    bool createCore(const std::string& templateName) override;
    bool editCore(const std::string& coreName) override;

    QCheckBox* closedCheck() const { return closed; }
    QCheckBox* wallCheck() const { return wall; }
    QCheckBox* damagesCheck() const { return damages; }
    QCheckBox* botLimiterCheck() const { return botLimiter; }

public slots:
    void accept() override;

private:
    void load(const std::string& coreName);
    // Only a closed path can be a wall or a bot limiter, only a wall do damage.
    void closedClicked();
    void wallClicked();

    CWaypointManager& waypoints;
    QCheckBox* closed;
    QCheckBox* wall;
    QCheckBox* damages;
    QCheckBox* botLimiter;
};
