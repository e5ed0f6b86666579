// Stands in for a vertex shader that did not build: the vertices placed with
// the world x view-projection of c0-c3 that our vertex shaders share, their
// colour and first texture coordinates passed on.

void main()
{
    gl_Position = vec4(dot(in_position, vs_c[0]), dot(in_position, vs_c[1]), dot(in_position, vs_c[2]), dot(in_position, vs_c[3]));
    v_color0 = in_color;
    v_texcoord0 = in_texcoord0;
}
