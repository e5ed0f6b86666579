#pragma once
#include <memory>
#include <string>

#include "engine/support/ScriptObject.h"
#include "ui/Container.h"

class CSquadron;

namespace UI {

class CImage;
class CLabel;
class CProgressBar;

// One squadron of the player at a glance: its picture and weapon, its
// formation, what most of its soldiers do (fight, run, idle) or that it is
// dead, how many soldiers live, its life as a bar and the hot-key slot that
// selects it. The panel builds its own children, refreshes itself once a
// second, fades in when given a squadron and out when given none, and a click
// on it selects its squadron as the slot's key does. The squadron is held as
// a live reference: one the game deletes shows nothing more.
class CSquadronInfo : public CContainer {
public:
    static constexpr const char* kKindName = "squadron_info";
    static constexpr const char* kBackgroundPicture = "data/ui/default/squadrons/orders_background.tga";
    static constexpr const char* kNoImage = "data/ui/default/no_image.tga";
    static constexpr const char* kDeadPicture = "data/ui/default/squadrons/dead.tga";
    static constexpr const char* kFightingPicture = "data/ui/default/squadrons/state_fighting.tga";
    static constexpr const char* kRunningPicture = "data/ui/default/squadrons/state_running.tga";
    static constexpr const char* kIdlePicture = "data/ui/default/squadrons/state_idle.tga";
    // Seconds between refreshes, and of the fades that show and hide a panel.
    static constexpr float kRefreshSeconds = 1.0f;
    static constexpr float kFadeSeconds = 1.5f;

    CSquadronInfo();
    ~CSquadronInfo() override;

    void readAttributes(const CXMLAttributes& attributes) override;
    void show() override;
    void update(float elapsed) override;
    // The text names the squadron to show; empty or unknown shows none.
    void send_msg(const std::string& message) override;
    void onInput(int input, CScreen& screen) override;

    void setSlotNumber(int number);
    // Null shows none. The same squadron again changes nothing.
    void setSquadron(CSquadron* squadron);
    void refresh();

    // The formation picture of a formator type (any type without one of its
    // own shows the chaotic picture).
    static const char* formationPicture(int formatorType);

    CSquadron* getSquadron() const { return squadron.get(); }
    const std::string& getSquadronName() const { return squadronName; }
    int getSlotNumber() const { return slotNumber; }
    bool isSlim() const { return slim; }
    float getDisplayTimer() const { return displayTimer; }
    CImage* getPictureImage() const { return pictureImage; }
    CImage* getWeaponImage() const { return weaponImage; }
    CImage* getFormationImage() const { return formationImage; }
    CImage* getStateImage() const { return stateImage; }
    CLabel* getAliveLabel() const { return aliveLabel; }
    CLabel* getSlotLabel() const { return slotLabel; }
    CProgressBar* getLifeBar() const { return lifeBar; }

private:
    struct TCounts {
        int alive = 0;
        std::string statePicture;
    };

    void buildChildren();
    template <class T>
    T* makeChild(const std::string& childName, const TUIRect& normal, const TUIRect& slimRect);
    void fade(const char* mode);
    // Life, soldiers and what they do; the alive count and the state picture.
    TCounts showUnits(const CSquadron& shown);
    // The picture of the texture registered under the name, cached by name.
    static void showNamedPicture(CImage& image, const std::string& pictureName, std::string& shownName);
    void showState(const TCounts& counts);
    std::string slotText() const;

    float displayTimer = 0.0f;
    int slotNumber = -1;
    bool slim = false;
    std::string stateTexture;
    std::string formationTexture;
    std::string pictureName;
    std::string weaponPictureName;
    std::string squadronName;
    TLiveRef<CSquadron> squadron;
    CImage* pictureImage = nullptr;
    CImage* weaponImage = nullptr;
    CImage* formationImage = nullptr;
    CImage* stateImage = nullptr;
    CLabel* aliveLabel = nullptr;
    CLabel* slotLabel = nullptr;
    CProgressBar* lifeBar = nullptr;
    // The slim layout's picture, made but never drawn.
    std::unique_ptr<CImage> hiddenPicture;
};

} // namespace UI
