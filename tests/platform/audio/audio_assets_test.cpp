// The game's sound clips: every clip in the clip table has its file, a
// small mono 16-bit WAV of the table's length, and the folder stays small.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace morva {
namespace {

namespace fs = std::filesystem;
const fs::path kAudio = fs::path(MORVA_ASSETS_DIR) / "audio";

struct WavInfo {
  int channels = 0;
  int sampleRate = 0;
  int bits = 0;
  double seconds = 0;
};

// Builds a little-endian number by starting at the last byte and shifting: the bytes 22 56 (hex)
// give 0x5622, which is 22050. The caller makes sure that at + bytes lies inside b.
uint32_t Le(const std::vector<unsigned char>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

// Reads a PCM WAV's format and length from its chunks; nothing when the file
// is not one.
std::optional<WavInfo> ReadWav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves b empty and is turned away here too.
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    return std::nullopt;
  WavInfo info;
  bool haveFormat = false;
  // Each chunk starts with a four-byte id and a four-byte size; chunks of other kinds are stepped
  // over.
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
    const uint32_t size = Le(b, at + 4, 4);
    const size_t body = at + 8;
    // A chunk that claims more bytes than the file holds ends the read, so the format fields below
    // are read from inside the buffer.
    if (body + size > b.size()) return std::nullopt;
    if (id == "fmt " && size >= 16) {
      if (Le(b, body, 2) != 1 && Le(b, body, 2) != 0xFFFE) return std::nullopt;  // PCM only
      info.channels = static_cast<int>(Le(b, body + 2, 2));
      info.sampleRate = static_cast<int>(Le(b, body + 4, 4));
      info.bits = static_cast<int>(Le(b, body + 14, 2));
      haveFormat = info.channels > 0 && info.sampleRate > 0 && info.bits > 0;
    } else if (id == "data" && haveFormat) {
      const int bytesPerSample = info.bits / 8;
      // Bytes divided by bytes per second: 44100 bytes of 22050 Hz mono 16-bit sound last 1
      // second.
      info.seconds = static_cast<double>(size) / (info.sampleRate * info.channels * bytesPerSample);
      return info;
    }
    // RIFF pads odd-sized chunks to an even length: a 5-byte body moves on by 6.
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

TEST(AudioAssets, EveryClipHasASmallMonoWavOfItsLength) {
  std::ifstream in(kAudio / "clips.json");
  ASSERT_TRUE(in) << kAudio / "clips.json";
  const nlohmann::json table = nlohmann::json::parse(in);
  // These names are required; the loop below checks every entry in the table, listed here or not.
  for (const char* name : {"Music", "DoorOpen", "BedCreak", "TableFall", "MorvaBreath", "Hit", "Click"})
    EXPECT_TRUE(table.contains(name)) << name;
  for (auto it = table.begin(); it != table.end(); ++it) {
    SCOPED_TRACE(it.key());
    const fs::path file = kAudio / it.value().at("file").get<std::string>();
    std::optional<WavInfo> wav = ReadWav(file);
    // Fatal, because the checks below read through wav.
    ASSERT_TRUE(wav) << file << " is not a readable PCM WAV";
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->bits, 16);
    EXPECT_LE(wav->sampleRate, 22050);
    EXPECT_NEAR(wav->seconds, it.value().at("length").get<double>(), 0.01);
  }
}

TEST(AudioAssets, TheFolderStaysWellUnderAMegabyte) {
  uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kAudio))
    if (entry.is_regular_file()) total += entry.file_size();
  // The limit is 786432 bytes, counted over subfolders and every kind of file.
  EXPECT_LT(total, 768u * 1024);
}

}  // namespace
}  // namespace morva
