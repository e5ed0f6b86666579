// Ice: a frosted, slightly bent view of the scene. Streams as for the plain
// distortion.
//
// constant world_view_proj c0 4
// constant camera_front c4
// constant texture_correction c5

void main()
{
    vec4 clip = vec4(dot(in_position, vs_c[0]), dot(in_position, vs_c[1]), dot(in_position, vs_c[2]), dot(in_position, vs_c[3]));
    gl_Position = clip;
    v_texcoord0 = vec4(clip.x * vs_c[5].x + clip.w * 0.5, clip.y * vs_c[5].y + clip.w * 0.5, 0.0, clip.w);
    v_texcoord1 = in_texcoord0;
    float facing = abs(dot(normalize(in_normal.xyz), vs_c[4].xyz));
    v_color0 = vec4(facing, facing, facing, 1.0);
}
