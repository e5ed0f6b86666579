// Skinned characters, one instance per draw ("SkinModel"). The instance's
// constant block starts at c0:
//   c0-c3  world x view-projection, transposed
//   c4     (1, 768, instance scale, 256)
//   c5     depth row: depth factor x the depth column of world x view
//   c6     texture-effect frame values: effect 0 (across, down), effect 1 (across, down)
//   c7     instance colour
//   c8...  three rows per used bone: the bone's skinning transform
// Vertex: rest position, three blend weights, the four bytes at offset 24,
// texture coordinates, and the step sizes of texture effects 0 and 1 (0 on
// faces the effect does not move).
//
// The four bytes travel in the specular colour slot. The device reads a
// colour element as Direct3D does: the bytes in memory are blue, green, red,
// alpha, each scaled to 0..1. So the first bone byte (offset 24) arrives in
// in_specular.b, the second in .g, the third in .r, and the copy's first
// register (offset 27) in .a; each is multiplied back by 255.

vec3 skin(vec4 rest, int block, ivec3 bones)
{
    vec3 posed = vec3(0.0);
    for (int i = 0; i < 3; ++i) {
        int row = block + 8 + 3 * bones[i];
        posed += in_blendweight[i] * vec3(dot(rest, vs_c[row]), dot(rest, vs_c[row + 1]), dot(rest, vs_c[row + 2]));
    }
    return posed;
}

void main()
{
    ivec3 bones = ivec3(in_specular.bgr * 255.0 + 0.5);
    vec4 p = vec4(skin(vec4(in_position.xyz, 1.0), 0, bones) * vs_c[4].z, 1.0);
    gl_Position = vec4(dot(p, vs_c[0]), dot(p, vs_c[1]), dot(p, vs_c[2]), dot(p, vs_c[3]));
    v_color0 = vs_c[7];
    vec2 shift = in_texcoord1.x * vs_c[6].xy + in_texcoord1.y * vs_c[6].zw;
    v_texcoord0 = vec4(in_texcoord0.xy + shift, 0.0, 1.0);
    float depth = dot(p, vs_c[5]);
    v_fog = exp(-depth * depth);
}
