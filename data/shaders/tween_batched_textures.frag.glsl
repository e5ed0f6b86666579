// Skinned characters of one batched draw in two textures (both sides' units
// of a kind, each in its side's colours): the draw binds its textures on
// stages 0 and 1 and "SkinModelBatched" passes the stage of each instance's
// texture in the third texture coordinate. The texel is modulated by the
// instance colour, as the fixed stage draws a batch in one texture. Two
// stages only: the software rasteriser samples every texture a shader reads,
// whichever an instance takes.
//
// constant texture0 s0
// constant texture1 s1

void main()
{
    vec2 uv = v_texcoord0.xy;
    // The stage is the same at every corner; the rounding absorbs what
    // interpolation leaves of it.
    vec4 texel = v_texcoord0.z < 0.5 ? texture(ps_s0, uv) : texture(ps_s1, uv);
    ps_out = texel * v_color0;
}
