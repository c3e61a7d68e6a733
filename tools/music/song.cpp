// The Cinderveil track: arrangement, mix and master.
//
// Usage: make_music <output.wav> [--report]
// (--report prints every bus's level per bar and the master's levels)
//
// Time is counted in sixteenth-note steps at 140 beats a minute; the show
// counts in bars of 32 steps (3.428571 s). Every section below starts on
// the show bar where its scene starts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/music/dsp.h"
#include "tools/music/instruments.h"
#include "tools/music/master.h"

using namespace music;

namespace {

constexpr double showBar = stepsPerShowBar;
constexpr double totalSteps = 20 * showBar;

// Section starts, in steps.
constexpr double introStart = 0 * showBar;
constexpr double buildStart = 2 * showBar;      // "THE EVIL FORCES ARE BACK AGAIN"
constexpr double hitStart = 2.75 * showBar;     // "TO KICK YOUR ASS"
constexpr double dropStart = 3 * showBar;       // title
constexpr double logoStart = 5 * showBar;
constexpr double latticeStart = 7 * showBar;
constexpr double dubstepStart = 9 * showBar;    // "DUBSTEP MY ASS"
constexpr double fractalStart = 11 * showBar;
constexpr double finalStart = 13 * showBar;     // second half of the fractal scene
constexpr double creditsStart = 15 * showBar;
constexpr double crashStart = 15.75 * showBar;
constexpr double outroStart = 16.75 * showBar;  // the show stops the music here

struct Chord {
  double bassRoot;  // wobble and sub pitch
  std::vector<double> pad;
  std::vector<double> arpeggio;
};

// F minor, i - VI - iv - V7, one chord per 4/4 measure.
const Chord fMinor{29, {53, 60, 63, 65, 68}, {65, 68, 72, 75}};
const Chord dFlatMajor{37, {49, 56, 60, 65, 68}, {61, 65, 68, 72}};
const Chord bFlatMinor{34, {46, 53, 58, 61, 65}, {58, 61, 65, 70}};
const Chord cMajor{36, {48, 55, 60, 64, 67}, {60, 64, 67, 70}};
const Chord* const progression[4] = {&fMinor, &dFlatMajor, &bFlatMinor, &cMajor};

// One wobble gesture within a measure: offset and length in steps, interval
// above the chord's bass root, filter sweeps per beat.
struct Gesture {
  double offset;
  double length;
  double interval;
  double lfoPerBeat;
};

using Pattern = std::vector<Gesture>;

// Quarter and eighth wobbles, a stutter, an octave jump and triplets.
const Pattern dropEven{{0, 4, 0, 2}, {4, 4, 0, 1}, {8, 2, 0, 4}, {10, 2, 12, 4}, {12, 4, 0, 3}};
const Pattern dropOdd{{0, 3, 0, 4.0 / 3.0}, {3, 3, 0, 4.0 / 3.0}, {6, 2, 12, 0}, {8, 4, 0, 2}, {12, 2, 7, 4}, {14, 2, 0, 8}};
const Pattern logoEven{{0, 2, 0, 0}, {2, 6, 0, 3}, {8, 4, 0, 1.5}, {12, 2, 12, 6}, {14, 2, 0, 6}};
const Pattern logoOdd{{0, 6, 0, 1.5}, {6, 2, 0, 4}, {8, 2, 12, 0}, {10, 2, 0, 0}, {12, 4, 0, 6}};
const Pattern heavyEven{{0, 4, 0, 3}, {4, 2, 0, 6}, {6, 2, 12, 6}, {8, 4, 0, 4}, {12, 2, 7, 8}, {14, 2, 0, 6}};
const Pattern heavyOdd{{0, 2, 0, 4}, {2, 2, 12, 4}, {4, 4, 0, 6}, {8, 3, 0, 4.0 / 3.0}, {11, 3, 0, 4.0 / 3.0}, {14, 2, 12, 8}};

// The theme: four measures over the progression, played by the lead.
const std::vector<Note> theme{
    {0, 3, 72}, {3, 3, 75}, {6, 2, 77}, {8, 2, 75}, {10, 2, 72}, {12, 4, 68},
    {16, 3, 73}, {19, 3, 72}, {22, 2, 68}, {24, 4, 65}, {28, 2, 68}, {30, 2, 70},
    {32, 3, 70}, {35, 3, 73}, {38, 4, 77}, {42, 2, 75}, {44, 2, 73}, {46, 2, 72},
    {48, 4, 72}, {52, 2, 67}, {54, 2, 72}, {56, 4, 76}, {60, 4, 79},
};

struct Parts {
  std::vector<std::pair<double, double>> kicks;  // step, gain
  std::vector<std::pair<double, double>> snares;  // step, gain
  struct Hat {
    double step;
    double gain;
    bool open;
  };
  std::vector<Hat> hats;
  std::vector<double> crashes;
  std::vector<WobbleNote> wobble;
  std::vector<Note> sub;
  std::vector<Note> pad;
  std::vector<Note> lead;
  std::vector<Note> pluck;
  std::vector<Note> stabs;
};

void addWobbleMeasure(Parts& parts, double measureStart, const Chord& chord, const Pattern& pattern,
                      double drive) {
  for (const Gesture& g : pattern) {
    // The wobble sits an octave above the sub, so its growl lands in the mids.
    parts.wobble.push_back({measureStart + g.offset, g.length, chord.bassRoot + 12 + g.interval, g.lfoPerBeat, drive});
  }
  // The sub holds the root under the whole measure.
  parts.sub.push_back({measureStart, 16, chord.bassRoot});
}

void addPadChord(Parts& parts, double start, double length, const Chord& chord, double velocity) {
  for (double pitch : chord.pad) parts.pad.push_back({start, length, pitch, velocity});
}

void addArpeggio(Parts& parts, double start, double length, const Chord& chord, double velocity) {
  const int order[8] = {0, 1, 2, 3, 2, 1, 3, 1};
  for (int s = 0; s < static_cast<int>(length); ++s) {
    const double accent = s % 4 == 0 ? 1.0 : 0.7;
    parts.pluck.push_back({start + s, 1, chord.arpeggio[order[s % 8]] + (s % 16 >= 8 ? 12 : 0), velocity * accent});
  }
}

// Half-time drums of a drop measure; `density` 0 is the plain groove,
// 1 adds sixteenth hats and ghost kicks.
void addDropDrums(Parts& parts, double measureStart, int measureInSection, int density, bool lastOfSection) {
  parts.kicks.push_back({measureStart, 1.0});
  parts.kicks.push_back({measureStart + 10, 0.9});
  if (measureInSection % 2 == 1) parts.kicks.push_back({measureStart + 7, 0.8});
  if (density > 0) parts.kicks.push_back({measureStart + 3, 0.7});
  parts.snares.push_back({measureStart + 8, 1.0});
  if (lastOfSection) {
    for (int s = 12; s < 16; ++s) parts.snares.push_back({measureStart + s, 0.45 + 0.1 * (s - 12)});
  } else if (measureInSection % 2 == 1) {
    parts.snares.push_back({measureStart + 15, 0.35});
  }
  const double hatStep = density > 0 ? 1 : 2;
  for (double s = 0; s < 16; s += hatStep) {
    const bool open = static_cast<int>(s) % 8 == 6;
    const double gain = static_cast<int>(s) % 4 == 2 ? 1.0 : 0.6;
    parts.hats.push_back({measureStart + s, gain, open});
  }
}

Parts arrange() {
  Parts parts;

  // Intro: a dark pad opening slowly, a low drone, hats and an arpeggio creep in.
  for (int m = 0; m < 4; ++m) {
    const double start = introStart + 16 * m;
    const Chord& chord = *progression[m];
    addPadChord(parts, start, 16, chord, 0.55);
    parts.sub.push_back({start, 16, chord.bassRoot, 0.25});
    if (m >= 1)
      for (int s = 2; s < 16; s += 4) parts.hats.push_back({start + s, 0.35, false});
    if (m >= 2) {
      addArpeggio(parts, start, 16, chord, 0.5);
      parts.kicks.push_back({start, 0.5});
    }
  }

  // Build: dominant pedal, four-on-the-floor kicks and a snare roll that doubles its rate.
  addPadChord(parts, buildStart, 24, cMajor, 0.55);
  parts.sub.push_back({buildStart, 24, 36, 0.5});
  for (double s = 0; s < 24; s += 4) parts.kicks.push_back({buildStart + s, 0.5 + 0.3 * s / 24.0});
  for (double s = 0; s < 24;) {
    const double gain = 0.15 + 0.3 * s / 24.0;
    parts.snares.push_back({buildStart + s, gain});
    s += s < 8 ? 2.0 : s < 16 ? 1.0 : 0.5;
  }
  addArpeggio(parts, buildStart, 24, cMajor, 0.6);

  // The hit, then a breath before the drop.
  parts.kicks.push_back({hitStart, 1.0});
  for (double pitch : {41.0, 53.0, 56.0, 60.0, 65.0}) parts.stabs.push_back({hitStart, 6, pitch, 1.6});

  // The drops: six two-bar sections of four measures each.
  struct Section {
    double start;
    const Pattern* even;
    const Pattern* odd;
    double drive;
    int drumDensity;
    bool lead;
    bool stabs;
  };
  const Section sections[] = {
      {dropStart, &dropEven, &dropOdd, 1.0, 0, false, false},
      {logoStart, &logoEven, &logoOdd, 1.1, 0, false, true},
      {latticeStart, &dropEven, &logoOdd, 1.1, 0, true, false},
      {dubstepStart, &heavyEven, &heavyOdd, 1.6, 1, false, true},
      {finalStart, &heavyEven, &dropOdd, 1.4, 1, true, false},
  };
  for (const Section& section : sections) {
    parts.crashes.push_back(section.start);
    for (int m = 0; m < 4; ++m) {
      const double start = section.start + 16 * m;
      const Chord& chord = *progression[m];
      addWobbleMeasure(parts, start, chord, m % 2 == 0 ? *section.even : *section.odd, section.drive);
      addDropDrums(parts, start, m, section.drumDensity, m == 3);
      addPadChord(parts, start, 16, chord, 0.45);
      if (section.stabs)
        for (double offset : {3.0, 11.0})
          for (double pitch : chord.pad) parts.stabs.push_back({start + offset, 2, pitch, 0.55});
    }
    if (section.lead)
      for (const Note& note : theme) parts.lead.push_back({section.start + note.startStep, note.lengthSteps, note.pitch});
  }

  // Fractal, first half: the wobble rests; arpeggio, pad and a sparse beat.
  parts.crashes.push_back(fractalStart);
  for (int m = 0; m < 4; ++m) {
    const double start = fractalStart + 16 * m;
    const Chord& chord = *progression[m];
    addPadChord(parts, start, 16, chord, 0.7);
    addArpeggio(parts, start, 16, chord, 0.9);
    parts.sub.push_back({start, 16, chord.bassRoot, 0.8});
    parts.kicks.push_back({start, 0.9});
    if (m % 2 == 1) parts.kicks.push_back({start + 10, 0.8});
    parts.snares.push_back({start + 8, 0.9});
    for (int s = 0; s < 16; s += 2) parts.hats.push_back({start + s, s % 4 == 2 ? 0.9 : 0.5, false});
  }
  for (const Note& note : theme)
    parts.lead.push_back({fractalStart + 32 + note.startStep / 2.0, note.lengthSteps / 2.0, note.pitch + 12, 0.7});

  // Credits: the drums fall away; the theme over the last two chords.
  addPadChord(parts, creditsStart, 16, dFlatMajor, 1.0);
  addPadChord(parts, creditsStart + 16, 8, cMajor, 1.0);
  parts.sub.push_back({creditsStart, 16, 37, 0.6});
  parts.sub.push_back({creditsStart + 16, 8, 36, 0.6});
  parts.crashes.push_back(creditsStart);
  parts.kicks.push_back({creditsStart, 1.0});
  for (const Note& note : {Note{0, 6, 77}, Note{6, 6, 75}, Note{12, 4, 73}, Note{16, 4, 72}, Note{20, 4, 71}})
    parts.lead.push_back({creditsStart + note.startStep, note.lengthSteps, note.pitch, 0.9});
  for (double s = 16; s < 24; s += 0.5) parts.snares.push_back({creditsStart + s, 0.25 + 0.6 * (s - 16) / 8});

  // The crash: a final kick into the machine falling over (see fx below).
  parts.kicks.push_back({crashStart, 1.0});

  // After the show has stopped the music: the pad fades on F minor.
  addPadChord(parts, outroStart, 56, fMinor, 0.4);
  parts.sub.push_back({outroStart, 48, 29, 0.3});

  std::sort(parts.wobble.begin(), parts.wobble.end(),
            [](const WobbleNote& a, const WobbleNote& b) { return a.startStep < b.startStep; });
  std::sort(parts.lead.begin(), parts.lead.end(),
            [](const Note& a, const Note& b) { return a.startStep < b.startStep; });
  return parts;
}

// Pad brightness over the whole track.
double padCutoff(std::size_t sample) {
  const double step = static_cast<double>(sample) / samplesPerStep;
  auto ramp = [](double x, double from, double to) { return from * std::pow(to / from, std::clamp(x, 0.0, 1.0)); };
  if (step < buildStart) return ramp(step / buildStart, 300.0, 1600.0);
  if (step < hitStart) return ramp((step - buildStart) / (hitStart - buildStart), 900.0, 7000.0);
  if (step < fractalStart) return 1400.0;
  if (step < finalStart) return ramp((step - fractalStart) / (finalStart - fractalStart), 800.0, 4000.0);
  if (step < creditsStart) return 1600.0;
  if (step < crashStart) return ramp((step - creditsStart) / (crashStart - creditsStart), 4000.0, 900.0);
  if (step < outroStart) return 700.0;
  return ramp((step - outroStart) / (totalSteps - outroStart - 16), 900.0, 120.0);
}

// Side-chain gain: every kick (and, less, every snare) pushes the bus down.
std::vector<float> duckingCurve(const Parts& parts, std::size_t frames, double kickDepth, double snareDepth) {
  std::vector<float> gain(frames, 1.0f);
  const std::size_t recovery = static_cast<std::size_t>(0.2 * sampleRate);
  auto dip = [&](double step, double depth) {
    const std::size_t start = stepToSample(step);
    for (std::size_t i = 0; i < recovery && start + i < frames; ++i) {
      const double x = 1.0 - static_cast<double>(i) / recovery;
      const float value = static_cast<float>(1.0 - depth * x * x);
      gain[start + i] = std::min(gain[start + i], value);
    }
  };
  for (const auto& kick : parts.kicks) dip(kick.first, kickDepth * kick.second);
  for (const auto& snare : parts.snares) dip(snare.first, snareDepth * snare.second);
  return gain;
}

double barRmsDb(const Stereo& bus, int bar) {
  const std::size_t start = stepToSample(bar * showBar);
  const std::size_t end = std::min(bus.size(), stepToSample((bar + 1) * showBar));
  double sum = 0.0;
  for (std::size_t i = start; i < end; ++i)
    sum += 0.5 * (bus.left[i] * bus.left[i] + bus.right[i] * bus.right[i]);
  return 10.0 * std::log10(sum / static_cast<double>(end - start) + 1e-12);
}

double loudestBarRms(const Stereo& mix) {
  const std::size_t barFrames = stepToSample(showBar);
  double loudest = 0.0;
  for (std::size_t start = 0; start + barFrames <= mix.size(); start += barFrames) {
    double sum = 0.0;
    for (std::size_t i = start; i < start + barFrames; ++i)
      sum += 0.5 * (mix.left[i] * mix.left[i] + mix.right[i] * mix.right[i]);
    loudest = std::max(loudest, std::sqrt(sum / barFrames));
  }
  return loudest;
}

void scaleLoudestBarTo(Stereo& mix, double decibels) {
  const double gain = decibelsToGain(decibels) / loudestBarRms(mix);
  for (std::size_t i = 0; i < mix.size(); ++i) {
    mix.left[i] = static_cast<float>(mix.left[i] * gain);
    mix.right[i] = static_cast<float>(mix.right[i] * gain);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--report")) {
    std::fprintf(stderr, "usage: %s output.wav [--report]\n", argv[0]);
    return 2;
  }
  const bool report = argc == 3;
  const std::size_t frames = stepToSample(totalSteps);
  const Parts parts = arrange();
  Noise noise(0xc1d3u);

  Stereo kick(frames), snare(frames), hats(frames), cymbals(frames);
  for (const auto& [step, gain] : parts.kicks) addKick(kick, step, gain);
  for (const auto& [step, gain] : parts.snares) addSnare(snare, step, gain, noise);
  for (std::size_t i = 0; i < parts.hats.size(); ++i) {
    const auto& hat = parts.hats[i];
    addHat(hats, hat.step, hat.gain, hat.open, i % 2 == 0 ? -0.3 : 0.3, noise);
  }
  for (double step : parts.crashes) addCrash(cymbals, step, 1.0, noise);

  Stereo wobble(frames), sub(frames), pad(frames), lead(frames), pluck(frames), stabs(frames), fx(frames);
  renderWobble(wobble, parts.wobble);
  renderSub(sub, parts.sub);
  renderPad(pad, parts.pad, padCutoff);
  renderLead(lead, parts.lead);
  renderPluck(pluck, parts.pluck);
  renderStab(stabs, parts.stabs);

  addReverseCrash(fx, buildStart, 16, 0.6, noise);
  addRiser(fx, buildStart, hitStart - buildStart, 0.45, noise);
  addImpact(fx, hitStart, 1.8, noise);
  addReverseCrash(fx, dropStart, 8, 0.9, noise);
  addReverseCrash(fx, dubstepStart, 8, 0.7, noise);
  addReverseCrash(fx, finalStart, 8, 0.7, noise);
  addRiser(fx, creditsStart + 8, crashStart - creditsStart - 8, 0.5, noise);
  addImpact(fx, crashStart, 1.8, noise);
  addPowerDown(fx, crashStart + 12, outroStart - crashStart - 12, 1.6, noise);

  const std::vector<float> bassDuck = duckingCurve(parts, frames, 0.75, 0.35);
  const std::vector<float> musicDuck = duckingCurve(parts, frames, 0.45, 0.2);
  applyGain(wobble, bassDuck);
  applyGain(sub, bassDuck);
  applyGain(pad, musicDuck);
  applyGain(pluck, musicDuck);

  // The crash: the last drop's snare and wobble hang in a loop, as a sound
  // chip does when the machine under it has died, before the power goes.
  Stereo groove(frames);
  groove.mix(kick, 0.95);
  groove.mix(snare, 1.8);
  groove.mix(wobble, 0.7);
  groove.mix(sub, 0.32);
  addStuckLoop(fx, groove, finalStart + 16 + 8, crashStart + 1, 15, 2.0, 0.125, 1.5);

  // Sends: a big room for the snare, pad and lead; echoes on lead and arpeggio.
  Stereo roomSend(frames);
  roomSend.mix(snare, 0.5);
  roomSend.mix(pad, 0.3);
  roomSend.mix(lead, 0.25);
  roomSend.mix(pluck, 0.4);
  roomSend.mix(fx, 0.3);
  Stereo echoSend(frames);
  echoSend.mix(lead, 1.0);
  echoSend.mix(pluck, 0.6);
  const Stereo room = Reverb(0.85, 0.45).process(roomSend);
  const Stereo echoes = pingPongDelay(echoSend, 3 * samplesPerStep, 0.45, 3500.0);

  if (report) {
    const std::pair<const char*, const Stereo*> buses[] = {
        {"kick", &kick}, {"snare", &snare}, {"hats", &hats}, {"cymbal", &cymbals}, {"wobble", &wobble},
        {"sub", &sub}, {"pad", &pad}, {"lead", &lead}, {"pluck", &pluck}, {"stabs", &stabs},
        {"fx", &fx}, {"room", &room}, {"echo", &echoes}};
    std::fprintf(stderr, "bar  ");
    for (const auto& bus : buses) std::fprintf(stderr, "%7s", bus.first);
    std::fprintf(stderr, "\n");
    for (int bar = 0; bar < 20; ++bar) {
      std::fprintf(stderr, "%3d  ", bar);
      for (const auto& bus : buses) std::fprintf(stderr, "%7.1f", barRmsDb(*bus.second, bar));
      std::fprintf(stderr, "\n");
    }
    std::fprintf(stderr, "peak ");
    for (const auto& bus : buses) {
      float peak = 0.0f;
      for (std::size_t i = stepToSample(dropStart); i < stepToSample(fractalStart); ++i)
        peak = std::max({peak, std::fabs(bus.second->left[i]), std::fabs(bus.second->right[i])});
      std::fprintf(stderr, "%7.1f", 20.0 * std::log10(peak + 1e-9));
    }
    std::fprintf(stderr, "\n");
  }

  Stereo mix(frames);
  mix.mix(kick, 0.95);
  mix.mix(snare, 1.8);
  mix.mix(hats, 0.3);
  mix.mix(cymbals, 0.2);
  mix.mix(wobble, 0.7);
  mix.mix(sub, 0.32);
  mix.mix(pad, 0.55);
  mix.mix(lead, 0.3);
  mix.mix(pluck, 0.3);
  mix.mix(stabs, 0.2);
  mix.mix(fx, 0.45);
  mix.mix(room, 0.5);
  mix.mix(echoes, 0.2);

  highpass(mix, 22.0);
  // Levels are set relative to the loudest bar, so the thresholds below mean
  // the same whatever the faders above add up to.
  scaleLoudestBarTo(mix, -12.0);
  compress(mix, -17.0, 2.0, 0.015, 0.2);
  scaleLoudestBarTo(mix, -9.5);
  Stereo beforeLimit = mix;
  softClip(mix, -6.0, -2.5);
  // Little above 16 kHz survives the encoder anyway, and what it cuts there
  // (much of it the clipper's) would only come back as overshoot in the
  // decoded peaks.
  lowpass(mix, 16000.0);
  limit(mix, -2.7, 0.004, 0.08);
  if (report) {
    std::fprintf(stderr, "bar   rms dB  peak dB before clipping and limiting, rms dB after\n");
    for (int bar = 0; bar < 20; ++bar) {
      float peak = 0.0f;
      for (std::size_t i = stepToSample(bar * showBar); i < stepToSample((bar + 1) * showBar); ++i)
        peak = std::max({peak, std::fabs(beforeLimit.left[i]), std::fabs(beforeLimit.right[i])});
      std::fprintf(stderr, "%3d  %7.1f %7.1f %7.1f\n", bar, barRmsDb(beforeLimit, bar), 20.0 * std::log10(peak + 1e-9),
                   barRmsDb(mix, bar));
    }
  }

  if (!writeWav(argv[1], mix)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%zu frames written to %s\n", frames, argv[1]);
  return 0;
}
