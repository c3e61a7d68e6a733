// Edge mirror: inside a band along each edge the picture is reflected across
// the band's inner border, faded in and out by t * (b - t) / b^2.
uniform sampler2D texture;
uniform vec4 mirror;

void main()
{
    vec2 q = gl_TexCoord[0].xy;
    vec4 m = mirror;
    float h = 0.875;
    float y0 = (1.0 - h) * 0.5;
    vec3 c = texture2D(texture, q).rgb;
    if (q.x < m.x && q.y > y0 && q.y < 1.0 - y0) {
        vec2 at = vec2(m.x + (m.x - q.x) * m.w, q.y * (h + 2.0 * q.x) + y0 - q.x);
        c += texture2D(texture, at).rgb * ((m.z / m.x * q.x) * ((1.0 / m.z / m.x) * (m.x - q.x)));
    }
    if (q.x > 1.0 - m.x && q.y > y0 && q.y < 1.0 - y0) {
        vec2 at = vec2(-m.x - (m.x + q.x) * m.w, q.y * (h + 2.0 * (1.0 - q.x)) + y0 - (1.0 - q.x));
        c += texture2D(texture, at).rgb * ((m.z / m.x * (1.0 - q.x)) * ((1.0 / m.z / m.x) * (q.x - 1.0 + m.x)));
    }
    if (q.y < m.y && q.x > y0 && q.x < 1.0 - y0) {
        vec2 at = vec2(q.x * (h + 2.0 * q.y) + y0 - q.y, m.y + (m.y - q.y) * m.w);
        c += texture2D(texture, at).rgb * ((m.z / m.y * q.y) * ((1.0 / m.z / m.y) * (m.y - q.y)));
    }
    if (q.y > 1.0 - m.y && q.x > y0 && q.x < 1.0 - y0) {
        vec2 at = vec2(q.x * (h + 2.0 * (1.0 - q.y)) + y0 - (1.0 - q.y), -m.y - (m.y + q.y) * m.w);
        c += texture2D(texture, at).rgb * ((m.z / m.y * (1.0 - q.y)) * ((1.0 / m.z / m.y) * (q.y - 1.0 + m.y)));
    }
    gl_FragColor = vec4(c, 1.0);
}
