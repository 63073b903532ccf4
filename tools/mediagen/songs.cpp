/*
 * Builds the songs as data for the sequencer; no sound is made here. Melodies and drum beats are
 * written out as token text, while the pad, bass and broken-chord parts are generated from a chord
 * list, one chord per bar, by turning chords into MIDI numbers and those back into note names.
 * Each song picks its tempo, row count, instruments and tracks, then has CheckLengths confirm that
 * every track fills it. A bar is 16 rows throughout, so tokens per bar times rows per token must
 * come to 16.
 */
#include "tools/mediagen/songs.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace mediagen {

namespace {

// The reverse of ParseNote for the octaves it accepts, MIDI 12 to 119, spelling black keys as
// sharps: 60 becomes "C4". Generated parts go through this text form so they share the pattern
// syntax of the written ones.
std::string NoteName(int midi) {
  static const std::array<const char*, 12> names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(names[midi % 12]) + std::to_string(midi / 12 - 1);
}

// Pitch classes of a chord such as "Am", "F", "B7" or "Esus".
std::vector<int> ChordClasses(const std::string& chord) {
  // ParseNote needs an octave, so a dummy 4 is added and then removed by the modulo. "B7" has root
  // 11 and steps 0, 4, 7, 10, giving classes 11, 3, 6, 9. The root stays first, which Root relies
  // on.
  int root = ParseNote(chord.substr(0, chord[1] == '#' || chord[1] == 'b' ? 2 : 1) + "4") % 12;
  const std::string kind = chord.substr(chord[1] == '#' || chord[1] == 'b' ? 2 : 1);
  std::vector<int> steps;
  if (kind.empty()) steps = {0, 4, 7};
  else if (kind == "m") steps = {0, 3, 7};
  else if (kind == "7") steps = {0, 4, 7, 10};
  else if (kind == "sus") steps = {0, 5, 7};
  else throw std::invalid_argument("unknown chord " + chord);
  std::vector<int> classes;
  for (int s : steps) classes.push_back((root + s) % 12);
  return classes;
}

// The chord's notes placed within [low, low + 12), lowest first.
std::vector<int> Voicing(const std::string& chord, int low) {
  std::vector<int> notes;
  // Adding 12 before the modulo keeps the offset from going negative. For "Am" with low 55 (class
  // 7), classes 9, 0, 4 get offsets 2, 5, 9, so the notes are 57, 60, 64: "A3+C4+E4".
  for (int c : ChordClasses(chord)) notes.push_back(low + ((c - low % 12) + 12) % 12);
  std::sort(notes.begin(), notes.end());
  return notes;
}

// The root note within the same octave window as Voicing: with low 40, "Am" gives 45 (A2) and "E"
// gives 40 (E2).
int Root(const std::string& chord, int low) { return low + ((ChordClasses(chord)[0] - low % 12) + 12) % 12; }

// One token per bar: the chord held for the whole bar.
std::string PadPart(const std::vector<std::string>& chords, int low) {
  std::string out;
  for (const auto& c : chords) {
    std::string token;
    for (int n : Voicing(c, low)) token += (token.empty() ? "" : "+") + NoteName(n);
    out += token + " ";
  }
  return out;
}

// Bass in eighths: each bar's root, played to the given rhythm where 'r' is
// the root, 'o' its octave, 'f' the fifth below the octave, '.' hold, '-' rest.
std::string BassPart(const std::vector<std::string>& chords, int low, const std::string& rhythm) {
  std::string out;
  for (const auto& c : chords) {
    const int root = Root(c, low);
    // Each non-space step becomes one token, so at two rows per token a rhythm needs eight steps
    // to fill a bar. Over "Am" with low 40, "r . . f o . f ." becomes "A2 . . E3 A3 . E3 .".
    for (char step : rhythm) {
      if (step == ' ') continue;
      switch (step) {
        case 'r': out += NoteName(root) + " "; break;
        case 'o': out += NoteName(root + 12) + " "; break;
        case 'f': out += NoteName(root + 7) + " "; break;
        case '-': out += "- "; break;
        default: out += ". "; break;
      }
    }
  }
  return out;
}

// Broken chords: `per_bar` notes per bar walking up and down the voicing.
std::string ArpPart(const std::vector<std::string>& chords, int low, int per_bar) {
  std::string out;
  for (const auto& c : chords) {
    auto v = Voicing(c, low);
    // The lowest note is repeated an octave up as the turning point. The way down skips both ends,
    // so neither is struck twice when the walk wraps. "Am" from 64 walks 64, 69, 72, 76, 72, 69;
    // eight notes a bar add 64, 69, and the next bar starts its own walk from the bottom.
    v.push_back(v[0] + 12);
    std::vector<int> walk = v;
    for (int i = static_cast<int>(v.size()) - 2; i > 0; --i) walk.push_back(v[i]);
    for (int i = 0; i < per_bar; ++i) out += NoteName(walk[i % walk.size()]) + " ";
  }
  return out;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Instrument Kick(double volume) {
  Instrument i;
  // Drums bypass the melodic renderer, so freq_end is a real pitch here and not a ratio: the tone
  // drops from 150 to 42 Hz.
  i.tone = {.wave = Wave::Sine, .freq = 150, .freq_end = 42, .held = 0.11,
            .env = {0.001, 0.06, 0.55, 0.16}, .volume = volume};
  return i;
}

Instrument Snare(double volume, double decay) {
  Instrument i;
  // The decay argument sets both the held time and the second envelope figure, so the two stay in
  // step.
  i.tone = {.wave = Wave::Triangle, .freq = 200, .freq_end = 150, .held = decay,
            .env = {0.001, decay, 0.0, 0.02}, .volume = volume, .lowpass_hz = 7000, .noise_mix = 0.75};
  i.pan = 0.1;
  return i;
}

Instrument Hat(double volume, double decay, double pan) {
  Instrument i;
  i.tone = {.wave = Wave::Noise, .held = decay, .env = {0.001, decay, 0.0, 0.01}, .volume = volume};
  i.pan = pan;
  return i;
}

// The kit must not be empty: a non-empty drum map is what sends the track to the drum renderer.
// One row per token means 16 tokens a bar.
Track DrumTrack(const std::string& pattern, std::map<char, Instrument> kit) {
  Track t;
  t.drums = std::move(kit);
  t.rows_per_token = 1;
  t.pattern = pattern;
  return t;
}

Track Melodic(const Instrument& inst, int rows_per_token, const std::string& pattern) {
  Track t;
  t.instrument = inst;
  t.rows_per_token = rows_per_token;
  t.pattern = pattern;
  return t;
}

// Runs the length test of RenderSong as soon as a song is built. It only counts tokens; a misspelt
// note or unknown drum letter still surfaces at rendering.
void CheckLengths(const Song& song) {
  for (const auto& t : song.tracks)
    if (CountTokens(t.pattern) * t.rows_per_token != song.rows)
      throw std::logic_error("a track does not fill its song: " + std::to_string(CountTokens(t.pattern) * t.rows_per_token) +
                             " of " + std::to_string(song.rows) + " rows");
}

}  // namespace

// Title: A minor, 84 beats a minute, sixteen bars; a soft pulse lead over a
// pad, a broken-chord line and a light beat. The last bar's E leads back to
// the first bar's A minor.
Song TitleSong() {
  const std::vector<std::string> chords = {"Am", "F", "C", "G",  "Am", "F", "G", "E",
                                           "F",  "G", "Em", "Am", "F", "G", "E", "E"};
  // Eight tokens a bar, two rows each. The space after each closing bar line matters, because the
  // literals are joined and "|A4" would be read as one token.
  const std::string melody =
      "A4 . . . C5 . E5 . | F5 . E5 . C5 . A4 . | G4 . . . C5 . E5 . | D5 . . . . . - . | "
      "A4 . . . C5 . E5 . | F5 . A5 . G5 . F5 . | E5 . D5 . B4 . D5 . | E5 . . . . . - . | "
      "C5 . . . A4 . C5 . | D5 . . . B4 . D5 . | E5 . G5 . E5 . D5 . | C5 . . . A4 . . . | "
      "A4 . C5 . F5 . E5 . | D5 . . . B4 . G4 . | G#4 . B4 . E5 . D5 . | B4 . . . . . - . ";
  Song song;
  song.bpm = 84;
  song.rows_per_beat = 4;
  song.rows = 16 * 16;

  Instrument lead;
  lead.tone = {.wave = Wave::Square, .env = {0.012, 0.3, 0.6, 0.18}, .volume = 0.26, .duty = 0.25,
               .vibrato_hz = 5, .vibrato_semitones = 0.15, .vibrato_delay = 0.25, .lowpass_hz = 2600};
  lead.gap = 0.03;
  Instrument pad;
  pad.tone = {.wave = Wave::Saw, .env = {0.35, 0.6, 0.7, 0.7}, .volume = 0.09, .detune_cents = 9, .lowpass_hz = 1100};
  Instrument arp;
  arp.tone = {.wave = Wave::Square, .env = {0.002, 0.2, 0.0, 0.05}, .volume = 0.09, .duty = 0.125, .lowpass_hz = 3500};
  arp.pan = 0.45;
  Instrument bass;
  bass.tone = {.wave = Wave::Triangle, .env = {0.006, 0.4, 0.7, 0.1}, .volume = 0.5};
  bass.gap = 0.04;

  const std::string beat_light = "k . . . . . h . . . k . . . h . ";
  const std::string beat_full = "kh . h . sh . h . kh . h k sh . h . ";
  // Four light bars, eleven full ones and a closing fill make the 16 bars.
  const std::string drums = Repeat(beat_light, 4) + Repeat(beat_full, 11) + "kh . h . sh . h . kh . s . s s s s ";

  // The numbers must agree per bar: one pad token of 16 rows, and eight arpeggio notes or bass
  // steps of two rows.
  song.tracks = {
      Melodic(lead, 2, melody),
      Melodic(pad, 16, PadPart(chords, 55)),
      Melodic(arp, 2, ArpPart(chords, 64, 8)),
      Melodic(bass, 2, BassPart(chords, 40, "r . . f o . f .")),
      DrumTrack(drums, {{'k', Kick(0.55)}, {'s', Snare(0.22, 0.12)}, {'h', Hat(0.07, 0.04, -0.3)}}),
  };
  CheckLengths(song);
  return song;
}

// Match: E minor, 150 beats a minute, 32 bars in the form A A B A; pumping
// octave bass, sixteenth arpeggios and a full beat.
Song MatchSong() {
  const std::vector<std::string> a_chords = {"Em", "Em", "C", "C", "G", "G", "D", "B7"};
  const std::vector<std::string> b_chords = {"C", "D", "Em", "Em", "C", "D", "B7", "B7"};
  const auto chords = Join({a_chords, a_chords, b_chords, a_chords});
  const std::string melody_a =
      "E5 . G5 . B5 . G5 . | A5 . G5 . F#5 . E5 . | G5 . . . E5 . C5 . | D5 . E5 . . . - . | "
      "D5 . G5 . B5 . D6 . | C6 . B5 . A5 . G5 . | F#5 . A5 . D6 . C6 . | B5 . . . D#5 . F#5 . ";
  // Differs from melody_a only in its last bar, which rests instead of leading on with D#5 and
  // F#5. It is used before the B section and at the end of the song.
  const std::string melody_a2 =
      "E5 . G5 . B5 . G5 . | A5 . G5 . F#5 . E5 . | G5 . . . E5 . C5 . | D5 . E5 . . . - . | "
      "D5 . G5 . B5 . D6 . | C6 . B5 . A5 . G5 . | F#5 . A5 . D6 . C6 . | B5 . . . . . - . ";
  const std::string melody_b =
      "E5 . . G5 . . C6 . | B5 . . A5 . . F#5 . | G5 . . . E5 . . . | B4 . E5 . G5 . B5 . | "
      "C6 . . B5 . . G5 . | A5 . . F#5 . . D5 . | D#5 . F#5 . A5 . B5 . | B5 . . . - . . . ";
  Song song;
  song.bpm = 150;
  song.rows_per_beat = 4;
  song.rows = 32 * 16;

  Instrument lead;
  lead.tone = {.wave = Wave::Square, .env = {0.003, 0.12, 0.55, 0.07}, .volume = 0.2, .duty = 0.5,
               .vibrato_hz = 6, .vibrato_semitones = 0.12, .vibrato_delay = 0.15, .lowpass_hz = 3800};
  lead.gap = 0.025;
  // Copied once the lead is complete, so settings added to the lead below this line would not
  // reach it. The transposition is applied at rendering, which lets both tracks share one melody
  // text.
  Instrument echo = lead;  // a quieter copy an octave down, to the side
  echo.tone.volume = 0.07;
  echo.tone.duty = 0.25;
  echo.pan = -0.5;
  echo.transpose = -12;
  Instrument pad;
  pad.tone = {.wave = Wave::Saw, .env = {0.2, 0.5, 0.6, 0.4}, .volume = 0.05, .detune_cents = 11, .lowpass_hz = 1500};
  Instrument arp;
  arp.tone = {.wave = Wave::Square, .env = {0.001, 0.09, 0.0, 0.03}, .volume = 0.075, .duty = 0.25, .lowpass_hz = 4500};
  arp.pan = 0.4;
  Instrument bass;
  bass.tone = {.wave = Wave::Saw, .env = {0.002, 0.12, 0.5, 0.04}, .volume = 0.42, .lowpass_hz = 900};
  bass.gap = 0.03;

  const std::string beat = "kh . h . sh . h . kh . kh . sh . h o ";
  const std::string fill = "kh . h . sh . h . s . s s s s ks s ";
  // Seven beats and a fill cover one eight-bar section; the four sections of the form all use it.
  const std::string section = Repeat(beat, 7) + fill;
  const std::string drums = Repeat(section, 4);

  // The arpeggio runs at one row per token, so it needs 16 notes a bar where the title song has
  // eight. A row lasts about 0.1 s at this tempo.
  song.tracks = {
      Melodic(lead, 2, melody_a + melody_a2 + melody_b + melody_a2),
      Melodic(echo, 2, melody_a + melody_a2 + melody_b + melody_a2),
      Melodic(pad, 16, PadPart(chords, 55)),
      Melodic(arp, 1, ArpPart(chords, 64, 16)),
      Melodic(bass, 2, BassPart(chords, 40, "r o r o r o r o")),
      DrumTrack(drums, {{'k', Kick(0.7)}, {'s', Snare(0.32, 0.13)}, {'h', Hat(0.09, 0.03, -0.35)},
                        {'o', Hat(0.07, 0.16, -0.35)}}),
  };
  CheckLengths(song);
  return song;
}

namespace {

// The melody sets the length: 16 tokens of two rows give 32 rows. Harmony and bass need the same
// token count, and the drums twice as many, being one row per token. The kit knows only 'k', 's'
// and 'o'.
Song Jingle(double bpm, const std::string& melody, const std::string& harmony, const std::string& bass,
            const std::string& drums, double lead_duty) {
  Song song;
  song.bpm = bpm;
  song.rows_per_beat = 4;
  song.rows = CountTokens(melody) * 2;
  Instrument lead;
  lead.tone = {.wave = Wave::Square, .env = {0.004, 0.2, 0.6, 0.25}, .volume = 0.3, .duty = lead_duty,
               .vibrato_hz = 5.5, .vibrato_semitones = 0.18, .vibrato_delay = 0.2, .lowpass_hz = 4000};
  lead.gap = 0.02;
  Instrument chord;
  chord.tone = {.wave = Wave::Triangle, .env = {0.01, 0.5, 0.5, 0.5}, .volume = 0.12};
  Instrument low;
  low.tone = {.wave = Wave::Triangle, .env = {0.004, 0.3, 0.6, 0.2}, .volume = 0.45};
  song.tracks = {Melodic(lead, 2, melody), Melodic(chord, 2, harmony), Melodic(low, 2, bass),
                 DrumTrack(drums, {{'k', Kick(0.6)}, {'s', Snare(0.3, 0.12)}, {'o', Hat(0.1, 0.5, 0.0)}})};
  CheckLengths(song);
  return song;
}

}  // namespace

// A rising fanfare that lands on a bright C major.
Song WinJingle() {
  // The harmony holds back the G until the second bar, where the full C major chord lands under
  // the high C6.
  return Jingle(144,
                "G4 C5 E5 G5 . E5 G5 . | C6 . . . . . . - ",
                "C4+E4 . . . . . . . | C4+E4+G4 . . . . . . - ",
                "C3 . . . G2 . . . | C3 . . . . . . - ",
                "k . s . k . s . s s s s ks . s s | ko . . . . . . . . . . . . . . . ", 0.5);
}

// A sinking line over A minor.
Song LoseJingle() {
  // The lead falls by a semitone each beat, from E5 to C5, and the harmony closes by moving from E
  // to A minor.
  return Jingle(96,
                "E5 . D#5 . D5 . C#5 . | C5 . . . A4 . . - ",
                "A3+C4 . . . F3+A3 . . . | E3+G#3 . . . A3+C4 . . - ",
                "A2 . . . F2 . . . | E2 . . . A2 . . - ",
                "k . . . . . . . k . . . . . . . | k . . . . . . . . . . . . . . . ", 0.25);
}

// An open, unresolved turn: neither triumph nor defeat.
Song DrawJingle() {
  // The held pairs, C and F, then D and G, have no third, so the harmony is neither major nor
  // minor.
  return Jingle(112,
                "C5 . E5 . D5 . G4 . | A4 . D5 . . . . - ",
                "C4+F4 . . . . . . . | D4+G4 . . . . . . - ",
                "F2 . . . C3 . . . | G2 . . . . . . - ",
                "k . . . s . . . k . . . s . . . | k . . . . . . . . . . . . . . . ", 0.5);
}

}  // namespace mediagen
