// A unit being covered by ice or stone, or freed of it. "effect_time" runs
// from 0 (bare) to 1 (covered). The cover texture's alpha is a noise that
// says where the cover arrives first; the ramp turns how far the cover has
// gone past a pixel into its coverage (alpha) and the pale rim at the
// spreading edge (colour).
//
// constant effect_time c0
// constant baseTex s0
// constant holdTex s1
// constant rampTex s2

void main()
{
    float t = ps_c[0].x;
#ifndef PIXEL_SHADERS_1_2
    // The oldest profile passes the time as 2t - 1.
    t = t * 0.5 + 0.5;
#endif
    vec4 base = texture(ps_s0, v_texcoord0.xy);
    vec4 hold = texture(ps_s1, v_texcoord0.xy * 2.0);
    vec4 ramp = texture(ps_s2, vec2(t * 1.2 + 0.4 - hold.a, 0.5));
    float shade = 0.45 + 0.75 * dot(base.rgb, vec3(0.299, 0.587, 0.114));
    vec3 covered = mix(base.rgb, hold.rgb * shade, ramp.a) + ramp.rgb * 0.6;
    ps_out = vec4(covered, base.a) * v_color0;
}
