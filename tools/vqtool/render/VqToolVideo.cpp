// vqtool video: full-screen videos in the engine's container (platform/video/VideoFile.h).
//
//   vqtool video build OUT FOLDER WAV [--rate N[/D]] [--quality Q]
//       The images of FOLDER (.bmp, .tga, .jpg or .jpeg; in name order; all of one size) become
//       the frames, N/D a second (30 by default); BMP and TGA frames are compressed at quality Q
//       (1..100, 90 by default), JPEG frames are taken as they are once they decode. The WAV
//       (16-bit PCM, one or two channels) is cut into each frame's share of the sound; the
//       video keeps no sound past its last frame and a short WAV leaves the last frames silent.
//   vqtool video draw FOLDER FRAMES WxH
//       Draws FRAMES test pictures (frame0000.bmp, ...: a bar crossing a gradient, one block per
//       frame number) and tone.wav (a 440 Hz tone of their length at 10 frames a second), the
//       inputs the demo's video is built from.
//   vqtool video dump FILE
//       Prints the header and the frame table as JSON (each frame's picture and sound sizes and
//       the picture's JPEG size); exit 0 when clean, 2 when frames' pictures do not decode to
//       the header's size (named in "errors"), 1 when the file is refused.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/zstdlib/images/ZImageWriters.h"
#include "platform/os/OsFile.h"
#include "platform/video/VideoDecoder.h"
#include "platform/video/VideoFile.h"
#include "tools/vqtool/text/VqJson.h"
#include "tools/vqtool/render/VqTexDescription.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

// A container larger than this is no video the engine plays whole from memory.
constexpr std::uint64_t kMaxVideoDumpBytes = 1ull << 31;

int Fail(const std::string& what) {
  std::fprintf(stderr, "vqtool video: %s\n", what.c_str());
  return 1;
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  if (s.size() <= n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

struct Wave {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::vector<std::int16_t> samples;
};

// RIFF/WAVE with a PCM "fmt " chunk (16-bit, one or two channels) and a "data" chunk; every
// chunk size checked against the file.
bool ReadWave(const std::vector<std::uint8_t>& b, Wave& wave, std::string& error) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false, haveData = false;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::uint32_t size = LoadLE32(b.data() + at + 4);
    const std::size_t body = at + 8;
    if (size > b.size() - body) {
      error = "chunk past the end of the file";
      return false;
    }
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      if (size < 16) {
        error = "format chunk too short";
        return false;
      }
      const std::uint16_t format = LoadLE16(b.data() + body);
      wave.channels = LoadLE16(b.data() + body + 2);
      wave.rate = LoadLE32(b.data() + body + 4);
      const std::uint16_t bits = LoadLE16(b.data() + body + 14);
      if (format != 1 || bits != 16 || (wave.channels != 1 && wave.channels != 2) ||
          wave.rate < video::kMinSoundRate || wave.rate > video::kMaxSoundRate) {
        error = "not 16-bit PCM of one or two channels at 4000..192000 samples a second";
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      wave.samples.resize(size / 2);
      for (std::size_t i = 0; i < wave.samples.size(); ++i)
        wave.samples[i] = std::int16_t(LoadLE16(b.data() + body + 2 * i));
      haveData = true;
    }
    at = body + size + (size & 1);
  }
  if (!haveFormat || !haveData) {
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
  }
  wave.samples.resize(wave.samples.size() - wave.samples.size() % wave.channels);
  return true;
}

bool ParseRate(const char* text, std::uint32_t& numerator, std::uint32_t& denominator) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text, &end, 10);
  unsigned long d = 1;
  if (end && *end == '/') d = std::strtoul(end + 1, &end, 10);
  if (!end || *end || n < 1 || d < 1 || n > 1000000 || d > 1000000) return false;
  numerator = std::uint32_t(n);
  denominator = std::uint32_t(d);
  return true;
}

// One frame's picture as JPEG bytes; `width` and `height` are set by the first frame and every
// later one must match them.
bool FramePicture(const std::string& path, int quality, std::uint32_t& width, std::uint32_t& height,
                  std::vector<std::uint8_t>& jpeg, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!os::ReadWholeFile(path.c_str(), bytes)) {
    error = "cannot read";
    return false;
  }
  if (EndsWithNoCase(path, ".jpg") || EndsWithNoCase(path, ".jpeg")) {
    // Taken as it is; decoded once to learn its size and to be sure the game can show it.
    std::uint32_t w = 0, h = 0;
    if (!video::ReadJpegSize(bytes.data(), bytes.size(), w, h, &error)) return false;
    if (!width) width = w, height = h;
    std::vector<std::uint32_t> pixels;
    if (!video::DecodeJpegBgrx(bytes.data(), bytes.size(), width, height, pixels, &error)) return false;
    jpeg = std::move(bytes);
    return true;
  }
  TexImage image;
  const bool read = EndsWithNoCase(path, ".bmp") ? ReadBmpImage(bytes, image, error) : ReadTgaImage(bytes, image, error);
  if (!read) return false;
  if (!width) width = std::uint32_t(image.width), height = std::uint32_t(image.height);
  if (std::uint32_t(image.width) != width || std::uint32_t(image.height) != height) {
    error = "size " + std::to_string(image.width) + "x" + std::to_string(image.height) + " differs from the first frame's " +
            std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  std::vector<std::uint8_t> rgb;
  rgb.reserve(image.pixels.size() * 3);
  for (std::uint32_t p : image.pixels) rgb.insert(rgb.end(), {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16)});
  jpeg.resize(rgb.size() + 65536);
  jpeg.resize(WriteJPEGToMemoryRGB(image.width, image.height, rgb.data(), quality, jpeg.data(), jpeg.size()));
  if (jpeg.empty()) {
    error = "JPEG compression failed";
    return false;
  }
  return true;
}

int Build(int argc, char** argv) {
  if (argc < 3) return Fail("usage: video build OUT FOLDER WAV [--rate N[/D]] [--quality Q]");
  video::VideoHeader header;
  int quality = 90;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--rate" && i + 1 < argc) {
      if (!ParseRate(argv[++i], header.rateNumerator, header.rateDenominator)) return Fail("bad --rate " + std::string(argv[i]));
    } else if (option == "--quality" && i + 1 < argc) {
      quality = std::atoi(argv[++i]);
      if (quality < 1 || quality > 100) return Fail("--quality takes 1..100");
    } else {
      return Fail("unknown option " + option);
    }
  }
  std::vector<os::DirEntry> entries;
  if (!os::ListDirectory(argv[1], entries)) return Fail(std::string("cannot list ") + argv[1]);
  std::vector<std::string> names;
  for (const os::DirEntry& e : entries)
    if (!e.isDirectory && (EndsWithNoCase(e.name, ".bmp") || EndsWithNoCase(e.name, ".tga") ||
                           EndsWithNoCase(e.name, ".jpg") || EndsWithNoCase(e.name, ".jpeg")))
      names.push_back(e.name);
  std::sort(names.begin(), names.end());
  if (names.empty()) return Fail(std::string("no images in ") + argv[1]);

  std::vector<std::uint8_t> waveBytes;
  Wave wave;
  std::string error;
  if (!os::ReadWholeFile(argv[2], waveBytes)) return Fail(std::string("cannot read ") + argv[2]);
  if (!ReadWave(waveBytes, wave, error)) return Fail(std::string(argv[2]) + ": " + error);
  header.soundRate = wave.rate;
  header.soundChannels = wave.channels;

  std::vector<video::VideoFrameInput> frames(names.size());
  const std::size_t totalSoundFrames = wave.samples.size() / wave.channels;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string path = std::string(argv[1]) + "/" + names[k];
    if (!FramePicture(path, quality, header.width, header.height, frames[k].jpeg, error)) return Fail(path + ": " + error);
    // Frame k's share: the sample frames from k / fps up to (k + 1) / fps seconds.
    const auto share = [&](std::size_t frame) {
      const std::uint64_t at = std::uint64_t(frame) * wave.rate * header.rateDenominator / header.rateNumerator;
      return std::size_t(std::min<std::uint64_t>(at, totalSoundFrames));
    };
    const std::size_t from = share(k), to = share(k + 1);
    frames[k].samples.assign(wave.samples.begin() + std::ptrdiff_t(from * wave.channels),
                             wave.samples.begin() + std::ptrdiff_t(to * wave.channels));
  }
  std::vector<std::uint8_t> out;
  if (!video::WriteVideoFile(header, frames, out, &error)) return Fail(error);
  if (!os::WriteFileAtomically(argv[0], out.data(), out.size())) return Fail(std::string("cannot write ") + argv[0]);
  std::printf("%s: %ux%u, %zu frames at %u/%u a second, sound %u Hz x%u, %zu bytes\n", argv[0], header.width,
              header.height, frames.size(), header.rateNumerator, header.rateDenominator, header.soundRate,
              header.soundChannels, out.size());
  return 0;
}

int Draw(int argc, char** argv) {
  int count = 0, width = 0, height = 0;
  if (argc != 3 || (count = std::atoi(argv[1])) < 1 || count > 9999 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2 ||
      width < 8 || height < 8 || width > 4096 || height > 4096)
    return Fail("usage: video draw FOLDER FRAMES WxH (1..9999 frames, 8..4096 pixels a side)");
  if (!os::CreateDirectories(argv[0])) return Fail(std::string("cannot make ") + argv[0]);
  std::vector<std::uint32_t> pixels(std::size_t(width) * height);
  for (int k = 0; k < count; ++k) {
    const int bar = (width - width / 8) * k / std::max(count - 1, 1);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint32_t r = std::uint32_t(255 * x / width), g = std::uint32_t(255 * y / height), b = 96;
        if (x >= bar && x < bar + width / 8) r = g = b = 240;
        const int block = x / 8;
        if (y < 8 && block < k + 1 && x % 8 < 6) r = g = b = 16;
        pixels[std::size_t(y) * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    char name[32];
    std::snprintf(name, sizeof name, "/frame%04d.bmp", k);
    if (!WriteBMP((std::string(argv[0]) + name).c_str(), pixels.data(), width, height))
      return Fail(std::string("cannot write ") + argv[0] + name);
  }
  const std::uint32_t rate = 22050;
  const std::uint32_t samples = rate * std::uint32_t(count) / 10;
  std::vector<std::uint8_t> wav(44 + 2 * std::size_t(samples));
  std::memcpy(wav.data(), "RIFF", 4);
  StoreLE32(wav.data() + 4, std::uint32_t(wav.size() - 8));
  std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
  StoreLE32(wav.data() + 16, 16);
  StoreLE16(wav.data() + 20, 1);
  StoreLE16(wav.data() + 22, 1);
  StoreLE32(wav.data() + 24, rate);
  StoreLE32(wav.data() + 28, rate * 2);
  StoreLE16(wav.data() + 32, 2);
  StoreLE16(wav.data() + 34, 16);
  std::memcpy(wav.data() + 36, "data", 4);
  StoreLE32(wav.data() + 40, samples * 2);
  for (std::uint32_t i = 0; i < samples; ++i)
    StoreLE16(wav.data() + 44 + 2 * i, std::uint16_t(std::int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate)))));
  const std::string wavPath = std::string(argv[0]) + "/tone.wav";
  if (!os::WriteFileAtomically(wavPath.c_str(), wav.data(), wav.size())) return Fail("cannot write " + wavPath);
  return 0;
}

// The container as the engine's reader sees it: the header's fields and, per frame, its
// picture and sound sizes (offsets are the file's layout, not its content). A frame whose
// picture does not give a JPEG of the header's size is named in "errors" (exit 2); a file the
// reader refuses prints {"kind": "video", "refused": ...} (exit 1).
int Dump(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: vqtool video dump FILE\n");
    return 2;
  }
  auto refused = [](const std::string& why) {
    std::printf("{\"kind\": \"video\", \"refused\": %s}\n", JsonWriter().String(why).Text().c_str());
    return 1;
  };
  os::FileInfo info;
  std::vector<std::uint8_t> bytes;
  if (!os::GetFileInfo(argv[0], info) || info.size > kMaxVideoDumpBytes || !os::ReadWholeFile(argv[0], bytes))
    return refused(std::string("cannot read ") + argv[0]);
  video::VideoFileView view;
  std::string error;
  if (!video::ParseVideoFile(bytes.data(), bytes.size(), view, &error)) return refused(error);
  const video::VideoHeader& h = view.header;
  JsonWriter j, errors;
  j.BeginObject().Key("kind").String("video").Key("width").UInt(h.width).Key("height").UInt(h.height);
  j.Key("rate").BeginArray().UInt(h.rateNumerator).UInt(h.rateDenominator).EndArray();
  j.Key("frame_count").UInt(h.frameCount).Key("sound_rate").UInt(h.soundRate).Key("sound_channels").UInt(h.soundChannels);
  j.Key("frames").BeginArray();
  errors.BeginArray();
  int bad = 0;
  for (std::uint32_t f = 0; f < view.frames.size(); ++f) {
    const video::VideoFrameEntry& e = view.frames[f];
    j.BeginObject().Key("frame").UInt(f).Key("picture_bytes").UInt(e.pictureBytes).Key("sound_frames").UInt(e.soundFrames);
    std::uint32_t width = 0, height = 0;
    std::string why;
    if (!video::ReadJpegSize(view.Picture(f), e.pictureBytes, width, height, &why) || width != h.width || height != h.height) {
      if (why.empty())
        why = "a picture of " + std::to_string(width) + " x " + std::to_string(height) + ", not " + std::to_string(h.width) +
              " x " + std::to_string(h.height);
      errors.BeginObject().Key("frame").UInt(f).Key("error").String(why).EndObject();
      ++bad;
    } else {
      j.Key("picture").BeginArray().UInt(width).UInt(height).EndArray();
    }
    j.EndObject();
  }
  errors.EndArray();
  j.EndArray().Key("errors").Raw(errors.Text()).EndObject();
  std::printf("%s\n", j.Text().c_str());
  return bad ? 2 : 0;
}

int VideoMain(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "build") == 0) return Build(argc - 1, argv + 1);
  if (argc >= 1 && std::strcmp(argv[0], "draw") == 0) return Draw(argc - 1, argv + 1);
  if (argc >= 1 && std::strcmp(argv[0], "dump") == 0) return Dump(argc - 1, argv + 1);
  return Fail("usage: video build OUT FOLDER WAV [--rate N[/D]] [--quality Q] | video draw FOLDER FRAMES WxH | video dump FILE");
}

Command s_video("video", "build OUT FOLDER WAV [--rate N[/D]] [--quality Q] | draw FOLDER FRAMES WxH | dump FILE",
                &VideoMain);

}  // namespace
}  // namespace vq::tool
