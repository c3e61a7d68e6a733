// Terrain background: a flight over hills pierced by spheres and shafts.
// Only the lower-left quarter of the quad reaches the half-size target, so
// q in [0, 0.5] maps to the screen position p in [-1, 1].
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
    float ground = dot(p, vec3(0.0, 1.0, 0.0)) + 1.0;
    float mountain = 4.0 + 2.0 * sin(PI * p.x * 0.25) + 2.0 * cos(PI * p.y * 0.25)
                   + 2.0 * sin(PI * p.z * 0.25);
    mountain += 0.5 * sin(PI * p.x * 2.0 + 0.5 * time) + 0.5 * cos(PI * p.y * 2.0 + time)
              + 0.5 * sin(PI * p.z * 2.0);
    float pike_width = 0.5 * cos(PI * p.x * 0.5) + 0.5 * sin(PI * p.y * 0.5) + 0.5 * cos(PI * p.z * 0.5);
    float pike = length(mod(p, 4.0) - 2.0) - pike_width;
    float hole = length(mod(p.xz, 4.0) - 2.0) - 1.1;
    return max(ground + mountain, max(-mountain - pike, -hole));
}

void main()
{
    speed = 0.5 * time;
    origin = vec3(1.0, 1.0, 2.0 * speed);
    vec2 p = -1.0 + 4.0 * gl_TexCoord[0].xy;
    vec3 dir = normalize(vec3(p.x * resolution.x / resolution.y, p.y, 0.75));
    dir.yz = rotate(dir.yz, 0.375 * PI);

    float t = 0.0;
    for (int i = 0; i < 64; i++)
        t += 0.25 * scene(origin + dir * t);
    vec3 hit = origin + dir * t;

    vec2 h = vec2(0.25, -1.25);
    vec3 n = normalize(vec3(scene(hit + h.xyx), scene(hit + h.yxy), scene(hit + h.yyx)));
    float c = (2.0 * n.x + n.y + n.z) * 0.25;
    vec3 col = vec3(c) + 0.0125 * t;
    vec3 haze = vec3(c + t * (0.25 + 0.125 * sin(PI * p.y * 0.5)),
                     c + t * (0.03125 + 0.125 * sin(PI * p.y * 0.375)),
                     c + 0.0025 * t);
    gl_FragColor = vec4((haze * 0.125 + col * col) * (1.0 - sync), 1.0);
}
