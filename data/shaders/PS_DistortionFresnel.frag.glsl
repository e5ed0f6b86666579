// The bent scene mixed with the mesh's texture by the rim factor.
//
// constant global_color c0
// constant backbuffer s0

void main()
{
    vec4 surface = texture(ps_s1, v_texcoord1.xy);
    vec2 bend = (surface.rg - 0.5) * 0.04;
    vec4 behind = texture(ps_s0, v_texcoord0.xy / v_texcoord0.w + bend);
    ps_out = mix(behind, surface, v_color0.r) * ps_c[0];
}
