// Leaf cards: each corner is the card's centre, swayed by the wind, plus its
// corner of the camera-facing card table scaled by the leaf LOD's size.
//
// c0-c3    view-projection, transposed
// c4-c51   leaf card table: four corners per card
// c52      (tree position with its height offset, brightness)
// c54-c69  four wind matrices, transposed, four registers each
// c82      fog row
// Vertex: centre, diffuse, texture coordinates, (wind register, wind weight),
// (corner register, size adjustment).

void main()
{
    int wind = 54 + int(in_texcoord1.x + 0.5);
    vec3 local = in_position.xyz;
    vec3 swayed = vec3(dot(local, vs_c[wind].xyz), dot(local, vs_c[wind + 1].xyz), dot(local, vs_c[wind + 2].xyz));
    vec3 corner = vs_c[int(in_texcoord2.x + 0.5)].xyz * in_texcoord2.y;
    vec4 p = vec4(mix(local, swayed, in_texcoord1.y) + corner + vs_c[52].xyz, 1.0);
    gl_Position = vec4(dot(p, vs_c[0]), dot(p, vs_c[1]), dot(p, vs_c[2]), dot(p, vs_c[3]));
    v_color0 = vec4(in_color.rgb * vs_c[52].w, in_color.a);
    v_texcoord0 = vec4(in_texcoord0.xy, 0.0, 1.0);
    float fog = dot(p, vs_c[82]);
    v_fog = exp(-fog * fog);
}
