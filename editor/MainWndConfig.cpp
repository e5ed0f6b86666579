// The editor's configuration and camera tags: one element handler reads
// "data/editor/config.xml" and every level's camera_tags.xml.
#include "editor/MainWnd.h"

#include <sstream>

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

namespace {

// Stands for an absent key attribute, so a tag whose key is written as -1 is refused as well.
constexpr int kMissingKey = -1;
// The view over a level without a saved one: as high above the terrain's
// centre as half the terrain is wide, and a little south, looking down.
constexpr float kOverviewHeightFactor = 0.5f;
constexpr float kOverviewBackFactor = 0.25f;

std::string pointText(const TPoint& point)
{
    std::ostringstream text;
    text << point;
    return text.str();
}

std::string tagReport(const char* verb, const TCameraTag& tag, int key)
{
    return std::string(verb) + " camera tag at pos( " + pointText(tag.position) + " ) looking at ( " + pointText(tag.lookAt) +
           " ) with key " + std::to_string(key);
}

// The report is dropped silently when no engine exists, so the tag functions can run without one.
void reportStep(const std::string& text)
{
    if (CEngine* engine = CEngine::instance())
        engine->reportProgressStep(text);
}

} // namespace

void CMainWnd::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    readConfigElement(name, attributes);
}

// Handles one element at a time and keeps no state about nesting: a camera_tag is accepted
// wherever it stands, and unknown names are ignored. A missing attribute takes the default given
// here, not the value the setting had before, so a snap element with just an enabled attribute
// puts both steps back to 1.
void CMainWnd::readConfigElement(const std::string& name, const CXMLAttributes& attributes)
{
    CEditTools::TSettings& settings = tools.settings;
    float* sensitivity = settings.sensitivity;
    if (name == "snap") {
        settings.snapScreenStep = attributes.getFloat("rotate_scale", 1.0f);
        settings.snapWorldStep = attributes.getFloat("translate", 1.0f);
        settings.snapEnabled = attributes.getBool("enabled", false);
    } else if (name == "sensibility") {
        sensitivity[CEditTools::kTranslate] = attributes.getFloat("translate", 1.0f);
        sensitivity[CEditTools::kRotate] = attributes.getFloat("rotate", 0.05f);
        sensitivity[CEditTools::kRotateGroup] = attributes.getFloat("rotate_group", 0.05f);
        sensitivity[CEditTools::kScale] = attributes.getFloat("scale", 0.05f);
        sensitivity[CEditTools::kOffsetY] = attributes.getFloat("offsetY", 0.01f);
    } else if (name == "camera_tags") {
        // The opening element empties the map, so a file's tags replace the earlier ones instead
        // of joining them.
        cameraTags.clear();
    } else if (name == "camera_tag") {
        const int key = attributes.getInt("key", kMissingKey);
        if (key == kMissingKey) {
            logWarning("Key invalido en camera_tag");
            return;
        }
        // Two tags with the same key leave the later one in the map.
        cameraTags[key] = {attributes.getPoint("position"), attributes.getPoint("look_at")};
    }
}

// Overwrites any tag already stored under the key.
void CMainWnd::insertCameraTag(int key)
{
    const TCameraTag tag = {camera.getPosition(), camera.getTarget()};
    cameraTags[key] = tag;
    reportStep(tagReport("Inserted", tag, key));
}

void CMainWnd::selectCameraTag(int key)
{
    const auto found = cameraTags.find(key);
    if (found == cameraTags.end())
        return;
    reportStep(tagReport("Selected", found->second, key));
    camera.lookAt(found->second.position, found->second.lookAt);
}

bool CMainWnd::writeCameraTagsFile(const std::string& path) const
{
    // The whole text is built in memory first, then handed over in one call. The map iterates in
    // ascending key order, which puts tag 0 ahead of 113. Points are written with operator<< and
    // readConfigElement reads them back through getPoint, so the two formats must stay in
    // agreement.
    std::ostringstream text;
    text << "<camera_tags>\n";
    for (const auto& [key, tag] : cameraTags)
        text << "\t<camera_tag key=\"" << key << "\" position=\"" << tag.position << "\" look_at=\"" << tag.lookAt
             << "\" />\n";
    text << "</camera_tags>\n";
    std::string error;
    if (!replaceFileContents(path, text.str(), error)) {
        logWarning("Can't save camera tags on file < %s >", path.c_str());
        return false;
    }
    return true;
}

// A level without tags of its own must not keep the previous level's: the
// next save would write them into it.
void CMainWnd::readCameraTags(const std::string& folder)
{
    cameraTags.clear();
    // The folder is joined to the name as it is, so it has to end with a separator.
    const std::string path = folder + kCameraTagsFile;
    if (fileExists(path))
        parseFile(path);
    if (cameraTags.count(kSavedViewTag))
        selectCameraTag(kSavedViewTag);
    else
        lookDownAtTerrain();
}

// A level without a saved view opens over its ground, not wherever the
// previous level or the start left the camera.
void CMainWnd::lookDownAtTerrain()
{
    const CEngine* engine = CEngine::instance();
    const CTerrain* terrain = engine ? engine->getTerrain() : nullptr;
    if (!terrain || !terrain->isValid())
        return;
    const TPoint& size = terrain->getSize();
    const TPoint centre = terrain->getGroundPoint((terrain->getMin() + terrain->getMax()) * 0.5f);
    // The longer side counts: for a terrain 1000 by 800 the height is 500, and the camera stands
    // 500 above the centre and 125 towards negative z. That offset also keeps the view direction
    // off the vertical.
    const float height = std::max(size.x, size.z) * kOverviewHeightFactor;
    camera.lookAt(centre + TPoint(0.0f, height, -height * kOverviewBackFactor), centre);
}

bool CMainWnd::writeCameraTags(const std::string& folder)
{
    insertCameraTag(kSavedViewTag);
    return writeCameraTagsFile(folder + kCameraTagsFile);
}
