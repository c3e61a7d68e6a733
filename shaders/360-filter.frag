// Colour filter: posterise to sixteenths, desaturate, tint, shift the level,
// scale, add contrast, then the flash.
uniform sampler2D texture;
uniform vec3 filter;
uniform vec4 color;
uniform float flash;

void main()
{
    vec3 c = texture2D(texture, gl_TexCoord[0].xy).rgb;
    // The integer conversion truncates: below 1 a channel falls to the
    // sixteenth at or below it.
    c = vec3(ivec3(c * 16.0) * 16) / 256.0;
    float g = (c.r + c.g + c.b) / 3.0;
    c = mix(c, vec3(g), color.w);
    c *= filter;
    c += color.z;
    c *= color.x;
    c += c * c * color.y;
    c += 0.625 * flash;
    gl_FragColor = vec4(c, 1.0);
}
