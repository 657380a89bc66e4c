// Sound banks from a text description (SoundBankDescription.txt): the header bank ("whd"),
// the sample bank ("wav") and the stream file the synthesiser loads, with their sounds made
// by the tool (sine, noise and chirp tones) or read from WAV files and encoded as 16-bit PCM,
// mono IMA ADPCM or Ogg Vorbis; and the check that reads them back as the synthesiser does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq::tool {

// The three files of a bank, and where each described sound's header lies in the header bank
// (the byte offset a sound definition's wave word names).
struct SoundBankFiles {
  std::vector<std::uint8_t> headers;
  std::vector<std::uint8_t> samples;
  std::vector<std::uint8_t> stream;
  struct Entry {
    std::string name;
    std::uint32_t headerOffset = 0;
    int tracks = 1;  // a multi-track group: its headers follow one another
    int line = 0;    // of the description
  };
  std::vector<Entry> sounds;
};

// Builds the banks of a description. `name` prefixes errors ("NAME:LINE: what"); WAV files
// are looked for relative to `folder` unless their paths are absolute. False with `error`
// set on any fault, and then `out` is not to be used.
bool BuildSoundBanks(const std::string& text, const std::string& name, const std::string& folder, SoundBankFiles& out,
                     std::string& error);

// Reads STEM.whd, STEM.wav and STEM.str (a missing sample bank or stream file is empty). False
// with `error` when the header bank cannot be read.
bool ReadSoundBankFiles(const std::string& stem, SoundBankFiles& files, std::string& error);

// The 16-bit PCM of the sound whose header lies at `headerOffset` (a track of a group: that
// track's samples), interleaved, decoded the way the synthesiser decodes it: the engine's
// header check, its decoders and its streamer; `metaPages` counts the meta pages the stream
// delivered. False with `error` when the header is refused or its data does not decode whole.
bool DecodeBankSound(const SoundBankFiles& files, std::uint32_t headerOffset, std::vector<std::int16_t>& pcm,
                     std::uint32_t& metaPages, std::string& error);

// Every header of the header bank read, checked and its data decoded as the synthesiser
// would, as JSON; `ok` false when a header is refused or its data does not decode.
std::string DumpSoundBanks(const SoundBankFiles& files, bool& ok);

}  // namespace vq::tool
