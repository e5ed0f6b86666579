// Rotating billboards that bend the finished scene behind them (heat,
// shock waves): placed as BillboardsRotating, with the projective screen
// coordinates of each corner for the scene picture.
//
// c0-c3  world x view-projection, transposed
// c4     camera right      c5  camera up
// c6     (1 / period, 1 - time / period, sheet cell width, sheet cell height)
// c7     (0, 0.5, -0.5 x (1 - letterbox), 1): clip space to the scene picture
// From c8, three registers per billboard at the slot's offset (the blend
// weight): (position, size), colour, (cosine, sine of the turn, sheet column,
// sheet row).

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
    vec4 position = vec4(centre.xyz + vs_c[4].xyz * turned.x + vs_c[5].xyz * turned.y, 1.0);
    vec4 clip = toClip(position);
    gl_Position = clip;
    v_color0 = vs_c[slot + 1];
    v_texcoord0 = vec4((turn.zw + in_texcoord0.xy) * vs_c[6].zw, 0.0, 1.0);
    // Divided per pixel, so the picture stays put across the quad.
    v_texcoord1 = vec4(clip.x * vs_c[7].y + clip.w * 0.5, clip.y * vs_c[7].z + clip.w * 0.5, 0.0, clip.w);
    v_fog = 1.0;
}
