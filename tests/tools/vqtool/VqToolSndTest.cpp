// `vqtool snd banks`: descriptions built into header bank, sample bank and stream file, read
// back with the engine's header check, decoders and streamer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/synth/ZSoundHeader.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/sound/VqSoundBank.h"

namespace vq {
namespace {

using tool::SoundBankFiles;

std::string RunSnd(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " snd " + args + " 2>&1", status);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A 16-bit PCM WAV file of `frames` of a sine (every channel the same).
std::string WavFile(int rate, int channels, double hz, double peak, int frames) {
  std::string bytes(44 + std::size_t(frames) * channels * 2, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
  std::memcpy(p, "RIFF", 4);
  StoreLE32(p + 4, std::uint32_t(bytes.size() - 8));
  std::memcpy(p + 8, "WAVEfmt ", 8);
  StoreLE32(p + 16, 16);
  StoreLE16(p + 20, 1);
  StoreLE16(p + 22, std::uint16_t(channels));
  StoreLE32(p + 24, std::uint32_t(rate));
  StoreLE32(p + 28, std::uint32_t(rate * channels * 2));
  StoreLE16(p + 32, std::uint16_t(channels * 2));
  StoreLE16(p + 34, 16);
  std::memcpy(p + 36, "data", 4);
  StoreLE32(p + 40, std::uint32_t(frames * channels * 2));
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      StoreLE16(p + 44 + 2 * (f * channels + c),
                std::uint16_t(std::int16_t(std::lround(peak * std::sin(2 * M_PI * hz * f / rate)))));
  return bytes;
}

// Frequency from the zero crossings of one channel between samples `from` and `to`, and the
// level (dB below full scale of a sine's peak, from its RMS).
struct Tone {
  double hz = 0;
  double db = -200;
};
Tone Measure(const std::vector<std::int16_t>& pcm, int channels, int channel, int rate, std::size_t from, std::size_t to) {
  double first = -1, last = -1, sum = 0;
  int crossings = 0;
  for (std::size_t f = from; f < to; ++f) {
    const double x = pcm[f * channels + channel];
    sum += x * x;
    if (f > from) {
      const double prev = pcm[(f - 1) * channels + channel];
      if (prev < 0 && x >= 0) {
        const double at = double(f - 1) + (-prev) / (x - prev);
        if (first < 0) first = at;
        last = at;
        ++crossings;
      }
    }
  }
  Tone t;
  if (crossings > 1) t.hz = (crossings - 1) * rate / (last - first);
  const double rms = std::sqrt(sum / double(to - from));
  if (rms > 0) t.db = 20 * std::log10(rms * std::sqrt(2.0) / 32767.0);
  return t;
}

bool Build(const std::string& text, SoundBankFiles& files, std::string& error, const std::string& folder = "") {
  return tool::BuildSoundBanks(text, "bank.txt", folder, files, error);
}

// Every encoding and storage decodes, through the engine's decoders, back to the tone that
// went in: frequency within 1 %, level within 1 dB.
TEST(VqToolSnd, EachEncodingDecodesBackToItsTone) {
  test::TempDir dir;
  dir.Write("tone.wav", WavFile(16000, 2, 750, 32767 * 0.25, 16000));
  struct Case {
    const char* line;
    int header;      // index of the header among the bank's
    int channel;
    double hz, db;
    int pages = -1;  // meta pages delivered, when not the header's own count (a group's later track)
  } cases[] = {
      {"sound s sine 440 level -6", 0, 0, 440, -6},
      {"sound s sine 1234 level -20 rate 44100 channels 2", 0, 1, 1234, -20},
      {"sound s sine 440 level -3 adpcm", 0, 0, 440, -3},
      {"sound s sine 300 level -10 adpcm block 36", 0, 0, 300, -10},
      {"sound s sine 880 level -6 length 2 streamed meta 2 interval 16", 0, 0, 880, -6},
      {"sound s sine 523 level -6 rate 32000 adpcm streamed meta 1", 0, 0, 523, -6},
      {"sound s sine 440 level -6 length 2 rate 44100 channels 2 vorbis streamed meta 4 interval 16", 0, 1, 440, -6},
      {"sound s wav \"tone.wav\" streamed", 0, 1, 750, -12.04},
      {"group g length 2 meta 1 interval 32 {\n track sine 200 level -6 rate 11025\n"
       " track sine 3000 level -12 rate 22050 channels 2\n}",
       1, 1, 3000, -12, 7},  // 2 s of 110,250 bytes a second, a page before every 32 KB
      {"group g length 2 {\n track sine 200 level -6 rate 11025\n track sine 3000 rate 22050\n}", 0, 0, 200, -6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SoundBankFiles files;
    std::string error;
    ASSERT_TRUE(Build(c.line, files, error, dir.Path())) << error;
    const std::uint32_t offset = ZSoundHeader::kSize * std::uint32_t(1 + c.header);
    ZSoundHeader h;
    ASSERT_TRUE(ReadSoundHeader(files.headers.data(), std::uint32_t(files.headers.size()), offset, h));
    std::vector<std::int16_t> pcm;
    std::uint32_t pages = 0;
    ASSERT_TRUE(tool::DecodeBankSound(files, offset, pcm, pages, error)) << error;
    const std::size_t frames = pcm.size() / std::size_t(h.channels);
    EXPECT_EQ(pages, c.pages < 0 ? h.MetaPageCount() : std::uint32_t(c.pages));
    // The middle of the sound: Vorbis's first and last blocks fade in and out.
    const Tone t = Measure(pcm, h.channels, c.channel, h.sampleRate, frames / 8, frames - frames / 8);
    EXPECT_NEAR(t.hz, c.hz, c.hz * 0.01);
    EXPECT_NEAR(t.db, c.db, 1.0);
  }
}

// Noise and chirps: the noise's level (a uniform noise's RMS is its peak ÷ √3) and the sweep
// from its first frequency to its last.
TEST(VqToolSnd, NoiseAndChirpsAreWhatTheyAsk) {
  SoundBankFiles files;
  std::string error;
  ASSERT_TRUE(Build("sound n noise level -10 length 1\nsound c chirp 200 2000 length 2 rate 22050 adpcm", files,
                    error))
      << error;
  std::vector<std::int16_t> noise, chirp;
  std::uint32_t pages = 0;
  ASSERT_TRUE(tool::DecodeBankSound(files, 52, noise, pages, error)) << error;
  double sum = 0;
  for (const std::int16_t s : noise) sum += double(s) * s;
  EXPECT_NEAR(20 * std::log10(std::sqrt(sum / double(noise.size())) * std::sqrt(3.0) / 32767.0), -10, 0.5);
  ASSERT_TRUE(tool::DecodeBankSound(files, 104, chirp, pages, error)) << error;
  ASSERT_EQ(chirp.size(), 44100u);
  // A linear sweep: the mean frequency of a stretch is the one at its middle.
  EXPECT_NEAR(Measure(chirp, 1, 0, 22050, 0, 2205).hz, 245, 2.45);          // the first 5 %: 200 → 290 Hz
  EXPECT_NEAR(Measure(chirp, 1, 0, 22050, 39690, 44100).hz, 1910, 19.1);    // the last 10 %: 1820 → 2000 Hz
}

// build → dump: the files hold what the description says, byte for byte where it matters
// (headers, meta pages woven into the stream), and the dump shows every field and a passing
// check; a damaged bank is dumped with its refusals and exit status 1.
TEST(VqToolSnd, BuildDumpRoundTrip) {
  test::TempDir dir;
  const std::string desc = dir.Write("bank.txt",
                                     "# in memory, streamed with meta pages, and a group\n"
                                     "sound beep sine 440 length 0.5\n"
                                     "sound talk sine 300 length 3 rate 16000 adpcm block 256 streamed meta 1 "
                                     "interval 16 contents index\n"
                                     "group engine length 1 meta 2 contents text \"hello\" {\n"
                                     "  track sine 110 rate 11025\n"
                                     "  track noise rate 22050 channels 2  # the second track\n"
                                     "}\n");
  const std::string out = dir.File("level");
  int status = -1;
  std::string text = RunSnd("banks build " + desc + " " + out, &status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_TRUE(Contains(text, "beep: header 52\ntalk: header 104\nengine: header 156, 2 tracks\n")) << text;

  SoundBankFiles files;
  std::string error;
  ASSERT_TRUE(tool::ReadSoundBankFiles(out, files, error)) << error;
  ASSERT_EQ(files.headers.size(), 5u * ZSoundHeader::kSize);
  ZSoundHeader beep, talk, first, second;
  const auto size = std::uint32_t(files.headers.size());
  ASSERT_TRUE(ReadSoundHeader(files.headers.data(), size, 52, beep));
  ASSERT_TRUE(ReadSoundHeader(files.headers.data(), size, 104, talk));
  ASSERT_TRUE(ReadSoundHeader(files.headers.data(), size, 156, first));
  ASSERT_TRUE(ReadSoundHeader(files.headers.data(), size, 208, second));
  EXPECT_EQ(beep.formatTag, 1);
  EXPECT_EQ(beep.decodedSize, 22050);
  EXPECT_EQ(beep.encodedSize, 22050);
  EXPECT_FALSE(beep.IsStreamed());
  EXPECT_EQ(talk.formatTag, 17);
  EXPECT_EQ(talk.bitsPerSample, 4);
  EXPECT_EQ(talk.blockSize, 256);
  EXPECT_EQ(talk.samplesPerBlock, 505);
  EXPECT_EQ(talk.sampleCount, 48000);
  EXPECT_EQ(talk.encodedSize, 96 * 256);  // 48,000 samples in 96 blocks of 505
  EXPECT_EQ(talk.metaPageSize, 1);
  EXPECT_EQ(talk.metaInterval, 16);
  EXPECT_EQ(first.group, 0x82);
  EXPECT_EQ(second.group, 1);
  EXPECT_EQ(first.dataOffset, second.dataOffset);
  EXPECT_EQ(first.encodedSize, 11025 * 2);
  EXPECT_EQ(second.encodedSize, 11025 * 8);  // two frames of two channels for each of the first's
  EXPECT_EQ(first.metaPageSize, 2);
  EXPECT_EQ(second.metaPageSize, 0);
  // The talk stream: page 0, 16 KB of audio, page 1, the rest.
  const std::uint8_t* stream = files.stream.data() + talk.dataOffset;
  EXPECT_EQ(LoadLE32(stream), 0u);
  EXPECT_EQ(LoadLE32(stream + 1024 + 16384), 1u);
  const std::uint8_t* group = files.stream.data() + first.dataOffset;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(group), 5), "hello");

  text = RunSnd("banks dump " + out, &status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_TRUE(Contains(text, "{\"offset\": 104, \"unread\": \"0000000000000000\", \"formatTag\": 17, \"flags\": 128, "
                             "\"group\": 0, \"sampleRate\": 16000, \"bitsPerSample\": 4, \"decodedSize\": 96000, "
                             "\"encodedSize\": 24576, \"channels\": 1, \"dataOffset\": 16, \"sampleCount\": 48000, "
                             "\"blockSize\": 256, \"samplesPerBlock\": 505, \"metaPageSize\": 1, \"metaInterval\": 16, "
                             "\"check\": {\"decodes\": true, \"frames\": 48000, \"metaPages\": 2}}"))
      << text;
  EXPECT_TRUE(Contains(text, "\"offset\": 208,")) << text;
  EXPECT_TRUE(Contains(text, "\"check\": {\"decodes\": true, \"frames\": 22050, \"metaPages\": 1}}]")) << text;

  // Damaged: the in-memory sound's data runs past the sample bank, the group's meta page is
  // larger than an engine page.
  std::vector<std::uint8_t> headers = files.headers;
  StoreLE32(headers.data() + 52 + 24, 1u << 30);
  StoreLE32(headers.data() + 52 + 20, 1u << 30);
  StoreLE16(headers.data() + 156 + 48, 8);
  const std::string damaged = dir.File("damaged");
  dir.Write("damaged.whd", std::string(headers.begin(), headers.end()));
  dir.Write("damaged.wav", std::string(files.samples.begin(), files.samples.end()));
  dir.Write("damaged.str", std::string(files.stream.begin(), files.stream.end()));
  text = RunSnd("banks dump " + damaged, &status);
  EXPECT_EQ(status, 1) << text;
  EXPECT_TRUE(Contains(text, "\"check\": {\"decodes\": false, \"error\": \"sample data runs past the sample bank\"}"))
      << text;
  EXPECT_TRUE(Contains(text, "\"check\": {\"decodes\": false, \"error\": \"meta page larger than a stream page\"}"))
      << text;
  EXPECT_TRUE(Contains(text, "\"offset\": 104,")) << text;
}

// Refused descriptions name their line; nothing is written.
TEST(VqToolSnd, RefusesDescriptionsNamingTheLine) {
  test::TempDir dir;
  dir.Write("mono8.wav", [] {
    std::string w = WavFile(8000, 1, 100, 1000, 100);
    w[34] = 8;  // 8 bits a sample
    return w;
  }());
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"sound a sine 440\nsound a sine 220", "bank.txt:2: a second sound named 'a'"},
      {"sound a\n", "bank.txt:1: a source is missing"},
      {"sound a square 440", "bank.txt:1: unknown source 'square'"},
      {"\n\nsound a sine 440 rate 500", "bank.txt:3: rate is 1000 to 96000 Hz"},
      {"sound a sine 12000 rate 22050", "bank.txt:1: a frequency of 12000 Hz needs a rate above 24000 Hz"},
      {"sound a sine 440 level 3", "bank.txt:1: level is in dB below full scale"},
      {"sound a sine 440 channels 2 adpcm", "bank.txt:1: IMA ADPCM sounds are mono"},
      {"sound a sine 440 adpcm block 30", "bank.txt:1: block is 8 to 32768 bytes, a multiple of 4"},
      {"sound a sine 440 block 64", "bank.txt:1: block is an option of adpcm sounds"},
      {"sound a sine 440 channels 2 vorbis", "bank.txt:1: Ogg Vorbis sounds are played from the stream file only"},
      {"sound a sine 440 vorbis streamed", "bank.txt:1: Ogg Vorbis sounds have two channels"},
      {"sound a sine 440 length 0.5\nsound b sine 440 length 0.01 channels 2 vorbis streamed",
       "bank.txt:2: the synthesiser would refuse the header: Ogg Vorbis sizes"},
      {"sound a sine 440 meta 1", "bank.txt:1: meta pages travel in the stream file"},
      {"sound a sine 440 streamed meta 8", "bank.txt:1: meta is the page size in KB, 1 to 4"},
      {"sound a sine 440 streamed meta 1 interval 20", "bank.txt:1: interval is the KB of audio between meta pages"},
      {"sound a sine 440 streamed interval 16", "bank.txt:1: interval and contents describe a meta stream"},
      {"sound a sine 440 streamed meta 1 contents text \"" + std::string(1100, 'x') + "\"",
       "bank.txt:1: the contents text is longer than a meta page"},
      {"sound a wav \"missing.wav\"", "bank.txt:1: cannot read the WAV file 'missing.wav'"},
      {"sound a wav \"mono8.wav\"", "bank.txt:1: the WAV file 'mono8.wav': only 16-bit PCM"},
      {"sound a wav \"mono8.wav\" rate 8000", "bank.txt:1: a WAV file's level, length, rate and channels are its own"},
      {"sound a sine 440 \"x", "bank.txt:1: a quoted text is not closed"},
      {"group g {\n track sine 100\n track sine 100 adpcm\n}", "bank.txt:3: 'adpcm' is not an option of a track"},
      {"group g {\n track sine 100 rate 11025\n track sine 100 rate 16000\n}",
       "bank.txt:3: a track's rate is a whole multiple of the group's smallest (11025 Hz)"},
      {"group g {\n track sine 100 rate 1000\n track sine 100 rate 96000 channels 2\n}",
       "bank.txt:1: the synthesiser cannot play these tracks together"},
      {"group g {\n" + std::string(5 * 17, ' ') + "\n track sine 1\n track sine 1\n track sine 1\n track sine 1\n"
       " track sine 1\n}",
       "bank.txt:8: a group has at most 4 tracks"},
      {"group g {\n}", "bank.txt:1: the group has no tracks"},
      {"group g {\n track sine 100\n", "bank.txt:1: the group is not closed with '}'"},
      {"group g streamed {\n}", "bank.txt:1: 'streamed' is not an option of a group"},
      {"sound a sine 440\n}\n", "bank.txt:2: unknown statement '}'"},
      {"# nothing\n", "bank.txt:2: the description holds no sounds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SoundBankFiles files;
    std::string error;
    EXPECT_FALSE(Build(c.text, files, error, dir.Path()));
    EXPECT_TRUE(Contains(error, c.message)) << error;
  }
  // Through the tool: the error on its standard error, status 1, no file written.
  const std::string desc = dir.Write("bad.txt", "sound a sine 440\nsound b sine 440 level -200\n");
  int status = 0;
  const std::string text = RunSnd("banks build " + desc + " " + dir.File("bad"), &status);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(Contains(text, "bad.txt:2: level is in dB below full scale")) << text;
  EXPECT_TRUE(test::ReadFileBytes(dir.File("bad.whd")).empty());
}

}  // namespace
}  // namespace vq
