#include "tools/mediagen/sound_effects.h"

#include "tools/mediagen/songs.h"

namespace mediagen {

namespace {

constexpr double kPeak = 0.85;  // about -1.4 dBFS

Tone Blip(Wave wave, double freq, double freq_end, double held, Envelope env, double volume, double duty = 0.5) {
  Tone t;
  t.wave = wave;
  t.freq = freq;
  t.freq_end = freq_end;
  t.held = held;
  t.env = env;
  t.volume = volume;
  t.duty = duty;
  return t;
}

Samples Finished(Samples s, double fade_out_ms = 6) {
  Finish(s, kPeak, 0.6, fade_out_ms);
  return s;
}

// Score roll-up tick: a tiny bright blip, played many times in a row.
Samples RollTick() {
  Noise n(11);
  Samples s;
  AddTone(s, 0, Blip(Wave::Square, 2093, 2300, 0.018, {0.001, 0.02, 0.0, 0.012}, 0.5, 0.25), n);
  return Finished(s, 4);
}

// Ball against the side wall: a short wooden knock.
Samples WallKnock() {
  Noise n(12);
  Samples s;
  AddTone(s, 0, Blip(Wave::Triangle, 520, 380, 0.05, {0.001, 0.06, 0.0, 0.02}, 0.8), n);
  Tone click = Blip(Wave::Noise, 0, 0, 0.008, {0.0005, 0.008, 0.0, 0.004}, 0.25);
  AddTone(s, 0, click, n);
  return Finished(s);
}

// Paddle return: a round "pong" with a quick upward bend.
Samples PaddleReturn() {
  Noise n(13);
  Samples s;
  AddTone(s, 0, Blip(Wave::Square, 660, 990, 0.03, {0.001, 0.09, 0.0, 0.03}, 0.45), n);
  AddTone(s, 0, Blip(Wave::Sine, 1320, 1320, 0.09, {0.001, 0.1, 0.0, 0.03}, 0.3), n);
  return Finished(s);
}

// A miss: a falling, wobbling tone.
Samples Miss() {
  Noise n(14);
  Samples s;
  Tone t = Blip(Wave::Square, 620, 140, 0.34, {0.002, 0.05, 0.8, 0.08}, 0.45, 0.5);
  t.vibrato_hz = 14;
  t.vibrato_semitones = 0.6;
  t.lowpass_hz = 3000;
  AddTone(s, 0, t, n);
  return Finished(s, 12);
}

// Block broken: a crunch of noise under a bright chime.
Samples BlockBreak() {
  Noise n(15);
  Samples s;
  Tone crunch = Blip(Wave::Noise, 0, 0, 0.06, {0.0005, 0.07, 0.0, 0.02}, 0.5);
  crunch.lowpass_hz = 5000;
  AddTone(s, 0, crunch, n);
  AddTone(s, 0, Blip(Wave::Square, 1568, 1760, 0.02, {0.001, 0.12, 0.0, 0.04}, 0.3, 0.25), n);
  AddTone(s, 0.03, Blip(Wave::Sine, 2637, 2637, 0.02, {0.001, 0.1, 0.0, 0.04}, 0.2), n);
  return Finished(s);
}

// Cancel: two notes stepping down.
Samples Cancel() {
  Noise n(16);
  Samples s;
  AddTone(s, 0, Blip(Wave::Square, 784, 0, 0.05, {0.002, 0.06, 0.3, 0.03}, 0.4, 0.25), n);
  AddTone(s, 0.07, Blip(Wave::Square, 523, 0, 0.07, {0.002, 0.08, 0.3, 0.05}, 0.4, 0.25), n);
  return Finished(s);
}

// Start: a bright rising arpeggio with an echo.
Samples Start() {
  Noise n(17);
  Samples s;
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  for (int i = 0; i < 4; ++i)
    AddTone(s, i * 0.055, Blip(Wave::Square, notes[i], 0, 0.06, {0.002, 0.12, 0.4, 0.12}, 0.32, 0.5), n);
  Echo(s, 0.11, 0.35, 3);
  return Finished(s, 30);
}

// A mode switched on: two notes stepping up, like a chime.
Samples ModeOn() {
  Noise n(18);
  Samples s;
  AddTone(s, 0, Blip(Wave::Triangle, 880, 0, 0.06, {0.002, 0.1, 0.4, 0.08}, 0.55), n);
  AddTone(s, 0.08, Blip(Wave::Triangle, 1318.5, 0, 0.1, {0.002, 0.12, 0.4, 0.12}, 0.55), n);
  AddTone(s, 0.08, Blip(Wave::Square, 2637, 0, 0.05, {0.002, 0.08, 0.0, 0.05}, 0.08, 0.125), n);
  return Finished(s, 20);
}

// Console opens: a soft rising blip.
Samples ConsoleOpen() {
  Noise n(19);
  Samples s;
  AddTone(s, 0, Blip(Wave::Sine, 600, 1200, 0.07, {0.002, 0.05, 0.6, 0.05}, 0.6), n);
  AddTone(s, 0, Blip(Wave::Square, 1200, 2400, 0.07, {0.002, 0.05, 0.3, 0.05}, 0.12, 0.25), n);
  return Finished(s, 15);
}

// Buzzer: `count` low square pulses.
Samples Buzzer(int count, uint32_t seed) {
  Noise n(seed);
  Samples s;
  for (int i = 0; i < count; ++i) {
    Tone t = Blip(Wave::Square, 185, 175, 0.12, {0.003, 0.02, 0.9, 0.03}, 0.35, 0.5);
    t.detune_cents = 30;
    t.lowpass_hz = 2500;
    AddTone(s, i * 0.19, t, n);
  }
  return Finished(s, 15);
}

// The logo: a long rising shimmer with a breath of noise.
Samples Warp() {
  Noise n(20);
  Samples s;
  Tone rise = Blip(Wave::Saw, 110, 880, 1.1, {0.05, 0.3, 0.8, 0.45}, 0.3);
  rise.vibrato_hz = 9;
  rise.vibrato_semitones = 0.3;
  rise.detune_cents = 14;
  rise.lowpass_hz = 2200;
  AddTone(s, 0, rise, n);
  Tone air = Blip(Wave::Noise, 0, 0, 1.0, {0.4, 0.3, 0.6, 0.4}, 0.12);
  air.lowpass_hz = 1800;
  AddTone(s, 0, air, n);
  Tone sparkle = Blip(Wave::Sine, 1760, 3520, 0.5, {0.02, 0.2, 0.5, 0.3}, 0.12);
  AddTone(s, 0.8, sparkle, n);
  Echo(s, 0.16, 0.3, 3);
  return Finished(s, 120);
}

// Screenshot: a clean short beep.
Samples ShotBeep() {
  Noise n(21);
  Samples s;
  AddTone(s, 0, Blip(Wave::Sine, 2000, 0, 0.07, {0.002, 0.05, 0.7, 0.03}, 0.7), n);
  return Finished(s);
}

// Serve: a quick upward swoosh.
Samples Serve() {
  Noise n(22);
  Samples s;
  AddTone(s, 0, Blip(Wave::Square, 300, 1400, 0.12, {0.002, 0.05, 0.7, 0.05}, 0.35, 0.25), n);
  Tone air = Blip(Wave::Noise, 0, 0, 0.12, {0.01, 0.1, 0.3, 0.05}, 0.15);
  air.lowpass_hz = 4000;
  AddTone(s, 0, air, n);
  return Finished(s, 15);
}

}  // namespace

Samples JingleToMono(const Stereo& st) {
  Samples s(st.size());
  for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * (st.left[i] + st.right[i]);
  Finish(s, kPeak, 0.6, 40);
  return s;
}

std::vector<NamedSound> MakeSoundEffects() {
  return {
      {"cursor2", RollTick()},
      {"cursor5", WallKnock()},
      {"reflect", PaddleReturn()},
      {"cancel5", Miss()},
      {"cursor8", BlockBreak()},
      {"cancel4", Cancel()},
      {"decide4", Start()},
      {"decide10", ModeOn()},
      {"cursor6", ConsoleOpen()},
      {"error1", Buzzer(2, 23)},
      {"error2", Buzzer(3, 24)},
      {"warp1", Warp()},
      {"pi", ShotBeep()},
      {"se07", Serve()},
      {"soft-c02", JingleToMono(RenderSong(LoseJingle(), false))},
      {"soft-m02", JingleToMono(RenderSong(DrawJingle(), false))},
  };
}

}  // namespace mediagen
