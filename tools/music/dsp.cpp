/*
 * Implements the music renderer's sound primitives on a fixed 44.1 kHz grid: conversions from
 * steps, notes and decibels, a seeded noise source, band-limited oscillators, a trapezoidal
 * state-variable filter, stereo buffers, and wet-only reverb and ping-pong delay. Oscillators,
 * filters and effects carry state between calls. Each object must therefore be fed one sample
 * after another in time order, with one object per voice or channel.
 */
#include "tools/music/dsp.h"

#include <cmath>

namespace music {

std::size_t stepToSample(double step) {
  // Rounds to the nearest sample. Step 16, one 4/4 bar, gives 16 × 4725 = 75600.
  return static_cast<std::size_t>(std::llround(step * static_cast<double>(samplesPerStep)));
}

// MIDI note 69 is 440 Hz, and every 12 notes double the frequency, so note 57 gives 220 Hz.
double noteToHz(double midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0); }

// Amplitude decibels: 0 dB gives 1, and -6 dB gives about 0.501.
double decibelsToGain(double decibels) { return std::pow(10.0, decibels / 20.0); }

// Under xorshift a zero state stays zero forever, so a seed of 0 is replaced by a fixed nonzero
// constant.
Noise::Noise(std::uint32_t seed) : state(seed != 0 ? seed : 0x9e3779b9u) {}

double Noise::next() {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  // The top 24 bits, times 2 / 2^24, minus 1, spread evenly over [-1, 1) in steps of 2^-23.
  return static_cast<double>(state >> 8) * (2.0 / 16777216.0) - 1.0;
}

namespace {

// Residual that removes the aliasing step of a discontinuity at phase 0.
double polyBlep(double phase, double increment) {
  // Just after the wrap, t runs over [0, 1) and 2t - t² - 1 rises from -1 to 0. Just before it, t
  // runs over (-1, 0] and t² + 2t + 1 falls from 1 to 0. Beyond one increment from the jump, the
  // wave is left as it is.
  if (phase < increment) {
    const double t = phase / increment;
    return t + t - t * t - 1.0;
  }
  if (phase > 1.0 - increment) {
    const double t = (phase - 1.0) / increment;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

// Wraps any start into [0, 1): 1.25 becomes 0.25, and -0.25 becomes 0.75.
Oscillator::Oscillator(double startPhase) : phase(startPhase - std::floor(startPhase)) {}

double Oscillator::advance(double hz) {
  const double increment = hz / sampleRate;
  phase += increment;
  phase -= std::floor(phase);
  return increment;
}

double Oscillator::saw(double hz) {
  const double increment = hz / sampleRate;
  // The value is taken at the current phase and the phase is advanced afterwards, so the first
  // sample sits at startPhase. The plain ramp drops from +1 to -1 at the wrap, and subtracting the
  // residual rounds that drop off.
  const double value = 2.0 * phase - 1.0 - polyBlep(phase, increment);
  advance(hz);
  return value;
}

double Oscillator::pulse(double hz, double width) {
  const double increment = hz / sampleRate;
  double value = phase < width ? 1.0 : -1.0;
  value += polyBlep(phase, increment);
  // Shifting by 1 - width moves the falling edge at phase == width onto phase 0. The same residual
  // then applies there, with the opposite sign.
  double shifted = phase + 1.0 - width;
  shifted -= std::floor(shifted);
  value -= polyBlep(shifted, increment);
  advance(hz);
  return value;
}

double Oscillator::sine(double hz) {
  const double value = std::sin(2.0 * pi * phase);
  advance(hz);
  return value;
}

StateVariableFilter::Outputs StateVariableFilter::process(double input, double cutoffHz, double q) {
  // Cutoff is clamped to between 10 Hz and 0.45 × 44100 = 19845 Hz, which keeps the tangent finite
  // below half the sample rate.
  const double limited = std::fmin(std::fmax(cutoffHz, 10.0), sampleRate * 0.45);
  const double g = std::tan(pi * limited / sampleRate);
  // k is the damping. A q of 0.7071 gives the flat Butterworth response, and a higher q gives a
  // resonant peak.
  const double k = 1.0 / q;
  const double a1 = 1.0 / (1.0 + g * (g + k));
  const double a2 = g * a1;
  const double a3 = g * a2;
  const double v3 = input - state2;
  const double v1 = a1 * state1 + a2 * v3;
  const double v2 = state2 + a2 * state1 + a3 * v3;
  // Each integrator state becomes twice its new output minus its old value, the trapezoidal
  // update.
  state1 = 2.0 * v1 - state1;
  state2 = 2.0 * v2 - state2;
  // The highpass is what remains of the input after the damped band and the low output are taken
  // away.
  return {v2, v1, input - k * v1 - v2};
}

double StateVariableFilter::lowpass(double input, double cutoffHz, double q) {
  return process(input, cutoffHz, q).low;
}

double StateVariableFilter::highpass(double input, double cutoffHz, double q) {
  return process(input, cutoffHz, q).high;
}

double StateVariableFilter::bandpass(double input, double cutoffHz, double q) {
  return process(input, cutoffHz, q).band;
}

Stereo::Stereo(std::size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}

void Stereo::add(std::size_t frame, double leftValue, double rightValue) {
  // Frames past the end are dropped without error, so a hit near the end of the buffer is cut
  // short.
  if (frame >= left.size()) return;
  left[frame] += static_cast<float>(leftValue);
  right[frame] += static_cast<float>(rightValue);
}

void Stereo::addPanned(std::size_t frame, double value, double pan) {
  // Equal-power pan law.
  const double angle = (pan + 1.0) * pi / 4.0;
  add(frame, value * std::cos(angle), value * std::sin(angle));
}

void Stereo::mix(const Stereo& other, double gain) {
  // Mixes only over the length of the shorter buffer.
  for (std::size_t i = 0; i < left.size() && i < other.size(); ++i) {
    left[i] += static_cast<float>(other.left[i] * gain);
    right[i] += static_cast<float>(other.right[i] * gain);
  }
}

Reverb::Reverb(double roomSize, double dampingAmount)
    : feedback(static_cast<float>(roomSize * 0.28 + 0.7)),
      damping(static_cast<float>(dampingAmount * 0.4)) {
  const std::size_t combLengths[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  const std::size_t allPassLengths[] = {556, 441, 341, 225};
  // The right channel's delays are 23 samples longer, so the two channels differ even though both
  // get the same mono input.
  const std::size_t stereoSpread = 23;
  for (std::size_t length : combLengths) {
    combsLeft.push_back({std::vector<float>(length, 0.0f)});
    combsRight.push_back({std::vector<float>(length + stereoSpread, 0.0f)});
  }
  for (std::size_t length : allPassLengths) {
    allPassesLeft.push_back({std::vector<float>(length, 0.0f)});
    allPassesRight.push_back({std::vector<float>(length + stereoSpread, 0.0f)});
  }
}

float Reverb::runChannel(float input, std::vector<Comb>& combs, std::vector<AllPass>& allPasses) {
  float sum = 0.0f;
  for (Comb& comb : combs) {
    const float out = comb.buffer[comb.index];
    // store low-passes the comb's output. Higher damping keeps more of the old value, which dulls
    // each repeat.
    comb.store = out * (1.0f - damping) + comb.store * damping;
    comb.buffer[comb.index] = input + comb.store * feedback;
    comb.index = (comb.index + 1) % comb.buffer.size();
    sum += out;
  }
  for (AllPass& allPass : allPasses) {
    const float delayed = allPass.buffer[allPass.index];
    // All-pass with gain 0.5: it writes the input plus half the delayed sample, and outputs the
    // delayed sample minus the input.
    allPass.buffer[allPass.index] = sum + delayed * 0.5f;
    allPass.index = (allPass.index + 1) % allPass.buffer.size();
    sum = delayed - sum;
  }
  return sum;
}

Stereo Reverb::process(const Stereo& input) {
  Stereo wet(input.size());
  // The input is scaled down because the outputs of eight combs are summed.
  const float inputGain = 0.015f;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const float mono = (input.left[i] + input.right[i]) * inputGain;
    wet.left[i] = runChannel(mono, combsLeft, allPassesLeft);
    wet.right[i] = runChannel(mono, combsRight, allPassesRight);
  }
  return wet;
}

Stereo pingPongDelay(const Stereo& input, std::size_t delaySamples, double feedback,
                     double toneHz) {
  Stereo wet(input.size());
  // delaySamples must be at least 1, since the lines are indexed modulo their size.
  std::vector<double> lineLeft(delaySamples, 0.0), lineRight(delaySamples, 0.0);
  StateVariableFilter toneLeft, toneRight;
  std::size_t index = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const double outLeft = lineLeft[index];
    const double outRight = lineRight[index];
    const double mono = 0.5 * (input.left[i] + input.right[i]);
    // Echoes cross sides each repeat and lose their top end.
    lineLeft[index] = toneLeft.lowpass(mono + outRight * feedback, toneHz);
    lineRight[index] = toneRight.lowpass(outLeft * feedback, toneHz);
    index = (index + 1) % delaySamples;
    wet.left[i] = static_cast<float>(outLeft);
    wet.right[i] = static_cast<float>(outRight);
  }
  return wet;
}

}  // namespace music
