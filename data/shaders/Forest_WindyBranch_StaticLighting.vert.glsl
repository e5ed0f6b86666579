// Tree branches (and fronds) swaying in the wind, lit by their baked vertex
// colours and the tree's light at its foot.
//
// c0-c3    view-projection, transposed
// c52      (tree position with its height offset, brightness)
// c54-c69  four wind matrices, transposed, four registers each
// c82      fog row: fog density x the depth column of the view
// Vertex: position, diffuse, texture coordinates, (wind register, wind weight).

void main()
{
    int wind = 54 + int(in_texcoord1.x + 0.5);
    vec3 local = in_position.xyz;
    vec3 swayed = vec3(dot(local, vs_c[wind].xyz), dot(local, vs_c[wind + 1].xyz), dot(local, vs_c[wind + 2].xyz));
    vec4 p = vec4(mix(local, swayed, in_texcoord1.y) + vs_c[52].xyz, 1.0);
    gl_Position = vec4(dot(p, vs_c[0]), dot(p, vs_c[1]), dot(p, vs_c[2]), dot(p, vs_c[3]));
    v_color0 = vec4(in_color.rgb * vs_c[52].w, in_color.a);
    v_texcoord0 = vec4(in_texcoord0.xy, 0.0, 1.0);
    float fog = dot(p, vs_c[82]);
    v_fog = exp(-fog * fog);
}
