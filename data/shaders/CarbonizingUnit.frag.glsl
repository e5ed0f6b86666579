// A unit burning to nothing. "effect_time" runs from 0 (untouched) to 1
// (gone). The clouds say where it burns first: the alpha written is the
// clouds' value, and the alpha test's reference rises with the time, so the
// darkest clouds drop out first. Ahead of the edge that burns away the ramp
// gives scorch, char and, at the edge itself, embers.
//
// constant effect_time c0
// constant baseTex s0
// constant rampTex s1
// constant cloudsTex s2

void main()
{
    float t = ps_c[0].x;
    vec4 base = texture(ps_s0, v_texcoord0.xy);
    float clouds = texture(ps_s2, v_texcoord0.xy * 2.0).r;
    // Nothing is scorched before the burning starts.
    float burnt = clamp(1.0 - (clouds - t) * 3.0, 0.0, 1.0) * min(t * 10.0, 1.0);
    vec4 ramp = texture(ps_s1, vec2(burnt, 0.5));
    vec3 colour = mix(base.rgb * v_color0.rgb, ramp.rgb, ramp.a);
    ps_out = vec4(colour, min(base.a, clouds) * v_color0.a);
}
