// A unit wholly held in ice, stone or light: the cover texture shaded by the
// brightness of the model's own texture, so its shape and folds still show.
// The model colour (terrain light, fade) applies on top.
//
// constant baseTex s0
// constant stone_texture s1

void main()
{
    vec4 base = texture(ps_s0, v_texcoord0.xy);
    vec3 cover = texture(ps_s1, v_texcoord0.xy * 2.0).rgb;
    float shade = 0.45 + 0.75 * dot(base.rgb, vec3(0.299, 0.587, 0.114));
    ps_out = vec4(cover * shade, base.a) * v_color0;
}
