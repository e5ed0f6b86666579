// The generated characters: five people on one skeleton (the militia's
// sword-and-shield soldier, an archer, a druid, a hedge witch and a wizard) and a
// mount with two passenger seats. Bodies are tubes around the bones, a few
// hundred triangles each, on a 128-pixel texture laid out in a 4 x 4 grid.
#include "Character.h"

namespace {

// Texture coordinates run from 0 to 1 across the whole sheet, so a cell is a quarter of it each
// way, or 32 of the 128 pixels. cell(1, 2) gives {0.25, 0.5, 0.5, 0.75}.
TCell cell(int column, int row)
{
    return {float(column) * 0.25f, float(row) * 0.25f, float(column + 1) * 0.25f, float(row + 1) * 0.25f};
}

// The texture's regions.
const TCell kFace = cell(0, 0), kHeadgear = cell(1, 0), kSkin = cell(2, 0), kTorso = cell(0, 1), kSkirt = cell(1, 1),
            kSleeve = cell(2, 1), kGlove = cell(3, 1), kThigh = cell(0, 2), kBoot = cell(1, 2), kFoot = cell(2, 2),
            kLeather = cell(3, 2), kHair = cell(2, 3), kMetal = cell(3, 3);
// The rune's frames lie side by side along the bottom row, one step apart.
constexpr float kRuneStep = 0.125f;
// Four steps of 0.125 reach 0.5, which is where kHair begins in the same row. A fifth frame, or a
// wider step, would run into the hair.
constexpr int kRuneFrames = 4;
// Frame 0 alone, 16 pixels wide and 32 high. The later frames are reached by adding multiples of
// kRuneStep to the horizontal coordinate.
const TCell kRune{0.0f, 0.75f, kRuneStep, 1.0f};

// One bone with the full weight: the ring moves rigidly with it.
std::vector<TInfluence> only(int bone)
{
    return {{bone, 1.0f}};
}

// The two weights add up to 1 whatever toB is, so a ring at a joint is shared out in full.
// mix(spine, chest, 0.7f) gives the spine 0.3 and the chest 0.7.
std::vector<TInfluence> mix(int a, int b, float toB = 0.5f)
{
    return {{a, 1.0f - toB}, {b, toB}};
}

// The centre is in the model's rest pose: z is the height above the ground, +x the character's
// left and -y its front. The influences are taken by value and moved into the ring.
TRing ring(float x, float y, float z, float width, float depth, std::vector<TInfluence> influences)
{
    return {CalVector(x, y, z), width, depth, std::move(influences)};
}

// Each value but None has its own tube in buildHumanBody; paintHuman also looks for Helmet to
// choose how it fills the headgear region.
enum class EHeadgear { None, Helmet, Cap, Cowl, PointedHat };

// The sides' colours (their army definitions, data/units/templates.xml): the
// garrison of Tarnwick in blue with a gold emblem, the raiders in red with a
// white one. A kind of unit both sides field wears each side's colours.
const TColour kGarrisonTabard{30, 60, 200}, kGarrisonEmblem{235, 215, 90};
const TColour kRaidersTabard{200, 40, 35}, kRaidersEmblem{240, 240, 230};

// The looks below are written as plain lists of values in this order, so a field added or moved
// here shifts the meaning of those lists. Several neighbours are colours, and the compiler would
// accept them swapped.
struct THumanLook {
    // Some colours serve twice: the tabard and emblem colours also go on the skirt, the hair
    // colour also on the beard, and the boots' colour also on the feet and on a band across the
    // torso.
    TColour skin, hair, tunic, tabard, emblem, sleeves, gloves, trousers, boots;
    EHeadgear headgear;
    TColour headgearColour;
    // How far down the skirt (tabard, coat or robe) reaches.
    float hem;
    bool beard;
    bool quiver;
};

// Declared ahead because buildHumanBody and addSideTexture call it before its definition.
void paintHuman(CPainter& paint, const THumanLook& look);

// Builds the mesh in the rest pose, tube by tube, then paints the texture. Where two tubes meet on
// a limb or at the neck, the last ring of one is repeated as the first ring of the next with the
// same centre, size and influences, so the seam stays closed in every pose. Change such a ring in
// both places. The character's rig and painter must be set before the call.
void buildHumanBody(TCharacter& c, const THumanLook& look)
{
    // Bones are found by name in the character's own rig; only the pelvis is taken by number, as
    // bone 0, the root.
    const CRig& rig = *c.rig;
    const int pelvis = 0, spine = rig.getBoneId("Bip01 Spine"), chest = rig.getBoneId("Bip01 Spine1");
    const int neck = rig.getBoneId("Bip01 Neck"), head = rig.getBoneId("Bip01 Head");
    CBodyMesh& mesh = c.mesh;
    mesh.addTube({ring(0, 0, 0.90f, 0.17f, 0.11f, only(pelvis)), ring(0, 0, 1.02f, 0.16f, 0.10f, mix(pelvis, spine)),
                  ring(0, 0, 1.15f, 0.15f, 0.10f, only(spine)), ring(0, 0, 1.30f, 0.18f, 0.12f, mix(spine, chest, 0.7f)),
                  ring(0, 0, 1.42f, 0.21f, 0.11f, only(chest)), ring(0, 0, 1.49f, 0.08f, 0.06f, mix(chest, neck))},
                 8, kTorso, true, false);
    // The neck starts on the torso's closing ring and ends at 1.57, a little above the head's
    // lowest ring at 1.55, so the overlap hides the join there.
    mesh.addTube({ring(0, 0, 1.49f, 0.08f, 0.06f, mix(chest, neck)), ring(0, 0, 1.57f, 0.055f, 0.055f, mix(neck, head))}, 8, kSkin,
                 false, false);
    // The whole head follows one bone, so the painted face does not stretch when the neck bends.
    mesh.addTube({ring(0, 0, 1.55f, 0.07f, 0.08f, only(head)), ring(0, -0.005f, 1.62f, 0.095f, 0.11f, only(head)),
                  ring(0, 0, 1.70f, 0.10f, 0.115f, only(head)), ring(0, 0.005f, 1.78f, 0.08f, 0.095f, only(head)),
                  ring(0, 0.005f, 1.83f, 0.03f, 0.035f, only(head))},
                 8, kFace, false, true);
    // The hem follows the thighs halfway, so that a crouch lifts it forward
    // while a stride, one thigh forward and one back, leaves it hanging.
    const float hemWidth = 0.19f + 0.12f * (0.90f - look.hem);
    const int leftThigh = rig.getBoneId("Bip01 L Thigh"), rightThigh = rig.getBoneId("Bip01 R Thigh");
    // The skirt's top ring is wider than the torso at that height (0.185 against about 0.16), so
    // the cloth lies outside the body. The hem widens as it drops: the militia's 0.70 gives a
    // width of 0.214, the wizard's 0.08 gives 0.288, and the depth is three quarters of that. The
    // three weights add up to 1.
    mesh.addTube({ring(0, 0, 0.99f, 0.185f, 0.125f, only(pelvis)),
                  ring(0, 0, look.hem, hemWidth, hemWidth * 0.75f, {{pelvis, 0.5f}, {leftThigh, 0.25f}, {rightThigh, 0.25f}})},
                 8, kSkirt, false, false);
    // Both sides come from the same numbers; s mirrors x, with the left side positive.
    for (const char* sideName : {"L", "R"}) {
        const float s = sideName[0] == 'L' ? 1.0f : -1.0f;
        // The trailing space belongs to the bone names: "Bip01 L " and "Hand" make "Bip01 L Hand".
        const std::string prefix = std::string("Bip01 ") + sideName + " ";
        const int clavicle = rig.getBoneId(prefix + "Clavicle"), upper = rig.getBoneId(prefix + "UpperArm");
        const int fore = rig.getBoneId(prefix + "Forearm"), hand = rig.getBoneId(prefix + "Hand");
        const float x = s * 0.20f;
        // The shoulder ring leans towards the upper arm, 0.7 against 0.3 for the clavicle, so a
        // raised arm takes most of the shoulder with it. The ring at 1.16 is the elbow, shared
        // with the forearm's tube.
        mesh.addTube({ring(x, 0, 1.48f, 0.06f, 0.06f, mix(clavicle, upper, 0.7f)), ring(x, 0, 1.31f, 0.052f, 0.055f, only(upper)),
                      ring(x, 0, 1.16f, 0.045f, 0.045f, mix(upper, fore))},
                     6, kSleeve, true, false);
        mesh.addTube({ring(x, 0, 1.16f, 0.045f, 0.045f, mix(upper, fore)), ring(x, 0, 0.99f, 0.04f, 0.04f, only(fore)),
                      ring(x, 0, 0.93f, 0.033f, 0.03f, mix(fore, hand))},
                     6, kGlove, false, false);
        // Starts on the wrist ring at 0.93 that closes the glove tube, then follows the hand bone
        // alone; there are no fingers to bend.
        mesh.addTube({ring(x, 0, 0.93f, 0.033f, 0.03f, mix(fore, hand)), ring(x, -0.01f, 0.86f, 0.04f, 0.022f, only(hand)),
                      ring(x, -0.01f, 0.80f, 0.025f, 0.015f, only(hand))},
                     6, kSkin, false, true);
        const int thigh = rig.getBoneId(prefix + "Thigh"), calf = rig.getBoneId(prefix + "Calf");
        const int foot = rig.getBoneId(prefix + "Foot");
        const float lx = s * 0.10f;
        // The leg begins at 0.93, above the torso's lowest ring at 0.90 and below the skirt's top
        // at 0.99, so its open upper end is hidden by both. The ring at 0.49 is the knee.
        mesh.addTube({ring(lx, 0, 0.93f, 0.085f, 0.09f, mix(pelvis, thigh, 0.7f)), ring(lx, 0, 0.71f, 0.07f, 0.075f, only(thigh)),
                      ring(lx, 0, 0.49f, 0.05f, 0.055f, mix(thigh, calf))},
                     6, kThigh, false, false);
        mesh.addTube({ring(lx, 0, 0.49f, 0.05f, 0.055f, mix(thigh, calf)), ring(lx, 0, 0.30f, 0.05f, 0.055f, only(calf)),
                      ring(lx, 0, 0.10f, 0.04f, 0.045f, mix(calf, foot))},
                     6, kBoot, false, false);
        // This tube lies along y instead of z, from the heel at 0.05 to the toe at -0.17. It
        // shares no ring with the boot, and the foot bone alone carries it.
        mesh.addTube({ring(lx, 0.05f, 0.06f, 0.045f, 0.055f, only(foot)), ring(lx, -0.08f, 0.05f, 0.045f, 0.05f, only(foot)),
                      ring(lx, -0.17f, 0.035f, 0.035f, 0.03f, only(foot))},
                     6, kFoot, true, true);
    }
    // The headgear goes over the finished head instead of replacing part of it, so its rings must
    // stay larger than the head's at the same height: the helmet is 0.115 wide at 1.67, the head
    // 0.10 at 1.70.
    switch (look.headgear) {
    case EHeadgear::Helmet:
        mesh.addTube({ring(0, 0, 1.67f, 0.115f, 0.128f, only(head)), ring(0, 0.005f, 1.77f, 0.105f, 0.118f, only(head)),
                      ring(0, 0.005f, 1.86f, 0.045f, 0.05f, only(head))},
                     8, kHeadgear, false, true);
        break;
    // The centres drift back from 0.01 to 0.05 as the rings rise, which makes the cap slouch
    // backwards.
    case EHeadgear::Cap:
        mesh.addTube({ring(0, 0.01f, 1.69f, 0.112f, 0.125f, only(head)), ring(0, 0.025f, 1.78f, 0.1f, 0.11f, only(head)),
                      ring(0, 0.05f, 1.84f, 0.06f, 0.065f, only(head))},
                     6, kHeadgear, false, true);
        break;
    // The lowest ring is shared evenly by chest and head, so the cloth on the shoulders follows a
    // turning head only halfway. The rings above it move with the head.
    case EHeadgear::Cowl:
        mesh.addTube({ring(0, 0.03f, 1.50f, 0.15f, 0.11f, mix(chest, head)), ring(0, 0.02f, 1.68f, 0.12f, 0.13f, only(head)),
                      ring(0, 0.02f, 1.79f, 0.1f, 0.115f, only(head)), ring(0, 0.06f, 1.86f, 0.03f, 0.04f, only(head))},
                     8, kHeadgear, false, true);
        break;
    // The brim comes from two rings only 0.02 apart in height, 0.22 and then 0.11 wide. The rest
    // is the cone, its tip bent 0.08 backwards.
    case EHeadgear::PointedHat:
        mesh.addTube({ring(0, 0, 1.71f, 0.22f, 0.22f, only(head)), ring(0, 0, 1.73f, 0.11f, 0.12f, only(head)),
                      ring(0, 0.02f, 1.90f, 0.06f, 0.06f, only(head)), ring(0, 0.08f, 2.04f, 0.01f, 0.01f, only(head))},
                     8, kHeadgear, false, true);
        break;
    case EHeadgear::None:
        break;
    }
    // Hangs in front of the face and down to 1.44, at chest height, but follows the head bone
    // alone, so it swings with the head and not with the chest.
    if (look.beard)
        mesh.addTube({ring(0, -0.085f, 1.63f, 0.065f, 0.03f, only(head)), ring(0, -0.1f, 1.52f, 0.045f, 0.025f, only(head)),
                      ring(0, -0.085f, 1.44f, 0.01f, 0.01f, only(head))},
                     6, kHair, false, true);
    // Slants across the back (+y) from the left hip up to the right shoulder, the side of the hand
    // that draws the bow in the archer's clips. It is tied to the chest and turns with it.
    if (look.quiver)
        mesh.addTube({ring(0.08f, 0.15f, 1.02f, 0.05f, 0.045f, only(chest)), ring(-0.1f, 0.17f, 1.48f, 0.055f, 0.05f, only(chest))}, 6,
                     kLeather, true, true);

    paintHuman(c.painter, look);
}

// Another side's texture of a human: the same seed, so that only the
// colours the look changes differ.
void addSideTexture(TCharacter& c, const std::string& side, const THumanLook& look, uint32_t seed)
{
    // A fresh painter goes through the whole of paintHuman again. Anything added to the
    // character's own texture afterwards, as the druid's rune is, would therefore be absent from a
    // side texture.
    CPainter painter(128, seed);
    paintHuman(painter, look);
    c.sideTextures.push_back({side, painter});
}

// Each region gets its ground colour first and its tabard or stripes afterwards, since later paint
// covers earlier paint. The regions do not overlap, so their order among themselves matters less
// than the order within each one.
void paintHuman(CPainter& paint, const THumanLook& look)
{
    paint.face(kFace, look.skin, look.hair, 0.35f);
    paint.fill(kSkin, look.skin, 4);
    paint.fill(kTorso, look.tunic, 8);
    paint.tabard(kTorso, look.tabard, look.emblem);
    // Painted after the tabard so that the band runs across it unbroken.
    paint.stripe(kTorso, 0.82f, 0.9f, look.boots);
    paint.fill(kSkirt, look.tunic, 8);
    // The tabard colour is passed as the emblem too, so the skirt carries the cloth on without a
    // second emblem showing.
    paint.tabard(kSkirt, look.tabard, look.tabard);
    paint.stripe(kSkirt, 0.85f, 0.95f, look.emblem);
    paint.fill(kSleeve, look.sleeves, 10);
    paint.fill(kGlove, look.gloves, 6);
    paint.fill(kThigh, look.trousers, 6);
    paint.fill(kBoot, look.boots, 6);
    // Half of each colour value gives a darker band of the same hue: a red of 70 becomes 35.
    paint.stripe(kBoot, 0.0f, 0.12f, {look.boots.r / 2, look.boots.g / 2, look.boots.b / 2});
    paint.fill(kFoot, look.boots, 4);
    // Painted for everyone, though the quiver's tube is the one that shows it; this keeps the
    // sequence of paint calls independent of the look.
    paint.fill(kLeather, {105, 70, 40}, 8);
    paint.stripe(kLeather, 0.0f, 0.2f, {220, 210, 190});
    paint.fill(kHair, look.hair, 12);
    paint.fill(kHeadgear, look.headgearColour, look.headgear == EHeadgear::Helmet ? 14 : 8);
    // A band at three quarters of the colour. The multiplication comes first: in whole numbers 150
    // * 3 / 4 is 112, while 3 / 4 on its own would be 0.
    paint.stripe(kHeadgear, 0.85f, 1.0f, {look.headgearColour.r * 3 / 4, look.headgearColour.g * 3 / 4, look.headgearColour.b * 3 / 4});
    paint.fill(kMetal, {150, 155, 165}, 14);
}

// Every human's default table; the weapon tables start from it.
TBehaviourTable humanDefaults()
{
    // The second word of a row is a clip's type, not its name, so one row can offer several clips:
    // "attack" covers the militia's cut_right, cut_left and overhead. A type renamed in the clips
    // must be renamed here as well. Every kind of human brings at least one "attack" and one
    // "first_attack".
    return {"default",
            "",
            {{"long_distance", "run"},
             {"aproximation", "walk"},
             {"short_distance", "walk_slow"},
             {"self_rotation_left", "turn_left"},
             {"self_rotation_right", "turn_right"},
             {"on_destination", "idle", false, 0},
             {"on_destination", "defend", false, 1},
             {"idle_action", "idle_action", true},
             {"fight", "attack", true},
             {"impact", "impact", true},
             {"defend", "defend"},
             {"defend_action", "defend_action", true},
             {"death", "death", true},
             {"strafe_left", "strafe_left"},
             {"strafe_right", "strafe_right"},
             {"step_back", "walk_back"},
             {"step_front", "step_front", true},
             {"step_left", "step_left", true},
             {"step_right", "step_right", true},
             {"flying", "flying"},
             {"first_attack", "first_attack", true}}};
}

// Astride a mount (the seat's links name it as their behaviours config):
// every way of moving is the mount's, the rider sits; blows go to either
// side.
TBehaviourTable riding()
{
    // Built by loops because many behaviours share one clip type. Of the rows in humanDefaults,
    // "death" is the one not replaced here, so a rider dies with the ordinary clips.
    std::vector<TBehaviourUse> uses;
    for (const char* seated : {"long_distance", "aproximation", "short_distance", "self_rotation_left", "self_rotation_right",
                               "on_destination", "defend", "strafe_left", "strafe_right", "step_back", "flying"})
        uses.push_back({seated, "ride"});
    // These are one-off actions, marked true as in the default table, so they take the short
    // ride_impact and not the endless ride cycle.
    for (const char* still : {"idle_action", "defend_action", "step_front", "step_left", "step_right"})
        uses.push_back({still, "ride_impact", true});
    uses.push_back({"impact", "ride_impact", true});
    // With no side given, a blow goes to the right. The two rows that name a side follow.
    uses.push_back({"fight", "rider_attack_right", true});
    uses.push_back({"first_attack", "rider_attack_right", true});
    // Mind the word order: the behaviour is rider_left_attack, the clip type rider_attack_left.
    uses.push_back({"rider_left_attack", "rider_attack_left", true});
    uses.push_back({"rider_right_attack", "rider_attack_right", true});
    return {"riding", "default", uses};
}

// These rows name clips, not types: death_back and death_front are listed one by one though both
// are of type "death". Changes of gait take longer than the 0.2 set as blend_time in human(), the
// fall into death half as long.
const std::vector<TBlendTime> kHumanBlends = {{"walk", "run", 0.3f},       {"run", "walk", 0.3f},   {"idle", "walk", 0.25f},
                                              {"", "death_back", 0.1f},   {"", "death_front", 0.1f}};

// The keys must match the rig's bone names letter for letter. The values fall from 2.0 at the head
// to 0.5 at the hands and feet; the trunk and upper arms have no entry.
const std::map<std::string, float> kHumanDamage = {
    {"Bip01 Head", 2.0f},    {"Bip01 Neck", 1.5f},    {"Bip01 L Hand", 0.5f}, {"Bip01 R Hand", 0.5f},
    {"Bip01 L Forearm", 0.7f}, {"Bip01 R Forearm", 0.7f}, {"Bip01 L Foot", 0.5f}, {"Bip01 R Foot", 0.5f},
    {"Bip01 L Calf", 0.7f},  {"Bip01 R Calf", 0.7f},  {"Bip01 L Thigh", 0.8f}, {"Bip01 R Thigh", 0.8f}};

// Puts together what all the human characters share, in an order that matters: the rig before the
// clips made from it, and the rig and painter before the body. The callers then add their own
// joints, tables and side textures.
TCharacter human(const std::string& name, EHumanKind kind, const THumanLook& look, uint32_t seed)
{
    TCharacter c;
    c.name = name;
    // The clips' pose functions keep a reference to this rig. On the heap it stays at one address
    // while the character is returned and copied into the list; held by value inside TCharacter it
    // would move and leave those references dangling.
    c.rig = std::make_shared<CRig>(CRig::human());
    c.painter = CPainter(128, seed);
    c.clips = humanClips(*c.rig, kind);
    c.skeletonAttributes = "blend_time=\"0.2\" radius=\"0.9\" scale_variance=\"0.04\" collision_radius=\"0.45\" "
                           "little_collision_radius=\"0.3\" shadow_size_x=\"0.9\" shadow_size_z=\"0.9\" swap_faces=\"0\" "
                           "bone_to_aim=\"Bip01 Spine1\" min_idle_time=\"10\" max_idle_time=\"20\" default_rotation_speed=\"5\"";
    c.cameraParams = "min_distance=\"3.5\" max_distance=\"40\" optimal_distance=\"6\" height_ratio=\"1.25\"";
    c.joints = {{"Bip01 R Hand", "rhand"}, {"Bip01 L Hand", "lhand"}};
    c.blendTimes = kHumanBlends;
    // The default table must come first, since makeCaster adds its rows to the front one.
    c.behaviours = {humanDefaults(), riding()};
    c.damage = kHumanDamage;
    buildHumanBody(c, look);
    return c;
}

// A caster fights as a wizard: the invocation charges a spell (loading_shoot)
// and the spell's own cast animation releases it (after_shoot); at close
// quarters it swings the staff it carries.
void makeCaster(TCharacter& c)
{
    // human() writes no class attribute, so the one put in front here is not a duplicate. The rows
    // below need clips of type "invoke" and "cast", which humanClips makes for the Staff and Wand
    // kinds alone.
    c.skeletonAttributes = "class=\"wizard\" " + c.skeletonAttributes;
    // Added to the default table and not to a weapon's, so that the tables that start from it
    // share the row.
    c.behaviours.front().uses.push_back({"loading_shoot", "invoke", true});
    c.behaviours.front().uses.push_back({"after_shoot", "cast", true});
    c.behaviours.push_back({"big_weapon_using_two_hands", "default", {}});
    c.behaviours.push_back({"no_weapon", "default", {}});
}

TCharacter militia()
{
    THumanLook look{{225, 180, 150}, {90, 60, 35},  {120, 120, 125}, kGarrisonTabard, kGarrisonEmblem, {140, 140, 150},
                    {90, 70, 50},    {90, 80, 70},  {70, 50, 35},    EHeadgear::Helmet, {150, 155, 165}, 0.70f, false, false};
    // Built while the look still has the garrison's colours, which go into the character's own
    // texture. Only then are the colours changed for the raiders.
    TCharacter c = human("militia", EHumanKind::SwordAndShield, look, 11);
    // The raiders' spearmen.
    look.tabard = kRaidersTabard;
    look.emblem = kRaidersEmblem;
    // The seed must be the one given to human() above, or the grain of the two textures would
    // differ.
    addSideTexture(c, "raiders", look, 11);
    c.joints.push_back({"Bip01 Shield", "shield"});
    // With a shield in hand the defensive action becomes the "bash" type, the shield_bash clip.
    // The one-handed table below has no such row and keeps the default "block".
    c.behaviours.push_back({"small_weapon_and_shield", "default", {{"defend_action", "bash", true}}});
    c.behaviours.push_back({"small_weapon_in_one_hand", "default", {}});
    return c;
}

TCharacter archer()
{
    THumanLook look{{210, 165, 130}, {150, 100, 50}, {70, 100, 50}, kRaidersTabard, kRaidersEmblem, {95, 120, 60},
                    {110, 80, 50},   {100, 90, 60},  {80, 55, 35},  EHeadgear::Cap, {60, 95, 45}, 0.78f, false, true};
    // The other way round from the militia: the character's own texture wears the raiders' colours
    // and the garrison's is the side texture.
    TCharacter c = human("archer", EHumanKind::Bow, look, 23);
    // The garrison's bowmen.
    look.tabard = kGarrisonTabard;
    look.emblem = kGarrisonEmblem;
    addSideTexture(c, "tarnwick", look, 23);
    // The "draw" and "release" types come from bowClips, so this table fits characters of the Bow
    // kind.
    c.behaviours.push_back(
        {"bow_and_projectiles", "default", {{"loading_shoot", "draw", true}, {"after_shoot", "release", true}}});
    c.behaviours.push_back({"small_weapon_in_one_hand", "default", {}});
    return c;
}

TCharacter druid()
{
    // The gloves repeat the skin colour, which leaves the forearms looking bare. The hem at 0.12
    // brings the robe down to the ankles.
    const THumanLook look{{215, 175, 145}, {225, 225, 220}, {120, 90, 55}, {60, 120, 60}, {200, 230, 120}, {110, 85, 50},
                          {215, 175, 145}, {110, 85, 50},   {80, 60, 40},  EHeadgear::Cowl, {100, 75, 45}, 0.12f, true, false};
    TCharacter c = human("druid", EHumanKind::Staff, look, 37);
    makeCaster(c);
    // A rune on the chest that pulses through its frames.
    const int chest = c.rig->getBoneId("Bip01 Spine1");
    // The panel floats just in front of the chest: the torso is 0.10 to 0.12 deep at this height
    // and the panel stands at -0.13. Deeper torso rings would swallow it.
    const auto faces = c.mesh.addPanel({CalVector(-0.04f, -0.13f, 1.22f), CalVector(0.04f, -0.13f, 1.22f),
                                        CalVector(0.04f, -0.13f, 1.30f), CalVector(-0.04f, -0.13f, 1.30f)},
                                       only(chest), kRune);
    // Frame numbers are multiples of kRuneStep: frame 3 shifts the panel's texture by 0.375 and
    // ends at 0.5. The two faces are the triangles that addPanel has just made.
    c.textureEffects.push_back({4.0f, kRuneStep, {0, 1, 2, 3}, {faces[0], faces[1]}});
    // Painted after human() has done the rest, into the left half of the bottom row, which
    // paintHuman leaves alone.
    c.painter.runes(kRune, kRuneFrames, kRuneStep, {120, 255, 140});
    return c;
}

TCharacter hedgeWitch()
{
    const THumanLook look{{230, 195, 170}, {40, 35, 30},  {60, 45, 70}, {120, 40, 110}, {240, 200, 60}, {60, 45, 70},
                          {230, 195, 170}, {50, 40, 55},  {40, 30, 25}, EHeadgear::PointedHat, {35, 30, 40}, 0.18f, false, false};
    // The Wand kind brings a single spell gesture, cast_point, where the Staff kind brings three.
    TCharacter c = human("hedge_witch", EHumanKind::Wand, look, 41);
    makeCaster(c);
    return c;
}

// The battle mage: a long robe and a pointed hat, the staff in his hands (a
// prop), casting from a distance and swinging the staff at close quarters.
TCharacter wizard()
{
    THumanLook look{{220, 185, 160}, {200, 200, 205}, {40, 50, 120}, {70, 90, 170}, {230, 210, 120}, {40, 50, 120},
                    {220, 185, 160}, {40, 45, 90},    {45, 35, 30},  EHeadgear::PointedHat, {40, 50, 120}, 0.08f, true, false};
    TCharacter c = human("wizard", EHumanKind::Staff, look, 59);
    // The raiders' mages: the robe, its opening and the hat in red.
    look.tunic = look.sleeves = look.headgearColour = {120, 35, 30};
    // The emblem colour is left as it was, so the gold trim stays on the raiders' robe.
    look.tabard = {175, 65, 50};
    look.trousers = {90, 40, 35};
    addSideTexture(c, "raiders", look, 59);
    makeCaster(c);
    return c;
}

void paintMount(CPainter& paint, const TColour& saddleCloth);

// The horse lies along y with its head towards -y, the way the humans face. It uses the same
// texture grid for other parts: kSkirt is the neck, kThigh the legs, kFoot the hooves and kHair
// the tail.
void buildMountBody(TCharacter& c)
{
    const CRig& rig = *c.rig;
    const int body = 0, chest = rig.getBoneId("Bip01 Spine"), neck = rig.getBoneId("Bip01 Neck");
    const int head = rig.getBoneId("Bip01 Head"), tail = rig.getBoneId("Bip01 Tail");
    CBodyMesh& mesh = c.mesh;
    mesh.addTube({ring(0, 0.85f, 1.30f, 0.2f, 0.24f, only(body)), ring(0, 0.6f, 1.32f, 0.26f, 0.32f, only(body)),
                  ring(0, 0.1f, 1.30f, 0.27f, 0.32f, only(body)), ring(0, -0.4f, 1.34f, 0.27f, 0.33f, mix(body, chest, 0.8f)),
                  ring(0, -0.72f, 1.40f, 0.19f, 0.25f, only(chest))},
                 8, kTorso, true, true);
    // The neck starts at -0.62, inside the barrel that reaches to -0.72, so the overlap hides the
    // join. Its last ring is repeated as the head's first.
    mesh.addTube({ring(0, -0.62f, 1.45f, 0.12f, 0.17f, only(chest)), ring(0, -0.85f, 1.70f, 0.1f, 0.14f, mix(chest, neck, 0.8f)),
                  ring(0, -1.0f, 1.90f, 0.085f, 0.11f, mix(neck, head))},
                 8, kSkirt, false, false);
    mesh.addTube({ring(0, -1.0f, 1.90f, 0.085f, 0.11f, mix(neck, head)), ring(0, -1.2f, 1.86f, 0.08f, 0.1f, only(head)),
                  ring(0, -1.45f, 1.72f, 0.06f, 0.07f, only(head))},
                 8, kFace, false, true);
    mesh.addTube({ring(0, 0.82f, 1.40f, 0.05f, 0.06f, only(tail)), ring(0, 0.98f, 1.05f, 0.07f, 0.07f, only(tail)),
                  ring(0, 1.02f, 0.72f, 0.03f, 0.03f, only(tail))},
                 6, kHair, false, true);
    for (const char* leg : {"Bip01 FL ", "Bip01 FR ", "Bip01 BL ", "Bip01 BR "}) {
        // Relies on the rig numbering each leg's bones in a row: thigh, calf, hoof. A bone
        // inserted between them would bind the mesh to the wrong one.
        const int thigh = rig.getBoneId(std::string(leg) + "Thigh"), calf = thigh + 1, hoof = thigh + 2;
        // The leg's place comes from the rig, so moving a hip there moves the mesh too; the
        // heights of the rings are fixed here.
        const CalVector hip = rig.getRestPosition(thigh);
        const int parent = rig.getParent(thigh);
        // The top ring follows the bone the leg hangs from and sits inside the barrel, so a
        // swinging leg does not pull its upper end out of the body.
        mesh.addTube({ring(hip.x, hip.y, 1.32f, 0.1f, 0.15f, only(parent)), ring(hip.x, hip.y, 1.05f, 0.08f, 0.11f, mix(parent, thigh, 0.8f)),
                      ring(hip.x, hip.y, 0.65f, 0.05f, 0.06f, mix(thigh, calf)), ring(hip.x, hip.y, 0.12f, 0.04f, 0.045f, mix(calf, hoof))},
                     6, kThigh, false, false);
        mesh.addTube({ring(hip.x, hip.y, 0.12f, 0.04f, 0.045f, mix(calf, hoof)), ring(hip.x, hip.y - 0.01f, 0.0f, 0.055f, 0.06f, only(hoof))}, 6,
                     kFoot, false, true);
    }
    paintMount(c.painter, kGarrisonTabard);
    // The raiders' horses.
    CPainter raiders(128, 53);
    // Same size and seed as the painter made in mount(); if one changes, the other must follow so
    // that only the saddle cloth differs.
    paintMount(raiders, kRaidersTabard);
    c.sideTextures.push_back({"raiders", raiders});
}

void paintMount(CPainter& paint, const TColour& saddleCloth)
{
    const TColour coat{120, 75, 40};
    paint.fill(kTorso, coat, 8);
    // The saddle cloth over the back, in the rider's side colour, and the saddle.
    paint.fill({0.0625f - 0.04f, 0.25f + 0.09f, 0.0625f + 0.04f, 0.25f + 0.19f}, saddleCloth, 4);
    // Lies within the cloth with a margin of 0.02 on all four sides, so it must be painted after
    // it.
    paint.fill({0.0625f - 0.02f, 0.25f + 0.11f, 0.0625f + 0.02f, 0.25f + 0.17f}, {70, 45, 25}, 4);
    paint.fill(kSkirt, coat, 8);
    paint.stripe(kSkirt, 0.0f, 1.0f, coat);
    // A dark band down the neck in the colour of the tail, painted after the coat that would
    // otherwise cover it.
    paint.fill({0.25f + 0.04f, 0.25f, 0.25f + 0.09f, 0.5f}, {35, 25, 20}, 6);
    paint.fill(kFace, coat, 6);
    paint.fill({0.7f * 0.25f, 0.02f, 0.8f * 0.25f, 0.2f}, {235, 230, 220}, 2);
    paint.fill(kHair, {35, 25, 20}, 10);
    paint.fill(kThigh, coat, 8);
    paint.stripe(kThigh, 0.0f, 0.35f, {230, 225, 215});
    paint.fill(kFoot, {40, 35, 30}, 4);
}

TCharacter mount()
{
    TCharacter c;
    c.name = "horse";
    // Held by pointer for the same reason as in human(): the rig keeps its address when the
    // character is copied.
    c.rig = std::make_shared<CRig>(CRig::quadruped());
    c.painter = CPainter(128, 53);
    c.clips = mountClips(*c.rig);
    c.skeletonAttributes = "class=\"light_vehicle\" blend_time=\"0.25\" radius=\"1.6\" scale_variance=\"0.03\" collision_radius=\"0.9\" "
                           "little_collision_radius=\"0.6\" shadow_size_x=\"1.2\" shadow_size_z=\"2.2\" swap_faces=\"0\" "
                           "bone_to_aim=\"Bip01 Spine\" min_idle_time=\"12\" max_idle_time=\"25\" default_rotation_speed=\"3\"";
    c.cameraParams = "min_distance=\"5\" max_distance=\"50\" optimal_distance=\"9\" height_ratio=\"1.1\"";
    // Two bones under one joint name, one for each seat.
    c.joints = {{"Passenger 1", "passenger"}, {"Passenger 2", "passenger"}};
    c.blendTimes = {{"walk", "gallop", 0.4f}, {"gallop", "walk", 0.4f}, {"", "death", 0.15f}};
    // All four directions of a vehicle impact lead to the same "impact" type as an ordinary hit,
    // and the two slower ways of moving share "walk".
    c.behaviours = {{"default",
                     "",
                     {{"long_distance", "gallop"},
                      {"aproximation", "walk"},
                      {"short_distance", "walk"},
                      {"self_rotation_left", "turn_left"},
                      {"self_rotation_right", "turn_right"},
                      {"on_destination", "idle"},
                      {"idle_action", "idle_action", true},
                      {"fight", "attack", true},
                      {"impact", "impact", true},
                      {"vehicle_impact_left", "impact", true},
                      {"vehicle_impact_right", "impact", true},
                      {"vehicle_impact_front", "impact", true},
                      {"vehicle_impact_rear", "impact", true},
                      {"death", "death", true},
                      {"step_back", "walk_back"}}}};
    c.damage = {{"Bip01 Head", 1.5f}, {"Bip01 Neck", 1.2f}};
    buildMountBody(c);
    return c;
}

} // namespace

// Returns complete characters by value. Each one holds a share of its rig, so a character, or at
// least its rig, must be kept for as long as its clips are still to be sampled.
std::vector<TCharacter> makeCharacters()
{
    std::vector<TCharacter> characters;
    characters.push_back(militia());
    characters.push_back(archer());
    characters.push_back(druid());
    characters.push_back(hedgeWitch());
    characters.push_back(wizard());
    characters.push_back(mount());
    return characters;
}
