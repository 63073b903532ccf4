/*
 * Turns the text patterns of a song into stereo sound. RenderSong derives the row length from the
 * tempo, splits each pattern into tokens, refuses a track that does not fill the song, and passes
 * the rest to the melodic or the drum renderer. Both synthesise into mono buffers, which AddPanned
 * mixes into one shared output. A single seeded noise generator runs through the tracks in order.
 * For a loop the tail is folded back last, once every track is mixed.
 */
#include "tools/mediagen/sequencer.h"

#include <cmath>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace mediagen {

namespace {

// A bar line is dropped only when it stands alone between spaces; "|C4" stays one token and is
// later rejected as a note.
std::vector<std::string> Tokens(const std::string& pattern) {
  std::vector<std::string> tokens;
  std::istringstream in(pattern);
  std::string token;
  while (in >> token)
    if (token != "|") tokens.push_back(token);
  return tokens;
}

std::vector<std::string> Split(const std::string& token, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = token.find(sep, start);
    parts.push_back(token.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// Constant-power panning: the squares of both gains add up to 1. Pan 0 gives about 0.707 on each
// side, pan -1 the left side only. The output grows to fit a longer buffer but never shrinks, so
// ringing tails survive.
void AddPanned(Stereo& out, const Samples& mono, double pan) {
  const double angle = (pan + 1) * std::numbers::pi / 4;
  const float l = static_cast<float>(std::cos(angle)), r = static_cast<float>(std::sin(angle));
  if (out.left.size() < mono.size()) {
    out.left.resize(mono.size(), 0.0f);
    out.right.resize(mono.size(), 0.0f);
  }
  for (size_t i = 0; i < mono.size(); ++i) {
    out.left[i] += mono[i] * l;
    out.right[i] += mono[i] * r;
  }
}

struct Note {
  int midi;
  int start_row;
  int end_row;
};

void RenderMelodic(const Track& track, const std::vector<std::string>& tokens, double row_seconds, int song_rows,
                   Samples& mono, Noise& noise) {
  std::vector<Note> notes, sounding;
  auto release_all = [&](int row) {
    for (auto& n : sounding) notes.push_back({n.midi, n.start_row, row});
    sounding.clear();
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    const int row = static_cast<int>(i) * track.rows_per_token;
    const std::string& t = tokens[i];
    if (t == ".") continue;
    // A rest and a new note both end what is sounding, so this precedes the rest check. At two
    // rows per token, "A4 . . . C5" holds A4 from row 0 to row 8.
    release_all(row);
    if (t == "-") continue;
    for (const auto& name : Split(t, '+')) sounding.push_back({ParseNote(name), row, row});
  }
  release_all(song_rows);
  for (const auto& n : notes) {
    Tone tone = track.instrument.tone;
    tone.freq = NoteFrequency(n.midi + track.instrument.transpose);
    if (tone.freq_end > 0) tone.freq_end = tone.freq * tone.freq_end;  // freq_end holds a ratio here
    // The floor keeps the length positive when the gap is longer than the note.
    tone.held = std::max(0.005, (n.end_row - n.start_row) * row_seconds - track.instrument.gap);
    AddTone(mono, n.start_row * row_seconds, tone, noise);
  }
}

void RenderDrums(const Track& track, const std::vector<std::string>& tokens, double row_seconds, Stereo& out,
                 Noise& noise) {
  std::map<char, Samples> voices;  // one buffer per drum, panned at the end
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == ".") continue;
    // All letters of a token strike on the same row, so "kh" starts two drums together. "-" is no
    // rest here: it is looked up like any letter.
    for (char letter : tokens[i]) {
      const auto it = track.drums.find(letter);
      if (it == track.drums.end()) throw std::invalid_argument(std::string("unknown drum '") + letter + "'");
      AddTone(voices[letter], static_cast<double>(i) * track.rows_per_token * row_seconds, it->second.tone, noise);
    }
  }
  for (const auto& [letter, mono] : voices) AddPanned(out, mono, track.drums.at(letter).pan);
}

}  // namespace

int ParseNote(const std::string& name) {
  static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw std::invalid_argument("bad note '" + name + "'");
  int semitone = base[name[0] - 'A'];
  size_t pos = 1;
  if (name[pos] == '#') { ++semitone; ++pos; }
  else if (name[pos] == 'b') { --semitone; ++pos; }
  if (pos + 1 != name.size() || name[pos] < '0' || name[pos] > '8')
    throw std::invalid_argument("bad note '" + name + "'");
  // "F#5" gives 12 * 6 + 6 = 78; an accidental may cross the octave, so "Cb4" is 59.
  return 12 * (name[pos] - '0' + 1) + semitone;
}

std::string Repeat(const std::string& text, int n) {
  std::string out;
  // The trailing space keeps the last token of one copy from merging with the first of the next.
  for (int i = 0; i < n; ++i) out += text + " ";
  return out;
}

int CountTokens(const std::string& pattern) { return static_cast<int>(Tokens(pattern).size()); }

int SamplesPerRow(const Song& song) {
  return static_cast<int>(std::lround(60.0 * kSampleRate / (song.bpm * song.rows_per_beat)));
}

Stereo RenderSong(const Song& song, bool loop) {
  const int spr = SamplesPerRow(song);
  // Uses the rounded row length, so note times match the grid that sets the song's length.
  const double row_seconds = static_cast<double>(spr) / kSampleRate;
  const size_t length = static_cast<size_t>(song.rows) * spr;
  Stereo out;
  out.left.assign(length, 0.0f);
  out.right.assign(length, 0.0f);
  Noise noise(0x7e55e1u);
  for (const auto& track : song.tracks) {
    const auto tokens = Tokens(track.pattern);
    if (static_cast<int>(tokens.size()) * track.rows_per_token != song.rows)
      throw std::invalid_argument("track of " + std::to_string(tokens.size() * track.rows_per_token) +
                                  " rows in a song of " + std::to_string(song.rows));
    if (!track.drums.empty()) {
      RenderDrums(track, tokens, row_seconds, out, noise);
    } else {
      Samples mono;
      RenderMelodic(track, tokens, row_seconds, song.rows, mono, noise);
      AddPanned(out, mono, track.instrument.pan);
    }
  }
  if (loop) {
    // Fold the tail back onto the start, then cut to the exact loop length.
    for (size_t i = length; i < out.size(); ++i) {
      // The modulo lets a tail longer than the song wrap round more than once.
      out.left[i % length] += out.left[i];
      out.right[i % length] += out.right[i];
    }
    out.left.resize(length);
    out.right.resize(length);
  }
  return out;
}

}  // namespace mediagen
