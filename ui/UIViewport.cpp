#include "ui/UIViewport.h"

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/CameraControllerFixed.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "ui/UIRenderer.h"

namespace UI {

namespace {

// Render modes of the device layer.
constexpr int kOpaque3D = 0;
constexpr int kScreen2D = 2;

TRenderContext* engineContext()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getRenderContext() : nullptr;
}

} // namespace

CUIViewport::CUIViewport()
{
    kindName = "Viewport";
}

// The camera goes first, with every controller on its stack.
CUIViewport::~CUIViewport() = default;

// The viewport lays out no children of its own kind: it reads only the
// attributes every control has, then its own.
void CUIViewport::readAttributes(const CXMLAttributes& attributes)
{
    CControl::readAttributes(attributes);
    source = attributes.getPoint("source");
    target = attributes.getPoint("target");
    backgroundColour = attributes.getColor("bgcolor");
    nearPlane = attributes.getFloat("near_plane", kDefaultNearPlane);
    farPlane = attributes.getFloat("far_plane", kDefaultFarPlane);
}

void CUIViewport::show()
{
    camera.setFarPlane(farPlane);
    camera.setNearPlane(nearPlane);
    const TUIRect& area = getRect();
    camera.setViewportRect(area.x, area.y, area.width, area.height);
    camera.pushController(new CCameraControllerFixed(source, target));
    CContainer::show();
}

void CUIViewport::update(float elapsed)
{
    camera.update(elapsed);
    CContainer::update(elapsed);
}

// The 2D drawing gathered so far goes out first; the children draw in 3D
// within the viewport's rectangle, and the 2D states come back for the
// controls after it.
void CUIViewport::render(CUIRenderer& renderer)
{
    TRenderContext& context = renderer.getContext();
    renderer.end();
    setRenderMode(context, kOpaque3D);
    CCamera* previous = context.camera;
    camera.apply(context, false);
    clearDepth();
    if (backgroundColour.a > 0.0f)
        clearTargetAndDepth(CUIRenderer::toDrawColour(backgroundColour));
    CContainer::render(renderer);
    renderer.end();
    if (previous)
        previous->apply(context, false);
    else
        context.camera = nullptr;
    setRenderMode(context, kScreen2D);
    renderer.begin();
}

void CUIViewport::send_msg(const std::string& message)
{
    CGame* game = CGame::instance();
    TRenderContext* context = engineContext();
    if (!game || !context)
        return;
    CCamera* previous = context->camera;
    context->camera = &camera;
    game->runScript(message);
    context->camera = previous;
}

void CUIViewport::set_lookat(const TPoint& eye, const TPoint& at)
{
    source = eye;
    target = at;
    if (auto* fixed = dynamic_cast<CCameraControllerFixed*>(camera.getCurrentController())) {
        fixed->setPosition(eye);
        fixed->setTarget(at);
    }
}

} // namespace UI
