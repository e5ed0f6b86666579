// A unit being filled with light, or losing it: as "HoldingUnit", but the
// light is added to the model's own colours rather than hiding them.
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
    vec4 light = texture(ps_s1, v_texcoord0.xy * 2.0);
    vec4 ramp = texture(ps_s2, vec2(t * 1.2 + 0.4 - light.a, 0.5));
    vec3 lit = base.rgb + light.rgb * ramp.a * 0.8 + ramp.rgb * 0.6;
    ps_out = vec4(min(lit, vec3(1.0)), base.a) * v_color0;
}
