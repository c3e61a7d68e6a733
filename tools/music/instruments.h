// The instruments of the track. Drums and effects add one hit at a time;
// the pitched voices render a whole part so that filter states and glides
// carry from note to note.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "tools/music/dsp.h"

namespace music {

struct Note {
  double startStep;
  double lengthSteps;
  double pitch;  // MIDI note number
  double velocity = 1.0;
};

// One wobble-bass note: the filter sweeps `lfoPerBeat` times a beat.
struct WobbleNote {
  double startStep;
  double lengthSteps;
  double pitch;
  double lfoPerBeat;
  double drive = 1.0;     // distortion amount, 1 is the normal growl
  double velocity = 1.0;
};

void addKick(Stereo& out, double step, double gain);
void addSnare(Stereo& out, double step, double gain, Noise& noise);
void addHat(Stereo& out, double step, double gain, bool open, double pan, Noise& noise);
void addCrash(Stereo& out, double step, double gain, Noise& noise);
// A cymbal swell that ends exactly on `endStep`.
void addReverseCrash(Stereo& out, double endStep, double lengthSteps, double gain, Noise& noise);
// The low boom with a noise blast that marks a hit.
void addImpact(Stereo& out, double step, double gain, Noise& noise);
// Noise rising in pitch and level over the given span.
void addRiser(Stereo& out, double startStep, double lengthSteps, double gain, Noise& noise);

void renderWobble(Stereo& out, const std::vector<WobbleNote>& notes);
void renderSub(Stereo& out, const std::vector<Note>& notes);
// Detuned saw chords; `cutoffAt(sample)` gives the filter cutoff in Hz.
void renderPad(Stereo& out, const std::vector<Note>& notes,
               const std::function<double(std::size_t)>& cutoffAt);
void renderLead(Stereo& out, const std::vector<Note>& notes);
void renderPluck(Stereo& out, const std::vector<Note>& notes);
// Short, distorted brass-like chord hits.
void renderStab(Stereo& out, const std::vector<Note>& notes);
// The machine falling over: a chord whose pitch and filter sink to nothing.
void addPowerDown(Stereo& out, double step, double lengthSteps, double gain, Noise& noise);
// A sound chip whose machine has hung: one slice of `source` repeats over and
// over. The slice shrinks from `firstSliceSteps` to `lastSliceSteps`, so the
// stutter turns into a buzz.
void addStuckLoop(Stereo& out, const Stereo& source, double sourceStep, double startStep, double lengthSteps,
                  double firstSliceSteps, double lastSliceSteps, double gain);

}  // namespace music
