/*
 * Shows one squadron in a panel: its pictures, formation, main activity, life, living soldiers and
 * slot number. Reading the attributes builds the child controls once, in a normal or slim layout,
 * and they must exist before a refresh can show anything. A message names the squadron;
 * setSquadron then stores its name and reference together, fills the panel and fades it in, or
 * fades it away when there is none. After that update refreshes the contents at intervals, and the
 * names of the pictures last set are kept so that unchanged ones are not set again. A click makes
 * the shown squadron the current one.
 */
#include "ui/SquadronInfo.h"

#include <cstdio>

#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/Formator.h"
#include "game/orders/UnitOrders.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedControlFade.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/ProgressBar.h"
#include "ui/Screen.h"

namespace UI {

namespace {

std::string decimal(int number)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", number);
    return text;
}

} // namespace

CSquadronInfo::CSquadronInfo()
{
    kindName = kKindName;
}

CSquadronInfo::~CSquadronInfo() = default;

const char* CSquadronInfo::formationPicture(int formatorType)
{
    switch (formatorType) {
    case CFormator::BOX:
        return "data/ui/default/squadrons/formator_box.tga";
    case CFormator::CIRCLE:
        return "data/ui/default/squadrons/formator_circle.tga";
    case CFormator::TRIANGLE:
        return "data/ui/default/squadrons/formator_triangle.tga";
    // Also reached with -1, which refresh passes for a squadron that has no formator.
    default:
        return "data/ui/default/squadrons/formator_caotic.tga";
    }
}

// A panel is there to be clicked: it is interactive unless its element says
// otherwise.
void CSquadronInfo::readAttributes(const CXMLAttributes& attributes)
{
    // The base attributes come first, so that the panel's own default for "interactive" has the
    // last word.
    CContainer::readAttributes(attributes);
    set_interactive(attributes.getBool("interactive", true));
    slim = attributes.getBool("slim", false);
    // pictureImage is set in both layouts and so marks the children as built. "slim" must be known
    // by now, since makeChild chooses each rectangle by it; a later read does not lay the children
    // out again.
    if (!pictureImage)
        buildChildren();
}

template <class T>
T* CSquadronInfo::makeChild(const std::string& childName, const TUIRect& normal, const TUIRect& slimRect)
{
    T* child = new T();
    child->setName(childName);
    child->set_font(getFont());
    child->setDesignRect(slim ? slimRect : normal);
    addChild(child);
    return child;
}

// In the order they draw, the later over the earlier.
void CSquadronInfo::buildChildren()
{
    CImage* background = makeChild<CImage>("background_ctrl", {0, 0, 100, 100}, {0, 0, 100, 100});
    background->setPicture(kBackgroundPicture, true);
    if (slim) {
        // The slim layout has no room for the squadron picture, so it is kept outside the
        // children. pictureImage still points to it, which lets refresh treat both layouts alike.
        hiddenPicture = std::make_unique<CImage>();
        hiddenPicture->setName("squadron_info");
        hiddenPicture->set_font(getFont());
        hiddenPicture->setDesignRect({0, 0, 50, 90});
        pictureImage = hiddenPicture.get();
    } else {
        pictureImage = makeChild<CImage>("squadron_info", {0, 0, 50, 90}, {0, 0, 50, 90});
    }
    weaponImage = makeChild<CImage>("squadron_type", {30, 60, 20, 30}, {20, 0, 20, 80});
    formationImage = makeChild<CImage>("squadron_formator", {50, 0, 50, 60}, {60, 0, 20, 80});
    stateImage = makeChild<CImage>("squadron_state", {50, 60, 22, 30}, {40, 0, 20, 80});
    // Rectangles are left, top, width and height on a scale of 100: the bar fills the lowest 10 of
    // the normal panel and the lowest 20 of the slim one.
    lifeBar = makeChild<CProgressBar>("squadron_life", {0, 90, 100, 10}, {0, 80, 100, 20});
    aliveLabel = makeChild<CLabel>("alive_units", {80, 60, 22, 28}, {85, 0, 15, 80});
    slotLabel = makeChild<CLabel>("slot", {5, 0, 15, 28}, {5, 0, 15, 80});
}

void CSquadronInfo::show()
{
    // Showing the panel again drops the old squadron without a fade; it stays hidden until a
    // message names one.
    squadronName.clear();
    squadron = TLiveRef<CSquadron>();
    setVisible(false);
    CContainer::show();
}

void CSquadronInfo::update(float elapsed)
{
    CContainer::update(elapsed);
    displayTimer += elapsed;
    if (displayTimer > kRefreshSeconds) {
        displayTimer = 0.0f;
        refresh();
    }
}

void CSquadronInfo::send_msg(const std::string& message)
{
    CGame* game = CGame::instance();
    CSquadron* named = nullptr;
    // An empty message clears the panel. An unknown name clears it too, after the warning, since
    // named stays null.
    if (!message.empty() && game && game->getArmyManager()) {
        named = game->getArmyManager()->findSquadron(message);
        if (!named)
            logWarning("SquadronInfo: panel '%s' was sent squadron '%s', which does not exist", getName().c_str(),
                       message.c_str());
    }
    setSquadron(named);
}

void CSquadronInfo::onInput(int input, CScreen& screen)
{
    CGame* game = CGame::instance();
    CUnitOrders* orders = game ? game->getUnitOrders() : nullptr;
    CSquadron* shown = squadron.get();
    // Selecting is skipped while the screen's input is locked or when the squadron is already
    // current. The container receives the input in either case.
    if (input == INPUT_CLICK && !screen.inputLock && orders && shown && shown != orders->getCurrentSquadron())
        orders->setCurrentSquadron(shown);
    CContainer::onInput(input, screen);
}

std::string CSquadronInfo::slotText() const
{
    // A negative number means no slot and leaves the label blank.
    return slotNumber < 0 ? std::string() : decimal(slotNumber);
}

void CSquadronInfo::setSlotNumber(int number)
{
    if (number == slotNumber)
        return;
    slotNumber = number;
    // The number may be set before the children exist; showUnits writes it to the label at a later
    // refresh.
    if (slotLabel)
        slotLabel->send_msg(slotText());
}

void CSquadronInfo::setSquadron(CSquadron* next)
{
    // Clearing is judged by the name and not by the reference: if the reference yields null while
    // a name is still held, the panel must still fade away.
    if (next ? next == squadron.get() : squadronName.empty())
        return;
    if (next) {
        squadronName = next->get_name();
        squadron = TLiveRef<CSquadron>(next);
        // refresh reads the name and the reference, so both are set before it. It runs ahead of
        // the fade so that the panel does not come in with the previous squadron's contents.
        refresh();
        fade("fade_out");
    } else {
        squadronName.clear();
        squadron = TLiveRef<CSquadron>();
        fade("fade_in");
    }
}

// "fade_out" brings the panel in from nothing; "fade_in" takes it away and
// hides it.
void CSquadronInfo::fade(const char* mode)
{
    CGame* game = CGame::instance();
    // With no game or sequencer no fade is queued, and the panel's visibility stays as it was.
    if (CSequencer* sequencer = game ? game->getSequencer() : nullptr)
        sequencer->addAction(new CTimedControlFade(this, 0.0f, mode), kFadeSeconds, 0.0f);
}

void CSquadronInfo::refresh()
{
    const CSquadron* shown = squadron.get();
    // The controls tested here stand for the weapon picture and the labels as well, because
    // buildChildren makes them all in one go.
    if (squadronName.empty() || !stateImage || !formationImage || !pictureImage || !lifeBar || !shown)
        return;
    const TCounts counts = showUnits(*shown);
    const CFormator* formator = shown->getFormator();
    const std::string formation = formationPicture(formator ? formator->getType() : -1);
    showNamedPicture(*pictureImage, shown->pictureName, pictureName);
    showNamedPicture(*weaponImage, shown->weaponPictureName, weaponPictureName);
    if (formation != formationTexture) {
        formationTexture = formation;
        formationImage->setPicture(formation, true);
    }
    showState(counts);
}

// Vehicles are counted among the living but are no soldiers. A soldier
// with an enemy fights; one on its way to an enabled destination runs.
CSquadronInfo::TCounts CSquadronInfo::showUnits(const CSquadron& shown)
{
    TCounts counts;
    const int total = shown.get_alive_units_count();
    // With no units listed there is nothing to sum, so the squadron's own count is passed on and
    // the labels and life bar are left alone.
    if (shown.getUnits().empty()) {
        counts.alive = total;
        return counts;
    }
    float lifeSum = 0.0f;
    int vehicles = 0, fighting = 0, running = 0, idle = 0;
    for (const CUnitInstance* unit : shown.getUnits()) {
        if (unit->has_died())
            continue;
        lifeSum += unit->getLife();
        // This test stands apart from the next one: a vehicle's life and activity count like those
        // of any other living unit, and only the head count leaves it out.
        if (unit->isVehicle())
            ++vehicles;
        // The order matters: a unit that has an enemy counts as fighting even while it is on its
        // way somewhere.
        if (unit->getEnemy())
            ++fighting;
        else if (unit->getDestination().isEnabled() && !unit->isWaitingOnDestination())
            ++running;
        else
            ++idle;
    }
    counts.alive = total - vehicles;
    aliveLabel->setValue(decimal(counts.alive));
    // Living units with 150 life in all, out of an initial 200, send "75.000000" to the bar. An
    // initial life of zero gives 0 instead of a division by zero.
    const float fullLife = shown.getInitialLife();
    char percent[32];
    std::snprintf(percent, sizeof(percent), "%f", fullLife > 0.0f ? lifeSum / fullLife * 100.0f : 0.0f);
    lifeBar->send_msg(percent);
    slotLabel->send_msg(slotText());
    // An activity must outnumber both others to be shown. With 4 fighting, 3 running and 3 idle
    // the squadron fights; with 3, 3 and 1 the tie falls through to idle.
    if (fighting > running && fighting > idle)
        counts.statePicture = kFightingPicture;
    else if (running > idle && running > fighting)
        counts.statePicture = kRunningPicture;
    else
        counts.statePicture = kIdlePicture;
    return counts;
}

void CSquadronInfo::showNamedPicture(CImage& image, const std::string& name, std::string& shownName)
{
    if (name == shownName)
        return;
    // The name is remembered even when no texture is found for it, so a missing picture is looked
    // up once and not at every refresh. It is tried again only after another name has been shown.
    shownName = name;
    CTextureManager* textures = CImage::textureManager();
    const CTexture* texture = textures && !name.empty() ? textures->findTexture(name) : nullptr;
    image.setPicture(texture ? texture->getFileName() : kNoImage, true);
}

// The dead picture shows on every refresh without touching the cache, so
// that a squadron brought back shows its state again.
void CSquadronInfo::showState(const TCounts& counts)
{
    if (counts.alive < 1) {
        stateImage->setPicture(kDeadPicture, true);
        return;
    }
    if (counts.statePicture == stateTexture)
        return;
    stateTexture = counts.statePicture;
    // An empty state name stands for no picture and is replaced by kNoImage.
    stateImage->setPicture(stateTexture.empty() ? kNoImage : stateTexture, true);
}

} // namespace UI
