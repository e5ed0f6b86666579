// The scene behind a unit under the distortion, bent through the unit's
// shape: gathered by the body as by a lens and shimmering through the model's
// own texture, bound on "noise" (its red and green around one half push the
// picture by up to one push each way). "effect_time" runs from 0 (the unit
// as it is) to 1 (only the bent scene); the model's colour comes darkened by
// the same amount, so the unit fades into the scene and out of it again. The
// texture's alpha keeps the model's cut-outs for the alpha test.
//
// constant effect_time c0
// constant backbuffer s0
// constant noise s1

void main()
{
    float t = ps_c[0].x;
    vec4 model = texture(ps_s1, v_texcoord0.xy);
    vec2 push = ((model.rg - 0.5) * 2.0 + v_texcoord2.xy) * v_texcoord2.w * t;
    vec3 behind = texture(ps_s0, v_texcoord1.xy / v_texcoord1.w + push).rgb;
    ps_out = vec4(behind * t + model.rgb * v_color0.rgb, model.a);
}
