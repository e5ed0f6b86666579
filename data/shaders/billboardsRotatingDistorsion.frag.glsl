// The scene behind a distortion billboard, pushed aside by the group's
// texture: red and green around one half give the offset, alpha times the
// particle's alpha how strongly it bends; the result is blended over the
// scene by that strength, tinted by the particle's colour.
//
// constant backbuffer s0

void main()
{
    vec4 wave = texture(ps_s1, v_texcoord0.xy);
    float strength = wave.a * v_color0.a;
    vec2 bend = (wave.rg - 0.5) * 0.03 * strength;
    vec2 screen = v_texcoord1.xy / v_texcoord1.w + bend;
    ps_out = vec4(texture(ps_s0, screen).rgb * v_color0.rgb, strength);
}
