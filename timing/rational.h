// Exact rational numbers for frame rates and show times: a rate such as
// 30000/1001 or a time such as 30.5 is never rounded on its way to a frame
// number.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct Rational {
    int64_t num = 0;
    int64_t den = 1;  // always positive
};

// "60", "29.97", "30000/1001", "0.5"; no sign, no exponent. Nothing for text
// that is not such a number, a zero denominator, or a value too large.
std::optional<Rational> parseRational(const std::string& text);

// The first frame whose show time, frame / rate, is at or after `time`.
int64_t firstFrameAtOrAfter(Rational time, Rational rate);

// The show time of a frame in seconds, as the frame timer would compute it.
double frameSeconds(int64_t frame, Rational rate);

// The sample (at `sampleRate`) nearest to the show time of a frame.
int64_t frameToSample(int64_t frame, Rational rate, int sampleRate);

std::string formatRational(Rational r);
