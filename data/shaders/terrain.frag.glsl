// Terrain blocks: texture1 x alpha + texture2 x (1 - alpha), times the colour
// map, faded into the fog colour.
//
// constant texture1 s0
// constant texture2 s1
// constant colormap s2
// constant fog_color c0

void main()
{
    vec4 ground = mix(texture(ps_s1, v_texcoord1.xy), texture(ps_s0, v_texcoord0.xy), v_color0.a);
    vec3 lit = ground.rgb * texture(ps_s2, v_texcoord2.xy).rgb;
    ps_out = vec4(mix(ps_c[0].rgb, lit, v_fog), 1.0);
}
