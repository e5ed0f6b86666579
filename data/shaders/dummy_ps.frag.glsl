// Stands in for a pixel shader that did not build: plain magenta, so that what
// is missing shows on screen.

void main()
{
    ps_out = vec4(1.0, 0.0, 1.0, 1.0);
}
