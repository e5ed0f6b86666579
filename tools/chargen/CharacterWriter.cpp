/*
 * Writes one character to disk: Cal3D's saver takes the skeleton, animations and mesh, the
 * painters write the textures, and the XML files are put together as strings and written last. The
 * mesh is built once and serves twice, for its own file and to find which bones carry skin for
 * bones.xml. Each step reports its own failure and ends the work, so files already written stay
 * behind. Names and attribute texts go into the XML unescaped and must be valid there as they
 * stand.
 */
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "Character.h"

namespace {

// Six significant digits at most, without trailing zeros: 1.15f, held as 1.1499999..., comes out
// as 1.15 and 1.0f as 1.
std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

std::string point(const CalVector& v)
{
    return number(v.x) + " " + number(v.y) + " " + number(v.z);
}

bool writeText(const std::string& path, const std::string& text)
{
    // Binary mode keeps the line ends as they are in the string on every platform. A failed open
    // leaves the stream in a failed state, so the test after the write catches it as well.
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (file.good())
        return true;
    std::fprintf(stderr, "make_characters: cannot write %s\n", path.c_str());
    return false;
}

const char* kHeader = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n";

std::string animationElement(const TClip& clip)
{
    std::string e = "\t\t<animation name=\"" + clip.name + "\" type=\"" + clip.type + "\" velocity=\"" + point(clip.velocity) + "\"";
    // A negative value means the attribute is left out, while 0 is a real value and is written: a
    // start of 0 gives start_range="0", a start of -1 gives nothing.
    if (clip.startRange >= 0)
        e += " start_range=\"" + number(clip.startRange) + "\"";
    if (clip.endRange >= 0)
        e += " end_range=\"" + number(clip.endRange) + "\"";
    if (clip.rotationAllowedStart >= 0)
        e += " rotation_allowed_start=\"" + number(clip.rotationAllowedStart) + "\"";
    if (clip.rotationAllowedEnd >= 0)
        e += " rotation_allowed_end=\"" + number(clip.rotationAllowedEnd) + "\"";
    if (clip.autoblock)
        e += " autoblock=\"1\"";
    if (clip.extraDamageLevels > 0)
        e += " extra_damage_levels=\"" + std::to_string(clip.extraDamageLevels) + "\"";
    return e + "/>\n";
}

std::string behavioursElement(const TBehaviourTable& table)
{
    std::string e = "\t\t<behaviours config=\"" + table.config + "\"";
    if (!table.base.empty())
        e += " base=\"" + table.base + "\"";
    e += ">\n";
    for (const TBehaviourUse& use : table.uses) {
        // The behaviour's name becomes the element's own name, so it has to be a valid XML name.
        e += "\t\t\t<" + use.behaviour;
        // Alert level 0 is written out; only a negative one, which stands for both levels, is
        // omitted.
        if (use.alert >= 0)
            e += " alert=\"" + std::to_string(use.alert) + "\"";
        e += " uses=\"" + use.uses + "\"";
        if (use.isAction)
            e += " is_action=\"1\"";
        e += "/>\n";
    }
    return e + "\t\t</behaviours>\n";
}

std::string definition(const TCharacter& c)
{
    std::string x = kHeader;
    x += "<!-- Written by make_characters (tools/chargen); edit the generator, not this file. -->\n<config>\n";
    // A model with a side's texture beside its own draws its own unless told.
    const std::string randomTexture = c.sideTextures.empty() ? "" : " disable_random_texture=\"1\"";
    // The attributes are ready-made text, pasted in between the name and the closing bracket.
    x += "\t<skeleton name=\"" + c.name + "\" " + c.skeletonAttributes + randomTexture + ">\n";
    x += "\t\t<camera_params " + c.cameraParams + "/>\n";
    for (const TClip& clip : c.clips)
        x += animationElement(clip);
    for (const TBlendTime& blend : c.blendTimes) {
        x += "\t\t<blend_time";
        // An empty source or target drops its attribute and leaves that end of the blend unnamed.
        if (!blend.source.empty())
            x += " source=\"" + blend.source + "\"";
        if (!blend.target.empty())
            x += " target=\"" + blend.target + "\"";
        x += " time=\"" + number(blend.time) + "\"/>\n";
    }
    for (const TTextureEffect& effect : c.textureEffects) {
        // Frames are joined by single spaces with none in front: 3, 4 and 5 give "3 4 5".
        std::string frames;
        for (int frame : effect.frames)
            frames += (frames.empty() ? "" : " ") + std::to_string(frame);
        x += "\t\t<texture_effect speed=\"" + number(effect.speed) + "\" size=\"" + number(effect.size) + "\" seq=\"" + frames +
             "\"/>\n";
    }
    x += "\t\t<mesh name=\"" + c.name + "\"/>\n";
    x += "\t\t<texture name=\"" + c.name + "\" filename=\"" + c.name + ".tga\"/>\n";
    // The character's own texture comes first, then one for each side; the file names must match
    // those writeCharacter() gives the painters' files.
    for (const auto& [side, painter] : c.sideTextures)
        x += "\t\t<texture name=\"" + c.name + "_" + side + "\" filename=\"" + c.name + "_" + side + ".tga\"/>\n";
    for (const auto& [bone, type] : c.joints)
        x += "\t\t<joint bone=\"" + bone + "\" type=\"" + type + "\"/>\n";
    for (const TBehaviourTable& table : c.behaviours)
        x += behavioursElement(table);
    return x + "\t</skeleton>\n</config>\n";
}

// Collects the bones named by at least one vertex. The weight is not looked at, so an influence of
// 0 counts too.
std::set<int> influencedBones(const CalCoreMeshPtr& mesh)
{
    std::set<int> bones;
    for (CalCoreSubmesh* submesh : mesh->getVectorCoreSubmesh()) {
        for (const CalCoreSubmesh::Vertex& vertex : submesh->getVectorVertex()) {
            for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
                bones.insert(influence.boneId);
        }
    }
    return bones;
}

// Close-range volumes are a little larger than the body, so that blows that
// graze a limb count; ray volumes keep the body's size.
std::string bones(const TCharacter& c, const std::set<int>& influenced)
{
    std::string x = std::string(kHeader) + "<model_bones model=\"" + c.name + "\">\n";
    const struct {
        const char* section;
        float scale;
    } lists[] = {{"short_distance_bones", 1.15f}, {"long_distance_bones", 1.0f}};
    for (const auto& list : lists) {
        x += std::string("<") + list.section + ">\n";
        // Every bone of the rig is listed in both sections, with its index as the id. One that
        // carries no skin keeps its entry but is disabled: without a damage factor of its own it
        // gets scale 1.15 and then 1, damage 1 and enabled 0.
        for (int bone = 0; bone < c.rig->getBoneCount(); ++bone) {
            // Damage is looked up by bone name, whereas `influenced` holds indices; both have to
            // refer to the same rig.
            const auto damage = c.damage.find(c.rig->getName(bone));
            const float s = list.scale;
            x += "<bone id=\"" + std::to_string(bone) + "\" scale=\"" + point({s, s, s}) + "\" offsets=\"0 0 0\" damage=\"" +
                 number(damage == c.damage.end() ? 1.0f : damage->second) + "\" enabled=\"" +
                 (influenced.count(bone) ? "1" : "0") + "\"/>\n";
        }
        x += std::string("</") + list.section + ">\n";
    }
    return x + "</model_bones>\n";
}

std::string textureEffects(const TCharacter& c)
{
    std::string x = std::string(kHeader) + "<effects>\n";
    // The id is the effect's place in the list. definition() writes its texture_effect elements in
    // the same order and without ids, so the order is what ties the two files together.
    for (size_t id = 0; id < c.textureEffects.size(); ++id) {
        x += "\t<effect id=\"" + std::to_string(id) + "\">\n";
        for (int face : c.textureEffects[id].faces) {
            // Faces are given by their corners' positions, not by index, so this file has to be
            // written again whenever the mesh changes shape.
            const auto corners = c.mesh.getFaceCorners(face);
            x += "\t\t<face p1=\"" + point(corners[0]) + "\" p2=\"" + point(corners[1]) + "\" p3=\"" + point(corners[2]) +
                 "\"/>\n";
        }
        x += "\t</effect>\n";
    }
    return x + "</effects>\n";
}

// Takes the result of a save that has just run, so that Cal3D's last error still belongs to it;
// call it before any other Cal3D function.
bool saved(bool ok, const std::string& path)
{
    if (!ok)
        std::fprintf(stderr, "make_characters: cannot write %s: %s\n", path.c_str(),
                     CalError::getLastErrorDescription().c_str());
    return ok;
}

} // namespace

bool writeCharacter(const TCharacter& c, const std::string& folder)
{
    const std::string base = folder + c.name;
    // Held in a named pointer because the saver is only lent the raw one.
    CalCoreSkeletonPtr skeleton = c.rig->buildSkeleton();
    if (!saved(CalSaver::saveCoreSkeleton(base + ".csf", skeleton.get()), base + ".csf"))
        return false;
    for (const TClip& clip : c.clips) {
        // Animation files take the clip's name alone, without the character's, so clip names must
        // be unique within the folder.
        const std::string path = folder + clip.name + ".caf";
        CalCoreAnimationPtr animation = sampleAnimation(*c.rig, clip.duration, clip.keysPerSecond, clip.pose);
        if (!saved(CalSaver::saveCoreAnimation(path, animation.get()), path))
            return false;
    }
    // Kept beyond the save, since influencedBones() reads it for bones.xml.
    const CalCoreMeshPtr mesh = c.mesh.build();
    if (!saved(CalSaver::saveCoreMesh(base + ".cmf", mesh.get()), base + ".cmf"))
        return false;
    if (!c.painter.write(base + ".tga")) {
        std::fprintf(stderr, "make_characters: cannot write %s.tga\n", base.c_str());
        return false;
    }
    for (const auto& [side, painter] : c.sideTextures) {
        if (!painter.write(base + "_" + side + ".tga")) {
            std::fprintf(stderr, "make_characters: cannot write %s_%s.tga\n", base.c_str(), side.c_str());
            return false;
        }
    }
    if (!writeText(folder + "index.xml", definition(c)) || !writeText(folder + "bones.xml", bones(c, influencedBones(mesh))))
        return false;
    // A character without effects gets no texture_effects.xml, and that counts as success; one
    // left from an earlier run is not removed.
    return c.textureEffects.empty() || writeText(folder + "texture_effects.xml", textureEffects(c));
}
