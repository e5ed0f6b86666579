// The bent scene cooled to blue and brightened where the ice is seen
// edge-on, with the mesh's texture as frost.
//
// constant global_color c0
// constant backbuffer s0

void main()
{
    vec4 frost = texture(ps_s1, v_texcoord1.xy);
    vec2 bend = (frost.rg - 0.5) * 0.05;
    vec4 behind = texture(ps_s0, v_texcoord0.xy / v_texcoord0.w + bend);
    vec3 cold = behind.rgb * vec3(0.75, 0.9, 1.1) + frost.rgb * 0.25 + (1.0 - v_color0.r) * vec3(0.15, 0.2, 0.25);
    ps_out = vec4(cold, 1.0) * ps_c[0];
}
