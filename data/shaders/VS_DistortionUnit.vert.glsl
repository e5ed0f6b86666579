// A unit under the distortion that hides it from its enemies
// ("DistortionUnit"): skinned as "SkinModel" is, from the same vertex and the
// same constant block at c0 (tween.vert.glsl), with what the pixel half needs
// to bend the scene behind the unit in the two registers at the top:
//   LAST_CONSTANT - 1  the camera's viewing direction in model space, w 0
//   LAST_CONSTANT      (0.5, -0.5 x (1 - letterbox), 0.8, 10 / screen width):
//                      clip space to the scene picture, how strongly the body
//                      bends the picture as a lens, one push (ten pixels) in
//                      picture widths

vec3 skin(vec4 rest, ivec3 bones)
{
    vec3 posed = vec3(0.0);
    for (int i = 0; i < 3; ++i) {
        int row = 8 + 3 * bones[i];
        posed += in_blendweight[i] * vec3(dot(rest, vs_c[row]), dot(rest, vs_c[row + 1]), dot(rest, vs_c[row + 2]));
    }
    return posed;
}

void main()
{
    ivec3 bones = ivec3(in_specular.bgr * 255.0 + 0.5);
    vec4 p = vec4(skin(vec4(in_position.xyz, 1.0), bones) * vs_c[4].z, 1.0);
    vec4 clip = vec4(dot(p, vs_c[0]), dot(p, vs_c[1]), dot(p, vs_c[2]), dot(p, vs_c[3]));
    gl_Position = clip;
    vec4 screen = vs_c[LAST_CONSTANT];
    v_color0 = vs_c[7];
    v_texcoord0 = vec4(in_texcoord0.xy, 0.0, 1.0);
    // Divided per pixel, so the picture stays put across each triangle.
    v_texcoord1 = vec4(clip.x * screen.x + clip.w * 0.5, clip.y * screen.y + clip.w * 0.5, 0.0, clip.w);
    // The body gathers the picture towards its upright axis as the camera
    // sees it (model space is upright along y): a point beside the axis
    // shows what lies nearer to it, so the scene behind looks magnified.
    vec3 front = vs_c[LAST_CONSTANT - 1].xyz;
    vec3 across = cross(vec3(0.0, 1.0, 0.0), front);
    float beside = dot(p.xyz, across) / max(length(across), 1e-4);
    v_texcoord2 = vec4(-clamp(beside, -1.0, 1.0) * screen.z, 0.0, 0.0, screen.w);
    // The scene picture is fogged already.
    v_fog = 1.0;
}
