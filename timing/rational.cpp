/*
 * Parses decimal or fraction text into reduced rationals, and maps show times to frames and frames
 * to samples, multiplying in 128-bit integers. Every parsed part is capped at 2^40.
 */
#include "timing/rational.h"


using Wide = __int128;

// Keeps numbers small enough that products with frame counts stay exact.
constexpr int64_t largestPart = int64_t(1) << 40;

static Rational reduced(Wide num, Wide den) {
    Wide a = num, b = den;
    while (b != 0) {
        Wide t = a % b;
        a = b;
        b = t;
    }
    if (a == 0) a = 1;
    return Rational{static_cast<int64_t>(num / a), static_cast<int64_t>(den / a)};
}

// "29.97" reads as 2997 with scale 100. A second point, any other character, no digits, or a part
// passing 2^40 gives nothing.
static std::optional<Wide> parseDecimal(const std::string& text, Wide& scale) {
    Wide value = 0;
    scale = 1;
    bool digits = false, point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        digits = true;
        value = value * 10 + (c - '0');
        if (point) scale *= 10;
        if (value > largestPart || scale > largestPart) return std::nullopt;
    }
    if (!digits) return std::nullopt;
    return value;
}

std::optional<Rational> parseRational(const std::string& text) {
    size_t slash = text.find('/');
    Wide numScale = 1, denScale = 1;
    auto num = parseDecimal(text.substr(0, slash), numScale);
    if (!num) return std::nullopt;
    Wide den = 1;
    if (slash != std::string::npos) {
        auto d = parseDecimal(text.substr(slash + 1), denScale);
        if (!d || *d == 0) return std::nullopt;
        den = *d;
    }
    // (num / numScale) / (den / denScale)
    Rational r = reduced(*num * denScale, den * numScale);
    if (r.num > largestPart || r.den > largestPart) return std::nullopt;
    return r;
}

// Ceiling division: 0.5 s at 30000/1001 gives 32001/2002, so frame 15, the frame at 0.5005 s.
int64_t firstFrameAtOrAfter(Rational time, Rational rate) {
    // frame * rate.den / rate.num >= time.num / time.den
    Wide top = Wide(time.num) * rate.num;
    Wide bottom = Wide(time.den) * rate.den;
    return static_cast<int64_t>((top + bottom - 1) / bottom);
}

double frameSeconds(int64_t frame, Rational rate) {
    return double(frame) * double(rate.den) / double(rate.num);
}

int64_t frameToSample(int64_t frame, Rational rate, int sampleRate) {
    Wide top = Wide(frame) * rate.den * sampleRate;
    // Adding half the divisor rounds to nearest: frame 1 at 30000/1001 and 44100 Hz is 1471.47
    // samples, which gives 1471.
    return static_cast<int64_t>((2 * top + rate.num) / (2 * Wide(rate.num)));
}

std::string formatRational(Rational r) {
    if (r.den == 1) return std::to_string(r.num);
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}
