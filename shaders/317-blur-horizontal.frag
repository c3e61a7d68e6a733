// Nine-tap blur along the horizontal axis; the weights sum to 1. radius.y
// widens the step towards the border of the picture and narrows it in the
// middle.
uniform sampler2D texture;
uniform vec2 radius;

void main()
{
    vec2 q = gl_TexCoord[0].xy;
    float mask = 1.5 - q.x * (6.0 - 6.0 * q.x) * q.y * (6.0 - 6.0 * q.y);
    float b = radius.x + radius.y * mask;
    vec2 s = vec2(b, 0.0);
    vec4 sum = texture2D(texture, q - 4.0 * s) * 0.04;
    sum += texture2D(texture, q - 3.0 * s) * 0.08;
    sum += texture2D(texture, q - 2.0 * s) * 0.12;
    sum += texture2D(texture, q - s) * 0.16;
    sum += texture2D(texture, q) * 0.20;
    sum += texture2D(texture, q + s) * 0.16;
    sum += texture2D(texture, q + 2.0 * s) * 0.12;
    sum += texture2D(texture, q + 3.0 * s) * 0.08;
    sum += texture2D(texture, q + 4.0 * s) * 0.04;
    gl_FragColor = sum;
}
