// The scene behind the mesh, pushed aside by the mesh's texture (its red and
// green channels around one half), tinted by the instance's colour.
//
// constant global_color c0
// constant backbuffer s0

void main()
{
    vec2 bend = (texture(ps_s1, v_texcoord1.xy).rg - 0.5) * 0.06;
    vec2 screen = v_texcoord0.xy / v_texcoord0.w + bend;
    ps_out = texture(ps_s0, screen) * ps_c[0];
}
