// Curved cathode-ray monitor: barrel curvature with rounded corners, two
// ghosts, chromatic aberration, a five-colour light gradient, moire, stripes,
// dust and vignetting. beat bends and shifts the picture; time and sync are
// set by the chain but not read here.
uniform sampler2D texture;
uniform sampler2D tex_dust;
uniform vec2 resolution;
uniform vec2 ratio;
uniform vec2 deform;
uniform vec4 ghost1;
uniform vec4 ghost2;
uniform vec3 gradient;
uniform vec3 gradient_color;
uniform vec3 dust;
uniform float vignetting;
uniform float aberration;
uniform vec4 moire;
uniform vec4 scanline;
uniform vec3 corner;
uniform float time;
uniform float sync;
uniform float beat;

const float PI = 3.14159265358979323846;

vec2 angle;

// Texture position of screen position p: the picture fills [-1, 0] per axis.
vec2 screen(vec2 p, float bend, float radius)
{
    float d = bend + 0.025 * beat;
    return p * (1.5 - (radius * cos(p.x * d) + radius * cos(p.y * d))) - 0.5;
}

// Outside the picture the edge texels smear; the corner mask blanks them.
vec3 get_color(sampler2D tex, vec2 p)
{
    return texture2D(tex, clamp(p, -1.0, 0.0)).rgb;
}

// 1 inside a rounded rectangle, 0 outside, with a soft edge.
float letterbox(vec2 p, float w, float radius, float blur)
{
    vec2 u = abs(p * w + w / 2.0);
    return 1.0 - smoothstep(blur, 1.0, length(max(u - vec2(radius, radius), 0.0)) + radius);
}

// A zero span would divide by zero; its segment of the gradient then keeps
// its first colour, so no infinity reaches the black surround.
float reciprocal(float x)
{
    return x == 0.0 ? 0.0 : 1.0 / x;
}

void main()
{
    angle = resolution * PI;
    vec2 q = gl_TexCoord[0].xy;
    vec2 p = 2.0 * q - 1.0;
    p.y += 0.05 * beat;

    vec2 z = screen(p, deform.x, deform.y);
    vec2 z1 = screen(p, deform.x, deform.y + ghost1.z);
    vec2 z2 = screen(p, deform.x, deform.y + ghost2.z);

    float mask = q.x * (6.0 - 6.0 * q.x) * q.y * (6.0 - 6.0 * q.y);

    vec3 src = get_color(texture, z);
    vec3 cd = get_color(tex_dust, z);
    vec3 g1 = get_color(texture, z1 - ghost1.xy);
    vec3 g2 = get_color(texture, z2 - ghost2.xy);
    vec3 c = src + g1 * ghost1.w + g2 * ghost2.w;

    vec2 v = aberration / (resolution / ratio);
    vec3 a1 = texture2D(texture, vec2(z.x - 2.0 * v.x, z.y)).rgb;
    vec3 a2 = texture2D(texture, vec2(z.x - v.x, z.y)).rgb;
    vec3 a3 = texture2D(texture, vec2(z.x + v.x, z.y)).rgb;
    vec3 a4 = texture2D(texture, vec2(z.x + 2.0 * v.x, z.y)).rgb;
    vec3 a5 = texture2D(texture, vec2(z.x, z.y + 0.5 * v.y)).rgb;
    c += vec3(0.25 * a1.r + 0.75 * a2.r, a5.g, 0.75 * a3.b + 0.25 * a4.b);

    vec3 c1 = gradient_color;
    vec3 c2 = 0.125 * c1;
    vec3 c3 = vec3(1.0);
    vec3 c4 = gradient_color.bgr;
    vec3 c5 = 0.125 * c4;
    float r_p = gradient.x;
    float r_h = gradient.y;
    float r_h2 = r_h / 2.0;
    float k = z.y + 1.0;
    vec3 r;
    if (k <= r_p - r_h2)
        r = mix(c1, c2, k * reciprocal(r_p - r_h2));
    else if (k <= r_p)
        r = mix(c2, c3, (k - (r_p - r_h2)) * reciprocal(r_h2));
    else if (k < r_p + r_h)
        r = mix(c3, c4, (k - r_p) * reciprocal(r_h));
    else
        r = mix(c4, c5, k * ((k - (r_p + r_h)) * reciprocal(r_p - r_h)));

    c *= moire.x + moire.y * sin(z.x * angle.x * moire.z / ratio.x)
                           * sin(PI + z.y * resolution.x * moire.w / ratio.y);
    c *= scanline.x + scanline.y * cos(z.x * (angle.x * scanline.z + scanline.w) / ratio.x);
    c += r * gradient.z;
    c += smoothstep(dust.y, dust.z, cd) * dust.x;
    c *= mix(1.0, mask, vignetting);
    c *= letterbox(z, corner.x + 2.0, corner.y, corner.z);
    gl_FragColor = vec4(c, 1.0);
}
