// Grass blades: one patch of blades drawn on every cell near the camera. A
// blade stands at its barycentric place (a, b) in one of the cell's two
// triangles, faces the camera, sways in the wind and fades with distance.
//
// c0-c3   world x view-projection, transposed
// c4      camera right vector
// c5      (0, blade height, 0, 0)
// c6      camera front vector
// c7, c8  the two wind vectors of this moment
// c9      (1, -1 / fade distance, 1 / terrain width, -terrain width / 2)
// c10-c12 first triangle: edge 1, edge 2, corner; c13-c15 the second
// c85     (collapse, fading factor at or below which a blade is hidden, 0.05, 0)
// c86     -100 x (the point one unit ahead of the camera)
// Vertex: (half-width across, height factor, triangle selector 0 or 3),
// colour, picture coordinates, (a, b).

void main()
{
    int base = 10 + int(in_position.z + 0.5);
    vec3 root = vs_c[base + 2].xyz + in_texcoord1.x * vs_c[base].xyz + in_texcoord1.y * vs_c[base + 1].xyz;
    vec3 ahead = vs_c[86].xyz * -0.01;
    vec3 eye = ahead - vs_c[6].xyz;
    float near = distance(root, ahead);
    // Blades right under the camera lie down so they never fill the view.
    float stand = mix(vs_c[85].x, 1.0, clamp(near / 3.0, 0.0, 1.0));
    float rise = in_position.y * vs_c[5].y * stand;
    float sway = in_position.y * (0.6 + 0.4 * sin(root.x * 0.37 + root.z * 0.23));
    vec3 wind = (vs_c[7].xyz + vs_c[8].xyz * sin(root.x * 0.11 - root.z * 0.17)) * sway * 0.25;
    vec3 side = normalize(vec3(vs_c[4].x, 0.0, vs_c[4].z));
    vec4 p = vec4(root + side * in_position.x + vec3(0.0, rise, 0.0) + wind, 1.0);
    gl_Position = vec4(dot(p, vs_c[0]), dot(p, vs_c[1]), dot(p, vs_c[2]), dot(p, vs_c[3]));
    float fade = clamp(vs_c[9].x + distance(root, eye) * vs_c[9].y, 0.0, 1.0);
    // A blade the alpha test would wholly discard is not rasterised at all.
    if (fade <= vs_c[85].y)
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
    v_color0 = vec4(in_color.rgb, in_color.a * fade);
    v_texcoord0 = in_texcoord0;
    v_texcoord1 = vec4(-(root.x + vs_c[9].w) * vs_c[9].z, (root.z - vs_c[9].w) * vs_c[9].z, 0.0, 1.0);
    v_fog = 1.0;
}
