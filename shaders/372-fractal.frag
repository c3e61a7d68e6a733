// Fractal background: an orbiting camera around a power-14 bulb. Rays that
// need many steps come out brighter.
uniform vec2 resolution;
uniform float time;
uniform float sync;
uniform float beat;

const float PI = 3.14159265358979323846;

float map(vec3 p)
{
    vec3 v = p;
    vec3 c = p;
    float r = 0.0;
    float d = 2.0;
    for (int i = 0; i < 16; i++) {
        r = length(v);
        if (r > 2.0)
            break;
        float theta = acos(v.z / r);
        float phi = atan(v.y, v.x);
        d = pow(r, 14.0) * 14.0 * d + 128.0;
        float zr = pow(r, 14.0 * 0.925);
        theta *= 14.0;
        phi = 14.0 * phi + time;
        v = vec3(sin(theta) * cos(phi), sin(phi) * sin(theta), mix(cos(theta), sin(phi), 0.5125)) * zr
          + c - v;
    }
    return log(r) * r / d;
}

void main()
{
    float a = 0.625 * PI + 0.5 * PI * sin(0.125 * time);
    float orbit = 1.125 + 0.375 * cos(0.25 * time);
    vec3 position = vec3(orbit * sin(a), 1.125, orbit * cos(a));
    vec3 forward = normalize(-position);
    vec3 up = normalize(vec3(-cos(0.125 * time), sin(0.125 * time), 0.0));
    vec3 side = cross(forward, up);

    // Window pixels [0, W/2) x [0, H/2) reach the half-size target.
    vec2 p = (4.0 * gl_FragCoord.xy - resolution) / resolution.y;
    vec3 dir = normalize(side * p.x + up * p.y + forward);

    vec3 ray = position;
    float total = 0.0;
    float m = 0.0;
    for (int i = 0; i < 128; i++) {
        float d = map(ray);
        total += d;
        ray += dir * d;
        m += 0.025;
        if (d < 0.0005)
            break;
        if (total > 32.0) {
            total = 32.0;
            break;
        }
    }
    gl_FragColor = vec4(vec3(0.025 * total - 0.625 * p.y, 0.25, 0.375 - 0.125 * total) * m, 1.0);
}
