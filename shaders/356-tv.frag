// Television noise: one random number per pixel and frame both displaces the
// sample and changes its brightness; a sawtooth retrace bar rolls down.
uniform sampler2D texture;
uniform vec2 offset;
uniform float noise;
uniform vec3 retrace;
uniform float time;

float rand(vec2 p, float t, float v)
{
    return fract(sin(dot(p + mod(t, 1.0), vec2(12.9898, 78.2333))) * v);
}

void main()
{
    vec2 q = gl_TexCoord[0].xy;
    float r = rand(q, time, 43758.5453);
    vec2 o = offset - 2.0 * offset * r;
    vec3 c = texture2D(texture, q + o).rgb;
    c *= 1.0 + (noise - 2.0 * noise * r);
    c -= retrace.x * mod(q.y * retrace.y + time * retrace.z, 1.0);
    gl_FragColor = vec4(c, 1.0);
}
