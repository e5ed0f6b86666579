// 3D billboards: quads lying in the plane of two axes given per billboard
// (blob shadows on the ground, sprite text), turned within that plane.
//
// c0-c3  world x view-projection, transposed
// c6     (1 / period, 1 - time / period, sheet cell width, sheet cell height)
// c7     fog row: fog density x the depth column of world x view
// From c8, five registers per billboard at the slot's offset (the blend
// weight): (position, size), colour, (cosine, sine of the turn, sheet column,
// sheet row), first axis, second axis.

vec4 toClip(vec4 p)
{
    return vec4(dot(p, vs_c[0]), dot(p, vs_c[1]), dot(p, vs_c[2]), dot(p, vs_c[3]));
}

void main()
{
    int slot = 8 + int(in_blendweight.x + 0.5);
    vec4 centre = vs_c[slot];
    vec4 turn = vs_c[slot + 2];
    vec2 corner = in_position.xy * centre.w;
    vec2 turned = vec2(corner.x * turn.x - corner.y * turn.y, corner.x * turn.y + corner.y * turn.x);
    vec4 position = vec4(centre.xyz + vs_c[slot + 3].xyz * turned.x + vs_c[slot + 4].xyz * turned.y, 1.0);
    gl_Position = toClip(position);
    v_color0 = vs_c[slot + 1];
    v_texcoord0 = vec4((turn.zw + in_texcoord0.xy) * vs_c[6].zw, 0.0, 1.0);
    float fog = dot(position, vs_c[7]);
    v_fog = exp(-fog * fog);
}
