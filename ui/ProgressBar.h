#pragma once
#include <string>

#include "ui/Image.h"

namespace UI {

// A value between 0 and a maximum shown as a bar picture with a fill picture
// over the part reached. The fill is cropped rather than squeezed and added
// onto the bar in the bar's colour. The value comes from "value", from
// messages ("max 200" changes the maximum and keeps the value), or every
// drawn frame from the script variable.
class CProgressBar : public CImage {
public:
    CProgressBar();
    ~CProgressBar() override;

    void set_color(const TColor& value) override;
    void setAlpha(float alpha) override;
    void render(CUIRenderer& renderer) override;
    void update(float elapsed) override;
    void loadResources() override;
    void unloadResources() override;
    void readAttributes(const CXMLAttributes& attributes) override;
    void send_msg(const std::string& message) override;
    void show() override;
    void hide() override;

    // Values above the maximum fill the bar; a maximum of 0 or less shows no
    // fill.
    void setProgress(float number);

    float getMaxValue() const { return maxValue; }
    float getProgressValue() const { return progressValue; }
    float getFraction() const { return fraction; }
    const CImage& getFill() const { return fill; }

    static constexpr const char* kBarPicture = "data/ui/default/progress_bar2.tga";
    static constexpr const char* kFillPicture = "data/ui/default/progress_bar1.tga";

private:
    CImage fill;
    float maxValue = 100.0f;
    float progressValue = 0.0f;
    float fraction = 0.0f;

    void followVariable();
};

} // namespace UI
