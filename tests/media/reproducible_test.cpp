// Two runs of the generator write the same files, byte for byte, and the same
// as the folder in the build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/media/media_reading.h"

namespace media_test {
namespace {

std::map<std::string, std::string> ReadTree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[std::filesystem::relative(entry.path(), root).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

int RunGenerator(const std::filesystem::path& out) {
  const std::string command = std::string("'") + TESSEL_MEDIAGEN + "' '" + out.string() + "'";
  return std::system(command.c_str());
}

TEST(Reproducible, TwoRunsWriteIdenticalBytes) {
  TempDir first, second;
  ASSERT_EQ(RunGenerator(first.path() / "media"), 0);
  ASSERT_EQ(RunGenerator(second.path() / "media"), 0);
  const auto a = ReadTree(first.path() / "media");
  const auto b = ReadTree(second.path() / "media");
  EXPECT_EQ(a.size(), 35u);  // 15 pictures, 16 WAV, 1 MP3, 2 Ogg, 1 movie
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    ASSERT_TRUE(b.count(name)) << name;
    EXPECT_TRUE(bytes == b.at(name)) << name << " differs between runs";
  }
  // The build tree's folder came from the same generator.
  const auto built = ReadTree(MediaDir());
  for (const auto& [name, bytes] : a) {
    ASSERT_TRUE(built.count(name)) << name << " missing from the build tree";
    EXPECT_TRUE(bytes == built.at(name)) << name << " differs from the build tree";
  }
}

TEST(Reproducible, GeneratorFailsCleanlyWhenItCannotWrite) {
  TempDir dir;
  const auto blocker = dir.path() / "file";
  std::ofstream(blocker) << "not a directory";
  EXPECT_NE(RunGenerator(blocker / "media"), 0);
}

}  // namespace
}  // namespace media_test
