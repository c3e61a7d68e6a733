// Sphere-lattice background: a tumbling flight through hollow balls joined
// by square pipes.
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

float scene1(vec3 p)
{
    float ball = length(mod(p, 0.25) - 0.125) - 0.25;
    float hole = length(mod(p, 0.25) - 0.125) - 0.15;
    float pipe_x = length(max(abs(mod(p.yz, 0.0625) - 0.03125) - 0.021875, 0.0));
    float pipe_y = length(max(abs(mod(p.xz, 0.0625) - 0.03125) - 0.021875, 0.0));
    float pipe_z = length(max(abs(mod(p.xy, 0.0625) - 0.03125) - 0.021875, 0.0));
    return max(max(ball, -hole), max(pipe_x, max(pipe_y, pipe_z)));
}

void main()
{
    speed = 0.25 * time;
    origin = vec3(0.125 - 0.25 * sin(PI * speed * 0.25), 0.125 - 0.25 * cos(PI * speed * 0.25),
                  0.125 * speed);
    // Only the lower-left quarter of the quad reaches the half-size target.
    vec2 p = -1.0 + 4.0 * gl_TexCoord[0].xy;
    vec3 vp = normalize(vec3(p.x * resolution.x / resolution.y, p.y, 0.75));
    vp.yz = rotate(vp.yz, -PI * sin(0.5 * speed));
    vp.zx = rotate(vp.zx, -PI * cos(0.5 * speed));
    vp.xy = rotate(vp.xy, 0.5 * speed);

    float t = 0.0;
    for (int i = 0; i < 64; i++)
        t += 0.875 * scene1(origin + vp * t);
    vec3 hit = origin + vp * t;

    vec2 h = vec2(0.000125, -0.000125);
    vec3 field = vec3(scene1(hit + h.xyy), scene1(hit + h.yxx), scene1(hit + h.yyx));
    // Where the ray ends inside a solid the field is zero all around and
    // has no direction: the pixel is black, as an 8-bit target stores the
    // undefined result there.
    if (dot(field, field) == 0.0) {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec3 n = normalize(field);
    float c = (n.x + n.y + n.z) * 0.325;
    vec3 col = vec3(c * t * 0.0625 + 0.5 * t, c * t * 0.125 + 0.25 * t, c * t * 0.25 + 0.0625 * t);
    gl_FragColor = vec4(smoothstep(0.2, 1.0, col) + col + col * col, 1.0);
}
