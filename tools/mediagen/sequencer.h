// A small tracker: tracks of tokens on a grid of rows, rendered through the
// synthesiser. A melodic token is a note ("C4", "F#5", "Bb3"; several joined
// by '+' sound together), "." holds, "-" releases; a drum token is a string
// of drum letters or ".". "|" may separate bars and is ignored.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/mediagen/synth.h"

namespace mediagen {

struct Instrument {
  // Wave, envelope, volume and colour; pitch and length come from the notes.
  // In a melodic track a non-zero tone.freq_end is a ratio: each note sweeps
  // to its own pitch times it. Drums play their tone as it stands.
  Tone tone;
  double pan = 0;     // -1 left .. 1 right
  int transpose = 0;  // semitones
  double gap = 0;     // seconds cut from the end of every note, for detached playing
};

struct Track {
  Instrument instrument;
  std::map<char, Instrument> drums;  // non-empty: a drum track, letters pick the drum
  int rows_per_token = 1;
  std::string pattern;
};

struct Song {
  double bpm = 120;
  int rows_per_beat = 4;
  int rows = 0;  // length of the song in rows
  std::vector<Track> tracks;
};

// Samples per row, a whole number so a looped song has an exact length.
int SamplesPerRow(const Song& song);

// Renders the song. With `loop`, the result is exactly rows x SamplesPerRow
// long and whatever rings on past the end (releases, echoes) is added back
// onto the start, so playing it round and round has no seam. Without, the
// tail is kept after the end. Throws std::invalid_argument on a bad token or
// a track whose length does not match the song.
Stereo RenderSong(const Song& song, bool loop);

// MIDI note number of a note name such as "C4" (60) or "F#5"; throws on junk.
int ParseNote(const std::string& name);

// Pattern helpers: `text` n times; the tokens of a text counted.
std::string Repeat(const std::string& text, int n);
int CountTokens(const std::string& pattern);

}  // namespace mediagen
