// Each shader text run on the driver against its formula: float inputs and
// float targets, uniforms chosen to isolate one term at a time (and values
// other than the production ones), the expected value computed here at every
// pixel centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/window.h"
#include "gl/gpu_registry.h"
#include "tests/shader_test_support.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// A texture that lives as long as the test.
struct Texture {
    // The texture is uploaded on construction and deleted in the destructor, so each test's
    // textures are gone when it returns.
    GLuint id;
    explicit Texture(const FloatImage& image) : id(uploadTexture(image)) {}
    ~Texture() { glDeleteTextures(1, &id); }
};

// Keeps one float target per size in a function-level static list for the whole run, so tests with
// the same size share a target. The first request for a new size creates one, and none is ever
// released.
RenderTarget* targetOfSize(int w, int h) {
    static std::vector<RenderTarget*> targets;
    for (RenderTarget* t : targets)
        if (t->width == w && t->height == h) return t;
    targets.push_back(floatTarget(w, h));
    return targets.back();
}

// A model of one pixel. nudge (in texels) shifts every position the model
// samples at; a pixel whose result changes under a small nudge sits on a
// texel border, where the driver's rounding may pick either texel.
using PixelModel = std::function<Rgba(int x, int y, double nudge)>;

Rgba nudgedSample(const FloatImage& image, double s, double t, double nudge) {
    // The nudge is in texels and becomes texture space by dividing by the image size: 0.01 texels
    // on a 40-wide image moves s by 0.00025.
    return image.sample(s + nudge / image.width, t + nudge / image.height);
}

bool near(const Rgba& a, const Rgba& b, float tolerance, int channels) {
    // Written as !(difference <= tolerance) so a NaN on either side counts as a mismatch. channels
    // limits the check to the first n channels.
    for (int c = 0; c < channels; ++c)
        if (!(std::fabs(a[c] - b[c]) <= tolerance)) return false;
    return true;
}

std::string show(const Rgba& v) {
    std::ostringstream out;
    // Nine significant digits tell any two floats apart.
    out.precision(9);
    out << "(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ")";
    return out.str();
}

// Compares every pixel with the model (alpha included unless channels is 3);
// pixels on a texel border are left out. Returns how many were compared.
int expectMatchesModel(const FloatImage& actual, const PixelModel& model, float tolerance, int channels = 4) {
    // Each pixel's model is evaluated at -0.01 and +0.01 texels. If the two disagree beyond the
    // tolerance, the pixel sits on a texel border and is skipped; otherwise the output is compared
    // with the +0.01 result. Only the first five misses are reported, and more than half the
    // pixels must have been compared so that borders cannot hide a broken pass.
    const double nudge = 0.01;
    int compared = 0;
    int misses = 0;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const Rgba low = model(x, y, -nudge);
            const Rgba high = model(x, y, nudge);
            if (!near(low, high, tolerance, channels)) continue;
            ++compared;
            if (near(actual.at(x, y), high, tolerance, channels)) continue;
            if (++misses <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << show(actual.at(x, y)) << ", expected "
                              << show(high);
        }
    }
    EXPECT_EQ(misses, 0);
    EXPECT_GT(compared, actual.width * actual.height / 2) << "too few pixels away from texel borders";
    return compared;
}

// A pass over the whole window: the viewport and the target agree.
FloatImage runFullScreen(int fragmentId, int w, int h, const std::function<void(ShaderProgram*)>& set) {
    // Setting the screen size to the target's size makes the pass's viewport cover the target
    // exactly, one pixel per texel.
    screenWidth = w;
    screenHeight = h;
    ShaderProgram* program = programFor(fragmentId);
    return runPass(program, targetOfSize(w, h), [&] { set(program); });
}

class ShaderFormulas : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!openShaderTestContext(error)) GTEST_SKIP() << "no GL context: " << error;
    }
};

// --- Copy, blurs, glow and feedback --------------------------------------

TEST_F(ShaderFormulas, CopyKeepsColourAndForcesAlphaOne) {
    // Values below 0 and above 1 show that the float target keeps them unclamped; the tolerance of
    // 0 demands an exact copy.
    FloatImage source = randomImage(24, 16, 1, -0.5f, 1.5f);
    Texture texture(source);
    const FloatImage out = runFullScreen(332, 24, 16, [&](ShaderProgram* p) {
        p->bindTexture(p->uniformLocation("texture"), texture.id, 0);
    });
    expectMatchesModel(out, [&](int x, int y, double) {
        Rgba c = source.at(x, y);
        c[3] = 1.0f;
        return c;
    }, 0.0f);
}

// The nine weights add up to 1, which is why a blur of a uniform picture returns that picture.
const float blurWeights[9] = {0.04f, 0.08f, 0.12f, 0.16f, 0.20f, 0.16f, 0.12f, 0.08f, 0.04f};

PixelModel blurModel(const FloatImage& source, bool horizontal, double rx, double ry) {
    return [=, &source](int x, int y, double nudge) {
        // q is the pixel centre in texture space. The mask is 1.5 minus 36 qx(1 - qx) qy(1 - qy):
        // about 1.5 near the border and 1.5 - 2.25 = -0.75 at the middle. So the step b = rx + ry
        // * mask grows at the edges and can turn negative inside.
        const double qx = centre(x, source.width), qy = centre(y, source.height);
        const double mask = 1.5 - qx * (6 - 6 * qx) * qy * (6 - 6 * qy);
        const double b = rx + ry * mask;
        Rgba sum = {0, 0, 0, 0};
        // Takes nine samples at offsets -4b to 4b along the blur axis, weighted by blurWeights and
        // summed on all four channels including alpha.
        for (int i = -4; i <= 4; ++i) {
            const Rgba s = horizontal ? nudgedSample(source, qx + i * b, qy, nudge)
                                      : nudgedSample(source, qx, qy + i * b, nudge);
            for (int c = 0; c < 4; ++c) sum[c] += s[c] * blurWeights[i + 4];
        }
        return sum;
    };
}

struct BlurCase {
    // Radii are in texels. The test divides both by the width for the horizontal pass and by the
    // height for the vertical one.
    double rx, ry;  // in texels of the picture's width (horizontal) or height
};

TEST_F(ShaderFormulas, BlursWeighNineSamplesAlongTheirAxis) {
    const int w = 40, h = 30;
    FloatImage source = randomImage(w, h, 2, 0.0f, 1.0f);
    Texture texture(source);
    // Whole-texel steps; a fractional step; a step that the mask widens at
    // the border and narrows (even reverses) in the middle; radius 0.
    for (BlurCase c : {BlurCase{1, 0}, BlurCase{2, 0}, BlurCase{0.6, 0}, BlurCase{0.5, 1.5}, BlurCase{0, 0}}) {
        for (bool horizontal : {true, false}) {
            SCOPED_TRACE(testing::Message() << (horizontal ? "horizontal" : "vertical") << " radius (" << c.rx
                                            << ", " << c.ry << ") texels");
            const double unit = horizontal ? w : h;
            // For case (0.5, 1.5) on the 40-wide horizontal pass, rx = 0.0125 and ry = 0.0375. The
            // step is then about 2.75 texels at the border and 0.5 - 1.125 = -0.625 texels,
            // reversed, in the middle.
            const float rx = float(c.rx / unit), ry = float(c.ry / unit);
            const FloatImage out = runFullScreen(horizontal ? 317 : 318, w, h, [&](ShaderProgram* p) {
                p->bindTexture(p->uniformLocation("texture"), texture.id, 0);
                p->setUniform2f(p->uniformLocation("radius"), rx, ry);
            });
            // 2e-6 allows for single-precision sums of nine products.
            expectMatchesModel(out, blurModel(source, horizontal, rx, ry), 2e-6f);
        }
    }
}

TEST_F(ShaderFormulas, BlurOfAUniformPictureIsThatPicture) {
    const Rgba grey = {0.3f, 0.6f, 0.9f, 0.45f};
    FloatImage source(32, 24, grey);
    Texture texture(source);
    for (int id : {317, 318}) {
        const FloatImage out = runFullScreen(id, 32, 24, [&](ShaderProgram* p) {
            p->bindTexture(p->uniformLocation("texture"), texture.id, 0);
            // Both radius terms are non-zero, so the step varies across the picture, yet every
            // sample reads the same colour. The output must equal grey, including its alpha of
            // 0.45.
            p->setUniform2f(p->uniformLocation("radius"), 2.0f / 24, 0.05f);
        });
        expectMatchesModel(out, [&](int, int, double) { return grey; }, 1e-6f);
    }
}

// Only column 0 is lit. A one-texel radius makes each pixel sample columns x - 4 to x + 4, and the
// expected values show the texture repeating horizontally.
TEST_F(ShaderFormulas, BlurNearTheRightEdgeWrapsToTheLeftEdge) {
    const int w = 16, h = 8;
    FloatImage source(w, h);
    for (int y = 0; y < h; ++y) source.set(0, y, {1, 1, 1, 1});  // only the left column lit
    Texture texture(source);
    const FloatImage out = runFullScreen(317, w, h, [&](ShaderProgram* p) {
        p->bindTexture(p->uniformLocation("texture"), texture.id, 0);
        p->setUniform2f(p->uniformLocation("radius"), 1.0f / w, 0.0f);
    });
    // Pixel 15 reaches column 0 at offset +1 with weight blurWeights[5] = 0.16, and pixel 12
    // reaches it at +4 with weight 0.04. Pixel 11 would need +5 and gets nothing.
    EXPECT_NEAR(out.at(w - 1, 3)[0], 0.16f, 1e-6f);  // one texel to the right, wrapped
    EXPECT_NEAR(out.at(w - 4, 3)[0], 0.04f, 1e-6f);  // four texels
    EXPECT_NEAR(out.at(w - 5, 3)[0], 0.0f, 1e-6f);
}

TEST_F(ShaderFormulas, GlowAddsWeightedSourceAndGlowOnAllChannels) {
    FloatImage source = randomImage(20, 12, 3, 0.0f, 1.0f);
    FloatImage glow = randomImage(20, 12, 4, 0.0f, 1.0f);
    Texture s(source), g(glow);
    // Weights above 1, below 0 and equal to 0 show that the output is a plain weighted sum with no
    // clamping.
    for (auto [mx, my] : {std::pair{0.5f, 0.5f}, std::pair{0.3f, 1.7f}, std::pair{-0.25f, 0.0f}}) {
        const FloatImage out = runFullScreen(341, 20, 12, [&](ShaderProgram* p) {
            p->bindTexture(p->uniformLocation("source"), s.id, 0);
            p->bindTexture(p->uniformLocation("glow"), g.id, 1);
            p->setUniform2f(p->uniformLocation("mix"), mx, my);
        });
        expectMatchesModel(out, [&](int x, int y, double) {
            Rgba c;
            for (int i = 0; i < 4; ++i) c[i] = source.at(x, y)[i] * mx + glow.at(x, y)[i] * my;
            return c;
        }, 1e-6f);
    }
}

TEST_F(ShaderFormulas, FeedbackNeverDarkensTheCurrentPicture) {
    FloatImage source = randomImage(20, 12, 5, 0.0f, 1.0f);
    for (int x = 0; x < 20; x += 2)
        for (int y = 0; y < 12; ++y) source.set(x, y, {0, 0, 0, 0});  // pixels that turned black
    FloatImage previous = randomImage(20, 12, 6, 0.0f, 1.0f);
    Texture s(source), b(previous);
    // The first pair is the one checked at (0, 0) below. The last puts a negative weight on the
    // previous picture, where the maximum keeps the source.
    for (auto [mx, my] : {std::pair{0.2f, 0.8f}, std::pair{0.6f, 0.4f}, std::pair{1.5f, -0.5f}}) {
        const FloatImage out = runFullScreen(361, 20, 12, [&](ShaderProgram* p) {
            p->bindTexture(p->uniformLocation("source"), s.id, 0);
            p->bindTexture(p->uniformLocation("previous"), b.id, 1);
            p->setUniform2f(p->uniformLocation("mix"), mx, my);
        });
        expectMatchesModel(out, [&](int x, int y, double) {
            Rgba c;
            for (int i = 0; i < 4; ++i) {
                const float sv = source.at(x, y)[i];
                // The output is never below the current source value, channel by channel.
                c[i] = std::max(sv, sv * mx + previous.at(x, y)[i] * my);
            }
            return c;
        }, 1e-6f);
        if (mx == 0.2f) {
            // Column 0 is black, so the maximum picks 0.2 * 0 + 0.8 * previous.
            EXPECT_NEAR(out.at(0, 0)[1], 0.8f * previous.at(0, 0)[1], 1e-6f);  // black keeps 0.8 of the past
        }
    }
}

// --- Copper, TV, colour filter ---------------------------------------------

TEST_F(ShaderFormulas, CopperReplacesOnlyPureWhite) {
    const int w = 16, h = 40;
    // 254/255 is one 8-bit step below 1, the smallest difference from white an 8-bit picture can
    // hold.
    const float step = 254.0f / 255.0f;  // one 8-bit step below full intensity
    const Rgba nearWhite[] = {{step, 1, 1, 1}, {1, step, 1, 1}, {1, 1, step, 0.5f}, {0.2f, 0.7f, 0.4f, 0.9f}};
    FloatImage source(w, h);
    // Cells with x + y even are pure white with alpha 0.25. The odd cells cycle through three
    // near-whites and one ordinary colour.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.set(x, y, (x + y) % 2 ? nearWhite[(x / 2 + y) % 4] : Rgba{1, 1, 1, 0.25f});
    Texture texture(source);
    struct Copper {
        float x, y, z, w, time;
    };
    for (Copper u : {Copper{0.75f, 0.25f, 144, 8, 0.0f}, Copper{0.6f, 0.3f, 20, 5, 1.3f}}) {
        const FloatImage out = runFullScreen(349, w, h, [&](ShaderProgram* p) {
            p->bindTexture(p->uniformLocation("texture"), texture.id, 0);
            p->setUniform4f(p->uniformLocation("copper"), u.x, u.y, u.z, u.w);
            p->setUniform1f(p->uniformLocation("time"), u.time);
        });
        // The looser 2e-5 covers single-precision cosines of arguments up to about 144.
        expectMatchesModel(out, [&](int x, int y, double) {
            const Rgba src = source.at(x, y);
            // Anything not exactly white on all three colour channels passes with alpha set to 1;
            // alpha takes no part in the test for white.
            if (!(src[0] == 1 && src[1] == 1 && src[2] == 1)) return Rgba{src[0], src[1], src[2], 1};
            const double qy = centre(y, h);
            // On white the colour depends only on the row. Brightness is x + y * cos(qy * z -
            // time), green is half of it, and red and blue are the cosine and sine of qy * w +
            // time, mapped to 0 to 1 and multiplied by it.
            const double brightness = u.x + u.y * std::cos(qy * u.z - u.time);
            return Rgba{float((0.5 + 0.5 * std::cos(qy * u.w + u.time)) * brightness), float(0.5 * brightness),
                        float((0.5 + 0.5 * std::sin(qy * u.w + u.time)) * brightness), 1};
        }, 2e-5f);
    }
}

TEST_F(ShaderFormulas, TvWithoutNoiseOrOffsetIsTheRetraceAlone) {
    const int w = 20, h = 48;
    FloatImage source = randomImage(w, h, 7, 0.0f, 1.0f);
    Texture texture(source);
    struct Retrace {
        float x, y, z, time;
    };
    // Offset and noise are zero, so only the sawtooth darkening remains.
    for (Retrace r : {Retrace{0.0125f, 1.5f, 0.5f, 0.7f}, Retrace{0.5f, 3.0f, -0.25f, 2.3f}}) {
        const FloatImage out = runFullScreen(356, w, h, [&](ShaderProgram* p) {
            p->bindTexture(p->uniformLocation("texture"), texture.id, 0);
            p->setUniform2f(p->uniformLocation("offset"), 0, 0);
            p->setUniform1f(p->uniformLocation("noise"), 0);
            p->setUniform3f(p->uniformLocation("retrace"), r.x, r.y, r.z);
            p->setUniform1f(p->uniformLocation("time"), r.time);
        });
        expectMatchesModel(out, [&](int x, int y, double nudge) {
            // The sawtooth jumps where its argument is whole: treat a pixel
            // there like one on a texel border.
            const double phase = centre(y, h) * r.y + r.time * r.z + nudge * 1e-4;
            // The darkening is x times the fractional part of the phase, so it lies between 0 and
            // x. For x = 0.0125 at most 0.0125 is subtracted from each colour channel, and alpha
            // becomes 1.
            const double darkening = r.x * (phase - std::floor(phase));
            const Rgba src = source.at(x, y);
            return Rgba{float(src[0] - darkening), float(src[1] - darkening), float(src[2] - darkening), 1};
        }, 2e-6f);
    }
}

TEST_F(ShaderFormulas, TvNoiseShiftsAndScalesByTheSameRandomFraction) {
    const int w = 64, h = 48;
    const float noise = 0.5f;
    const int reach = 8;  // largest displacement in texels
    // Red holds the column, blue the row, green 1: the output's green gives
    // the brightness factor, red and blue over green the texel sampled.
    FloatImage source(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) source.set(x, y, {float(x), 1, float(y), 1});
    Texture texture(source);
    // The offset is reach texels in each direction, 8 / 64 across and 8 / 48 up. Retrace x is 0,
    // so no darkening mixes in.
    const FloatImage out = runFullScreen(356, w, h, [&](ShaderProgram* p) {
        p->bindTexture(p->uniformLocation("texture"), texture.id, 0);
        p->setUniform2f(p->uniformLocation("offset"), float(reach) / w, float(reach) / h);
        p->setUniform1f(p->uniformLocation("noise"), noise);
        p->setUniform3f(p->uniformLocation("retrace"), 0, 1.5f, 0.5f);
        p->setUniform1f(p->uniformLocation("time"), 0.37f);
    });
    std::set<float> factors;
    double sum = 0;
    int counted = 0;
    // Leaving reach + 1 pixels at each side keeps every displaced sample inside the picture, so no
    // wrapped texel spoils the expected column and row.
    for (int y = reach + 1; y < h - reach - 1; ++y) {
        for (int x = reach + 1; x < w - reach - 1; ++x) {
            const Rgba c = out.at(x, y);
            const double factor = c[1];
            ASSERT_GT(factor, 1 - noise - 1e-6);
            ASSERT_LE(factor, 1 + noise + 1e-6);
            const double shift = (factor - 1) / noise;  // 1 - 2r, the displacement in units of offset
            // The sample lands reach * shift texels from the pixel centre. A factor of 1.25 gives
            // shift 0.25 and a sample 2 texels along each axis; the one-texel tolerance covers
            // rounding at texel borders.
            const double expectedColumn = std::floor(x + 0.5 + reach * shift);
            const double expectedRow = std::floor(y + 0.5 + reach * shift);
            EXPECT_NEAR(c[0] / factor, expectedColumn, 1.001) << x << ", " << y;
            EXPECT_NEAR(c[2] / factor, expectedRow, 1.001) << x << ", " << y;
            factors.insert(c[1]);
            sum += factor;
            ++counted;
        }
    }
    // In single precision the hash takes a few hundred values only.
    EXPECT_GT(int(factors.size()), counted / 3) << "the noise must differ from pixel to pixel";
    // With r averaging one half, the factor 1 + noise * (1 - 2r) averages 1.
    EXPECT_NEAR(sum / counted, 1.0, 0.05) << "the noise must average out";
}

TEST_F(ShaderFormulas, TvNoiseIsTheSineHashOfPositionPlusTheTimeFraction) {
    // On white with no displacement and noise 0.5 the output is 1.5 - r.
    // The hash multiplies the rounding of its argument by 43758, so the model
    // rounds like the driver: position, fraction and dot product in single
    // precision. A square power-of-two target keeps the pixel centres exact.
    const int n = 64;
    FloatImage white(n, n, {1, 1, 1, 1});
    Texture texture(white);
    auto run = [&](float time) {
        return runFullScreen(356, n, n, [&](ShaderProgram* p) {
            p->bindTexture(p->uniformLocation("texture"), texture.id, 0);
            p->setUniform2f(p->uniformLocation("offset"), 0, 0);
            p->setUniform1f(p->uniformLocation("noise"), 0.5f);
            p->setUniform3f(p->uniformLocation("retrace"), 0, 1.5f, 0.5f);
            p->setUniform1f(p->uniformLocation("time"), time);
        });
    };
    // Both times are exact binary fractions, so adding 2 leaves their fractional part exact and
    // the repeat check can demand identical images.
    for (float time : {0.375f, 0.8125f}) {
        SCOPED_TRACE(testing::Message() << "time " << time);
        const FloatImage out = run(time);
        // Only the fraction of the time enters: whole seconds later the
        // noise repeats exactly.
        EXPECT_EQ(run(time + 2).rgba, out.rgba);
        int close = 0;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const float fraction = std::fmod(time, 1.0f);
                // Position plus fraction is formed in float, as the driver does, before the dot
                // product with (12.9898, 78.2333).
                const float sx = float(centre(x, n)) + fraction, sy = float(centre(y, n)) + fraction;
                const float v = float(std::sin(double(sx * 12.9898f + sy * 78.2333f))) * 43758.5453f;
                // expected is r, the fractional part of the scaled sine. On white with no
                // displacement the output red is 1 + 0.5 * (1 - 2r) = 1.5 - r.
                const double expected = v - std::floor(v);
                double error = std::fabs((1.5 - out.at(x, y)[0]) - expected);
                error = std::min(error, 1 - error);  // 0.999 and 0.001 lie close on the circle
                if (error < 0.01) ++close;
            }
        }
        // The 1% allowance covers pixels where the driver's sine rounds differently enough to
        // change the fraction.
        EXPECT_GE(close, n * n * 99 / 100) << "pixels whose noise follows the hash";
    }
}

struct FilterUniforms {
    float filter[3];
    float color[4];  // brightness, contrast, level, grey amount
    float flash;
};

// Follows the filter step by step in single precision. Posterising int(in * 16) * 16 / 256
// truncates to sixteenths: 0.3 gives int(4.8) = 4, hence 0.25; 0.99 gives 0.9375; 0.0624 gives 0.
Rgba filterModel(const Rgba& in, const FilterUniforms& u) {
    float c[3];
    for (int i = 0; i < 3; ++i) c[i] = float(int(in[i] * 16.0f) * 16) / 256.0f;
    const float g = (c[0] + c[1] + c[2]) / 3.0f;
    // The order is: mix toward grey, multiply by the filter, add the level, multiply by
    // brightness, add c squared times contrast, add 0.625 times flash. Alpha is set to 1.
    for (int i = 0; i < 3; ++i) {
        c[i] = c[i] * (1 - u.color[3]) + g * u.color[3];
        c[i] *= u.filter[i];
        c[i] += u.color[2];
        c[i] *= u.color[0];
        c[i] += c[i] * c[i] * u.color[1];
        c[i] += 0.625f * u.flash;
    }
    return {c[0], c[1], c[2], 1};
}

const FilterUniforms productionFilter = {{0.9f, 0.95f, 0.85f}, {0.625f, 1.0f, -0.125f, 0.375f}, 0};

FloatImage runFilter(GLuint texture, int w, int h, const FilterUniforms& u) {
    return runFullScreen(360, w, h, [&](ShaderProgram* p) {
        p->bindTexture(p->uniformLocation("texture"), texture, 0);
        p->setUniform3f(p->uniformLocation("filter"), u.filter[0], u.filter[1], u.filter[2]);
        p->setUniform4f(p->uniformLocation("color"), u.color[0], u.color[1], u.color[2], u.color[3]);
        p->setUniform1f(p->uniformLocation("flash"), u.flash);
    });
}

TEST_F(ShaderFormulas, FilterPosterisesToSixteenthsAtOrBelow) {
    const float values[] = {0.0624f, 0.0625f, 1.0f, 0.99f, 0.5f, 0.3f, 0.0f, 0.9375f};
    FloatImage source(8, 1);
    for (int x = 0; x < 8; ++x) source.set(x, 0, {values[x], values[x], values[x], 0.5f});
    Texture texture(source);
    // Brightness 1 with every other term 0 leaves only the posterisation. An alpha of 0.5 in must
    // come out as 1.
    const FilterUniforms identity = {{1, 1, 1}, {1, 0, 0, 0}, 0};
    const FloatImage out = runFilter(texture.id, 8, 1, identity);
    const float expected[] = {0.0f, 0.0625f, 1.0f, 0.9375f, 0.5f, 0.25f, 0.0f, 0.9375f};
    for (int x = 0; x < 8; ++x) {
        EXPECT_FLOAT_EQ(out.at(x, 0)[0], expected[x]) << "input " << values[x];
        EXPECT_FLOAT_EQ(out.at(x, 0)[3], 1.0f);
    }
}

TEST_F(ShaderFormulas, FilterAppliesEachTermInOrder) {
    FloatImage source = randomImage(16, 8, 8, 0.0f, 1.0f);
    Texture texture(source);
    // Each of the first six cases turns on one term against the identity; the last two switch them
    // all on with different numbers.
    const FilterUniforms cases[] = {
        {{1, 1, 1}, {1, 0, 0, 0.5f}, 0},         // grey amount
        {{0.5f, 2, -1}, {1, 0, 0, 0}, 0},        // per-channel filter
        {{1, 1, 1}, {1, 0, 0.2f, 0}, 0},         // level
        {{1, 1, 1}, {3, 0, 0, 0}, 0},            // brightness
        {{1, 1, 1}, {1, 0.5f, 0, 0}, 0},         // contrast
        {{1, 1, 1}, {1, 0, 0, 0}, 0.4f},         // flash
        {{0.9f, 0.95f, 0.85f}, {0.625f, 1.0f, -0.125f, 0.375f}, 0.7f},  // production with a flash
        {{1.2f, 0.7f, 0.3f}, {1.5f, -2.0f, 0.1f, 0.8f}, 0.25f},         // every term at once
    };
    for (const FilterUniforms& u : cases) {
        SCOPED_TRACE(testing::Message() << "filter (" << u.filter[0] << ", " << u.filter[1] << ", " << u.filter[2]
                                        << ") color (" << u.color[0] << ", " << u.color[1] << ", " << u.color[2]
                                        << ", " << u.color[3] << ") flash " << u.flash);
        const FloatImage out = runFilter(texture.id, 16, 8, u);
        expectMatchesModel(out, [&](int x, int y, double) { return filterModel(source.at(x, y), u); }, 2e-6f);
    }
}

// On black, every channel's grey and filter product is 0. Adding the level -0.125 and multiplying
// by 0.625 gives -0.078125; adding its square, 0.006103515625, gives -0.072021484375. A flash of 1
// adds 0.625, making 0.552978515625, and the float target keeps the negative value.
TEST_F(ShaderFormulas, FilterOnBlackWithProductionValuesBeforeClamping) {
    FloatImage source(4, 2, {0, 0, 0, 1});
    Texture texture(source);
    for (float flash : {0.0f, 1.0f}) {
        FilterUniforms u = productionFilter;
        u.flash = flash;
        const FloatImage out = runFilter(texture.id, 4, 2, u);
        const float expected = flash == 0 ? -0.072021484375f : 0.552978515625f;
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out.at(1, 1)[c], expected) << "flash " << flash;
    }
}

// --- Edge mirror and radial glow ------------------------------------------

struct Mirror {
    float x, y, z, w;
};

FloatImage runMirror(GLuint texture, int w, int h, Mirror m) {
    return runFullScreen(357, w, h, [&](ShaderProgram* p) {
        p->bindTexture(p->uniformLocation("texture"), texture, 0);
        p->setUniform4f(p->uniformLocation("mirror"), m.x, m.y, m.z, m.w);
    });
}

// In the model y0 = 0.0625. Bands lie within x of the left or right edge and within y of the
// bottom or top, and only between y0 and 1 - y0 along that edge. The left band's weight reduces to
// qx (x - qx) / x^2, so z cancels out; alpha is forced to 1.
PixelModel mirrorModel(const FloatImage& source, Mirror m) {
    return [=, &source](int x, int y, double nudge) {
        const double qx = centre(x, source.width), qy = centre(y, source.height);
        const double h = 0.875, y0 = (1 - h) * 0.5;
        Rgba c = source.at(x, y);
        auto add = [&](double s, double t, double weight) {
            const Rgba r = nudgedSample(source, s, t, nudge);
            for (int i = 0; i < 3; ++i) c[i] += float(r[i] * weight);
        };
        // The left band reads at s = x + (x - qx) * w, past the band's inner edge, with t tilted
        // by the distance from the edge.
        if (qx < m.x && y0 < qy && qy < 1 - y0)
            add(m.x + (m.x - qx) * m.w, qy * (h + 2 * qx) + y0 - qx,
                (m.z / m.x * qx) * ((1 / m.z / m.x) * (m.x - qx)));
        if (qx > 1 - m.x && y0 < qy && qy < 1 - y0)
            add(-m.x - (m.x + qx) * m.w, qy * (h + 2 * (1 - qx)) + y0 - (1 - qx),
                (m.z / m.x * (1 - qx)) * ((1 / m.z / m.x) * (qx - 1 + m.x)));
        if (qy < m.y && y0 < qx && qx < 1 - y0)
            add(qx * (h + 2 * qy) + y0 - qy, m.y + (m.y - qy) * m.w,
                (m.z / m.y * qy) * ((1 / m.z / m.y) * (m.y - qy)));
        if (qy > 1 - m.y && y0 < qx && qx < 1 - y0)
            add(qx * (h + 2 * (1 - qy)) + y0 - (1 - qy), -m.y - (m.y + qy) * m.w,
                (m.z / m.y * (1 - qy)) * ((1 / m.z / m.y) * (qy - 1 + m.y)));
        c[3] = 1;
        return c;
    };
}

const Mirror productionMirror = {0.0875f, 0.0875f, 2.0f, 2.0f};
// Differs from the production values in every component, with unequal x and y.
const Mirror otherMirror = {0.15f, 0.1f, 5.0f, 3.0f};

TEST_F(ShaderFormulas, MirrorBandWeightsRiseAndFallAcrossEachBand) {
    // On a uniform picture each band adds t * (b - t) / b^2 of it, t being the
    // distance from the edge and b the band width; m.z has no effect.
    const int w = 80, h = 64;
    const float v = 0.5f;
    FloatImage source(w, h, {v, v, v, 1});
    Texture texture(source);
    for (Mirror m : {productionMirror, otherMirror}) {
        SCOPED_TRACE(testing::Message() << "mirror (" << m.x << ", " << m.y << ", " << m.z << ", " << m.w << ")");
        const FloatImage out = runMirror(texture.id, w, h, m);
        const double y0 = 0.0625;
        int cornerPixels = 0, overlapPixels = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double qx = centre(x, w), qy = centre(y, h);
                const bool alongX = y0 < qy && qy < 1 - y0, alongY = y0 < qx && qx < 1 - y0;
                double weight = 0;
                int bands = 0;
                auto band = [&](double t, double b, bool inside) {
                    if (t < b && inside) {
                        // The weight peaks at 1/4 in the middle of a band, where t = b / 2, and is
                        // 0 at both edges of it.
                        weight += t * (b - t) / (b * b);
                        ++bands;
                    }
                };
                band(qx, m.x, alongX);
                band(1 - qx, m.x, alongX);
                band(qy, m.y, alongY);
                band(1 - qy, m.y, alongY);
                // In a band's middle on this grey picture the output is 0.5 * 1.25 = 0.625.
                EXPECT_NEAR(out.at(x, y)[0], v * (1 + weight), 2e-6) << x << ", " << y;
                if (bands == 2) ++overlapPixels;
                if (!alongX && !alongY) {
                    ++cornerPixels;
                    EXPECT_EQ(out.at(x, y)[0], v) << "corner pixel " << x << ", " << y;
                }
            }
        }
        // On 80 by 64, a centre lies at or below 0.0625 for columns 0 to 4, where (4 + 0.5) / 80 =
        // 0.05625, and rows 0 to 3, where (3 + 0.5) / 64 is about 0.0547.
        EXPECT_EQ(cornerPixels, 4 * 5 * 4);  // 5 columns by 4 rows in each corner
        EXPECT_GT(overlapPixels, 0) << "pixels where two bands overlap get both reflections";
    }
}

TEST_F(ShaderFormulas, MirrorReflectsThePictureIntoEachBand) {
    // In an 8 x 8 picture the outer pixel centres lie exactly on 0.0625 and
    // 0.9375, where the strict comparisons leave the bands out.
    for (auto [w, h] : {std::pair{80, 64}, std::pair{8, 8}}) {
        FloatImage source = randomImage(w, h, 9, 0.0f, 1.0f);
        Texture texture(source);
        for (Mirror m : {productionMirror, otherMirror}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << ", mirror (" << m.x << ", " << m.y << ", " << m.z
                                            << ", " << m.w << ")");
            expectMatchesModel(runMirror(texture.id, w, h, m), mirrorModel(source, m), 2e-6f);
        }
    }
}

struct Radial {
    float x, y, z, w;  // length divisor, weight decay, sample count, strength
};

FloatImage runRadial(GLuint texture, int w, int h, Radial r) {
    return runFullScreen(359, w, h, [&](ShaderProgram* p) {
        p->bindTexture(p->uniformLocation("texture"), texture, 0);
        p->setUniform4f(p->uniformLocation("radial"), r.x, r.y, r.z, r.w);
    });
}

// px and py run from -1 to 1, and samples are taken at sx / 2 - 0.5, between -1 and 0 in texture
// space. The origin sample is added once, unweighted. col starts at 1, so even a black picture
// gets the strength r.w in every colour channel.
PixelModel radialModel(const FloatImage& source, Radial r) {
    return [=, &source](int x, int y, double nudge) {
        const double px = 2 * centre(x, source.width) - 1, py = 2 * centre(y, source.height) - 1;
        auto deform = [&](double sx, double sy) { return nudgedSample(source, sx * 0.5 - 0.5, sy * 0.5 - 0.5, nudge); };
        double sx = px, sy = py;
        const Rgba origin = deform(sx, sy);
        double col[3] = {1, 1, 1};
        // Each of the z steps moves 1 / (z * x) of the way towards the centre, so all steps
        // together cover 1 / x of it. With production values, 16 steps of p / 96 span p / 6.
        const double dx = -px / (double(r.z) * r.x), dy = -py / (double(r.z) * r.x);
        double weight = 1;
        // The counter is compared with the float count, so 4.5 gives i = 0 to 4, five samples, and
        // a count of 1 gives one sample at the pixel itself.
        for (int i = 0; i < r.z; ++i) {
            const Rgba s = deform(sx, sy);
            for (int c = 0; c < 3; ++c) col[c] += s[c] * weight;
            // The weight decays by y per sample: 1, then 0.85, then 0.7225 with production values.
            weight *= r.y;
            sx += dx;
            sy += dy;
        }
        Rgba out;
        for (int c = 0; c < 3; ++c) out[c] = float(origin[c] + col[c] * r.w);
        out[3] = 1;
        return out;
    };
}

TEST_F(ShaderFormulas, RadialOnBlackIsItsStrengthInGrey) {
    FloatImage source(40, 30, {0, 0, 0, 0});
    Texture texture(source);
    const FloatImage out = runRadial(texture.id, 40, 30, {6.0f, 0.85f, 16.0f, 0.085f});
    // On black col stays 1 and the origin is 0, so every colour channel is 0.085 * 1.
    expectMatchesModel(out, [](int, int, double) { return Rgba{0.085f, 0.085f, 0.085f, 1}; }, 1e-7f);
}

TEST_F(ShaderFormulas, RadialSumsDecayingSamplesTowardsTheCentre) {
    const int w = 40, h = 30;
    FloatImage source = randomImage(w, h, 10, 0.0f, 1.0f);
    Texture texture(source);
    // The production values, and a fractional sample count: the loop runs
    // while the counter is below it (five samples for 4.5).
    for (Radial r : {Radial{6.0f, 0.85f, 16.0f, 0.085f}, Radial{2.3f, 0.5f, 4.5f, 0.3f}, Radial{1.0f, 1.0f, 1.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "radial (" << r.x << ", " << r.y << ", " << r.z << ", " << r.w << ")");
        expectMatchesModel(runRadial(texture.id, w, h, r), radialModel(source, r), 1e-5f);
    }
}

// --- CRT monitor -----------------------------------------------------------

struct Crt {
    float resolution[2];
    float ratio[2];
    float deform[2];
    float ghost1[4];
    float ghost2[4];
    float gradient[3];
    float gradientColor[3];
    float dust[3];
    float vignetting;
    float aberration;
    float moire[4];
    float scanline[4];
    float corner[3];
    float time;
    float sync;
    float beat;
};

// The resolution is set to the target size; time, sync and beat are 0.
Crt productionCrt(int w, int h) {
    return {{float(w), float(h)},   {1, 1},          {0.6f, 0.46f},        {0.0125f, 0, 0, -0.25f},
            {0.0175f, 0, 0, 0.25f}, {0.25f, 0.5f, 0.0375f}, {0.9f, 0.8f, 0.5f}, {0.1f, 0, 1},
            1.0f,                   4.0f,            {0.75f, -0.25f, 0.25f, 1}, {0.75f, -0.25f, 0.5f, 0},
            {0, 0.85f, 0.98f},      0.0f,            0.0f,                 0.0f};
}

// Every term switched off: the picture and the gradient pass unchanged, no
// ghosts, no displacement, no modulation, dust or vignetting.
Crt plainCrt(int w, int h) {
    // With the ghost weights, gradient strength, dust, vignetting and aberration at 0, and the
    // moire and scanline factors at 1 + 0 * ..., the colour is the frame sample plus the
    // aberration samples. Those all coincide with it, so each channel gets it twice.
    Crt u = productionCrt(w, h);
    u.ghost1[3] = u.ghost2[3] = 0;
    u.gradient[2] = 0;
    u.dust[0] = 0;
    u.vignetting = 0;
    u.aberration = 0;
    u.moire[0] = 1;
    u.moire[1] = 0;
    u.scanline[0] = 1;
    u.scanline[1] = 0;
    return u;
}

// The frame goes on unit 0 and the dust on unit 1. Every uniform is set on each pass, so nothing
// carries over between runs.
FloatImage runCrt(GLuint frame, GLuint dust, int w, int h, const Crt& u) {
    return runFullScreen(320, w, h, [&](ShaderProgram* p) {
        p->bindTexture(p->uniformLocation("texture"), frame, 0);
        p->bindTexture(p->uniformLocation("tex_dust"), dust, 1);
        p->setUniform2f(p->uniformLocation("resolution"), u.resolution[0], u.resolution[1]);
        p->setUniform2f(p->uniformLocation("ratio"), u.ratio[0], u.ratio[1]);
        p->setUniform2f(p->uniformLocation("deform"), u.deform[0], u.deform[1]);
        p->setUniform4f(p->uniformLocation("ghost1"), u.ghost1[0], u.ghost1[1], u.ghost1[2], u.ghost1[3]);
        p->setUniform4f(p->uniformLocation("ghost2"), u.ghost2[0], u.ghost2[1], u.ghost2[2], u.ghost2[3]);
        p->setUniform3f(p->uniformLocation("gradient"), u.gradient[0], u.gradient[1], u.gradient[2]);
        p->setUniform3f(p->uniformLocation("gradient_color"), u.gradientColor[0], u.gradientColor[1],
                        u.gradientColor[2]);
        p->setUniform3f(p->uniformLocation("dust"), u.dust[0], u.dust[1], u.dust[2]);
        p->setUniform1f(p->uniformLocation("vignetting"), u.vignetting);
        p->setUniform1f(p->uniformLocation("aberration"), u.aberration);
        p->setUniform4f(p->uniformLocation("moire"), u.moire[0], u.moire[1], u.moire[2], u.moire[3]);
        p->setUniform4f(p->uniformLocation("scanline"), u.scanline[0], u.scanline[1], u.scanline[2], u.scanline[3]);
        p->setUniform3f(p->uniformLocation("corner"), u.corner[0], u.corner[1], u.corner[2]);
        p->setUniform1f(p->uniformLocation("time"), u.time);
        p->setUniform1f(p->uniformLocation("sync"), u.sync);
        p->setUniform1f(p->uniformLocation("beat"), u.beat);
    });
}

// The GLSL smoothstep: a cubic easing from 0 to 1 as x goes from edge0 to edge1, clamped outside.
double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

struct Vec3 {
    double x, y, z;
};

// The GLSL mix: t = 0 gives a and t = 1 gives b.
Vec3 mixed(Vec3 a, Vec3 b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}; }
Vec3 scaled(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// The five-colour light gradient at height k (0 at the bottom of the
// picture). A zero span keeps the segment's first colour.
Vec3 gradientColour(double k, const Crt& u) {
    // c2 is c1 at an eighth, c3 is white, c4 is c1 with red and blue swapped, and c5 is c4 at an
    // eighth. With production gradient (0.25, 0.5), rp - rh/2 = 0: the first segment covers only k
    // <= 0 and its zero span keeps c1. Then c2 blends to white for 0 < k <= 0.25, and white to c4
    // below 0.75.
    const Vec3 c1 = {u.gradientColor[0], u.gradientColor[1], u.gradientColor[2]};
    const Vec3 c2 = scaled(c1, 0.125), c3 = {1, 1, 1}, c4 = {c1.z, c1.y, c1.x}, c5 = scaled(c4, 0.125);
    const double rp = u.gradient[0], rh = u.gradient[1], rh2 = rh / 2;
    auto reciprocal = [](double x) { return x == 0 ? 0.0 : 1 / x; };
    if (k <= rp - rh2) return mixed(c1, c2, k * reciprocal(rp - rh2));
    if (k <= rp) return mixed(c2, c3, (k - (rp - rh2)) * reciprocal(rh2));
    if (k < rp + rh) return mixed(c3, c4, (k - rp) * reciprocal(rh));
    // The last segment's factor k * (k - (rp + rh)) / (rp - rh) goes negative when rh > rp. At k =
    // 1 with production values it is 1 * 0.25 / -0.25 = -1, giving 2 * c4 - c5 = 1.875 * c4 =
    // (0.9375, 1.5, 1.6875), the last colour the gradient test lists.
    return mixed(c4, c5, k * ((k - (rp + rh)) * reciprocal(rp - rh)));
}

struct CrtGeometry {
    // z is the curved picture coordinate of the main image, and z1 and z2 the same for the two
    // ghosts.
    double zx, zy, z1x, z1y, z2x, z2y, vignette, corner;
};

CrtGeometry crtGeometry(int x, int y, int w, int h, const Crt& u) {
    const double qx = centre(x, w), qy = centre(y, h);
    // p spans -1 to 1 across the screen; the beat lifts py by 0.05 * beat and the bend by 0.025 *
    // beat.
    const double px = 2 * qx - 1, py = 2 * qy - 1 + 0.05 * u.beat;
    auto screen = [&](double bend, double radius, double& zx, double& zy) {
        const double d = bend + 0.025 * u.beat;
        // With bend 0 and radius 0.5, f is 1.5 - 1 = 0.5, so z = p / 2 - 0.5 runs linearly from -1
        // to 0.
        const double f = 1.5 - (radius * std::cos(px * d) + radius * std::cos(py * d));
        zx = px * f - 0.5;
        zy = py * f - 0.5;
    };
    CrtGeometry g;
    screen(u.deform[0], u.deform[1], g.zx, g.zy);
    screen(u.deform[0], u.deform[1] + u.ghost1[2], g.z1x, g.z1y);
    screen(u.deform[0], u.deform[1] + u.ghost2[2], g.z2x, g.z2y);
    // The vignette is 36 qx(1 - qx) qy(1 - qy): 2.25 at the centre and 0 at the edges.
    g.vignette = qx * (6 - 6 * qx) * qy * (6 - 6 * qy);
    const double scale = u.corner[0] + 2, radius = u.corner[1];
    // Takes the rounded-box length of z in a frame scaled by corner.x + 2; the mask fades from 1
    // to 0 as that length goes from corner.z to 1. With corner.x = -1.5 the scale is 0.5, so |0.5
    // z + 0.25| stays at most 0.25 for z in [-1, 0]. That is below the radius 0.85, so the length
    // is 0.85 and the mask is 1 everywhere.
    const double ux = std::fabs(g.zx * scale + scale / 2), uy = std::fabs(g.zy * scale + scale / 2);
    const double length = std::hypot(std::max(ux - radius, 0.0), std::max(uy - radius, 0.0)) + radius;
    g.corner = 1 - smoothstep(u.corner[2], 1.0, length);
    return g;
}

PixelModel crtModel(const FloatImage& frame, const FloatImage& dust, const Crt& u) {
    return [=, &frame, &dust](int x, int y, double nudge) {
        const int w = frame.width, h = frame.height;
        const CrtGeometry g = crtGeometry(x, y, w, h, u);
        auto getColor = [&](const FloatImage& image, double s, double t) {
            // Clamps to [-1, 0] in texture space after the nudge, so outside the picture the edge
            // texels show.
            return image.sample(std::clamp(s + nudge / w, -1.0, 0.0), std::clamp(t + nudge / h, -1.0, 0.0));
        };
        auto at = [&](double s, double t) { return nudgedSample(frame, s, t, nudge); };
        const Rgba src = getColor(frame, g.zx, g.zy);
        const Rgba cd = getColor(dust, g.zx, g.zy);
        const Rgba g1 = getColor(frame, g.z1x - u.ghost1[0], g.z1y - u.ghost1[1]);
        const Rgba g2 = getColor(frame, g.z2x - u.ghost2[0], g.z2y - u.ghost2[1]);
        double c[3];
        for (int i = 0; i < 3; ++i) c[i] = src[i] + g1[i] * u.ghost1[3] + g2[i] * u.ghost2[3];
        // The aberration is measured in pixels of resolution / ratio. Red samples to the left,
        // blue to the right, green half a step up.
        const double vx = u.aberration / (u.resolution[0] / u.ratio[0]);
        const double vy = u.aberration / (u.resolution[1] / u.ratio[1]);
        c[0] += 0.25 * at(g.zx - 2 * vx, g.zy)[0] + 0.75 * at(g.zx - vx, g.zy)[0];
        c[1] += at(g.zx, g.zy + 0.5 * vy)[1];
        c[2] += 0.75 * at(g.zx + vx, g.zy)[2] + 0.25 * at(g.zx + 2 * vx, g.zy)[2];
        // The gradient height k is zy + 1, which is 0 at the bottom of the picture.
        const Vec3 r = gradientColour(g.zy + 1, u);
        const double angleX = u.resolution[0] * pi;
        const double moire = u.moire[0] + u.moire[1] * std::sin(g.zx * angleX * u.moire[2] / u.ratio[0]) *
                                              std::sin(pi + g.zy * u.resolution[0] * u.moire[3] / u.ratio[1]);
        const double stripes = u.scanline[0] + u.scanline[1] * std::cos(g.zx * (angleX * u.scanline[2] + u.scanline[3]) / u.ratio[0]);
        const double rv[3] = {r.x, r.y, r.z};
        Rgba out;
        for (int i = 0; i < 3; ++i) {
            // Colour times moire and scanlines, plus the gradient times its strength, plus dust as
            // smoothstep(dust.y, dust.z) of the dust texture times dust.x. Then the vignette,
            // blended in by its amount, and finally the corner mask.
            double v = c[i] * moire * stripes + rv[i] * u.gradient[2];
            v += smoothstep(u.dust[1], u.dust[2], cd[i]) * u.dust[0];
            v *= 1 - u.vignetting + g.vignette * u.vignetting;
            v *= g.corner;
            out[i] = float(v);
        }
        out[3] = 1;
        return out;
    };
}

TEST_F(ShaderFormulas, CrtShowsTheGradientAloneOnABlackFrame) {
    // With no curvature (bend cancels the beat's share, radius 0.5) the
    // picture maps linearly, k = q.y + 0.025 * beat, so the beat picks the
    // height exactly; a small corner scale keeps the mask at 1 everywhere.
    const int w = 9, h = 8, row = 3;
    FloatImage black(w, h, {0, 0, 0, 1});
    Texture frame(black), dust(black);
    const std::pair<double, Vec3> listed[] = {
        {0.25, {1, 1, 1}}, {0.5, {0.75, 0.9, 0.95}}, {0.75, {0.5, 0.8, 0.9}}, {1.0, {0.9375, 1.5, 1.6875}}};
    // For each listed height the beat is chosen so that row 3 sits exactly at k. The bend cancels
    // the beat's share, and the gradient strength is 1 while the frame and dust are black, so the
    // output is the gradient colour alone.
    for (auto [k, colour] : listed) {
        Crt u = plainCrt(w, h);
        u.gradient[2] = 1;
        // Solves k = centre(row, h) + 0.025 * beat for the beat.
        u.beat = float((k - centre(row, h)) / 0.025);
        u.deform[0] = -0.025f * u.beat;
        u.deform[1] = 0.5f;
        u.corner[0] = -1.5f;
        const FloatImage out = runCrt(frame.id, dust.id, w, h, u);
        for (int x = 0; x < w; ++x) {
            EXPECT_NEAR(out.at(x, row)[0], colour.x, 1e-5) << "k " << k << " x " << x;
            EXPECT_NEAR(out.at(x, row)[1], colour.y, 1e-5) << "k " << k << " x " << x;
            EXPECT_NEAR(out.at(x, row)[2], colour.z, 1e-5) << "k " << k << " x " << x;
        }
    }
}

TEST_F(ShaderFormulas, CrtScreenCentreSamplesTheFrameCentre) {
    const int w = 65, h = 49;  // odd, so that a pixel centre lies on the screen centre
    FloatImage picture = randomImage(w, h, 11, 0.1f, 1.0f);
    Texture frame(picture), dust(FloatImage(w, h, {0, 0, 0, 1}));
    const Rgba middle = picture.at(w / 2, h / 2);
    // Without aberration all five displaced samples are the centre sample,
    // which therefore counts twice; vignetting multiplies by 2.25 there.
    for (float vignetting : {0.0f, 1.0f}) {
        Crt u = plainCrt(w, h);
        u.vignetting = vignetting;
        const FloatImage out = runCrt(frame.id, dust.id, w, h, u);
        // In the plain setting each channel is the centre sample twice. A vignetting amount of 1
        // multiplies by 2.25 at the centre.
        const float factor = 2 * (vignetting ? 2.25f : 1.0f);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.at(w / 2, h / 2)[c], middle[c] * factor, 1e-5) << c;
    }
}

TEST_F(ShaderFormulas, CrtMatchesItsFormulaEverywhere) {
    const int w = 65, h = 49;
    FloatImage picture = randomImage(w, h, 12, 0.0f, 1.0f);
    FloatImage dustPicture = randomImage(w, h, 13, 0.0f, 1.0f);
    Texture frame(picture), dust(dustPicture);
    // Moves the ratio, ghosts, gradient, dust, vignetting, aberration, moire, scanlines, corner
    // and beat all away from production.
    Crt other = productionCrt(w, h);
    float ratio[2] = {2, 0.5f}, ghost1[4] = {0.03f, -0.02f, 0.1f, -0.5f}, ghost2[4] = {-0.01f, 0.04f, -0.05f, 0.75f};
    std::copy(ratio, ratio + 2, other.ratio);
    std::copy(ghost1, ghost1 + 4, other.ghost1);
    std::copy(ghost2, ghost2 + 4, other.ghost2);
    other.gradient[0] = 0.4f, other.gradient[1] = 0.3f, other.gradient[2] = 0.5f;
    other.dust[0] = 0.3f, other.dust[1] = 0.2f, other.dust[2] = 0.8f;
    other.vignetting = 0.4f;
    other.aberration = 2.5f;
    other.moire[1] = 0.4f, other.moire[2] = 0.1f, other.moire[3] = 0.3f;
    other.scanline[1] = 0.2f, other.scanline[2] = 0.3f, other.scanline[3] = 1.5f;
    other.corner[0] = 0.3f, other.corner[1] = 0.5f, other.corner[2] = 0.9f;
    other.beat = 0.6f;
    Crt beating = productionCrt(w, h);
    beating.beat = 0.7f;
    // No curvature and a corner mask of 1 everywhere: the picture spans only
    // part of the screen, and around it the clamped edge texels show.
    Crt unmasked = productionCrt(w, h);
    unmasked.deform[0] = 0, unmasked.deform[1] = 0.25f;
    unmasked.corner[0] = -1.5f;
    for (const Crt& u : {productionCrt(w, h), beating, other, unmasked}) {
        SCOPED_TRACE(testing::Message() << "beat " << u.beat << ", ratio " << u.ratio[0] << ", deform "
                                        << u.deform[0] << " " << u.deform[1]);
        // 2e-4 allows for the driver's single-precision trigonometry over many terms.
        expectMatchesModel(runCrt(frame.id, dust.id, w, h, u), crtModel(picture, dustPicture, u), 2e-4f);
    }
}

TEST_F(ShaderFormulas, CrtSurroundIsBlackAndNothingIsInfiniteOrNaN) {
    const int w = 65, h = 49;
    FloatImage picture = randomImage(w, h, 14, 0.2f, 1.0f);
    Texture frame(picture), dust(randomImage(w, h, 15, 0.2f, 1.0f));
    // time and sync are non-zero here only to show they produce no infinity or NaN.
    for (float beat : {0.0f, 0.5f, 1.0f}) {
        Crt u = productionCrt(w, h);
        u.beat = beat;
        u.time = 12.5f;
        u.sync = 0.75f;
        const FloatImage out = runCrt(frame.id, dust.id, w, h, u);
        int blackSurround = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(out.at(x, y)[c])) << x << ", " << y;
                const CrtGeometry g = crtGeometry(x, y, w, h, u);
                // Wherever the model's corner mask is exactly 0, the output must be exactly black,
                // and such pixels must make up over a tenth of the screen.
                if (g.corner == 0) {
                    ++blackSurround;
                    EXPECT_EQ(out.at(x, y)[0] + out.at(x, y)[1] + out.at(x, y)[2], 0.0f) << x << ", " << y;
                }
            }
        }
        EXPECT_GT(blackSurround, w * h / 10);
        // The bottom row lies below the picture, where the first gradient
        // segment (k <= 0, a zero span) applies.
        EXPECT_LT(crtGeometry(w / 2, 0, w, h, u).zy + 1, 0.0);
        EXPECT_EQ(out.at(w / 2, 0)[0], 0.0f);
        // On the centre row the picture ends about 0.79 from the middle.
        EXPECT_EQ(out.at(2, h / 2)[1], 0.0f);
    }
}

// --- Raymarched backgrounds --------------------------------------------------

// The backgrounds draw with the window's viewport into a half-size target:
// the target holds the quad's lower-left quarter, one pixel per pixel.
constexpr int windowW = 128, windowH = 96;

struct Background {
    float time, sync, beat;
};

FloatImage runBackground(int fragmentId, Background b) {
    screenWidth = windowW;
    screenHeight = windowH;
    ShaderProgram* program = programFor(fragmentId);
    // The target is half the window in each direction while the viewport covers the whole window,
    // so the target receives the quad's lower-left quarter. The resolution uniform is the window
    // size.
    return runPass(program, targetOfSize(windowW / 2, windowH / 2), [&] {
        program->setUniform2f(program->uniformLocation("resolution"), float(windowW), float(windowH));
        program->setUniform1f(program->uniformLocation("time"), b.time);
        program->setUniform1f(program->uniformLocation("sync"), b.sync);
        program->setUniform1f(program->uniformLocation("beat"), b.beat);
    });
}

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double length(V3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
V3 normalize(V3 a) { return a * (1 / length(a)); }
// The sign follows y, as in GLSL: glslMod(-1, 4) = 3, where fmod gives -1.
double glslMod(double x, double y) { return x - y * std::floor(x / y); }
void rotate(double& a, double& b, double t) {
    // Rotates (a, b) by t radians, counter-clockwise.
    const double ra = std::cos(t) * a - std::sin(t) * b, rb = std::sin(t) * a + std::cos(t) * b;
    a = ra;
    b = rb;
}
double length2(double a, double b) { return std::sqrt(a * a + b * b); }
double boxLength(double a, double b, double size, double halfWidth) {
    // Distance in the (a, b) plane to square bars repeating every size units, each 2 * halfWidth
    // wide, and 0 inside a bar.
    return length2(std::max(std::fabs(glslMod(a, size) - size / 2) - halfWidth, 0.0),
                   std::max(std::fabs(glslMod(b, size) - size / 2) - halfWidth, 0.0));
}

// Screen position of a target pixel: the quad's texture coordinate at that
// window pixel, times 4.
void screenPosition(int x, int y, double& px, double& py) {
    // Target pixel x is window pixel x, so q stays below 0.5 and p runs from -1 up to 1. For x =
    // 63, q = 63.5 / 128, about 0.496, giving px of about 0.984.
    px = -1 + 4 * centre(x, windowW);
    py = -1 + 4 * centre(y, windowH);
}

double terrainScene(V3 p, double time) {
    const double ground = p.y + 1;
    double mountain = 4 + 2 * std::sin(pi * p.x * 0.25) + 2 * std::cos(pi * p.y * 0.25) + 2 * std::sin(pi * p.z * 0.25);
    mountain += 0.5 * std::sin(pi * p.x * 2 + 0.5 * time) + 0.5 * std::cos(pi * p.y * 2 + time) + 0.5 * std::sin(pi * p.z * 2);
    const double pikeWidth = 0.5 * std::cos(pi * p.x * 0.5) + 0.5 * std::sin(pi * p.y * 0.5) + 0.5 * std::cos(pi * p.z * 0.5);
    const double pike = length({glslMod(p.x, 4) - 2, glslMod(p.y, 4) - 2, glslMod(p.z, 4) - 2}) - pikeWidth;
    const double hole = length2(glslMod(p.x, 4) - 2, glslMod(p.z, 4) - 2) - 1.1;
    // The max intersects the ground-plus-mountain field with the negated pike and hole fields,
    // which carve them out.
    return std::max(ground + mountain, std::max(-mountain - pike, -hole));
}

Rgba terrainPixel(int x, int y, Background b) {
    double px, py;
    screenPosition(x, y, px, py);
    const V3 origin = {1, 1, 2 * 0.5 * b.time};
    // The ray direction is widened by the window aspect 128 / 96.
    V3 dir = normalize({px * windowW / windowH, py, 0.75});
    rotate(dir.y, dir.z, 0.375 * pi);
    double t = 0;
    // Takes a fixed 64 steps, each a quarter of the distance, with no early exit, so the model and
    // the shader march the same number of steps.
    for (int i = 0; i < 64; ++i) t += 0.25 * terrainScene(origin + dir * t, b.time);
    const V3 hit = origin + dir * t;
    const double hx = 0.25, hy = -1.25;
    // The normal is formed from three offset samples of the field, not from differences.
    const V3 n = normalize({terrainScene(hit + V3{hx, hy, hx}, b.time), terrainScene(hit + V3{hy, hx, hy}, b.time),
                            terrainScene(hit + V3{hy, hy, hx}, b.time)});
    const double c = (2 * n.x + n.y + n.z) * 0.25;
    const double col = c + 0.0125 * t;
    const double haze[3] = {c + t * (0.25 + 0.125 * std::sin(pi * py * 0.5)),
                            c + t * (0.03125 + 0.125 * std::sin(pi * py * 0.375)), c + 0.0025 * t};
    Rgba out;
    // Everything is scaled by 1 - sync, so a sync of 1 gives black; TerrainIsBlackUnderAFullSync
    // checks that.
    for (int i = 0; i < 3; ++i) out[i] = float((haze[i] * 0.125 + col * col) * (1 - b.sync));
    out[3] = 1;
    return out;
}

double sphereLatticeScene(V3 p) {
    const V3 cell = {glslMod(p.x, 0.25) - 0.125, glslMod(p.y, 0.25) - 0.125, glslMod(p.z, 0.25) - 0.125};
    const double ball = length(cell) - 0.25, hole = length(cell) - 0.15;
    const double pipeX = boxLength(p.y, p.z, 0.0625, 0.021875);
    const double pipeY = boxLength(p.x, p.z, 0.0625, 0.021875);
    const double pipeZ = boxLength(p.x, p.y, 0.0625, 0.021875);
    return std::max(std::max(ball, -hole), std::max(pipeX, std::max(pipeY, pipeZ)));
}

Rgba sphereLatticePixel(int x, int y, Background b) {
    double px, py;
    screenPosition(x, y, px, py);
    const double speed = 0.25 * b.time;
    // The origin circles in x and y and moves along z with time.
    const V3 origin = {0.125 - 0.25 * std::sin(pi * speed * 0.25), 0.125 - 0.25 * std::cos(pi * speed * 0.25), 0.125 * speed};
    V3 vp = normalize({px * windowW / windowH, py, 0.75});
    rotate(vp.y, vp.z, -pi * std::sin(0.5 * speed));
    rotate(vp.z, vp.x, -pi * std::cos(0.5 * speed));
    rotate(vp.x, vp.y, 0.5 * speed);
    double t = 0;
    // Each step advances 0.875 of the distance the field reports.
    for (int i = 0; i < 64; ++i) t += 0.875 * sphereLatticeScene(origin + vp * t);
    const V3 hit = origin + vp * t;
    const double hx = 0.000125, hy = -0.000125;
    const V3 field = {sphereLatticeScene(hit + V3{hx, hy, hy}), sphereLatticeScene(hit + V3{hy, hx, hx}),
                      sphereLatticeScene(hit + V3{hy, hy, hx})};
    if (length(field) == 0) return {0, 0, 0, 1};  // stuck inside a solid
    // Normalising a zero vector would divide by zero, hence the check above.
    const V3 n = normalize(field);
    const double c = (n.x + n.y + n.z) * 0.325;
    const double col[3] = {c * t * 0.0625 + 0.5 * t, c * t * 0.125 + 0.25 * t, c * t * 0.25 + 0.0625 * t};
    Rgba out;
    for (int i = 0; i < 3; ++i) out[i] = float(smoothstep(0.2, 1.0, col[i]) + col[i] + col[i] * col[i]);
    out[3] = 1;
    return out;
}

double barLatticeScene(V3 p) {
    const double w = 0.125 + 0.03125 * (1 + 2 * std::sin(pi * p.z * 2 - pi * 0.5));
    const double barX = boxLength(p.y, p.z, 1, w), barY = boxLength(p.x, p.z, 1, w), barZ = boxLength(p.x, p.y, 1, w);
    const double tubeY = length2(glslMod(p.x, 0.125) - 0.0625, glslMod(p.z, 0.125) - 0.0625) - 0.046875;
    const double tubeZ = length2(glslMod(p.x, 0.125) - 0.0625, glslMod(p.y, 0.125) - 0.0625) - 0.046875;
    // Keeps the bars minus the tubes, negated so the march runs through the open space.
    return -std::min(std::min(std::max(std::max(-barX, -barY), -barZ), tubeY), tubeZ);
}

Rgba barLatticePixel(int x, int y, Background b) {
    double px, py;
    screenPosition(x, y, px, py);
    const double speed = 0.5 * b.time;
    const V3 origin = {0, 0, 4 * std::sin(pi * speed * 0.0625)};
    V3 dir = normalize({px * windowW / windowH, py, 0.75});
    rotate(dir.y, dir.z, 0.5 * pi * std::sin(0.25 * speed));
    rotate(dir.x, dir.y, pi * std::cos(0.25 * speed));
    double t = 0;
    // Takes a fixed 80 steps, each half the distance, again with no early exit.
    for (int i = 0; i < 80; ++i) t += 0.5 * barLatticeScene(origin + dir * t);
    const V3 hit = origin + dir * t;
    const double hx = 0.005, hy = -0.005;
    const V3 field = {barLatticeScene(hit + V3{hx, hy, hy}), barLatticeScene(hit + V3{hy, hx, hx}),
                      barLatticeScene(hit + V3{hy, hy, hx})};
    if (length(field) == 0) return {0, 0, 0, 1};  // stuck inside a solid
    const V3 n = normalize(field);
    // c darkens by 0.025 per unit of distance marched.
    const double c = (2 * n.x + n.y + n.z) * 0.25 - 0.025 * t;
    const double col[3] = {c * t * 0.625 - 0.125 * px, c * t * 0.25 + 0.03125 * t, 0.375 * c + 0.0625 * t + 0.125 * py};
    Rgba out;
    for (int i = 0; i < 3; ++i) out[i] = float(col[i] * col[i] + smoothstep(0.4, 0.7, c));
    out[3] = 1;
    return out;
}

// The mandelbulb-like field of the fractal background.
double fractalMap(V3 p, double time) {
    V3 v = p;
    const V3 c = p;
    double r = 0, d = 2;
    for (int i = 0; i < 16; ++i) {
        r = length(v);
        // An escape beyond r = 2 ends the loop early. d accumulates the running derivative, and
        // log(r) * r / d is the distance estimate returned.
        if (r > 2) break;
        double theta = std::acos(v.z / r);
        double phi = std::atan2(v.y, v.x);
        d = std::pow(r, 14.0) * 14 * d + 128;
        const double zr = std::pow(r, 14 * 0.925);
        theta *= 14;
        phi = 14 * phi + time;
        const V3 shape = {std::sin(theta) * std::cos(phi), std::sin(phi) * std::sin(theta),
                          std::cos(theta) + (std::sin(phi) - std::cos(theta)) * 0.5125};
        v = shape * zr + c + v * -1;
    }
    return std::log(r) * r / d;
}

// Screen position of the fractal: from window coordinates.
double fractalY(int y) { return (4 * (y + 0.5) - windowH) / windowH; }

Rgba fractalPixel(int x, int y, Background b) {
    const double a = 0.625 * pi + 0.5 * pi * std::sin(0.125 * b.time);
    const double orbit = 1.125 + 0.375 * std::cos(0.25 * b.time);
    const V3 position = {orbit * std::sin(a), 1.125, orbit * std::cos(a)};
    const V3 forward = normalize(position * -1);
    const V3 up = normalize({-std::cos(0.125 * b.time), std::sin(0.125 * b.time), 0});
    const V3 side = {forward.y * up.z - forward.z * up.y, forward.z * up.x - forward.x * up.z,
                     forward.x * up.y - forward.y * up.x};
    // px uses window coordinates, from (2 - 128) / 96 at x = 0 towards 1.33. py comes from
    // fractalY in the same way.
    const double px = (4 * (x + 0.5) - windowW) / windowH, py = fractalY(y);
    const V3 dir = normalize(side * px + up * py + forward);
    V3 ray = position;
    double total = 0, m = 0;
    // Takes up to 128 steps, with m growing by 0.025 per step including the last. The march stops
    // on d < 0.0005, or when the total passes 32, which is then clamped to 32.
    for (int i = 0; i < 128; ++i) {
        const double d = fractalMap(ray, b.time);
        total += d;
        ray = ray + dir * d;
        m += 0.025;
        if (d < 0.0005) break;
        if (total > 32) {
            total = 32;
            break;
        }
    }
    // Green is 0.25 * m, so the step count can be read back from the output;
    // FractalColourFollowsTotalDistanceAndStepCount relies on that.
    return {float((0.025 * total - 0.625 * py) * m), float(0.25 * m), float((0.375 - 0.125 * total) * m), 1};
}

// Most pixels agree to single precision; a few, where the march grazes a
// surface, drift a little further. No pixel may be infinite or NaN.
void expectCloseToModel(const FloatImage& out, Rgba (*model)(int, int, Background), Background b,
                        double closeShare, double tolerance) {
    // Counts pixels within 1e-4 on every channel and requires closeShare of them, with the worst
    // error at most tolerance. A non-finite value stops the check at once.
    int close = 0;
    double worst = 0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const Rgba m = model(x, y, b);
            double error = 0;
            for (int c = 0; c < 4; ++c) {
                ASSERT_TRUE(std::isfinite(out.at(x, y)[c])) << x << ", " << y;
                error = std::max(error, double(std::fabs(out.at(x, y)[c] - m[c])));
            }
            worst = std::max(worst, error);
            if (error <= 1e-4) ++close;
        }
    }
    EXPECT_GE(close, closeShare * out.width * out.height) << "pixels within 1e-4 of the formula";
    EXPECT_LE(worst, tolerance) << "largest difference from the formula";
}

struct BackgroundCase {
    const char* name;
    int fragmentId;
    Rgba (*model)(int, int, Background);
    bool readsSync;
};

// Only terrain reads the sync, matching backgroundUniforms(true) in the shader catalogue.
const BackgroundCase backgrounds[] = {
    {"terrain", 362, terrainPixel, true},
    {"sphere lattice", 369, sphereLatticePixel, false},
    {"fractal", 372, fractalPixel, false},
    {"bar lattice", 377, barLatticePixel, false},
};

TEST_F(ShaderFormulas, BackgroundsMarchTheirDistanceFields) {
    for (const BackgroundCase& c : backgrounds) {
        // Three frames: the start, one with a sync, and one with a beat.
        for (Background b : {Background{0, 0, 0}, Background{3.7f, 0.25f, 0}, Background{20, 0, 0.5f}}) {
            SCOPED_TRACE(testing::Message() << c.name << " at time " << b.time << ", sync " << b.sync);
            // The fractal's march stops on thresholds: in single precision
            // a ray may stop some steps earlier or later than in double.
            const bool thresholds = c.fragmentId == 372;
            // The fractal is held to 75% of pixels close and a worst error of 16; the others to
            // 98% and 0.01.
            expectCloseToModel(runBackground(c.fragmentId, b), c.model, b, thresholds ? 0.75 : 0.98,
                               thresholds ? 16.0 : 0.01);
        }
    }
}

TEST_F(ShaderFormulas, TerrainIsBlackUnderAFullSync) {
    // Same time, sync 0 against sync 1. The brightness check below shows the black is not just an
    // empty scene.
    const FloatImage lit = runBackground(362, {2.5f, 0, 0});
    const FloatImage dark = runBackground(362, {2.5f, 1, 0});
    float brightest = 0;
    for (int y = 0; y < dark.height; ++y) {
        for (int x = 0; x < dark.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(dark.at(x, y)[c], 0.0f) << x << ", " << y;
                brightest = std::max(brightest, lit.at(x, y)[c]);
            }
            EXPECT_EQ(dark.at(x, y)[3], 1.0f);
        }
    }
    EXPECT_GT(brightest, 0.1f) << "without the sync the terrain shows";
}

TEST_F(ShaderFormulas, BackgroundsIgnoreTheBeatAndAllButTerrainTheSync) {
    for (const BackgroundCase& c : backgrounds) {
        SCOPED_TRACE(c.name);
        const FloatImage plain = runBackground(c.fragmentId, {5.5f, 0, 0});
        // The images must be equal bit for bit. Running the same frame twice rules out differences
        // from run to run.
        EXPECT_EQ(runBackground(c.fragmentId, {5.5f, 0, 1}).rgba, plain.rgba) << "beat";
        EXPECT_EQ(runBackground(c.fragmentId, {5.5f, 0, 0}).rgba, plain.rgba) << "the same frame twice";
        if (!c.readsSync) {
            EXPECT_EQ(runBackground(c.fragmentId, {5.5f, 1, 0}).rgba, plain.rgba) << "sync";
        }
    }
}

TEST_F(ShaderFormulas, FractalColourFollowsTotalDistanceAndStepCount) {
    // Green gives the step count m, blue then the total distance; red must
    // agree with both and with the screen row. Rays that escape stop at 32.
    for (float time : {0.0f, 9.0f}) {
        const FloatImage out = runBackground(372, {time, 0, 0});
        int escaped = 0, stopped = 0;
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) {
                const Rgba c = out.at(x, y);
                // m must be a whole number of 0.025 steps, between 1 and 128 steps.
                const double m = c[1] / 0.25;
                ASSERT_NEAR(m / 0.025, std::round(m / 0.025), 1e-3) << x << ", " << y;
                ASSERT_GE(m, 0.025);
                ASSERT_LE(m, 128 * 0.025 + 1e-4);
                // Inverts blue = (0.375 - 0.125 * total) * m to recover the total.
                const double total = (0.375 - c[2] / m) / 0.125;
                ASSERT_LE(total, 32 + 1e-3);
                EXPECT_NEAR(c[0], (0.025 * total - 0.625 * fractalY(y)) * m, 1e-4) << x << ", " << y;
                // Escaped rays have a total of 32, giving red (0.8 - 0.625 * py) * m and blue
                // (0.375 - 4) * m = -3.625 * m.
                if (total > 32 - 1e-3) {
                    ++escaped;
                    EXPECT_NEAR(c[0], (0.8 - 0.625 * fractalY(y)) * m, 1e-4);
                    EXPECT_NEAR(c[2], -3.625 * m, 1e-4);
                } else {
                    ++stopped;
                }
            }
        }
        // Both escaped and stopped rays must occur at each time, or the checks above would cover
        // only one branch.
        EXPECT_GT(escaped, 0) << "time " << time;
        EXPECT_GT(stopped, 0) << "time " << time;
    }
}

}  // namespace
