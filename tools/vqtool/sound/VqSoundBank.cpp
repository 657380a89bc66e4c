/*
 * Turns a text description of sounds into three byte images, a header bank, a sample bank and a
 * stream file, and decodes such images back to PCM. Building first parses the whole text into item
 * specs, then loads or generates 16-bit samples for each item, encodes them, appends them to the
 * bank or the stream and adds one header per track. The finished headers then go through the
 * synthesiser's own check. Decoding runs that same check first and plays a header through the
 * engine's decoders over an in-memory streamer. The JSON dump decodes header after header this
 * way, so building and reading share one idea of the format.
 */
#include "tools/vqtool/sound/VqSoundBank.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/synth/ZSampleDecode.h"
#include "engine/audio/synth/ZSoundHeader.h"
#include "engine/audio/synth/ZVorbisStream.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/text/VqDescriptionTokens.h"
#include "tools/vqtool/text/VqJson.h"
#include "tools/vqtool/sound/VqMemoryStreamer.h"
#include "tools/vqtool/sound/VqSoundEncode.h"

namespace vq::tool {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint32_t kBlockSize = 16384;        // the streamer's block: meta intervals are whole blocks
// The data files start with this many zero bytes, so the first real data lands at offset 16 and a
// header's data offset of 0 stays free to mean that it names nothing.
constexpr std::uint32_t kReservedBytes = 16;       // offset 0 means "no data" in both data files
constexpr std::uint32_t kScratchBytes = 70624;     // a track's de-interleave buffer in the synthesiser
constexpr std::uint64_t kMaxFileBytes = 0x7FFFFFFF;  // offsets and sizes are 32-bit signed fields

enum class SourceKind { kSine, kNoise, kChirp, kWav };
enum class Encoding { kPcm, kAdpcm, kVorbis };
enum class MetaContents { kIndex, kByte, kText };

// One sound, or one track of a group, as described.
struct SoundSpec {
  // The description line the spec came from, kept so that errors found long after parsing can
  // still point at it.
  int line = 0;
  std::string name;
  SourceKind source = SourceKind::kSine;
  // A sine has both ends equal, a chirp runs from the first to the second, and noise leaves them
  // at 0.
  double from = 0, to = 0;  // Hz
  std::string file;
  double levelDb = -6.0;
  double length = 1.0;
  std::uint32_t rate = 22050;
  int channels = 1;
  // These record that an option was written, which the values alone cannot tell because they start
  // at usable defaults. CheckSpec needs the difference to refuse, for example, a rate given for a
  // WAV file.
  bool levelSet = false, lengthSet = false, rateSet = false, channelsSet = false;
  Encoding encoding = Encoding::kPcm;
  std::uint32_t blockBytes = 512;
  bool blockSet = false;
  bool streamed = false;
  // Both are in KB. A page size of 0 means there is no meta stream; an interval of 0 with a page
  // size means one page ahead of the whole audio.
  std::uint32_t metaKb = 0, intervalKb = 0;
  bool intervalSet = false, contentsSet = false;
  MetaContents contents = MetaContents::kIndex;
  std::uint8_t contentsByte = 0;
  std::string contentsText;
};

// A sound, or a multi-track group (its options on `group`, one entry per track).
struct ItemSpec {
  // For a plain sound this is the same spec as its single track, so error reporting can use the
  // line of `group` for both kinds of item.
  SoundSpec group;
  std::vector<SoundSpec> tracks;
  bool isGroup = false;
};

// Formats an error as "name:line: what" and always returns false, so that a caller can write
// `return fail(line, what)`. It holds references: the error string and the name must outlive it.
struct LineError {
  std::string& error;
  const std::string& name;
  bool operator()(int line, const std::string& what) const {
    error = name + ":" + std::to_string(line) + ": " + what;
    return false;
  }
};

// ---------------------------------------------------------------------------------------------
// Sources

// 16-bit little-endian PCM of a WAV file: frames interleaved, with its rate and channel count.
bool ReadWav(const std::vector<std::uint8_t>& bytes, std::vector<std::int16_t>& pcm, std::uint32_t& rate,
             int& channels, std::string& what) {
  // Walks the chunks after the 12-byte RIFF header until the data chunk and stops there; chunks of
  // other kinds are skipped. The size field of the RIFF header is not consulted, the real byte
  // count sets the limit.
  const std::size_t size = bytes.size();
  if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    what = "not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false;
  int bits = 0;
  // The condition guarantees a whole 8-byte chunk header, so the tag and the size can be read
  // without a further check.
  for (std::size_t at = 12; at + 8 <= size;) {
    const std::uint32_t chunk = LoadLE32(bytes.data() + at + 4);
    const std::uint8_t* body = bytes.data() + at + 8;
    // Compared by subtraction so that a huge chunk size cannot wrap a sum around. The loop
    // condition keeps the right side from going below zero.
    if (chunk > size - at - 8) {
      what = "a chunk runs past the end of the file";
      return false;
    }
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) {
      // The last field read below, the bits per sample, ends at byte 16 of the chunk.
      if (chunk < 16) {
        what = "its format chunk is short";
        return false;
      }
      const int tag = LoadLE16(body);
      channels = LoadLE16(body + 2);
      rate = LoadLE32(body + 4);
      bits = LoadLE16(body + 14);
      // Besides limiting the formats, this keeps the channel count at 1 or 2, which the division
      // in the data branch relies on.
      if (tag != 1 || bits != 16 || channels < 1 || channels > 2) {
        what = "only 16-bit PCM of one or two channels is read (format " + std::to_string(tag) + ", " +
               std::to_string(bits) + " bits, " + std::to_string(channels) + " channels)";
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      if (!haveFormat) {
        what = "its data chunk comes before its format chunk";
        return false;
      }
      // A trailing partial frame is dropped: 10 bytes of stereo give 10 / 4 = 2 frames, so 4
      // samples are read and the last 2 bytes are ignored.
      const std::size_t frames = chunk / (2 * std::size_t(channels));
      pcm.resize(frames * std::size_t(channels));
      for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::int16_t(LoadLE16(body + 2 * i));
      if (frames == 0) {
        what = "it holds no samples";
        return false;
      }
      return true;
    }
    // Chunks are padded to an even length and the size field does not count the pad byte: a chunk
    // of 5 bytes moves the walk on by 8 + 5 + 1 = 14.
    at += 8 + chunk + (chunk & 1);
  }
  what = haveFormat ? "it has no data chunk" : "it has no format chunk";
  return false;
}

// The frames of a generated tone, interleaved (every channel the same).
std::vector<std::int16_t> MakeTone(const SoundSpec& s, std::size_t frames, std::uint32_t seed) {
  std::vector<std::int16_t> pcm(frames * std::size_t(s.channels));
  // Converts decibels below full scale to a peak value: 0 dB gives 32767, the default of -6 dB
  // gives 32767 * 0.501, about 16422.
  const double amplitude = 32767.0 * std::pow(10.0, s.levelDb / 20.0);
  double phase = 0;
  // The noise depends on nothing but the seed, so the same description gives the same samples on
  // each run. Different seeds start the generator at different values because the multiplier is
  // odd.
  std::uint32_t noise = seed * 2654435761u + 1;
  for (std::size_t f = 0; f < frames; ++f) {
    double v = 0;
    if (s.source == SourceKind::kNoise) {
      noise = noise * 1664525u + 1013904223u;
      // The low bits of such a generator are its weakest, so the upper 24 are used. They span 0 to
      // 16777215; divided by 8388608 and less 1, they give a value from -1 up to just below 1.
      v = double(noise >> 8) / double(1u << 23) - 1.0;
    } else {
      v = std::sin(phase);
      // Runs from 0 at the first frame to 1 at the last, so a chirp ends on its second frequency.
      // A single frame would divide by zero, hence the test.
      const double t = frames > 1 ? double(f) / double(frames - 1) : 0;
      const double hz = s.source == SourceKind::kChirp ? s.from + (s.to - s.from) * t : s.from;
      // The phase is accumulated step by step instead of being computed from the time, so a
      // changing frequency bends the wave without jumps. Wrapping it to one turn keeps its
      // precision over long sounds.
      phase = std::fmod(phase + 2 * kPi * hz / double(s.rate), 2 * kPi);
    }
    const auto sample = std::int16_t(std::lround(std::clamp(v * amplitude, -32768.0, 32767.0)));
    for (int c = 0; c < s.channels; ++c) pcm[f * std::size_t(s.channels) + std::size_t(c)] = sample;
  }
  return pcm;
}

// Fills `pcm` with the source's interleaved samples. A WAV file overwrites the rate and channels
// of `s` with its own, which is why callers pass a copy and read those fields after the call, not
// before. Generated sources use the length, rate and channels already in `s`.
bool LoadSource(SoundSpec& s, const std::string& folder, std::vector<std::int16_t>& pcm, std::uint32_t seed,
                std::string& what) {
  if (s.source == SourceKind::kWav) {
    // A relative name is looked up in `folder`; an absolute name, or any name when no folder is
    // given, is used as it stands.
    const std::string path = s.file.empty() || s.file[0] == '/' || folder.empty() ? s.file : folder + "/" + s.file;
    std::vector<std::uint8_t> bytes;
    if (!os::ReadWholeFile(path.c_str(), bytes)) {
      what = "cannot read the WAV file '" + s.file + "'";
      return false;
    }
    std::string why;
    if (!ReadWav(bytes, pcm, s.rate, s.channels, why)) {
      what = "the WAV file '" + s.file + "': " + why;
      return false;
    }
    // The same range as the rate option takes. It also rules out a rate of 0, which BuildGroup
    // would divide by.
    if (s.rate < 1000 || s.rate > 96000) {
      what = "the WAV file '" + s.file + "' has a rate of " + std::to_string(s.rate) + " Hz (1000 to 96000 are made)";
      return false;
    }
    return true;
  }
  // Rounded to the nearest whole frame: 0.00001 s at 22050 Hz is 0.22 frames, which rounds to 0
  // and is refused.
  const double frames = std::round(s.length * double(s.rate));
  if (frames < 1) {
    what = "the sound is shorter than one sample";
    return false;
  }
  // A tone must lie below half the sample rate, and a chirp at both ends. At 22050 Hz a tone of
  // 11025 Hz is already refused, since 2 * 11025 is not below the rate.
  for (const double hz : {s.from, s.to}) {
    if (s.source != SourceKind::kNoise && hz * 2 >= double(s.rate)) {
      what = "a frequency of " + std::to_string(int(hz)) + " Hz needs a rate above " + std::to_string(int(hz * 2)) +
             " Hz";
      return false;
    }
  }
  pcm = MakeTone(s, std::size_t(frames), seed);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Parsing

bool ParseSource(const std::vector<DescriptionToken>& t, std::size_t& i, SoundSpec& s, std::string& what) {
  // Reads the source at token `i` and moves `i` past its words, so that ParseOptions can carry on
  // from there. When it fails, `i` keeps its value and `what` holds the message.
  if (i >= t.size()) {
    what = "a source is missing (sine HZ, chirp HZ HZ, noise or wav FILE)";
    return false;
  }
  const std::string& word = t[i].text;
  float a = 0, b = 0;
  auto frequency = [&](std::size_t k, float& hz) {
    // Written as a negated comparison so that a value that is not a number is refused too.
    if (k >= t.size() || !ParseDescriptionFloat(t[k].text, hz) || !(hz > 0)) {
      what = "'" + word + "' needs a frequency above 0 Hz";
      return false;
    }
    return true;
  };
  if (word == "sine") {
    if (!frequency(i + 1, a)) return false;
    s.source = SourceKind::kSine;
    s.from = s.to = a;
    i += 2;
  } else if (word == "chirp") {
    if (!frequency(i + 1, a) || !frequency(i + 2, b)) return false;
    s.source = SourceKind::kChirp;
    s.from = a;
    s.to = b;
    i += 3;
  } else if (word == "noise") {
    s.source = SourceKind::kNoise;
    i += 1;
  } else if (word == "wav") {
    if (i + 1 >= t.size() || t[i + 1].text.empty()) {
      what = "'wav' needs a file name";
      return false;
    }
    s.source = SourceKind::kWav;
    s.file = t[i + 1].text;
    i += 2;
  } else {
    what = "unknown source '" + word + "' (sine, chirp, noise or wav)";
    return false;
  }
  return true;
}

// The options after a sound's source (`track`: only those a track of a group takes; `group`:
// only those of a group line).
bool ParseOptions(const std::vector<DescriptionToken>& t, std::size_t i, SoundSpec& s, bool track, bool group,
                  std::string& what) {
  // Goes through the remaining tokens one option at a time; an option with a value moves `i` on
  // itself. A repeated option simply overwrites the earlier one. Rules that involve several
  // options are left to CheckSpec, since options may come in any order.
  for (; i < t.size(); ++i) {
    const std::string& word = t[i].text;
    if (group && word == "{") {
      if (i + 1 != t.size()) {
        what = "'{' ends a group line";
        return false;
      }
      return true;
    }
    // Takes the next token as the option's value and steps `i` onto it, so the loop's own step
    // then reaches the next option. On null the message is already set, which is why the callers
    // write their own message only when they did get a value.
    auto value = [&]() -> const std::string* {
      if (i + 1 >= t.size()) {
        what = "'" + word + "' needs a value";
        return nullptr;
      }
      return &t[++i].text;
    };
    auto refuse = [&](const char* where) {
      what = "'" + word + "' is not an option of " + where;
      return false;
    };
    // The three classes decide which kind of line may carry a word: a group line takes none of the
    // first two, a track none of the last two. A plain sound may use them all.
    const bool soundOnly = word == "level" || word == "rate" || word == "channels";
    const bool plainOnly = word == "pcm" || word == "adpcm" || word == "vorbis" || word == "block" || word == "streamed";
    const bool notTrack = word == "length" || word == "meta" || word == "interval" || word == "contents";
    if (group && (soundOnly || plainOnly)) return refuse("a group (its tracks are streamed 16-bit PCM)");
    if (track && (plainOnly || notTrack)) return refuse("a track (the group line carries it)");
    std::int64_t n = 0;
    float f = 0;
    if (word == "level") {
      const std::string* v = value();
      if (!v || !ParseDescriptionFloat(*v, f) || f > 0 || f < -96) {
        if (v) what = "level is in dB below full scale, -96 to 0";
        return false;
      }
      s.levelDb = f;
      s.levelSet = true;
    } else if (word == "length") {
      const std::string* v = value();
      if (!v || !ParseDescriptionFloat(*v, f) || !(f > 0) || f > 600) {
        if (v) what = "length is in seconds, above 0 and at most 600";
        return false;
      }
      s.length = f;
      s.lengthSet = true;
    } else if (word == "rate") {
      const std::string* v = value();
      if (!v || !ParseDescriptionInt(*v, 1000, 96000, n)) {
        if (v) what = "rate is 1000 to 96000 Hz";
        return false;
      }
      s.rate = std::uint32_t(n);
      s.rateSet = true;
    } else if (word == "channels") {
      const std::string* v = value();
      if (!v || !ParseDescriptionInt(*v, 1, 2, n)) {
        if (v) what = "channels is 1 or 2";
        return false;
      }
      s.channels = int(n);
      s.channelsSet = true;
    } else if (word == "pcm") {
      s.encoding = Encoding::kPcm;
    } else if (word == "adpcm") {
      s.encoding = Encoding::kAdpcm;
    } else if (word == "vorbis") {
      s.encoding = Encoding::kVorbis;
    } else if (word == "block") {
      const std::string* v = value();
      // A block is made of 4-byte words, one header word and at least one data word. The smallest
      // block of 8 bytes therefore holds 1 + 8 * (2 - 1) = 9 samples.
      if (!v || !ParseDescriptionInt(*v, 8, 32768, n) || n % 4 != 0) {
        if (v) what = "block is 8 to 32768 bytes, a multiple of 4";
        return false;
      }
      s.blockBytes = std::uint32_t(n);
      s.blockSet = true;
    } else if (word == "streamed") {
      s.streamed = true;
    } else if (word == "meta") {
      const std::string* v = value();
      if (!v || !ParseDescriptionInt(*v, 1, 4, n)) {
        if (v) what = "meta is the page size in KB, 1 to 4 (a page must fit the engine's 4,096-byte page)";
        return false;
      }
      s.metaKb = std::uint32_t(n);
    } else if (word == "interval") {
      const std::string* v = value();
      // The interval ends up in a signed 16-bit header field; 32752 is the largest multiple of 16
      // that fits it.
      if (!v || !ParseDescriptionInt(*v, 16, 32752, n) || n % 16 != 0) {
        if (v) what = "interval is the KB of audio between meta pages, a multiple of 16 (whole 16 KB blocks) up to 32752";
        return false;
      }
      s.intervalKb = std::uint32_t(n);
      s.intervalSet = true;
    } else if (word == "contents") {
      const std::string* v = value();
      if (!v) return false;
      s.contentsSet = true;
      if (*v == "index") {
        s.contents = MetaContents::kIndex;
      } else if (*v == "byte") {
        // The second call of value() moves one token further, so "contents byte N" takes three
        // tokens in all. The text form below works the same way.
        const std::string* b = value();
        if (!b || !ParseDescriptionInt(*b, 0, 255, n)) {
          if (b) what = "contents byte needs a value of 0 to 255";
          return false;
        }
        s.contents = MetaContents::kByte;
        s.contentsByte = std::uint8_t(n);
      } else if (*v == "text") {
        const std::string* b = value();
        if (!b) return false;
        s.contents = MetaContents::kText;
        s.contentsText = *b;
      } else {
        what = "contents is index, byte N or text \"...\"";
        return false;
      }
    } else {
      what = "unknown option '" + word + "'";
      return false;
    }
  }
  // A group line leaves the loop through its '{', so coming here means that there was none.
  if (group) {
    what = "a group line ends with '{'";
    return false;
  }
  return true;
}

// What a sound's options must agree on once all are read.
bool CheckSpec(const SoundSpec& s, bool track, std::string& what) {
  // The flags are tested, not the values, so a WAV sound fails even if the rate written happens to
  // equal the file's.
  if (s.source == SourceKind::kWav && (s.levelSet || s.rateSet || s.channelsSet || (!track && s.lengthSet))) {
    what = "a WAV file's level, length, rate and channels are its own";
    return false;
  }
  if (s.blockSet && s.encoding != Encoding::kAdpcm) {
    what = "block is an option of adpcm sounds";
    return false;
  }
  if ((s.intervalSet || s.contentsSet) && s.metaKb == 0) {
    what = "interval and contents describe a meta stream: give its page size with meta";
    return false;
  }
  if (!track && s.metaKb != 0 && !s.streamed) {
    what = "meta pages travel in the stream file: the sound must be streamed";
    return false;
  }
  // MetaPage copies the text into the page without a length test of its own and relies on this
  // limit. A text of exactly one page still fits.
  if (s.contents == MetaContents::kText && s.contentsText.size() > s.metaKb * 1024) {
    what = "the contents text is longer than a meta page";
    return false;
  }
  if (s.encoding == Encoding::kVorbis && !s.streamed) {
    what = "Ogg Vorbis sounds are played from the stream file only: add streamed";
    return false;
  }
  return true;
}

// Parses all statements into `items` before anything is built. The walk calls the lambda line by
// line and `openGroup` carries the state between the calls: while it is set, lines are tracks or
// the closing brace; otherwise they start a sound or a group.
bool ParseDescription(const std::string& text, const std::string& name, std::vector<ItemSpec>& items,
                      std::string& error) {
  const LineError fail{error, name};
  int line = 0;
  std::string what;
  // Points into `items`. It stays valid because nothing is added to `items` while a group is open;
  // a push there could move the elements.
  ItemSpec* openGroup = nullptr;
  // Sounds and groups share one set of names; tracks are named by their group and position and are
  // not entered here.
  std::set<std::string> names;
  const bool walked = ForEachDescriptionLine(text, line, what, [&](const std::vector<DescriptionToken>& t) {
    const std::string& keyword = t[0].text;
    std::size_t i = 1;
    if (openGroup) {
      if (keyword == "}") {
        if (t.size() != 1) return fail(line, "'}' stands alone on its line");
        if (openGroup->tracks.empty()) return fail(openGroup->group.line, "the group has no tracks");
        // The limit is the size of the fixed arrays that BuildGroup indexes by track.
        if (openGroup->tracks.size() > std::size_t(ZDecodeState::kMaxTracks))
          return fail(line, "a group has at most " + std::to_string(ZDecodeState::kMaxTracks) + " tracks");
        openGroup = nullptr;
        return true;
      }
      if (keyword != "track") return fail(line, "a group holds track lines up to its '}'");
      SoundSpec s;
      s.line = line;
      s.name = openGroup->group.name + "." + std::to_string(openGroup->tracks.size());
      // The order matters: ParseSource moves `i` to the first option, ParseOptions fills the spec
      // and CheckSpec needs it complete.
      if (!ParseSource(t, i, s, what) || !ParseOptions(t, i, s, true, false, what) || !CheckSpec(s, true, what))
        return fail(line, what);
      openGroup->tracks.push_back(s);
      return true;
    }
    if (keyword != "sound" && keyword != "group") return fail(line, "unknown statement '" + keyword + "' (sound or group)");
    // The test for "{" catches a group line whose name was left out, which would otherwise be
    // named after its brace.
    if (t.size() < 2 || t[1].text.empty() || t[1].text == "{") return fail(line, "'" + keyword + "' needs a name");
    if (!names.insert(t[1].text).second) return fail(line, "a second sound named '" + t[1].text + "'");
    ItemSpec item;
    item.group.line = line;
    item.group.name = t[1].text;
    i = 2;
    if (keyword == "sound") {
      if (!ParseSource(t, i, item.group, what) || !ParseOptions(t, i, item.group, false, false, what) ||
          !CheckSpec(item.group, false, what))
        return fail(line, what);
      // The spec is stored twice: BuildSound works from tracks[0], while errors are reported with
      // the line of `group`.
      item.tracks.push_back(item.group);
      items.push_back(item);
      return true;
    }
    item.isGroup = true;
    // Set before CheckSpec runs, because meta pages are refused for a sound that is not streamed
    // and a group line has no word to say so itself.
    item.group.streamed = true;
    if (!ParseOptions(t, i, item.group, false, true, what) || !CheckSpec(item.group, false, what))
      return fail(line, what);
    items.push_back(item);
    openGroup = &items.back();
    return true;
  });
  // An empty `what` means that the lambda has already written the full error through `fail`.
  // Otherwise the message still needs its line; where the lambda had added it already, this writes
  // the same text again.
  if (!walked) return what.empty() ? false : fail(line, what);
  // Reported at the line that opened the group, as the end of the text would say little about
  // where the brace belongs.
  if (openGroup) return fail(openGroup->group.line, "the group is not closed with '}'");
  if (items.empty()) return fail(line, "the description holds no sounds");
  return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

void AlignTo(std::vector<std::uint8_t>& bytes, std::size_t alignment) {
  // Pads with zeros up to the next multiple: 17 bytes aligned to 16 become 32, while 16 stay 16.
  bytes.resize((bytes.size() + alignment - 1) / alignment * alignment, 0);
}

// One meta page of `s`'s meta stream.
std::vector<std::uint8_t> MetaPage(const SoundSpec& s, std::uint32_t index) {
  // Starts out as zeros, so an index page has zeros after its first 4 bytes and a short text is
  // padded with them. The caller makes sure that the page size is not 0, which leaves room for the
  // index.
  std::vector<std::uint8_t> page(std::size_t(s.metaKb) * 1024, 0);
  switch (s.contents) {
    case MetaContents::kIndex: StoreLE32(page.data(), index); break;
    case MetaContents::kByte: std::fill(page.begin(), page.end(), s.contentsByte); break;
    case MetaContents::kText: std::memcpy(page.data(), s.contentsText.data(), s.contentsText.size()); break;
  }
  return page;
}

// Appends the audio to the stream file with the meta pages of `meta` woven in (none when its
// page size is 0); the audio's offset in `offset`. False when the file grows past 2 GB.
bool AppendStreamed(std::vector<std::uint8_t>& stream, const std::vector<std::uint8_t>& audio, const SoundSpec& meta,
                    std::uint32_t& offset) {
  AlignTo(stream, 16);
  // With a meta stream this is the position of the first meta page, not of the first audio byte,
  // since a page precedes each stretch of audio.
  offset = std::uint32_t(stream.size());
  if (meta.metaKb == 0) {
    stream.insert(stream.end(), audio.begin(), audio.end());
  } else {
    const std::size_t interval = std::size_t(meta.intervalKb) * 1024;
    std::uint32_t page = 0;
    std::size_t at = 0;
    // A page goes first, then up to one interval of audio. With an interval of 16 KB, 40000 bytes
    // of audio become page 0, 16384 bytes, page 1, 16384 bytes, page 2 and the last 7232 bytes.
    // Audio of exactly 32768 bytes gets two pages and none after its end.
    do {
      const std::vector<std::uint8_t> bytes = MetaPage(meta, page++);
      stream.insert(stream.end(), bytes.begin(), bytes.end());
      // Without an interval all the audio follows the first page, and the loop ends after one
      // pass.
      const std::size_t n = interval == 0 ? audio.size() : std::min(interval, audio.size() - at);
      stream.insert(stream.end(), audio.begin() + long(at), audio.begin() + long(at + n));
      at += n;
    } while (at < audio.size());
  }
  // Tested after appending, so on false the stream has already grown; the callers then give up the
  // whole build.
  return stream.size() <= kMaxFileBytes;
}

// Stores the samples low byte first whatever the host's byte order; Samples() is the reverse.
std::vector<std::uint8_t> PcmBytes(const std::vector<std::int16_t>& pcm) {
  std::vector<std::uint8_t> out(pcm.size() * 2);
  for (std::size_t i = 0; i < pcm.size(); ++i) StoreLE16(out.data() + 2 * i, std::uint16_t(pcm[i]));
  return out;
}

// The header of one sound (its data offset set by the caller).
ZSoundHeader HeaderOf(const SoundSpec& s, std::size_t frames, std::size_t encoded) {
  ZSoundHeader h;
  h.sampleRate = std::int32_t(s.rate);
  h.channels = s.channels;
  // Counts the bytes after decoding, 2 per sample, for all encodings. DecodeBankSound compares its
  // result with this value.
  h.decodedSize = std::int32_t(frames * std::size_t(s.channels) * 2);
  h.encodedSize = std::int32_t(encoded);
  // Counts frames, not single samples: one second of stereo at 22050 Hz is 22050 here and 88200
  // bytes in the decoded size.
  h.sampleCount = std::int32_t(frames);
  h.flags = s.streamed ? ZSoundHeader::kFlagStreamed : 0;
  switch (s.encoding) {
    case Encoding::kPcm:
      h.formatTag = ZSoundHeader::kFormatPcm;
      h.bitsPerSample = 16;
      h.blockSize = s.channels * 2;
      h.samplesPerBlock = 1;
      break;
    case Encoding::kAdpcm:
      h.formatTag = ZSoundHeader::kFormatImaAdpcm;
      h.bitsPerSample = 4;
      h.blockSize = std::int32_t(s.blockBytes);
      // A block's header word carries one sample and each further word eight 4-bit ones. The
      // default block of 512 bytes has 127 data words and so 1 + 8 * 127 = 1017 samples.
      h.samplesPerBlock = std::int32_t(1 + 8 * (s.blockBytes / 4 - 1));
      break;
    // Vorbis has no fixed blocks, so the block fields keep the header's initial values.
    case Encoding::kVorbis:
      h.formatTag = ZSoundHeader::kFormatVorbis;
      h.bitsPerSample = 16;
      break;
  }
  // Both fields are in KB, as in the description. The limits in ParseOptions, 4 and 32752, keep
  // them within 16 bits.
  h.metaPageSize = std::int16_t(s.metaKb);
  h.metaInterval = std::int16_t(s.intervalKb);
  return h;
}

// Grows the bank by exactly one record. The header's offset is the bank's size before the call, so
// callers must note it first.
void AppendHeader(std::vector<std::uint8_t>& headers, const ZSoundHeader& h) {
  const std::size_t at = headers.size();
  headers.resize(at + ZSoundHeader::kSize, 0);
  WriteSoundHeader(h, headers.data() + at);
}

// Takes one plain sound from source to bank: load, encode, append the data, then append the header
// that points to it. On failure it sets `what` without a line number, which BuildSoundBanks adds.
bool BuildSound(const ItemSpec& item, const std::string& folder, std::uint32_t seed, SoundBankFiles& out,
                std::string& what) {
  // A copy, because LoadSource may replace the rate and channels with those of a WAV file;
  // everything below uses the updated values.
  SoundSpec s = item.tracks[0];
  std::vector<std::int16_t> pcm;
  if (!LoadSource(s, folder, pcm, seed, what)) return false;
  const std::size_t frames = pcm.size() / std::size_t(s.channels);
  std::vector<std::uint8_t> encoded;
  switch (s.encoding) {
    case Encoding::kPcm: encoded = PcmBytes(pcm); break;
    case Encoding::kAdpcm:
      // The channel count can be judged only now that the source is loaded, since a WAV file
      // brings its own. The same holds for the Vorbis test below.
      if (s.channels != 1) {
        what = "IMA ADPCM sounds are mono";
        return false;
      }
      encoded = EncodeImaAdpcm(pcm, s.blockBytes / 4 - 1);
      break;
    case Encoding::kVorbis: {
      if (s.channels != 2) {
        what = "Ogg Vorbis sounds have two channels";
        return false;
      }
      std::vector<float> floats(pcm.size());
      // Brings 16-bit samples into the range from -1 to just below 1.
      for (std::size_t k = 0; k < pcm.size(); ++k) floats[k] = float(pcm[k]) / 32768.0f;
      encoded = EncodeVorbis(floats, s.channels, int(s.rate));
      if (encoded.empty()) {
        what = "the Vorbis encoder refuses a rate of " + std::to_string(s.rate) + " Hz";
        return false;
      }
      break;
    }
  }
  // Both sizes go into signed 32-bit header fields. Compressed data can be small while its decoded
  // size is too large, so each is tested.
  if (encoded.size() > kMaxFileBytes || frames * std::size_t(s.channels) * 2 > kMaxFileBytes) {
    what = "the sound is larger than 2 GB";
    return false;
  }
  ZSoundHeader h = HeaderOf(s, frames, encoded.size());
  std::uint32_t offset = 0;
  if (s.streamed) {
    if (!AppendStreamed(out.stream, encoded, s, offset)) {
      what = "the stream file grows past 2 GB";
      return false;
    }
  } else {
    AlignTo(out.samples, 16);
    offset = std::uint32_t(out.samples.size());
    out.samples.insert(out.samples.end(), encoded.begin(), encoded.end());
    if (out.samples.size() > kMaxFileBytes) {
      what = "the sample bank grows past 2 GB";
      return false;
    }
  }
  h.dataOffset = std::int32_t(offset);
  // The header offset is taken from the bank's size here, so this must come before AppendHeader
  // makes the bank grow.
  out.sounds.push_back({s.name, std::uint32_t(out.headers.size()), 1, s.line});
  AppendHeader(out.headers, h);
  return true;
}

// A multi-track group: every track cut or padded to the group's length at its own rate, the
// tracks' frames interleaved in the stream file, one header per track.
bool BuildGroup(const ItemSpec& item, const std::string& folder, std::uint32_t seed, SoundBankFiles& out,
                const LineError& fail) {
  // Copies, because the group's length and the rates and channels of WAV files are written into
  // them.
  std::vector<SoundSpec> tracks = item.tracks;
  std::vector<std::vector<std::int16_t>> pcm(tracks.size());
  std::string what;
  double length = item.group.lengthSet ? item.group.length : 0;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    // Generated tracks are made to the group's length from the start. A WAV track keeps its own
    // length here and is cut or padded while interleaving.
    if (item.group.lengthSet) tracks[t].length = item.group.length;
    // Adding the track number gives the noise tracks of one group different sequences.
    if (!LoadSource(tracks[t], folder, pcm[t], seed + std::uint32_t(t), what)) return fail(tracks[t].line, what);
    if (!item.group.lengthSet)
      length = std::max(length, double(pcm[t].size() / std::size_t(tracks[t].channels)) / tracks[t].rate);
  }
  // One interleaved frame covers one sample period of the slowest track; faster tracks put several
  // of their own frames into it. The rates are compared after loading, when those of WAV files are
  // known.
  std::uint32_t smallest = tracks[0].rate;
  for (const SoundSpec& s : tracks) smallest = std::min(smallest, s.rate);
  std::uint32_t rates[ZDecodeState::kMaxTracks] = {}, channels[ZDecodeState::kMaxTracks] = {};
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    // A track must fill each group frame with a whole number of its own frames. 44100 next to
    // 22050 gives 2; 44100 next to 32000 leaves a remainder of 12100 and is refused.
    if (tracks[t].rate % smallest != 0)
      return fail(tracks[t].line, "a track's rate is a whole multiple of the group's smallest (" +
                                      std::to_string(smallest) + " Hz)");
    rates[t] = tracks[t].rate;
    channels[t] = std::uint32_t(tracks[t].channels);
  }
  // The synthesiser's own check of the layout: the tracks' 0.2 s must fit its buffers.
  std::vector<std::uint8_t> scratch(std::size_t(ZDecodeState::kMaxTracks) * kScratchBytes);
  // The setup wants a buffer for each track. Here they serve the check alone, as nothing is
  // decoded into them.
  std::uint8_t* buffers[ZDecodeState::kMaxTracks];
  for (int t = 0; t < ZDecodeState::kMaxTracks; ++t) buffers[t] = scratch.data() + std::size_t(t) * kScratchBytes;
  ZDecodeState layout;
  if (!SetupMultiTrack(layout, int(tracks.size()), rates, channels, buffers, kScratchBytes))
    return fail(item.group.line, "the synthesiser cannot play these tracks together (0.2 s of them must fit " +
                                     std::to_string(kScratchBytes) + " bytes a track)");
  // Counted at the smallest rate: 1.5 s with a smallest rate of 22050 Hz are 33075 group frames.
  const std::size_t frames = std::size_t(std::llround(length * smallest));
  if (frames == 0) return fail(item.group.line, "the group is shorter than one sample");
  // Multiplied as floating point so that the product cannot wrap before it is compared.
  if (double(frames) * layout.frameSize > double(kMaxFileBytes)) return fail(item.group.line, "the group is larger than 2 GB");
  std::vector<std::uint8_t> interleaved(frames * layout.frameSize, 0);
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    // All channels and all extra frames of a faster track count here: 8 bytes per group frame are
    // 4 samples, which a stereo track at twice the smallest rate would need.
    const std::size_t samplesPerFrame = layout.tracks[t].bytesPerFrame / 2;
    const std::size_t have = pcm[t].size();
    for (std::size_t f = 0; f < frames; ++f) {
      // The position comes from the layout that SetupMultiTrack worked out. DecodeGroupTrack has
      // the same function compute it again from the headers, so writer and reader agree on where a
      // track lies.
      std::uint8_t* at = interleaved.data() + f * layout.frameSize + layout.tracks[t].offset;
      for (std::size_t k = 0; k < samplesPerFrame; ++k) {
        const std::size_t index = f * samplesPerFrame + k;
        // A track that has run out is filled with silence; samples beyond the last group frame are
        // never reached, which cuts a longer one.
        StoreLE16(at + 2 * k, std::uint16_t(index < have ? pcm[t][index] : 0));
      }
    }
  }
  std::uint32_t offset = 0;
  if (!AppendStreamed(out.stream, interleaved, item.group, offset)) return fail(item.group.line, "the stream file grows past 2 GB");
  // One entry stands for the whole group. Its offset is that of the first track's header, and the
  // headers appended below must follow it without a gap.
  out.sounds.push_back({item.group.name, std::uint32_t(out.headers.size()), int(tracks.size()), item.group.line});
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    SoundSpec s = tracks[t];
    // ParseOptions does not let a track say this itself, and HeaderOf takes the header's flag from
    // it.
    s.streamed = true;
    // The meta values travel on the first track, which the synthesiser looks at first.
    s.metaKb = t == 0 ? item.group.metaKb : 0;
    s.intervalKb = t == 0 ? item.group.intervalKb : 0;
    // The length at the track's own rate: 33075 group frames at 22050 Hz are 66150 frames for a
    // track at 44100 Hz.
    const std::size_t trackFrames = frames * (s.rate / smallest);
    ZSoundHeader h = HeaderOf(s, trackFrames, frames * layout.tracks[t].bytesPerFrame);
    // The first track carries the high bit and the number of tracks, the others their position.
    // Three tracks get 0x83, 1 and 2, which lets a reader find the first header from any of them.
    h.group = std::uint8_t(t == 0 ? 0x80 | tracks.size() : t);
    // The same for all tracks: the start of the group's shared data. Where a track lies within a
    // frame is not stored but follows from the rates and channels.
    h.dataOffset = std::int32_t(offset);
    AppendHeader(out.headers, h);
  }
  return true;
}

}  // namespace

bool BuildSoundBanks(const std::string& text, const std::string& name, const std::string& folder, SoundBankFiles& out,
                     std::string& error) {
  std::vector<ItemSpec> items;
  if (!ParseDescription(text, name, items, error)) return false;
  const LineError fail{error, name};
  // Cleared only once the text has parsed, so a parse error leaves the caller's banks as they
  // were. An error after this point leaves them partly filled.
  out = SoundBankFiles{};
  // Offset 0 names no header and no data: each file starts with reserved bytes.
  out.headers.assign(ZSoundHeader::kSize, 0);
  out.samples.assign(kReservedBytes, 0);
  out.stream.assign(kReservedBytes, 0);
  // The item's position is its noise seed, so inserting an item earlier in the text changes the
  // noise of those after it.
  for (std::size_t k = 0; k < items.size(); ++k) {
    const ItemSpec& item = items[k];
    std::string what;
    if (item.isGroup) {
      // BuildGroup writes the full error itself, as it can name the line of a single track;
      // BuildSound returns plain text that gets its line here.
      if (!BuildGroup(item, folder, std::uint32_t(k), out, fail)) return false;
    } else if (!BuildSound(item, folder, std::uint32_t(k), out, what)) {
      return fail(item.group.line, what);
    }
    if (out.headers.size() > kMaxFileBytes) return fail(item.group.line, "the header bank grows past 2 GB");
  }
  // What the synthesiser will refuse is refused here, where the line is known (a Vorbis sound
  // so short that its header pages outweigh its samples, for one).
  const ZSoundBankSizes sizes{out.samples.size(), out.stream.size()};
  for (const SoundBankFiles::Entry& e : out.sounds)
    for (int t = 0; t < e.tracks; ++t)
      if (const char* why = CheckSoundHeader(out.headers.data(), std::uint32_t(out.headers.size()),
                                             e.headerOffset + std::uint32_t(t) * ZSoundHeader::kSize, sizes))
        return fail(e.line, std::string("the synthesiser would refuse the header: ") + why);
  return true;
}

}  // namespace vq::tool

namespace vq::tool {
namespace {

// A streamed sound opened on a streamer that reads the stream file's bytes at once; meta
// pages are taken (and counted) as the synthesiser takes them after each pump.
struct BankStream {
  MemoryStreamer streamer;
  // Room for the pages of all the streamer's slots, although one slot is opened. The streamer is
  // given a bare pointer to it, so it must live as long as the streamer is in use.
  std::vector<std::uint8_t> pages = std::vector<std::uint8_t>(
      std::size_t(ZIOStreamer::kSlotCount) * ZIOStreamer::kPagesPerSlot * ZIOStreamer::kPageSize);
  ZIOStreamer::Slot* slot = nullptr;
  std::uint32_t metaPages = 0;

  // `meta`: the header whose meta values the stream carries, its encoded size the audio bytes.
  bool Open(const SoundBankFiles& files, std::uint32_t dataOffset, const ZSoundHeader& meta, std::uint32_t byteRate) {
    // Copies the whole stream file into the streamer, whose reads are then served from that copy.
    streamer.file = files.stream;
    if (!streamer.Init() || !streamer.OpenFile("stream")) return false;
    streamer.SetPageArea(pages.data());
    slot = streamer.OpenStream(byteRate, dataOffset, std::uint32_t(meta.StreamTotal()), false, 0, meta.MetaPageBytes(),
                               meta.MetaIntervalBytes(), meta.MetaPageCount());
    // Gives the stream its first data before anything reads from it.
    Pump(64);
    return slot != nullptr;
  }
  void Pump(int times) {
    for (int i = 0; i < times; ++i) {
      streamer.Pump();
      // At most one page is taken after a pump, and the count becomes the result's number of meta
      // pages. Flipping `subPage` switches between the slot's two page positions.
      if (streamer.TakePage(slot)) {
        ++metaPages;
        slot->subPage ^= 1;
      }
    }
  }
  // Every audio byte left in the stream; false when it stops delivering before the end.
  bool ReadAll(std::vector<std::uint8_t>& out) {
    // Counts reads in a row that bring nothing; any data sets it back to 0. After 64 of them, with
    // 4 pumps in between, the stream is given up, so broken data cannot hang the tool.
    for (int idle = 0; idle < 64;) {
      const std::uint8_t* data = nullptr;
      std::uint32_t n = 0;
      const int status = streamer.Read(slot, 1u << 20, data, n);
      // Appended before the status is looked at, because the read that reports the end may still
      // deliver bytes.
      out.insert(out.end(), data, data + n);
      if (status == ZIOStreamer::kEndedNow || status == ZIOStreamer::kEnded) return true;
      idle = n > 0 ? 0 : idle + 1;
      Pump(4);
    }
    return false;
  }
};

// Turns little-endian bytes into samples; an odd last byte is dropped.
std::vector<std::int16_t> Samples(const std::uint8_t* bytes, std::size_t size) {
  std::vector<std::int16_t> pcm(size / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::int16_t(LoadLE16(bytes + 2 * i));
  return pcm;
}

// Plays the whole group as one stream and keeps the samples of one track. `firstOffset` must be
// the header of the group's first track, since the track count is read from it and the other
// headers are taken from the records right after it.
bool DecodeGroupTrack(const SoundBankFiles& files, std::uint32_t firstOffset, int track, std::vector<std::int16_t>& pcm,
                      std::uint32_t& metaPages, std::string& error) {
  ZSoundHeader first;
  ReadSoundHeader(files.headers.data(), std::uint32_t(files.headers.size()), firstOffset, first);
  const int count = first.TrackCount();
  std::uint32_t rates[ZDecodeState::kMaxTracks] = {}, channels[ZDecodeState::kMaxTracks] = {};
  ZSoundHeader meta;
  std::uint64_t audio = 0, byteRate = 0;
  for (int t = 0; t < count; ++t) {
    ZSoundHeader h;
    ReadSoundHeader(files.headers.data(), std::uint32_t(files.headers.size()),
                    firstOffset + std::uint32_t(t) * ZSoundHeader::kSize, h);
    if (h.formatTag != ZSoundHeader::kFormatPcm || !h.IsStreamed()) {
      error = "a multi-track group is played from streamed 16-bit PCM only";
      return false;
    }
    rates[t] = std::uint32_t(h.sampleRate);
    channels[t] = std::uint32_t(h.channels);
    // The first header with meta values speaks for the shared stream. If none has them, `meta`
    // stays empty and no pages are expected.
    if (!meta.HasMeta() && h.HasMeta()) meta = h;
    // The tracks' sizes add up to the interleaved audio without its meta pages, as BuildGroup
    // gives each header only its own share.
    audio += std::uint32_t(h.encodedSize);
    byteRate += std::uint64_t(h.channels) * std::uint32_t(h.sampleRate) * 2;
  }
  std::vector<std::uint8_t> scratch(std::size_t(ZDecodeState::kMaxTracks) * kScratchBytes);
  std::uint8_t* buffers[ZDecodeState::kMaxTracks];
  for (int t = 0; t < ZDecodeState::kMaxTracks; ++t) buffers[t] = scratch.data() + std::size_t(t) * kScratchBytes;
  ZDecodeState state;
  if (!SetupMultiTrack(state, count, rates, channels, buffers, kScratchBytes)) {
    error = "the synthesiser cannot play the group's tracks together";
    return false;
  }
  // The stream holds all the tracks, so the size of the single header is replaced by the sum
  // before the stream's total and page count are worked out from it.
  meta.encodedSize = std::int32_t(audio);
  BankStream stream;
  std::vector<std::uint8_t> bytes;
  if (!stream.Open(files, std::uint32_t(first.dataOffset), meta, std::uint32_t(byteRate)) || !stream.ReadAll(bytes)) {
    error = "the group's stream does not read whole";
    return false;
  }
  // Whole frames are needed for the loop below to end exactly at the last byte.
  if (bytes.size() != audio || bytes.size() % state.frameSize != 0) {
    error = "the group's stream holds " + std::to_string(bytes.size()) + " bytes, not whole frames of its tracks";
    return false;
  }
  const ZTrackEntry& entry = state.tracks[track];
  for (std::size_t at = 0; at < bytes.size();) {
    // The track buffers hold no more than one fill, so the data is taken in portions of that many
    // frames, the last one shorter.
    const std::uint32_t frames =
        std::uint32_t(std::min<std::size_t>(state.framesPerFill, (bytes.size() - at) / state.frameSize));
    // Splits the portion into the buffers of all the tracks at once; the wanted one is copied out
    // before the next portion overwrites it.
    DeinterleaveFrames(state, bytes.data() + at, frames);
    const std::vector<std::int16_t> part = Samples(entry.output, std::size_t(frames) * entry.bytesPerFrame);
    pcm.insert(pcm.end(), part.begin(), part.end());
    at += std::size_t(frames) * state.frameSize;
  }
  metaPages = stream.metaPages;
  return true;
}

}  // namespace

bool ReadSoundBankFiles(const std::string& stem, SoundBankFiles& files, std::string& error) {
  files = SoundBankFiles{};
  // Without the header bank there is nothing to look at, so this is the one file that must be
  // readable. The results for the other two are not tested: a header that needs one of them is
  // held against its size in DecodeBankSound.
  if (!os::ReadWholeFile((stem + ".whd").c_str(), files.headers)) {
    error = "cannot read '" + stem + ".whd'";
    return false;
  }
  os::ReadWholeFile((stem + ".wav").c_str(), files.samples);
  os::ReadWholeFile((stem + ".str").c_str(), files.stream);
  return true;
}

bool DecodeBankSound(const SoundBankFiles& files, std::uint32_t headerOffset, std::vector<std::int16_t>& pcm,
                     std::uint32_t& metaPages, std::string& error) {
  // Cleared first so that no samples of an earlier call remain. After a failure `pcm` may hold a
  // part of the sound.
  pcm.clear();
  metaPages = 0;
  const std::uint8_t* bank = files.headers.data();
  const auto bankSize = std::uint32_t(std::min<std::size_t>(files.headers.size(), 0xFFFFFFFFu));
  const ZSoundBankSizes sizes{files.samples.size(), files.stream.size()};
  // Must come before any read through the header: the data pointer and the sizes used below are
  // not tested again.
  if (const char* why = CheckSoundHeader(bank, bankSize, headerOffset, sizes)) {
    error = why;
    return false;
  }
  ZSoundHeader h;
  ReadSoundHeader(bank, bankSize, headerOffset, h);
  // Offset 0 lies in the reserved bytes at the start of the files and stands for no data.
  if (h.dataOffset == 0) {
    error = "the header names no data";
    return false;
  }
  if (h.InGroup()) {
    // Steps back over the records of the tracks before this one: from the third track, at distance
    // 2, the first header is two records earlier.
    const std::uint32_t first = headerOffset - std::uint32_t(h.DistanceToFirst()) * ZSoundHeader::kSize;
    if (!DecodeGroupTrack(files, first, h.DistanceToFirst(), pcm, metaPages, error)) return false;
  } else if (!h.IsStreamed()) {
    const std::uint8_t* data = files.samples.data() + h.dataOffset;
    if (h.formatTag == ZSoundHeader::kFormatPcm) {
      pcm = Samples(data, std::uint32_t(h.decodedSize));
    } else {
      ZDecodeState state;
      state.SetMemorySource(data, std::uint32_t(h.encodedSize));
      pcm.resize(std::uint32_t(h.sampleCount));
      // The reverse of HeaderOf: the data words of a block without its header word, 127 for a
      // block of 512 bytes.
      const std::uint32_t words = std::uint32_t(h.blockSize) / 4 - 1;
      // Asks for all the samples in one call, as the data lies in memory whole. The return value
      // is the number of samples that could not be made.
      const std::uint32_t missing = DecodeImaAdpcm(state, pcm.data(), false, std::uint32_t(h.samplesPerBlock), words,
                                                   std::uint32_t(h.sampleCount), std::uint32_t(h.sampleCount));
      if (missing != 0) {
        error = "the IMA ADPCM data ends " + std::to_string(missing) + " samples early";
        return false;
      }
    }
  } else {
    BankStream stream;
    // The rate of the decoded 16-bit audio, which for compressed formats is higher than what the
    // file delivers.
    const std::uint32_t byteRate = std::uint32_t(h.sampleRate) * std::uint32_t(h.channels) * 2;
    if (!stream.Open(files, std::uint32_t(h.dataOffset), h, byteRate)) {
      error = "the stream does not open";
      return false;
    }
    if (h.formatTag == ZSoundHeader::kFormatPcm) {
      std::vector<std::uint8_t> bytes;
      if (!stream.ReadAll(bytes)) {
        error = "the stream does not read whole";
        return false;
      }
      pcm = Samples(bytes.data(), bytes.size());
    } else if (h.formatTag == ZSoundHeader::kFormatImaAdpcm) {
      ZDecodeState state;
      state.SetStreamSource(&stream.streamer, stream.slot);
      const auto count = std::uint32_t(h.sampleCount);
      pcm.resize(count);
      const std::uint32_t words = std::uint32_t(h.blockSize) / 4 - 1;
      // The decoder takes data from the slot and advances `samplePosition` by what it made, so
      // each pass continues there. It may make fewer than the 4096 samples asked for when the slot
      // runs dry; pumping refills it, and 64 passes without progress end the loop.
      for (int idle = 0; state.samplePosition < count && idle < 64;) {
        const std::uint32_t at = state.samplePosition;
        const std::uint32_t wanted = std::min<std::uint32_t>(4096, count - at);
        DecodeImaAdpcm(state, pcm.data() + at, false, std::uint32_t(h.samplesPerBlock), words, count, wanted);
        idle = state.samplePosition > at ? 0 : idle + 1;
        stream.Pump(4);
      }
      if (state.samplePosition < count) {
        error = "the IMA ADPCM stream ends after " + std::to_string(state.samplePosition) + " of " +
                std::to_string(count) + " samples";
        return false;
      }
    } else {
      ZVorbisStream vorbis;
      if (!vorbis.Open(stream.streamer, *stream.slot)) {
        error = "the Ogg Vorbis stream does not open";
        return false;
      }
      // Enough for 2048 stereo frames a call.
      std::vector<std::uint8_t> out(8192);
      for (int idle = 0; idle < 64;) {
        std::uint32_t written = 0;
        const int result = vorbis.Decode(out.data(), std::uint32_t(out.size()), written);
        const std::vector<std::int16_t> part = Samples(out.data(), written);
        pcm.insert(pcm.end(), part.begin(), part.end());
        // The decoder may run out for a moment while the stream still has audio to come, so the
        // end counts only when nothing was written and the slot has no audio left. Leaving through
        // the idle limit raises no error here; the size comparison at the end catches a sound that
        // came out short.
        if (result == ZVorbisStream::kDataEnded && written == 0 && stream.slot->audioLeft <= 0) break;
        idle = written > 0 ? 0 : idle + 1;
        stream.Pump(4);
      }
    }
    metaPages = stream.metaPages;
  }
  // The last test for all formats and both files: one second of mono at 22050 Hz must come out as
  // 44100 bytes.
  if (pcm.size() * 2 != std::uint64_t(std::uint32_t(h.decodedSize))) {
    error = "the data decodes to " + std::to_string(pcm.size() * 2) + " bytes, the header says " +
            std::to_string(h.decodedSize);
    return false;
  }
  return true;
}

std::string DumpSoundBanks(const SoundBankFiles& files, bool& ok) {
  ok = true;
  JsonWriter json;
  json.BeginObject();
  json.Key("headerBank").UInt(files.headers.size());
  json.Key("sampleBank").UInt(files.samples.size());
  json.Key("streamFile").UInt(files.stream.size());
  json.Key("headers").BeginArray();
  // Starts behind the reserved record and stops at the last whole one; left-over bytes are
  // reported at the end.
  for (std::size_t offset = ZSoundHeader::kSize; offset + ZSoundHeader::kSize <= files.headers.size();
       offset += ZSoundHeader::kSize) {
    ZSoundHeader h;
    ReadSoundHeader(files.headers.data(), std::uint32_t(files.headers.size()), std::uint32_t(offset), h);
    json.BeginObject().Key("offset").UInt(offset);
    json.Key("unread").Hex(h.unread, sizeof h.unread);
    json.Key("formatTag").Int(h.formatTag).Key("flags").UInt(h.flags).Key("group").UInt(h.group);
    json.Key("sampleRate").Int(h.sampleRate).Key("bitsPerSample").Int(h.bitsPerSample);
    json.Key("decodedSize").Int(h.decodedSize).Key("encodedSize").Int(h.encodedSize);
    json.Key("channels").Int(h.channels).Key("dataOffset").Int(h.dataOffset);
    json.Key("sampleCount").Int(h.sampleCount).Key("blockSize").Int(h.blockSize);
    json.Key("samplesPerBlock").Int(h.samplesPerBlock);
    json.Key("metaPageSize").Int(h.metaPageSize).Key("metaInterval").Int(h.metaInterval);
    std::vector<std::int16_t> pcm;
    std::uint32_t pages = 0;
    std::string error;
    json.Key("check").BeginObject();
    // Decoded header by header, so the stream of a group of three tracks is read three times. A
    // failure is written into the record's "check" object and the walk goes on, leaving `ok`
    // false.
    if (DecodeBankSound(files, std::uint32_t(offset), pcm, pages, error)) {
      // The samples are interleaved, so the division by the channels gives frames.
      json.Key("decodes").Bool(true).Key("frames").UInt(pcm.size() / std::uint32_t(h.channels));
      // A later track of a group has no meta values in its own header although its shared stream
      // may carry pages, hence the second test.
      if (h.HasMeta() || h.InGroup()) json.Key("metaPages").UInt(pages);
    } else {
      ok = false;
      json.Key("decodes").Bool(false).Key("error").String(error);
    }
    json.EndObject().EndObject();
  }
  json.EndArray();
  // A bank that does not end on a record boundary counts as a failure even if all its whole
  // headers decode.
  if (files.headers.size() % ZSoundHeader::kSize != 0) {
    ok = false;
    json.Key("trailingBytes").UInt(files.headers.size() % ZSoundHeader::kSize);
  }
  json.EndObject();
  return json.Text();
}

}  // namespace vq::tool
