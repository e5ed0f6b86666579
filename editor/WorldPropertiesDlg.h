#pragma once
#include <functional>

#include <QDialog>
#include <QWidget>

class CEditorDocument;
class QComboBox;
class QPushButton;
class CFogSwatch;

// "World Properties": a modeless window that changes the open level's sky
// texture, reloads its terrain textures and picks the fog colour, live in the
// engine. The fog colour swatch always shows the atmosphere's current colour
// when it repaints. A new sky or fog colour marks the level modified.
class CWorldPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    // Asks for a colour starting from black; false when cancelled. The
    // colour is a Windows colour (0x00BBGGRR).
    using ColorChooser = std::function<bool(uint32_t& colorRef)>;

    CWorldPropertiesDlg(CEditorDocument& document, QWidget* parent);

    // The sky texture names of the engine, sorted.
    void fillSkyTextures();
    // Refresh: the chosen texture becomes the sky's, unless it is the current one.
    void refreshSky();
    void reloadTerrainTextures();
    void pickFogColor();

    QComboBox* getSkyTextures() const { return skyTextures; }
    QWidget* getFogSwatch() const;
    void setColorChooser(ColorChooser chooser) { chooseColor = std::move(chooser); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CEditorDocument& document;
    QComboBox* skyTextures;
    CFogSwatch* fogSwatch;
    ColorChooser chooseColor;
};

// The framed swatch that shows the atmosphere's fog colour.
class CFogSwatch : public QWidget {
    Q_OBJECT
public:
    explicit CFogSwatch(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
