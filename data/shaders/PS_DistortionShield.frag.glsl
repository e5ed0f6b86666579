// The rippled scene with a glowing rim in the instance's colour.
//
// constant global_color c0
// constant backbuffer s0

void main()
{
    vec4 pattern = texture(ps_s1, v_texcoord1.xy);
    vec2 bend = (pattern.rg - 0.5) * 0.08 * v_color0.g;
    vec4 behind = texture(ps_s0, v_texcoord0.xy / v_texcoord0.w + bend);
    ps_out = vec4(behind.rgb + ps_c[0].rgb * v_color0.r * v_color0.g, behind.a);
}
