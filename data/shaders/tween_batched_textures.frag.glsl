// Skinned characters of one batched draw in different textures (both sides'
// units of a kind, each in its side's colours): the draw binds its textures
// on stages 0 to 3 and "SkinModelBatched" passes the stage of each
// instance's texture in the third texture coordinate. The texel is modulated
// by the instance colour, as the fixed stage draws a batch in one texture.
//
// constant texture0 s0
// constant texture1 s1
// constant texture2 s2
// constant texture3 s3

void main()
{
    vec2 uv = v_texcoord0.xy;
    // The stage is the same at every corner; the rounding absorbs what
    // interpolation leaves of it.
    int stage = int(v_texcoord0.z + 0.5);
    vec4 texel;
    if (stage == 0)
        texel = texture(ps_s0, uv);
    else if (stage == 1)
        texel = texture(ps_s1, uv);
    else if (stage == 2)
        texel = texture(ps_s2, uv);
    else
        texel = texture(ps_s3, uv);
    ps_out = texel * v_color0;
}
