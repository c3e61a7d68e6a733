/*
 * Synthesizes the music's drums, effects and melodic parts by adding samples into a caller's
 * Stereo buffer at the sample positions of their steps, so parts and hits sum together and
 * anything past the buffer's end is dropped. Each drum or effect call builds its own oscillators
 * and filters for one hit. Calls that take a Noise draw from it in order, so the same calls in the
 * same order give the same sound. The wobble, sub and lead parts keep one set of oscillators and
 * filters across all their notes and rely on monophonicSpans so that no two notes drive that state
 * at once; pad, pluck and stab give every note its own.
 */
#include "tools/music/instruments.h"

#include <algorithm>
#include <cmath>

namespace music {

namespace {

double secondsAt(std::size_t sampleOffset) {
  return static_cast<double>(sampleOffset) / sampleRate;
}

std::size_t secondsToSamples(double seconds) {
  // Rounds to the nearest sample, so 0.02 s gives 882 samples.
  return static_cast<std::size_t>(std::llround(seconds * sampleRate));
}

// Linear fade over the last few milliseconds so that no hit ends on a step.
double tailFade(double t, double length, double fadeSeconds = 0.02) {
  // For example, with a length of 0.5 and a fade of 0.06, the gain at t = 0.47 is 0.03 / 0.06 =
  // 0.5, and it is 0 from t = 0.5 on.
  const double remaining = length - t;
  return remaining >= fadeSeconds ? 1.0 : std::max(0.0, remaining / fadeSeconds);
}

double attackRelease(double t, double length, double attack, double release) {
  // With an attack of 0, t < attack is never true, so a legato note starts at full gain without
  // dividing by zero. The release starts after the held length: with a release of 0.02, the gain
  // at length + 0.01 is 0.5.
  double gain = t < attack ? t / attack : 1.0;
  if (t > length) gain *= std::max(0.0, 1.0 - (t - length) / release);
  return gain;
}

// Where each note of a one-voice part sounds: to the end of its release,
// but never into the next note, which takes over the same oscillators and
// filters. A note that follows another without a gap starts without attack.
struct Span {
  std::size_t start;
  // Samples to render: the held length plus the release, cut short at the next note's start.
  std::size_t length;  // samples to render
  double seconds;      // held length, before the release
  // Set when the previous note's held end reaches this note's start, so the attack is skipped.
  bool legato;
};

// Notes must come in order of start step, since each length is clipped to the next start minus
// this one. With a release of 0.02 s, a note at step 0 lasting 4 steps holds 18900 samples; adding
// 882 samples of release gives 19782. A next note at step 4 clips that to 18900, and that next
// note is then legato.
template <typename NoteType>
std::vector<Span> monophonicSpans(const std::vector<NoteType>& notes, double release) {
  std::vector<Span> spans;
  for (std::size_t k = 0; k < notes.size(); ++k) {
    const std::size_t start = stepToSample(notes[k].startStep);
    const std::size_t held = stepToSample(notes[k].lengthSteps);
    std::size_t length = held + secondsToSamples(release);
    if (k + 1 < notes.size()) length = std::min(length, stepToSample(notes[k + 1].startStep) - start);
    // The previous note's held end is added in steps and then converted, so it rounds the same way
    // as the next note's start.
    const bool legato = k > 0 && stepToSample(notes[k - 1].startStep + notes[k - 1].lengthSteps) >= start;
    spans.push_back({start, length, static_cast<double>(held) / sampleRate, legato});
  }
  return spans;
}

// The cymbal sound shared by the crash and its reversed swell.
Stereo crashSound(double seconds, Noise& noise) {
  const std::size_t length = secondsToSamples(seconds);
  Stereo sound(length);
  // Inharmonic square partials give the metal; noise gives the wash.
  const double partials[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  std::vector<Oscillator> metal;
  // Start phases of 0, 0.17, ... 0.85 keep the partials from starting in line with each other.
  for (int i = 0; i < 6; ++i) metal.emplace_back(0.17 * i);
  StateVariableFilter washLeft, washRight, metalFilter, bodyLeft, bodyRight;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = secondsAt(i);
    double ring = 0.0;
    for (int p = 0; p < 6; ++p) ring += metal[p].pulse(partials[p] * 2.7);
    ring = metalFilter.bandpass(ring / 6.0, 8500.0, 1.2);
    // A 2 ms rise, an exponential decay with a 0.8 s time constant, and a 0.3 s fade at the end.
    const double envelope = std::exp(-t / 0.8) * std::min(1.0, t / 0.002) * tailFade(t, seconds, 0.3);
    // Four noise draws per sample give independent left and right washes, and they advance the
    // shared noise by four times the length.
    const double left = washLeft.highpass(noise.next(), 4500.0) +
                        0.3 * bodyLeft.bandpass(noise.next(), 2500.0, 1.0);
    const double right = washRight.highpass(noise.next(), 4500.0) +
                         0.3 * bodyRight.bandpass(noise.next(), 2500.0, 1.0);
    sound.left[i] = static_cast<float>((left * 0.7 + ring * 0.8) * envelope);
    sound.right[i] = static_cast<float>((right * 0.7 + ring * 0.8) * envelope);
  }
  return sound;
}

}  // namespace

void addKick(Stereo& out, double step, double gain) {
  const std::size_t start = stepToSample(step);
  const double seconds = 0.5;
  const std::size_t length = secondsToSamples(seconds);
  double phase = 0.0;
  StateVariableFilter clickFilter;
  // A fixed seed, apart from the shared noise, makes every kick's click identical whatever else
  // has drawn noise before it.
  Noise clickNoise(0x4b1cu);  // the same click on every kick
  for (std::size_t i = 0; i < length; ++i) {
    const double t = secondsAt(i);
    // At t = 0 the pitch is 44 + 170 + 500 = 714 Hz, and it falls quickly to settle at 44 Hz. The
    // phase accumulates the changing frequency sample by sample, so the sweep has no jumps.
    const double hz = 44.0 + 170.0 * std::exp(-t / 0.032) + 500.0 * std::exp(-t / 0.004);
    phase += hz / sampleRate;
    const double envelope = std::min(1.0, t / 0.0015) * std::exp(-t / 0.3) * tailFade(t, seconds, 0.06);
    const double body = std::sin(2.0 * pi * phase) * envelope;
    const double click = clickFilter.highpass(clickNoise.next(), 2500.0) * std::exp(-t / 0.004) * 0.5;
    // Dividing by tanh(1.8) maps a full-scale 1 back to 1, while smaller values are pushed up
    // toward it.
    const double value = std::tanh(1.8 * (body + click)) / std::tanh(1.8);
    out.add(start + i, value * gain, value * gain);
  }
}

void addSnare(Stereo& out, double step, double gain, Noise& noise) {
  const std::size_t start = stepToSample(step);
  const double seconds = 0.45;
  const std::size_t length = secondsToSamples(seconds);
  double phase = 0.0;
  StateVariableFilter crackLeft, crackRight, airLeft, airRight;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = secondsAt(i);
    // The tone starts at 265 Hz and falls to 175 Hz with a 15 ms time constant.
    const double hz = 175.0 + 90.0 * std::exp(-t / 0.015);
    phase += hz / sampleRate;
    const double fade = tailFade(t, seconds, 0.05);
    const double tone = std::sin(2.0 * pi * phase) * std::exp(-t / 0.05);
    // A clap-like double strike in front of the noise tail.
    const double strike = (t < 0.012 ? 0.6 : 1.0) * std::min(1.0, t / 0.001);
    // The noise ramps up over the first millisecond and holds at 0.6 until 12 ms, then jumps to
    // full. That jump is the second strike.
    const double noiseEnvelope = std::exp(-t / 0.13) * strike;
    const double left = crackLeft.bandpass(noise.next(), 2200.0, 0.7) * 1.6 +
                        airLeft.highpass(noise.next(), 7000.0) * 0.5;
    const double right = crackRight.bandpass(noise.next(), 2200.0, 0.7) * 1.6 +
                         airRight.highpass(noise.next(), 7000.0) * 0.5;
    const double valueLeft = std::tanh(1.5 * (tone * 0.8 + left * noiseEnvelope)) * fade;
    const double valueRight = std::tanh(1.5 * (tone * 0.8 + right * noiseEnvelope)) * fade;
    out.add(start + i, valueLeft * gain, valueRight * gain);
  }
}

void addHat(Stereo& out, double step, double gain, bool open, double pan, Noise& noise) {
  const std::size_t start = stepToSample(step);
  // A closed hat decays with a 28 ms time constant within 0.12 s, and an open hat with 160 ms
  // within 0.5 s.
  const double decay = open ? 0.16 : 0.028;
  const double seconds = open ? 0.5 : 0.12;
  const std::size_t length = secondsToSamples(seconds);
  StateVariableFilter high, shine;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = secondsAt(i);
    const double raw = noise.next();
    // One noise draw per sample feeds both the highpass and the band, so both bands are made from
    // the same noise.
    const double value = (high.highpass(raw, 7500.0) * 0.7 + shine.bandpass(raw, 11000.0, 1.5) * 0.6) *
                         std::exp(-t / decay) * std::min(1.0, t / 0.0005) * tailFade(t, seconds);
    out.addPanned(start + i, value * gain, pan);
  }
}

void addCrash(Stereo& out, double step, double gain, Noise& noise) {
  const std::size_t start = stepToSample(step);
  // Each crash renders 2.6 s of cymbal from the shared noise and then adds it at the hit's start.
  const Stereo sound = crashSound(2.6, noise);
  for (std::size_t i = 0; i < sound.size(); ++i) out.add(start + i, sound.left[i] * gain, sound.right[i] * gain);
}

void addReverseCrash(Stereo& out, double endStep, double lengthSteps, double gain, Noise& noise) {
  // end is the first sample after the swell, which rises toward it.
  const std::size_t end = stepToSample(endStep);
  const std::size_t length = stepToSample(lengthSteps);
  // The cymbal is made 0.05 s, or 2205 samples, longer than the swell, so the source index, offset
  // by 441 samples below, stays inside it.
  const Stereo sound = crashSound(static_cast<double>(length) / sampleRate + 0.05, noise);
  // The i < end condition stops at sample 0 when the swell would begin before the buffer does.
  for (std::size_t i = 0; i < length && i < end; ++i) {
    // The sample that lands i samples before the end is the i-th of the hit.
    const std::size_t source = i + secondsToSamples(0.01);
    // The 441-sample offset skips the 2 ms attack ramp, so the swell peaks on the cymbal's
    // near-loudest samples just before end.
    out.add(end - 1 - i, sound.left[source] * gain, sound.right[source] * gain);
  }
}

void addImpact(Stereo& out, double step, double gain, Noise& noise) {
  const std::size_t start = stepToSample(step);
  const double seconds = 2.4;
  const std::size_t length = secondsToSamples(seconds);
  double phase = 0.0;
  StateVariableFilter blast;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = secondsAt(i);
    // The boom starts at 142 Hz and falls to 32 Hz with a 0.12 s time constant.
    const double hz = 32.0 + 110.0 * std::exp(-t / 0.12);
    phase += hz / sampleRate;
    const double fade = tailFade(t, seconds, 0.4);
    const double boom = std::sin(2.0 * pi * phase) * std::exp(-t / 0.7) * std::min(1.0, t / 0.002);
    // The dust's lowpass closes from 4300 Hz at the start to 300 Hz.
    const double dust = blast.lowpass(noise.next(), 300.0 + 4000.0 * std::exp(-t / 0.08)) *
                        std::exp(-t / 0.3) * 1.4;
    const double value = std::tanh(2.2 * (boom + dust)) * fade;
    out.add(start + i, value * gain, value * gain);
  }
  // A crash at 0.6 of the gain sits on top, drawing from the same noise after all of the boom's
  // draws.
  addCrash(out, step, gain * 0.6, noise);
}

void addRiser(Stereo& out, double startStep, double lengthSteps, double gain, Noise& noise) {
  const std::size_t start = stepToSample(startStep);
  const std::size_t length = stepToSample(lengthSteps);
  StateVariableFilter sweepLeft, sweepRight;
  Oscillator tone1(0.0), tone2(0.37);
  for (std::size_t i = 0; i < length; ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(length);
    // The cutoff rises exponentially from 250 Hz to 10 kHz by the end. Level and pitch grow with
    // x², the pitch rising 36 notes from 41 to 77, so both rise fastest near the end.
    const double cutoff = 250.0 * std::pow(40.0, x);
    const double level = x * x;
    const double pitch = noteToHz(41.0 + 36.0 * x * x);
    const double whine = (tone1.saw(pitch) + tone2.saw(pitch * 1.5)) * 0.15;
    const double left = sweepLeft.bandpass(noise.next() + whine, cutoff, 2.0);
    // The right side's cutoff runs 5% higher than the left's, which widens the sweep.
    const double right = sweepRight.bandpass(noise.next() + whine, cutoff * 1.05, 2.0);
    out.add(start + i, left * level * gain, right * level * gain);
  }
}

void renderWobble(Stereo& out, const std::vector<WobbleNote>& notes) {
  // Each side has its own detuned saw and filter pair, so the growl is wide
  // while the fundamental (taken over by the sub) stays in the middle.
  struct Side {
    Oscillator saw;
    Oscillator square;
    StateVariableFilter resonant, smooth, post, lowCut, formant;
  };
  // The four oscillators start a quarter cycle apart.
  Side sides[2] = {{Oscillator(0.0), Oscillator(0.25), {}, {}, {}, {}, {}},
                   {Oscillator(0.5), Oscillator(0.75), {}, {}, {}, {}, {}}};
  // The left side runs 0.4% flat and the right 0.4% sharp. Each side's square, an octave down,
  // uses the other side's detune.
  const double detune[2] = {0.996, 1.004};
  const double release = 0.012;
  const std::vector<Span> spans = monophonicSpans(notes, release);
  for (std::size_t k = 0; k < notes.size(); ++k) {
    const WobbleNote& note = notes[k];
    const auto [start, length, seconds, legato] = spans[k];
    const double attack = legato ? 0.0 : 0.003;
    const double hz = noteToHz(note.pitch);
    // lfoPerBeat becomes Hz: one sweep a beat at 140 beats a minute is about 2.33 Hz.
    const double lfoHz = note.lfoPerBeat * beatsPerSecond;
    for (std::size_t i = 0; i < length; ++i) {
      const double t = secondsAt(i);
      double shape = 0.85;  // a held note keeps the filter nearly open
      // t restarts with each note, so every note's sweep starts at shape 0 with the filter closed.
      // Raising the 0..1 raised cosine to the power 1.4 keeps it near closed for longer.
      if (lfoHz > 0.0) shape = std::pow(0.5 - 0.5 * std::cos(2.0 * pi * lfoHz * t), 1.4);
      // The cutoff is 100 Hz at shape 0 and 6 kHz at shape 1. The held shape of 0.85 gives about
      // 3.2 kHz.
      const double cutoff = 100.0 * std::pow(60.0, shape);
      // The formant peak moves from 450 to 1850 Hz with the same shape as the filter.
      const double formantHz = 450.0 + 1400.0 * shape;
      const double envelope = attackRelease(t, seconds, attack, release) * note.velocity;
      double values[2];
      for (int s = 0; s < 2; ++s) {
        Side& side = sides[s];
        const double raw = side.saw.saw(hz * detune[s]) * 0.6 + side.square.pulse(hz * 0.5 * detune[1 - s], 0.5) * 0.5;
        // Grit before the filter gives it harmonics to sweep through; the
        // resonant peak of the first stage is the "vowel" of the wobble.
        double y = side.resonant.lowpass(std::tanh(1.6 * raw), cutoff, 4.0);
        y = side.smooth.lowpass(y, cutoff * 2.0, 0.7071);
        // Low cut before the last distortion: after it, the clipped edges
        // would ring into spikes far above the wave's level.
        y = std::tanh(3.0 * note.drive * side.lowCut.highpass(y, 100.0));
        // A moving vowel-like peak makes the sweep talk.
        y += 0.8 * side.formant.bandpass(y, formantHz, 3.0);
        // A last lowpass at 9 kHz, then the note's envelope.
        values[s] = side.post.lowpass(y, 9000.0, 0.7071) * envelope;
      }
      // Blend the sides partly together: wide, but still solid in mono.
      out.add(start + i, 0.7 * values[0] + 0.3 * values[1], 0.3 * values[0] + 0.7 * values[1]);
    }
  }
}

void renderSub(Stereo& out, const std::vector<Note>& notes) {
  // One oscillator across all notes keeps the sub's phase continuous, so a legato note change has
  // no jump in the wave.
  Oscillator sine(0.0);
  const double release = 0.02;
  const std::vector<Span> spans = monophonicSpans(notes, release);
  for (std::size_t k = 0; k < notes.size(); ++k) {
    const Note& note = notes[k];
    const auto [start, length, seconds, legato] = spans[k];
    const double attack = legato ? 0.0 : 0.005;
    const double hz = noteToHz(note.pitch);
    for (std::size_t i = 0; i < length; ++i) {
      const double t = secondsAt(i);
      // tanh(1.3 x) rounds off the sine's peaks, which adds a few harmonics.
      const double value = std::tanh(1.3 * sine.sine(hz)) * attackRelease(t, seconds, attack, release) * note.velocity;
      out.add(start + i, value, value);
    }
  }
}

void renderPad(Stereo& out, const std::vector<Note>& notes,
               const std::function<double(std::size_t)>& cutoffAt) {
  // A seeded source for the start phases gives the same pad on every render. 0.5 + 0.5 × next()
  // turns [-1, 1) into a phase in [0, 1).
  Noise phases(0x9ad5u);
  // Five voices, detuned by -16, -7, 0, +7 and +16 cents, spread from left to right.
  const double detuneCents[] = {-16.0, -7.0, 0.0, 7.0, 16.0};
  const double pans[] = {-0.8, -0.35, 0.0, 0.35, 0.8};
  const double attack = 0.35;
  const double release = 0.7;
  // Notes may overlap here: every note gets its own saws and filters, and its release runs on
  // under whatever follows.
  for (const Note& note : notes) {
    const std::size_t start = stepToSample(note.startStep);
    const double seconds = static_cast<double>(stepToSample(note.lengthSteps)) / sampleRate;
    const std::size_t length = secondsToSamples(seconds + release);
    std::vector<Oscillator> saws;
    for (int v = 0; v < 5; ++v) saws.emplace_back(0.5 + 0.5 * phases.next());
    StateVariableFilter filterLeft, filterRight;
    const double hz = noteToHz(note.pitch);
    for (std::size_t i = 0; i < length; ++i) {
      const double t = secondsAt(i);
      double left = 0.0, right = 0.0;
      for (int v = 0; v < 5; ++v) {
        const double value = saws[v].saw(hz * std::pow(2.0, detuneCents[v] / 1200.0));
        const double angle = (pans[v] + 1.0) * pi / 4.0;
        left += value * std::cos(angle);
        right += value * std::sin(angle);
      }
      // cutoffAt receives the absolute sample index, so a cutoff sweep follows the song's time,
      // not each note's.
      const double cutoff = cutoffAt(start + i);
      // The 0.2 factor offsets the sum of five voices.
      const double envelope = attackRelease(t, seconds, attack, release) * note.velocity * 0.2;
      out.add(start + i, filterLeft.lowpass(left, cutoff, 0.9) * envelope,
              filterRight.lowpass(right, cutoff, 0.9) * envelope);
    }
  }
}

void renderLead(Stereo& out, const std::vector<Note>& notes) {
  Oscillator saw(0.0), pulse(0.3), octave(0.6), vibrato(0.0);
  StateVariableFilter filter;
  // The first note starts at its own pitch, with no glide into it; the 60 is used only when there
  // are no notes.
  double currentPitch = notes.empty() ? 60.0 : notes.front().pitch;
  const double release = 0.08;
  const std::vector<Span> spans = monophonicSpans(notes, release);
  for (std::size_t k = 0; k < notes.size(); ++k) {
    const Note& note = notes[k];
    const auto [start, length, seconds, legato] = spans[k];
    const double attack = legato ? 0.0 : 0.006;
    const double fromPitch = currentPitch;
    for (std::size_t i = 0; i < length; ++i) {
      const double t = secondsAt(i);
      const double vibratoDepth = std::min(1.0, std::max(0.0, (t - 0.18) / 0.3)) * 0.18;
      // The pitch starts at the previous note's and reaches the new one with a 25 ms time
      // constant. A 5.5 Hz vibrato, whose oscillator runs on across notes, fades in between 0.18
      // and 0.48 s to a depth of 0.18 notes.
      const double pitch = note.pitch + (fromPitch - note.pitch) * std::exp(-t / 0.025) +
                           vibrato.sine(5.5) * vibratoDepth;
      const double hz = noteToHz(pitch);
      const double raw = saw.saw(hz) * 0.5 + pulse.pulse(hz * 1.003, 0.3) * 0.4 + octave.saw(hz * 1.998) * 0.15;
      // The filter closes from 5800 Hz at the onset to 1800 Hz.
      const double cutoff = 1800.0 + 4000.0 * std::exp(-t / 0.12);
      // The level settles from 1 to 0.75 over the note.
      const double decay = 0.75 + 0.25 * std::exp(-t / 0.2);
      const double envelope = attackRelease(t, seconds, attack, release) * decay * note.velocity;
      const double value = std::tanh(1.5 * filter.lowpass(raw, cutoff, 1.1)) * envelope;
      out.add(start + i, value, value);
    }
    // The next note's glide starts from this pitch.
    currentPitch = note.pitch;
  }
}

void renderPluck(Stereo& out, const std::vector<Note>& notes) {
  for (const Note& note : notes) {
    const std::size_t start = stepToSample(note.startStep);
    // Every pluck lasts 0.45 s whatever its lengthSteps.
    const double seconds = 0.45;
    const std::size_t length = secondsToSamples(seconds);
    Oscillator square(0.0), saw(0.5);
    StateVariableFilter filter;
    const double hz = noteToHz(note.pitch);
    // Higher notes lean right, lower ones left, for a little movement.
    const double pan = std::clamp((note.pitch - 68.0) / 14.0, -0.7, 0.7);
    for (std::size_t i = 0; i < length; ++i) {
      const double t = secondsAt(i);
      const double raw = square.pulse(hz, 0.25) * 0.5 + saw.saw(hz * 1.005) * 0.4;
      const double cutoff = 350.0 + 5000.0 * std::exp(-t / 0.06);
      const double value = filter.lowpass(raw, cutoff, 1.4) * std::exp(-t / 0.18) *
                           std::min(1.0, t / 0.002) * tailFade(t, seconds, 0.05) * note.velocity;
      out.addPanned(start + i, value, pan);
    }
  }
}

void renderStab(Stereo& out, const std::vector<Note>& notes) {
  for (const Note& note : notes) {
    const std::size_t start = stepToSample(note.startStep);
    const double seconds = static_cast<double>(stepToSample(note.lengthSteps)) / sampleRate;
    // A stab lasts exactly its held length, ending with the 0.1 s fade below.
    const std::size_t length = secondsToSamples(seconds);
    Oscillator a(0.0), b(0.33), c(0.66);
    StateVariableFilter filterLeft, filterRight;
    const double hz = noteToHz(note.pitch);
    for (std::size_t i = 0; i < length; ++i) {
      const double t = secondsAt(i);
      // A centre saw shared by both sides, with each side adding its own saw detuned by 0.6%.
      const double middle = b.saw(hz) * 0.6;
      const double left = a.saw(hz * 0.994) + middle;
      const double right = c.saw(hz * 1.006) + middle;
      const double cutoff = 250.0 + 6000.0 * std::exp(-t / 0.12);
      const double envelope = std::exp(-t / 0.45) * std::min(1.0, t / 0.003) * tailFade(t, seconds, 0.1) * note.velocity;
      out.add(start + i, std::tanh(2.5 * filterLeft.lowpass(left, cutoff, 1.0)) * envelope,
              std::tanh(2.5 * filterRight.lowpass(right, cutoff, 1.0)) * envelope);
    }
  }
}

void addPowerDown(Stereo& out, double step, double lengthSteps, double gain, Noise& noise) {
  const std::size_t start = stepToSample(step);
  const std::size_t length = stepToSample(lengthSteps);
  const double pitches[] = {29.0, 41.0, 48.0, 53.0, 54.0};  // F, F, C, F and a clashing F sharp
  std::vector<Oscillator> saws;
  for (int v = 0; v < 5; ++v) saws.emplace_back(0.2 * v);
  StateVariableFilter filterLeft, filterRight;
  double heldLeft = 0.0, heldRight = 0.0;
  std::size_t holdCounter = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(length);
    // Pitch falls three octaves as the tape stops.
    const double fall = std::pow(2.0, -3.0 * x * x);
    double sum = 0.0;
    for (int v = 0; v < 5; ++v) sum += saws[v].saw(noteToHz(pitches[v]) * fall);
    // Two draws per sample. When the second is above 0.97, about 1.5% of samples, the first
    // becomes a full-level pop; otherwise it plays at 5%.
    const double crackle = noise.next() * (noise.next() > 0.97 ? 1.0 : 0.05);
    const double cutoff = 200.0 + 5000.0 * fall * fall;
    const double left = filterLeft.lowpass(sum * 0.35 + crackle * 0.6, cutoff, 1.5);
    const double right = filterRight.lowpass(sum * 0.35 + crackle * 0.6, cutoff * 1.1, 1.5);
    // The sample-and-hold grows coarser: the sound falls apart into steps.
    const std::size_t hold = 1 + static_cast<std::size_t>(60.0 * x * x);
    if (holdCounter == 0) {
      heldLeft = left;
      heldRight = right;
    }
    holdCounter = (holdCounter + 1) % hold;
    // A 200-sample fade-in, about 4.5 ms, and a (1 - x)² fade to silence at the end.
    const double envelope = std::min(1.0, static_cast<double>(i) / 200.0) * (1.0 - x) * (1.0 - x);
    out.add(start + i, std::tanh(2.0 * heldLeft) * envelope * gain, std::tanh(2.0 * heldRight) * envelope * gain);
  }
}

void addStuckLoop(Stereo& out, const Stereo& source, double sourceStep, double startStep, double lengthSteps,
                  double firstSliceSteps, double lastSliceSteps, double gain) {
  // Every slice restarts at from, so the same fragment of the source repeats.
  const std::size_t from = stepToSample(sourceStep);
  std::size_t at = stepToSample(startStep);
  const std::size_t end = stepToSample(startStep + lengthSteps);
  const std::size_t edge = 24;  // half-millisecond fades keep the joins from clicking
  while (at < end) {
    const double x = static_cast<double>(at - stepToSample(startStep)) / static_cast<double>(end - stepToSample(startStep));
    // The slice length moves geometrically from the first to the last size; firstSliceSteps must
    // not be zero. With a first of 4 steps and a last of 1, the slice halfway is 4 × (1/4)^0.5 = 2
    // steps, or 9450 samples.
    const double sliceSteps = firstSliceSteps * std::pow(lastSliceSteps / firstSliceSteps, x);
    // Each slice is at least 96 samples (4 × edge) so both fades fit, and the last one is cut to
    // end at end.
    const std::size_t slice = std::min(std::max<std::size_t>(stepToSample(sliceSteps), 4 * edge), end - at);
    // Copying stops at the end of the source, and the rest of that slice stays silent.
    for (std::size_t i = 0; i < slice && from + i < source.size(); ++i) {
      // 24-sample ramps at both ends of each slice.
      const double fade = std::min({1.0, static_cast<double>(i) / edge, static_cast<double>(slice - i) / edge});
      out.add(at + i, source.left[from + i] * fade * gain, source.right[from + i] * fade * gain);
    }
    at += slice;
  }
}

}  // namespace music
