#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/support/ScriptObject.h"
#include "engine/Engine/FontManager.h"

class CTexture;
class CXMLAttributes;

namespace UI {

class CContainer;
class CScreen;
class CUIRenderer;

// A rectangle in screen units: x from 0 at the left to 1 at the right, y from
// 0 at the top to 1 at the bottom.
struct TUIRect {
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
};

// Input codes the screen hands to its top container once per frame.
enum EUIInput {
    INPUT_WHEEL_UP = 0,
    INPUT_WHEEL_DOWN = 1,
    INPUT_CLICK = 4,
    INPUT_DOUBLE_CLICK = 6,
    INPUT_NONE = 7,
};

// Shortcut codes that name no key but a game panel.
enum EUIShortcut {
    SHORTCUT_STORE = 2,
    SHORTCUT_GAME_STATUS = 3,
};

// The base of every user-interface control: the attributes all kinds read
// from screen files, where the control lies (in percent of its parent, and on
// screen), how it takes the pointer, its shortcut key, its script variable, the
// timed effects the sequencer drives, the delayed click and the background
// picture and outline every kind draws beneath its own content. Controls know
// no screen: the screen that delivers input is handed to the operations that
// raise events.
class CControl : public CScriptObject {
public:
    CControl() = default;
    ~CControl() override = default;
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    virtual void set_color(const TColor& value) { colour = value; }
    virtual void setAlpha(float alpha) { colour.a = alpha; }
    virtual int getId() const { return id; }
    virtual void setId(int value) { id = value; }
    virtual void setParent(CContainer* value) { parent = value; }
    virtual void onInput(int input, CScreen& screen);
    virtual bool isActive() const { return interactive && enabled && visible; }
    virtual void set_enabled(bool value) { enabled = value; }
    virtual void setMouseOver(bool value) { mouseOver = value; }
    virtual void setValue(const std::string& text) { value = text; }
    virtual void set_font(const CUIFont& font);
    virtual CUIFont getFont() const { return CUIFont(fontName, fontSize, colour); }
    virtual void setLayoutRect(const TUIRect& value);
    virtual void setDesignRect(const TUIRect& value) { designRect = value; }
    virtual void render(CUIRenderer& renderer);
    virtual void update(float elapsed);
    // x and y with y upward, as the pointer reports them.
    virtual bool mouseMove(float x, float y, CScreen& screen);
    virtual void loadResources();
    virtual void unloadResources();
    virtual void layout() {}
    virtual void readAttributes(const CXMLAttributes& attributes);
    virtual int isContainer() const { return 0; }
    virtual void receiveMessage(CControl* sender, const std::string& message);
    virtual void set_values(const std::vector<std::string>& values) { (void)values; }
    virtual void send_msg(const std::string& message) { value = message; }
    virtual bool capturesMouse() const { return false; }
    virtual void save();
    virtual void show();
    virtual void hide() {}
    virtual bool onKey(int key, CScreen& screen);
    virtual void setFocus() {}
    // The player clicked another control of the container that holds this
    // one's focus.
    virtual void onClickElsewhere() {}
    virtual void writeStatus(std::ostream& stream) { (void)stream; }
    // A new level starts: what the last level's scripts set in the control,
    // which outlives them in the shared screen, goes back to the screen
    // file's.
    virtual void startLevel() {}

    // Lua: set_visible, get_visible, set_interactive, get_value, set_variable, set_effect.
    void setVisible(bool value) { visible = value; }
    bool isVisible() const { return visible; }
    void set_interactive(bool value) { interactive = value; }
    const std::string& get_value() const { return value; }
    void set_variable(const std::string& name) { variable = name; }
    // "fade" without a delay of its own waits half a second; no effect, no delay.
    void set_effect(const std::string& name);

    bool isEnabled() const { return enabled; }
    bool isInteractive() const { return interactive; }
    bool isMouseOver() const { return mouseOver; }
    float getAlpha() const { return colour.a; }
    float getBaseAlpha() const { return baseAlpha; }
    void setBaseAlpha(float alpha) { baseAlpha = alpha; }
    float getEffectScale() const { return effectScale; }
    void setEffectScale(float scale) { effectScale = scale; }
    float getDuration() const { return duration; }
    float getTimeIn() const { return timeIn; }
    void setTimeIn(float seconds) { timeIn = seconds; }
    float getVariationTime() const { return variationTime; }
    const std::string& getEffect() const { return effect; }
    float getDelay() const { return delay; }
    int getShortcut() const { return shortcut; }
    bool getPreload() const { return preload; }
    bool getDrawFrame() const { return drawFrame; }
    float getRefreshInterval() const { return refreshInterval; }
    const std::string& getKindName() const { return kindName; }
    const std::string& getName() const { return name; }
    void setName(const std::string& text) { name = text; }
    const std::string& getHandler() const { return handler; }
    const std::string& getSound() const { return sound; }
    const std::string& getSoundOver() const { return soundOver; }
    const std::string& getVariable() const { return variable; }
    const std::string& getFontName() const { return fontName; }
    float getFontSize() const { return fontSize; }
    const TColor& getColour() const { return colour; }
    CControl* getClickListener() const { return clickListener; }
    void setClickListener(CControl* listener) { clickListener = listener; }
    CContainer* getParent() const { return parent; }
    CTexture* getBackgroundTexture() const { return backgroundTexture; }
    const TUIRect& getDesignRect() const { return designRect; }
    const TUIRect& getRect() const { return rect; }
    const TUIRect& getLayoutRect() const { return layoutRect; }

    // The picture all fades of a screen cover it with.
    static constexpr const char* kFadePicture = "data/ui/default/fade.tga";

protected:
    // Whether the pointer (y upward) lies on `rect`, edges included.
    bool contains(float x, float y) const;

    void setDrawFrame(bool value) { drawFrame = value; }

    std::string kindName = "control";
    // Time gathered towards the next refresh of kinds that refresh themselves.
    float refreshTimer = 0.0f;

private:
    bool enabled = true;
    bool mouseOver = false;
    bool visible = true;
    bool interactive = false;
    CTexture* backgroundTexture = nullptr;
    bool backgroundLoaded = false;
    int id = -1;
    float duration = -1.0f;
    float timeIn = -1.0f;
    float variationTime = 1.0f;
    float effectScale = 1.0f;
    std::string sound;
    std::string soundOver;
    bool drawFrame = false;
    float baseAlpha = 1.0f;
    float refreshInterval = 0.0f;
    int shortcut = -1;
    std::string effect;
    float delay = 0.0f;
    bool preload = true;
    std::string fontName = "default";
    TColor colour{1.0f, 1.0f, 1.0f, 1.0f};
    float fontSize = 1.0f;
    std::string name;
    std::string handler;
    std::string variableAttribute;
    std::string variable;
    std::string value;
    CControl* clickListener = nullptr;
    CContainer* parent = nullptr;
    TUIRect designRect{0.0f, 0.0f, 100.0f, 100.0f};
    TUIRect rect;
    TUIRect layoutRect;

    void readShortcut(const CXMLAttributes& attributes);
    void addClickFade(float seconds);
};

} // namespace UI
