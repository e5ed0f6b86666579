// Feeds arbitrary bytes to the readers of the files and sections a level's
// logic names: the first byte picks the reader, the rest is the document.
// Sections that are written back must read back to what they wrote. Combo
// tables are read against one loaded model, "m", whose animations are "a",
// "b" and "c".
#include <cal3d/cal3d.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "game/combat/ComboManager.h"
#include "game/combat/ImpactTable.h"
#include "game/combat/MagicManager.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"
#include "models/skinned/CoreModel.h"
#include "ui/ShortcutManager.h"

namespace {

std::unique_ptr<CCoreModel> makeComboModel()
{
    auto model = std::make_unique<CCoreModel>("m");
    CalCoreSkeletonPtr skeleton = new CalCoreSkeleton();
    auto* root = new CalCoreBone("Root");
    root->setCoreSkeleton(skeleton.get());
    skeleton->mapCoreBoneName(skeleton->addCoreBone(root), "Root");
    model->setCoreSkeleton(skeleton.get());
    for (const char* name : {"a", "b", "c"}) {
        CalCoreAnimationPtr animation = new CalCoreAnimation();
        animation->setDuration(1.0f);
        model->addAnimation(model->addCoreAnimation(animation.get()), name, name, TAnimationInfo());
    }
    return model;
}

const CCoreModel* comboModel(const std::string& name)
{
    static const std::unique_ptr<CCoreModel> model = makeComboModel();
    return name == model->getName() ? model.get() : nullptr;
}

template <typename TReader>
void readText(TReader& reader, const std::string& text)
{
    std::istringstream stream(text);
    reader.parse(stream, "fuzz");
}

// What is written goes into documents that declare their single-byte
// encoding, and is read back so.
template <typename TSection>
std::string rewritten(const std::string& text)
{
    TSection section;
    readText(section, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n" + text);
    std::ostringstream written;
    section.write(written);
    return written.str();
}

// Written, read back and written again: once written (floats at six digits,
// a yaw brought into range), a section reads back to the same text.
template <typename TSection>
void roundTrip(const std::string& text)
{
    TSection first;
    readText(first, text);
    std::ostringstream written;
    first.write(written);
    const std::string second = rewritten<TSection>(written.str());
    if (rewritten<TSection>(second) != second)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0: {
        CMagicManager magic;
        readText(magic, text);
        break;
    }
    case 1: {
        CComboManager combos(comboModel);
        readText(combos, text);
        break;
    }
    case 2: {
        CImpactTable impacts;
        readText(impacts, text);
        for (int row = -1; row <= impacts.getLevels(); ++row)
            impacts.getCell(row, row);
        break;
    }
    case 3: {
        CShortcutManager shortcuts;
        std::istringstream stream(text);
        shortcuts.load(stream, "fuzz");
        break;
    }
    case 4:
        roundTrip<CVolumeManager>(text);
        break;
    default:
        roundTrip<CWaypointManager>(text);
        break;
    }
    return 0;
}
