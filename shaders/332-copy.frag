// Copy: the source colour with alpha forced to 1.
uniform sampler2D texture;

void main()
{
    gl_FragColor = vec4(texture2D(texture, gl_TexCoord[0].xy).rgb, 1.0);
}
