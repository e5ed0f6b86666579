// A magic shield: the distortion rippling with time (the w of camera_front).
// Streams as for the plain distortion.
//
// constant world_view_proj c0 4
// constant camera_front c4
// constant texture_correction c5

void main()
{
    vec4 clip = vec4(dot(in_position, vs_c[0]), dot(in_position, vs_c[1]), dot(in_position, vs_c[2]), dot(in_position, vs_c[3]));
    gl_Position = clip;
    v_texcoord0 = vec4(clip.x * vs_c[5].x + clip.w * 0.5, clip.y * vs_c[5].y + clip.w * 0.5, 0.0, clip.w);
    float time = vs_c[4].w;
    v_texcoord1 = vec4(in_texcoord0.x + time * 0.1, in_texcoord0.y - time * 0.07, 0.0, 1.0);
    float facing = abs(dot(normalize(in_normal.xyz), vs_c[4].xyz));
    float glow = 0.5 + 0.5 * sin(time * 3.0 + in_position.y * 2.0);
    v_color0 = vec4(1.0 - facing, glow, 0.0, 1.0);
}
