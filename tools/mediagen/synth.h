// The synthesiser every sound and piece of music is made with: band-limited
// oscillators, envelopes, pitch sweeps, seeded noise and the finishing steps
// (DC removal, fades, peak level).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mediagen {

constexpr int kSampleRate = 44100;

using Samples = std::vector<float>;

struct Stereo {
  Samples left, right;
  size_t size() const { return left.size(); }
};

// xorshift32 with a fixed seed: the same noise on every run.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
  float Next();  // uniform in [-1, 1)
 private:
  uint32_t state_;
};

enum class Wave { Sine, Triangle, Square, Saw, Noise };

// Attack, decay and release in seconds; sustain level 0..1. A note that is
// released before its attack/decay ends releases from where it stands.
struct Envelope {
  double attack = 0.002, decay = 0.1, sustain = 0.0, release = 0.02;
  double At(double t, double held) const;  // held: time of the release
  double Length(double held) const { return held + release; }
};

struct Tone {
  Wave wave = Wave::Square;
  double freq = 440;          // start frequency, Hz
  double freq_end = 0;        // end of an exponential sweep over the held time; 0 = no sweep
  double held = 0.1;          // seconds until the release
  Envelope env;
  double volume = 0.5;
  double duty = 0.5;          // square waves
  double vibrato_hz = 0, vibrato_semitones = 0, vibrato_delay = 0;
  double detune_cents = 0;    // adds a second voice this far above for a chorus
  double lowpass_hz = 0;      // one-pole filter on the voice; 0 = none
  double noise_mix = 0;       // share of noise mixed into the voice
};

// Adds the tone into `out` from `start` seconds on, scaled by `gain`;
// grows `out` when the tone runs past its end.
void AddTone(Samples& out, double start, const Tone& tone, Noise& noise, double gain = 1.0);

// Frequency of a MIDI note number (69 = A 440 Hz).
double NoteFrequency(double midi_note);

// Removes the mean and any slow drift, fades both ends (milliseconds) and
// scales so the largest sample is `peak` (of full scale).
void Finish(Samples& s, double peak, double fade_in_ms, double fade_out_ms);
// For a loop the ends are left as they are and only the mean is removed: a
// filter or fade would put a step at the seam.
void FinishStereo(Stereo& s, double peak, double fade_in_ms, double fade_out_ms);
void FinishLoop(Stereo& s, double peak);

// One-pole high-pass filter applied in place.
void HighPass(Samples& s, double cutoff_hz);

// Adds a decaying echo (a few repeats `delay` seconds apart).
void Echo(Samples& s, double delay, double feedback, int repeats);

}  // namespace mediagen
