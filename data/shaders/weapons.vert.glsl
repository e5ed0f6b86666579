// Props held by units: up to twenty copies of one mesh in a draw, each copy's
// vertices tagged (third coordinate set) with the first of its six registers.
//
// c[r]..c[r+3]  the copy's world x view-projection, transposed
// c[r+4]        fog row: the fog density x the depth column of world x view
// c[r+5]        (alpha of the holder, 1, -, -)
// Vertex: position, the mesh's two coordinate sets, the register r.

void main()
{
    int slot = int(in_texcoord2.x + 0.5);
    vec4 p = vec4(in_position.xyz, 1.0);
    gl_Position = vec4(dot(p, vs_c[slot]), dot(p, vs_c[slot + 1]), dot(p, vs_c[slot + 2]), dot(p, vs_c[slot + 3]));
    v_color0 = vec4(1.0, 1.0, 1.0, vs_c[slot + 5].x);
    v_texcoord0 = vec4(in_texcoord0.xy, 0.0, 1.0);
    v_texcoord1 = vec4(in_texcoord1.xy, 0.0, 1.0);
    float fog = dot(p, vs_c[slot + 4]);
    v_fog = exp(-fog * fog);
}
