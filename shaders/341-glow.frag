// Glow: the sharp picture plus its blurred copy, each with its own weight.
// The uniform mix hides the built-in function of that name, which this text
// does not call.
uniform sampler2D source;
uniform sampler2D glow;
uniform vec2 mix;

void main()
{
    vec2 q = gl_TexCoord[0].xy;
    gl_FragColor = texture2D(source, q) * mix.x + texture2D(glow, q) * mix.y;
}
