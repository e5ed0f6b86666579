// Skinned characters, up to four instances per draw ("SkinModelBatched").
// The vertex buffer holds one copy of the mesh per instance slot; each copy's
// vertices carry the first register of their instance's constant block, so
// the same vertex finds its own transforms, colour and bones. The block and
// the vertex are those of "SkinModel" (tween.vert.glsl), with the block at
// that register instead of c0.
//
// In a draw of instances in different textures, c4.w of each block names the
// stage of the instance's texture; it travels in the third texture
// coordinate, which the fixed stages never read, to the pixel half
// "SkinModelBatchedTextures" (tween_batched_textures.frag.glsl).
//
// The four bytes at offset 24 travel in the specular colour slot, which the
// device reads as Direct3D reads a colour: memory order blue, green, red,
// alpha, scaled to 0..1. The bone bytes (offsets 24, 25, 26) arrive in
// in_specular.b, .g and .r, the block's register (offset 27) in .a; each is
// multiplied back by 255.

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
    int block = int(in_specular.a * 255.0 + 0.5);
    ivec3 bones = ivec3(in_specular.bgr * 255.0 + 0.5);
    vec4 p = vec4(skin(vec4(in_position.xyz, 1.0), block, bones) * vs_c[block + 4].z, 1.0);
    gl_Position = vec4(dot(p, vs_c[block]), dot(p, vs_c[block + 1]), dot(p, vs_c[block + 2]), dot(p, vs_c[block + 3]));
    v_color0 = vs_c[block + 7];
    vec2 shift = in_texcoord1.x * vs_c[block + 6].xy + in_texcoord1.y * vs_c[block + 6].zw;
    v_texcoord0 = vec4(in_texcoord0.xy + shift, vs_c[block + 4].w, 1.0);
    float depth = dot(p, vs_c[block + 5]);
    v_fog = exp(-depth * depth);
}
