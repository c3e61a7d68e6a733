// Feedback: trails of the previous picture that never darken the current
// one. The uniform mix hides the built-in function of that name.
uniform sampler2D source;
uniform sampler2D previous;
uniform vec2 mix;

void main()
{
    vec2 q = gl_TexCoord[0].xy;
    vec4 s = texture2D(source, q);
    vec4 b = texture2D(previous, q);
    gl_FragColor = max(s, s * mix.x + b * mix.y);
}
