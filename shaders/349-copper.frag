// Copper bars: rolling colour bands replace every pixel that is exactly white.
uniform sampler2D texture;
uniform vec4 copper;
uniform float time;

void main()
{
    vec2 q = gl_TexCoord[0].xy;
    vec3 src = texture2D(texture, q).rgb;
    vec3 col = vec3(0.5);
    col.r += 0.5 * cos(q.y * copper.w + time);
    col.b += 0.5 * sin(q.y * copper.w + time);
    col *= copper.x + copper.y * cos(q.y * copper.z - time);
    if (src == vec3(1.0))
        gl_FragColor = vec4(col, 1.0);
    else
        gl_FragColor = vec4(src, 1.0);
}
