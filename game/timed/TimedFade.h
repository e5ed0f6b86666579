#pragma once
#include <string>

#include "engine/math/Color.h"
#include "game/timed/TimedAction.h"
#include "platform/Direct3DTypes.h"

class CTexture;
class CTextureManager;

// A colour, optionally a picture tinted by it, laid over the whole screen:
// fades from and to black at a level's launch, flashes, curtains of the user
// interface. The mode (EFadeMode) drives the colour's alpha over the duration.
class CTimedFade : public CTimedAction {
public:
    // Null colour: white. A texture name that the engine's texture manager
    // does not know yet is registered as a file of that name, once it is
    // found to lie inside the game folder.
    CTimedFade(const TColor* colour, int mode, const std::string& textureName);
    // The same over another texture manager (null: no texture).
    CTimedFade(const TColor* colour, int mode, const std::string& textureName, CTextureManager* textures);

    // FADE_IN: alpha 1 -> 0; FADE_OUT: 0 -> 1; FADE_CONSTANT: 1; any other
    // mode leaves the colour as given.
    bool update(float dt) override;
    void render(TRenderContext& context) override;
    // new_timed_fade( TColor( r, g, b, a ), mode, "texture" )
    bool writeLua(std::ostream& out) const override;

    const TColor& getColour() const { return colour; }
    // The colour as the quad is drawn with it: each component clamped to 0..1.
    D3DCOLOR getDrawColour() const;
    CTexture* getTexture() const { return texture; }

private:
    CTexture* texture = nullptr;
    std::string textureName;
    int mode;
    TColor colour;
};
