/*
 * Builds sounds by adding oscillator voices into float sample buffers and then levels those
 * buffers. For each sample AddTone works out the current pitch, takes a waveform value from
 * Oscillate, mixes in noise, low-passes the result and multiplies it by the envelope before
 * summing it into the buffer. Sums may pass full scale while notes overlap, so the Finish
 * functions, which set the peak, belong after the last AddTone or Echo. The caller's Noise object
 * keeps its state from tone to tone, so the order of calls changes the noise that is heard.
 */
#include "tools/mediagen/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mediagen {

// The shifts turn a nonzero state into another nonzero state. Zero would stay zero and give -1 for
// every sample, which is why the constructor replaces a seed of 0.
float Noise::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<float>(state_ / 2147483648.0 - 1.0);
}

// The release starts from the level reached at `held`, not from the sustain level. With attack
// 0.002, decay 0.1, sustain 0, release 0.02 and held 0.052, the level at release is 0.5, and at t
// = 0.062 it has halved to 0.25.
double Envelope::At(double t, double held) const {
  auto level = [&](double u) {
    if (u < attack) return u / attack;
    if (u < attack + decay) return 1.0 - (1.0 - sustain) * (u - attack) / decay;
    return sustain;
  };
  if (t < 0) return 0;
  if (t < held) return level(t);
  const double from = level(held);
  if (release <= 0 || t >= held + release) return 0;
  return from * (1.0 - (t - held) / release);
}

double NoteFrequency(double midi_note) { return 440.0 * std::pow(2.0, (midi_note - 69) / 12.0); }

namespace {

// PolyBLEP: smooths the steps of square and saw waves so high notes do not
// alias into harsh whistles.
double PolyBlep(double t, double dt) {
  // `t` is the phase in 0..1 and `dt` the phase step of one sample, so only samples within one
  // step of the wrap are corrected. With dt 0.1, t = 0.05 gives -0.25 and t = 0.95 gives +0.25.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

double Oscillate(Wave wave, double phase, double dt, double duty, Noise& noise) {
  switch (wave) {
    case Wave::Sine: return std::sin(2 * std::numbers::pi * phase);
    case Wave::Triangle: return 4.0 * std::abs(phase - 0.5) - 1.0;
    case Wave::Saw: return 2.0 * phase - 1.0 - PolyBlep(phase, dt);
    case Wave::Square: {
      double v = phase < duty ? 1.0 : -1.0;
      v += PolyBlep(phase, dt);
      // The falling edge lies at phase == duty. Shifting the phase by 1 - duty moves that edge to
      // 0, where PolyBlep expects it, and the sign flips because the step goes down.
      v -= PolyBlep(std::fmod(phase + 1.0 - duty, 1.0), dt);
      // Keep narrow pulses centred on zero.
      return v - (2 * duty - 1);
    }
    case Wave::Noise: return noise.Next();
  }
  return 0;
}

}  // namespace

void AddTone(Samples& out, double start, const Tone& tone, Noise& noise, double gain) {
  const double length = tone.env.Length(tone.held);
  const size_t first = static_cast<size_t>(std::llround(start * kSampleRate));
  const size_t count = static_cast<size_t>(std::ceil(length * kSampleRate));
  if (out.size() < first + count) out.resize(first + count, 0.0f);
  double phase = 0, phase2 = 0, filtered = 0;
  // A coefficient of 1 makes the filter pass the voice unchanged; a 1000 Hz cutoff gives about
  // 0.133.
  const double lp = tone.lowpass_hz > 0 ? 1.0 - std::exp(-2 * std::numbers::pi * tone.lowpass_hz / kSampleRate) : 1.0;
  const double detune = std::pow(2.0, tone.detune_cents / 1200.0);
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    double f = tone.freq;
    // Equal times give equal pitch ratios: from 880 to 220 Hz over 0.2 s, the pitch at 0.1 s is
    // 440. The min holds the end pitch through the release.
    if (tone.freq_end > 0 && tone.held > 0) f *= std::pow(tone.freq_end / tone.freq, std::min(1.0, t / tone.held));
    if (tone.vibrato_hz > 0 && t > tone.vibrato_delay)
      f *= std::pow(2.0, tone.vibrato_semitones / 12.0 *
                             std::sin(2 * std::numbers::pi * tone.vibrato_hz * (t - tone.vibrato_delay)));
    const double dt = f / kSampleRate;
    double v = Oscillate(tone.wave, phase, dt, tone.duty, noise);
    if (tone.detune_cents != 0) {
      v = 0.5 * (v + Oscillate(tone.wave, phase2, dt * detune, tone.duty, noise));
      phase2 = std::fmod(phase2 + dt * detune, 1.0);
    }
    if (tone.noise_mix > 0) v = v * (1 - tone.noise_mix) + noise.Next() * tone.noise_mix;
    filtered += lp * (v - filtered);
    out[first + i] += static_cast<float>(filtered * tone.env.At(t, tone.held) * tone.volume * gain);
    // The phase is accumulated rather than computed from t, so sweeps and vibrato bend the pitch
    // without a jump in the waveform.
    phase = std::fmod(phase + dt, 1.0);
  }
}

void HighPass(Samples& s, double cutoff_hz) {
  const double rc = 1.0 / (2 * std::numbers::pi * cutoff_hz), dt = 1.0 / kSampleRate;
  const double a = rc / (rc + dt);
  double y = 0, prev = 0;
  for (float& x : s) {
    y = a * (y + x - prev);
    prev = x;
    x = static_cast<float>(y);
  }
}

void Echo(Samples& s, double delay, double feedback, int repeats) {
  const size_t d = static_cast<size_t>(delay * kSampleRate);
  const size_t original = s.size();
  s.resize(original + d * repeats, 0.0f);
  // Going upwards, s[i - d] already holds earlier echoes, so each repeat is fed from the last:
  // feedback 0.5 gives 0.5, 0.25, 0.125.
  for (size_t i = d; i < s.size(); ++i) s[i] += static_cast<float>(s[i - d] * feedback);
}

namespace {

void RemoveMean(Samples& s) {
  if (s.empty()) return;
  double mean = 0;
  for (float x : s) mean += x;
  mean /= static_cast<double>(s.size());
  for (float& x : s) x = static_cast<float>(x - mean);
}

void RemoveOffset(Samples& s) {
  HighPass(s, 12.0);
  RemoveMean(s);
}

// Both ramps reach exactly 0 at the outermost sample. Lengths are cut to the buffer, and in a
// short sound the two ramps may overlap and multiply.
void Fade(Samples& s, double fade_in_ms, double fade_out_ms) {
  const size_t in = std::min(s.size(), static_cast<size_t>(fade_in_ms * kSampleRate / 1000));
  const size_t out = std::min(s.size(), static_cast<size_t>(fade_out_ms * kSampleRate / 1000));
  for (size_t i = 0; i < in; ++i) s[i] *= static_cast<float>(static_cast<double>(i) / in);
  for (size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= static_cast<float>(static_cast<double>(i) / out);
}

double Peak(const Samples& s) {
  double p = 0;
  for (float x : s) p = std::max(p, static_cast<double>(std::abs(x)));
  return p;
}

void Scale(Samples& s, double k) {
  for (float& x : s) x = static_cast<float>(x * k);
}

}  // namespace

// The order matters: removing the offset can move the ends away from zero, so the fade follows it,
// and the peak is measured last because a fade can lower it. A silent buffer is left unscaled to
// avoid dividing by zero.
void Finish(Samples& s, double peak, double fade_in_ms, double fade_out_ms) {
  RemoveOffset(s);
  Fade(s, fade_in_ms, fade_out_ms);
  const double p = Peak(s);
  if (p > 0) Scale(s, peak / p);
}

void FinishStereo(Stereo& s, double peak, double fade_in_ms, double fade_out_ms) {
  RemoveOffset(s.left);
  RemoveOffset(s.right);
  Fade(s.left, fade_in_ms, fade_out_ms);
  Fade(s.right, fade_in_ms, fade_out_ms);
  // One gain for both channels keeps their balance; only the louder one reaches `peak`.
  const double p = std::max(Peak(s.left), Peak(s.right));
  if (p > 0) {
    Scale(s.left, peak / p);
    Scale(s.right, peak / p);
  }
}

void FinishLoop(Stereo& s, double peak) {
  RemoveMean(s.left);
  RemoveMean(s.right);
  const double p = std::max(Peak(s.left), Peak(s.right));
  if (p > 0) {
    Scale(s.left, peak / p);
    Scale(s.right, peak / p);
  }
}

}  // namespace mediagen
