// The picture in shades of grey (luma weights of ITU-R BT.601). Its callers
// name the picture differently: the screen effect binds "back_texture", the
// options screen's snapshot "diffuse_texture"; both are sampler 0.
//
// constant back_texture s0
// constant diffuse_texture s0

void main()
{
    vec4 colour = texture(ps_s0, v_texcoord0.xy);
    float grey = dot(colour.rgb, vec3(0.299, 0.587, 0.114));
    ps_out = vec4(grey, grey, grey, colour.a);
}
