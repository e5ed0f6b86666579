// Terrain blocks: two ground textures blended by the alpha map, under the
// colour map that carries the baked light, with distance fog.
//
// c0-c3  world x view-projection, transposed
// c4     (camera position, fog density; 0 without fog)
// Vertex: position, the distance weight, diffuse (alpha = blend weight of
// texture1), texture1, texture2 and colour-map coordinates.

void main()
{
    vec4 p = vec4(in_position.xyz, 1.0);
    gl_Position = vec4(dot(p, vs_c[0]), dot(p, vs_c[1]), dot(p, vs_c[2]), dot(p, vs_c[3]));
    v_color0 = in_color;
    v_texcoord0 = in_texcoord0;
    v_texcoord1 = in_texcoord1;
    v_texcoord2 = in_texcoord2;
    float fog = distance(p.xyz, vs_c[4].xyz) * vs_c[4].w;
    v_fog = exp(-fog * fog);
}
