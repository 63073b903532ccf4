#include "tools/mediagen/media_writer.h"

#include <future>

#include "tools/mediagen/audio_files.h"
#include "tools/mediagen/png_file.h"
#include "tools/mediagen/songs.h"
#include "tools/mediagen/sound_effects.h"
#include "tools/mediagen/staff_roll.h"

namespace mediagen {

std::vector<NamedImage> MakeAllPictures() {
  std::vector<NamedImage> all;
  for (auto group : {MakeTitlePictures, MakePanelPictures, MakePiecePictures, MakeBannerPictures})
    for (auto& p : group()) all.push_back(std::move(p));
  return all;
}

void WritePictures(const std::filesystem::path& out, const std::vector<NamedImage>& pictures) {
  const auto dir = out / "image";
  std::filesystem::create_directories(dir);
  for (const auto& p : pictures) WritePng((dir / p.name).string(), p.image);
}

void WriteSounds(const std::filesystem::path& out) {
  const auto dir = out / "se";
  std::filesystem::create_directories(dir);
  for (const auto& sound : MakeSoundEffects()) WriteWav((dir / (sound.name + ".wav")).string(), sound.samples);
  Stereo win = RenderSong(WinJingle(), false);
  FinishStereo(win, 0.8, 0.6, 40);
  WriteMp3((dir / "clear1.mp3").string(), win);
}

namespace {

// Music peaks well below full scale: lossy coding adds a little overshoot.
constexpr double kMusicPeak = 0.7;

}  // namespace

void WriteMatchMusic(const std::filesystem::path& out) {
  const auto dir = out / "bgm";
  std::filesystem::create_directories(dir);
  Stereo match = RenderSong(MatchSong(), true);
  FinishLoop(match, kMusicPeak);
  WriteOgg((dir / "Galaxy_loop.ogg").string(), match, 0x7e55e102, 0.4f);
}

void WriteMediaFolder(const std::filesystem::path& out, const std::vector<NamedImage>& pictures) {
  for (const char* sub : {"image", "se", "bgm"}) std::filesystem::create_directories(out / sub);
  // The title music plays under the staff roll too.
  Stereo title = RenderSong(TitleSong(), true);
  FinishLoop(title, kMusicPeak);
  // The staff roll is the longest job; everything else shares the other core.
  auto movie = std::async(std::launch::async,
                          [&] { WriteStaffRoll((out / "Tessel StaffRoll.wmv").string(), title); });
  try {
    WriteOgg((out / "bgm" / "tam-x04_loop.ogg").string(), title, 0x7e55e101, 0.4f);
    WritePictures(out, pictures);
    WriteSounds(out);
    WriteMatchMusic(out);
  } catch (...) {
    movie.wait();
    throw;
  }
  movie.get();  // rethrows a failure of the other thread
}

}  // namespace mediagen
