// Building blocks of the music renderer: time grid, noise, oscillators,
// filters, stereo buffers and the reverb and delay effects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace music {

constexpr int sampleRate = 44100;
constexpr double pi = 3.14159265358979323846;

// 140 beats a minute puts every sixteenth note on a whole sample (4725), so
// the show's bars (two 4/4 bars, 151200 samples) fall on exact sample counts.
constexpr std::size_t samplesPerStep = 4725;
constexpr int stepsPerBeat = 4;
constexpr int stepsPerMeasure = 16;  // one 4/4 bar
constexpr int stepsPerShowBar = 32;  // the show counts bars of two 4/4 bars
constexpr double beatsPerSecond = 140.0 / 60.0;

// Sample index of a position given in sixteenth-note steps.
std::size_t stepToSample(double step);
double noteToHz(double midiNote);
double decibelsToGain(double decibels);

// Xorshift white noise: the render may depend on nothing but its own code.
class Noise {
public:
  explicit Noise(std::uint32_t seed);
  double next();  // uniform in [-1, 1)

private:
  std::uint32_t state;
};

// Phase accumulator with band-limited (polyBLEP) saw and pulse waves.
class Oscillator {
public:
  explicit Oscillator(double startPhase = 0.0);
  double saw(double hz);
  double pulse(double hz, double width = 0.5);
  double sine(double hz);

private:
  double advance(double hz);
  double phase;
};

// Topology-preserving state-variable filter; safe to modulate every sample.
class StateVariableFilter {
public:
  struct Outputs {
    double low;
    double band;
    double high;
  };
  Outputs process(double input, double cutoffHz, double q);
  double lowpass(double input, double cutoffHz, double q = 0.7071);
  double highpass(double input, double cutoffHz, double q = 0.7071);
  double bandpass(double input, double cutoffHz, double q);

private:
  double state1 = 0.0;
  double state2 = 0.0;
};

struct Stereo {
  explicit Stereo(std::size_t frames);
  std::size_t size() const { return left.size(); }
  void add(std::size_t frame, double leftValue, double rightValue);
  void addPanned(std::size_t frame, double value, double pan);  // pan -1..1
  void mix(const Stereo& other, double gain);
  std::vector<float> left;
  std::vector<float> right;
};

// Freeverb-style room: parallel damped combs, then series all-passes.
class Reverb {
public:
  Reverb(double roomSize, double damping);
  // Returns only the wet signal.
  Stereo process(const Stereo& input);

private:
  struct Comb {
    std::vector<float> buffer;
    std::size_t index = 0;
    float store = 0.0f;
  };
  struct AllPass {
    std::vector<float> buffer;
    std::size_t index = 0;
  };
  float runChannel(float input, std::vector<Comb>& combs, std::vector<AllPass>& allPasses);
  float feedback;
  float damping;
  std::vector<Comb> combsLeft, combsRight;
  std::vector<AllPass> allPassesLeft, allPassesRight;
};

// Ping-pong echo; returns only the wet signal.
Stereo pingPongDelay(const Stereo& input, std::size_t delaySamples, double feedback,
                     double toneHz);

}  // namespace music
