// Distant trees: upright quads turned to the camera about the vertical axis,
// each showing its tile of the billboard atlas.
//
// c0-c3  view-projection, transposed
// c4     (camera right, 1 / columns)
// c5     (0, 1, 0, 1 / rows)
// c6     (1 / columns, 1 / rows, 0, 0)
// c7     fog row
// From c8, two registers per tree: (position, light), (width, height, tile,
// alpha); tile = image / columns, so its whole part is the row and its
// fraction the column.
// Vertex: corner (x, y, 1), tile coordinates, the tree's first register
// counted from c8.

void main()
{
    int slot = 8 + int(in_texcoord1.x + 0.5);
    vec4 place = vs_c[slot];
    vec4 size = vs_c[slot + 1];
    vec3 right = normalize(vec3(vs_c[4].x, 0.0, vs_c[4].z) + vec3(1e-6, 0.0, 0.0));
    vec4 p = vec4(place.xyz + right * (in_position.x * size.x) + vs_c[5].xyz * (in_position.y * size.y), 1.0);
    gl_Position = vec4(dot(p, vs_c[0]), dot(p, vs_c[1]), dot(p, vs_c[2]), dot(p, vs_c[3]));
    float row = floor(size.z + 1e-4);
    float column = floor((size.z - row) / vs_c[6].x + 0.5);
    v_texcoord0 = vec4((vec2(column, row) + in_texcoord0.xy) * vs_c[6].xy, 0.0, 1.0);
    v_color0 = vec4(vec3(place.w), 1.0 - clamp(size.w, 0.0, 1.0));
    float fog = dot(p, vs_c[7]);
    v_fog = exp(-fog * fog);
}
