/*
 * Post-processing passes for a stereo mix, each rewriting the Stereo buffer in place, plus a
 * writer that stores the result as a 16-bit stereo PCM WAV file. Each pass starts from fresh
 * filter or envelope state, so running a pass twice restarts it rather than continuing it.
 */
#include "tools/music/master.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>

namespace music {

void applyGain(Stereo& bus, const std::vector<float>& gain) {
  // Stops at the shorter of bus and curve, so samples past the curve's end keep unit gain.
  for (std::size_t i = 0; i < bus.size() && i < gain.size(); ++i) {
    bus.left[i] *= gain[i];
    bus.right[i] *= gain[i];
  }
}

void compress(Stereo& mix, double thresholdDb, double ratio, double attackSeconds,
              double releaseSeconds) {
  // One-pole coefficients: a time constant of T seconds becomes exp(-1/(T*sampleRate)) per sample.
  const double attack = std::exp(-1.0 / (attackSeconds * sampleRate));
  const double release = std::exp(-1.0 / (releaseSeconds * sampleRate));
  const double rmsSmoothing = std::exp(-1.0 / (0.01 * sampleRate));
  double meanSquare = 0.0;
  double reductionDb = 0.0;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    // Stereo-linked: one level from both channels' squares, so both sides get the same gain and
    // the image holds still. The mean square is smoothed over a fixed 10 ms.
    const double level = 0.5 * (mix.left[i] * mix.left[i] + mix.right[i] * mix.right[i]);
    meanSquare = rmsSmoothing * meanSquare + (1.0 - rmsSmoothing) * level;
    const double levelDb = 10.0 * std::log10(meanSquare + 1e-12);
    const double over = levelDb - thresholdDb;
    // Above the threshold the reduction is over*(1-1/ratio): ratio 2 and 6 dB over gives 3 dB of
    // reduction, leaving the output 3 dB over.
    const double wantedDb = over > 0.0 ? over * (1.0 - 1.0 / ratio) : 0.0;
    // The attack time applies while the reduction must grow, the release time while it shrinks.
    const double coefficient = wantedDb > reductionDb ? attack : release;
    reductionDb = coefficient * reductionDb + (1.0 - coefficient) * wantedDb;
    const double gain = decibelsToGain(-reductionDb);
    mix.left[i] = static_cast<float>(mix.left[i] * gain);
    mix.right[i] = static_cast<float>(mix.right[i] * gain);
  }
}

void highpass(Stereo& mix, double cutoffHz) {
  StateVariableFilter left, right;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    mix.left[i] = static_cast<float>(left.highpass(mix.left[i], cutoffHz));
    mix.right[i] = static_cast<float>(right.highpass(mix.right[i], cutoffHz));
  }
}

void lowpass(Stereo& mix, double cutoffHz) {
  StateVariableFilter left, right;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    mix.left[i] = static_cast<float>(left.lowpass(mix.left[i], cutoffHz));
    mix.right[i] = static_cast<float>(right.lowpass(mix.right[i], cutoffHz));
  }
}

void softClip(Stereo& mix, double kneeDb, double ceilingDb) {
  const double knee = decibelsToGain(kneeDb);
  const double range = decibelsToGain(ceilingDb) - knee;
  auto shape = [&](float value) {
    const double magnitude = std::fabs(value);
    if (magnitude <= knee) return value;
    // tanh maps the excess into (0, range), so the magnitude nears the ceiling but never reaches
    // it, and its slope of 1 at the knee leaves no corner. With knee -6 dB (about 0.50) and
    // ceiling -2.5 dB (about 0.75), range is about 0.25.
    const double rounded = knee + range * std::tanh((magnitude - knee) / range);
    return static_cast<float>(std::copysign(rounded, value));
  };
  for (std::size_t i = 0; i < mix.size(); ++i) {
    mix.left[i] = shape(mix.left[i]);
    mix.right[i] = shape(mix.right[i]);
  }
}

void limit(Stereo& mix, double ceilingDb, double lookAheadSeconds, double releaseSeconds) {
  const double ceiling = decibelsToGain(ceilingDb);
  const std::size_t count = mix.size();
  // At least one sample, so a zero look-ahead still works.
  const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(lookAheadSeconds * sampleRate));
  // The gain each sample needs on its own.
  std::vector<double> needed(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double peak = std::max(std::fabs(mix.left[i]), std::fabs(mix.right[i]));
    needed[i] = peak > ceiling ? ceiling / peak : 1.0;
  }
  // Minimum over the coming window (monotonic queue), so the gain is down
  // before a peak arrives.
  std::vector<double> ahead(count);
  std::deque<std::size_t> queue;
  // Walks backwards, keeping indices whose needs rise from front to back. The front is then the
  // minimum of needed[k..k+window-1].
  for (std::size_t k = count; k-- > 0;) {
    while (!queue.empty() && needed[queue.back()] >= needed[k]) queue.pop_back();
    queue.push_back(k);
    while (queue.front() >= k + window) queue.pop_front();
    ahead[k] = needed[queue.front()];
  }
  // Slow recovery, then a moving average over the window: the average at a
  // peak only covers values at or below that peak's own need.
  const double recovery = 1.0 / (releaseSeconds * sampleRate);
  double held = 1.0;
  for (std::size_t i = 0; i < count; ++i) {
    // Gain falls at once but rises by at most 1/(releaseSeconds*sampleRate) per sample.
    held = std::min(ahead[i], held + recovery);
    ahead[i] = held;
  }
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    sum += ahead[i];
    if (i >= window) sum -= ahead[i - window];
    // Every value in the window ending at a peak came from a look-ahead minimum that included that
    // peak, so their average is still at or below its need. Until the window fills, the held value
    // is used directly.
    const double gain = i + 1 >= window ? sum / static_cast<double>(window) : ahead[i];
    mix.left[i] = static_cast<float>(mix.left[i] * gain);
    mix.right[i] = static_cast<float>(mix.right[i] * gain);
  }
}

namespace {

void putLittleEndian(std::ofstream& file, std::uint32_t value, int bytes) {
  for (int b = 0; b < bytes; ++b) file.put(static_cast<char>((value >> (8 * b)) & 0xff));
}

std::int16_t toPcm(float value) {
  const double scaled = std::nearbyint(static_cast<double>(value) * 32767.0);
  // Clamping pins values beyond full scale instead of letting them wrap.
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

}  // namespace

bool writeWav(const std::string& path, const Stereo& mix) {
  std::ofstream file(path, std::ios::binary);
  if (!file) return false;
  // Four bytes per frame: two 16-bit channels.
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(mix.size() * 4);
  file.write("RIFF", 4);
  // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of fmt chunk and 8 of
  // data header, 36 in all, plus the samples.
  putLittleEndian(file, 36 + dataBytes, 4);
  file.write("WAVEfmt ", 8);
  // fmt chunk: length 16, format 1, 2 channels, rate, byte rate of rate*4, block align 4, 16 bits.
  putLittleEndian(file, 16, 4);
  putLittleEndian(file, 1, 2);  // PCM
  putLittleEndian(file, 2, 2);
  putLittleEndian(file, sampleRate, 4);
  putLittleEndian(file, sampleRate * 4, 4);
  putLittleEndian(file, 4, 2);
  putLittleEndian(file, 16, 2);
  file.write("data", 4);
  putLittleEndian(file, dataBytes, 4);
  for (std::size_t i = 0; i < mix.size(); ++i) {
    putLittleEndian(file, static_cast<std::uint16_t>(toPcm(mix.left[i])), 2);
    putLittleEndian(file, static_cast<std::uint16_t>(toPcm(mix.right[i])), 2);
  }
  // The stream state reports any write that failed along the way.
  return static_cast<bool>(file);
}

}  // namespace music
