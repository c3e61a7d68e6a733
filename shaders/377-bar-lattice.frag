// Bar-lattice background: a swinging camera inside a grid of bars whose
// width pulses along z, cut by thin tubes.
uniform vec2 resolution;
uniform float time;
uniform float sync;
uniform float beat;

const float PI = 3.14159265358979323846;

float speed;
vec3 origin;

vec2 rotate(vec2 k, float t)
{
    return vec2(cos(t) * k.x - sin(t) * k.y, sin(t) * k.x + cos(t) * k.y);
}

float scene(vec3 p)
{
    float w = 0.125 + 0.03125 * (1.0 + 2.0 * sin(PI * p.z * 2.0 - PI * 0.5));
    float bar_x = length(max(abs(mod(p.yz, 1.0) - 0.5) - w, 0.0));
    float bar_y = length(max(abs(mod(p.xz, 1.0) - 0.5) - w, 0.0));
    float bar_z = length(max(abs(mod(p.xy, 1.0) - 0.5) - w, 0.0));
    float tube_y = length(mod(p.xz, 0.125) - 0.0625) - 0.046875;
    float tube_z = length(mod(p.xy, 0.125) - 0.0625) - 0.046875;
    return -min(min(max(max(-bar_x, -bar_y), -bar_z), tube_y), tube_z);
}

void main()
{
    speed = 0.5 * time;
    origin = vec3(0.0, 0.0, 4.0 * sin(PI * speed * 0.0625));
    // Only the lower-left quarter of the quad reaches the half-size target.
    vec2 p = -1.0 + 4.0 * gl_TexCoord[0].xy;
    vec3 dir = normalize(vec3(p.x * resolution.x / resolution.y, p.y, 0.75));
    dir.yz = rotate(dir.yz, 0.5 * PI * sin(0.25 * speed));
    dir.xy = rotate(dir.xy, PI * cos(0.25 * speed));

    float t = 0.0;
    for (int i = 0; i < 80; i++)
        t += 0.5 * scene(origin + dir * t);
    vec3 hit = origin + dir * t;

    vec2 h = vec2(0.005, -0.005);
    vec3 field = vec3(scene(hit + h.xyy), scene(hit + h.yxx), scene(hit + h.yyx));
    // Where the ray ends inside a solid the field is zero all around and
    // has no direction: the pixel is black, as an 8-bit target stores the
    // undefined result there.
    if (dot(field, field) == 0.0) {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec3 n = normalize(field);
    float c = (2.0 * n.x + n.y + n.z) * 0.25 - 0.025 * t;
    vec3 col = vec3(c * t * 0.625 - 0.125 * p.x, c * t * 0.25 + 0.03125 * t, 0.375 * c + 0.0625 * t + 0.125 * p.y);
    gl_FragColor = vec4(col * col + smoothstep(0.4, 0.7, c), 1.0);
}
