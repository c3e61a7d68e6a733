// Radial glow: samples stepping from each pixel towards the centre with
// falling weights, added to the picture. The accumulator starts at white, so
// every channel gains radial.w besides the blur.
uniform sampler2D texture;
uniform vec4 radial;

// Screen positions -1..1 map to texture positions -1..0, which show the whole
// picture once because the targets repeat.
vec3 deform(vec2 p)
{
    return texture2D(texture, p * 0.5 - 0.5).rgb;
}

void main()
{
    vec2 p = 2.0 * gl_TexCoord[0].xy - 1.0;
    vec2 s = p;
    vec3 source = deform(s);
    vec3 col = vec3(1.0);
    vec2 d = -p / (radial.z * radial.x);
    float w = 1.0;
    for (int i = 0; float(i) < radial.z; i++) {
        col += deform(s) * w;
        w *= radial.y;
        s += d;
    }
    gl_FragColor = vec4(source + col * radial.w, 1.0);
}
