/*
 * Puts the animation track stream through its whole path: generated keys are encoded, the bytes
 * are validated, and the result is sampled by a direct walk of the bits, a decoded block, a block
 * cache, a key index and an offset table. The direct walk is the reference. It is compared with
 * the source keys within their quantisation, and the other routes are compared with it bit for
 * bit. A remap array ties them together, giving for a track id the float offset of its output
 * record, or -1 to skip the track. Seeds are fixed, so failures repeat, but adding or removing one
 * rng draw changes the streams generated after it in that test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "engine/geomsextend/animation/tracks/ZAnimTrackIndex.h"
#include "engine/geomsextend/animation/tracks/ZAnimTrackOffsets.h"
#include "tests/support/VqAnimTrackKeys.h"

namespace vq {
namespace {

using Animation::TrackKeys;

// Floats in one output record. A rotation takes floats 0 to 3. Scalars of kinds below 4 start at
// float 0, while those of kinds 4 and up are written at float 4 and again at float 9, so no more
// than three of them fit.
constexpr int kRecord = 12;
// Output buffers are filled with this before sampling, so a float that still holds it was not
// written. Because whole buffers are compared, a route that writes a record another route skips
// shows up as a difference.
constexpr float kUnset = -12345.0f;

// A stream in a heap block of exactly its size, so the sanitizer build sees any read past it.
struct ExactStream {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  explicit ExactStream(const std::vector<std::uint8_t>& s)
      : bytes(new std::uint8_t[s.size()]), size(s.size()) {
    std::memcpy(bytes.get(), s.data(), s.size());
  }
  const std::uint8_t* data() const { return bytes.get(); }
};

// Uses EXPECT because the ASSERT macros return without a value and so work only in void functions.
// After a failed encode the caller still gets a vector back and carries on with it.
std::vector<std::uint8_t> Encode(const std::vector<TrackKeys>& tracks, int frames) {
  std::vector<std::uint8_t> out;
  std::string why;
  EXPECT_TRUE(Animation::EncodeTrackStream(tracks, frames, &out, &why)) << why;
  return out;
}

// Track k of the stream at record k.
std::vector<std::int16_t> RemapInOrder(const std::vector<TrackKeys>& tracks) {
  // Indexed by track id, not by position in the stream, with one entry for each id from 0 to
  // kNoIdLimit. Ids without a track stay at -1. The entries count floats, so the third track, k =
  // 2, gets 24.
  std::vector<std::int16_t> remap(Animation::kNoIdLimit + 1, -1);
  for (std::size_t k = 0; k < tracks.size(); ++k)
    remap[std::size_t(tracks[k].id)] = std::int16_t(kRecord * k);
  return remap;
}

struct Samplers {
  std::vector<float> direct, block, cached;
};

// One frame through the direct sampler, a standalone decoded block and a cache.
Samplers SampleAll(const std::uint8_t* stream, int frames, float frame, const std::int16_t* remap,
                   int records, int idLimit, ZAnimBlockCache* cache) {
  // The cache key is the constant 0 below, so the cache passed in must have seen no stream but
  // this one. Callers therefore create a new cache for each stream and keep it over that stream's
  // frames.
  Samplers s;
  // All three buffers start with the same fill, which lets records skipped by the remap or the id
  // limit compare equal.
  s.direct.assign(std::size_t(records * kRecord), kUnset);
  s.block = s.cached = s.direct;
  Animation::SampleTrack(stream, frames, frame, remap, s.direct.data(), idLimit);
  // The extra float keeps the buffer from being empty when a stream reports no block floats. The
  // entry only borrows this memory, so values must outlive both the decode and the sampling.
  std::vector<float> values(std::size_t(Animation::GetTrackBlockFloats(stream)) + 1);
  ZAnimBlockCacheEntry entry;
  entry.values = values.data();
  entry.valueCapacity = int(values.size());
  // This route decodes its block again on each call and carries nothing over, whereas the cached
  // route may reuse what earlier frames left behind. A stale cache entry therefore shows up as a
  // difference between the two.
  Animation::DecodeTrackBlock(stream, frames, Animation::GetTrackBlockIndex(frames, frame), &entry);
  Animation::SampleTrackBlock(&entry, frames, frame, remap, s.block.data(), idLimit);
  Animation::SampleTrackCached(cache, 0, stream, frames, frame, remap, s.cached.data(), idLimit);
  return s;
}

// Compares bytes and not float values, so 0.0 and -0.0 count as different and two NaNs with the
// same bits count as equal. A size mismatch returns from this helper only; the calling test runs
// on unless it looks at HasFailure.
void ExpectSameBits(const std::vector<float>& a, const std::vector<float>& b, const char* what, float frame) {
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0)
      << what << " differs at frame " << frame;
}

// The largest error of the quantisation of one element of the kind.
float ScalarStep(const TrackKeys& t) {
  float lo, hi;
  test::AnimKeyRange(t.kind, t, &lo, &hi);
  // With n bits there are 2^n - 1 steps between the ends of the range, for example 255 steps for 8
  // bits. For 0 bits that formula would divide by zero, so the step is taken as the whole range.
  const float levels = t.bits == 0 ? 1.0f : float((1 << t.bits) - 1);
  return (hi - lo) / levels;
}
// Stored rotation components cover a span of 1.42 in 2^bits steps: 4 bits give 1.42 / 16 =
// 0.08875. Kind 3 takes its width from the track, and the other kinds use 12 bits.
float ComponentStep(const TrackKeys& t) { return 1.42f / float(1 << (t.kind == 3 ? t.bits : 12)); }

// Compares a sampled record with the keys of frame f, within the quantisation.
void ExpectRecordNearKeys(const float* rec, const TrackKeys& t, int f) {
  const int scalars = Animation::TrackScalarCount(t.kind);
  if (Animation::TrackHasRotation(t.kind)) {
    const ZQuat& key = t.rotations[std::size_t(f)];
    // q and -q are the same rotation, so the sampled quaternion may come back negated. A negative
    // dot product with the key shows this, and the sign is then turned before the components are
    // compared.
    const float sign =
        (rec[0] * key.x + rec[1] * key.y + rec[2] * key.z + rec[3] * key.w) < 0.0f ? -1.0f : 1.0f;
    // Two steps are allowed because one component is not stored but rebuilt from the other three.
    // With all four at 0.5, three errors of half a step give about 3 * 0.5 * 0.5 / 0.5 = 1.5 steps
    // in the rebuilt one.
    const float tol = 2.0f * ComponentStep(t) + 1e-5f;
    EXPECT_NEAR(sign * rec[0], key.x, tol) << "kind " << t.kind << " frame " << f;
    EXPECT_NEAR(sign * rec[1], key.y, tol) << "kind " << t.kind << " frame " << f;
    EXPECT_NEAR(sign * rec[2], key.z, tol) << "kind " << t.kind << " frame " << f;
    EXPECT_NEAR(sign * rec[3], key.w, tol) << "kind " << t.kind << " frame " << f;
  }
  // Rounding to the nearest level is off by at most half a step. The factor and the added constant
  // leave room for float rounding in the range arithmetic.
  const float tol = 0.5f * ScalarStep(t) * 1.0001f + 1e-4f;
  for (int e = 0; e < scalars; ++e) {
    const float key = t.values[std::size_t(f * scalars + e)];
    // Kinds 4 and up hold their scalars twice in the record, and the two copies must be exactly
    // equal, not merely close.
    if (t.kind >= 4) {
      EXPECT_NEAR(rec[9 + e], key, tol) << "kind " << t.kind << " frame " << f;
      EXPECT_EQ(rec[4 + e], rec[9 + e]);
    } else {
      EXPECT_NEAR(rec[e], key, tol) << "kind " << t.kind << " frame " << f;
    }
  }
}

// Anchors the other tests: they compare sampling routes with each other, which would not notice an
// error shared by all of them, while here the direct result is held against the keys that were
// encoded.
TEST(AnimTrackStream, EncodedKeysDecodeWithinTheirQuantisationForEveryKind) {
  // Kind 0 has smooth keys in this table because of its angle blend: a first key more than pi
  // below the next is returned 2 pi higher, even exactly on its frame, and would miss its key. The
  // 15-bit cases are smooth too, as the encoder refuses a full-range jump at that width.
  struct Case {
    int kind, bits, frames;
    bool random;
  } cases[] = {
      {0, 12, 20, false}, {0, 15, 9, false},  {1, 10, 20, true},  {2, 8, 20, false},  {2, 14, 33, true},
      {3, 14, 20, false}, {3, 6, 17, true},   {3, 14, 16, false}, {4, 12, 16, false}, {5, 14, 20, true},
      {6, 10, 9, false},  {7, 15, 20, false}, {8, 15, 24, false}, {8, 13, 40, true},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " bits " << c.bits << " frames " << c.frames);
    // A skipped track before the one checked: the samplers still step over its bits.
    std::vector<TrackKeys> tracks = {test::MakeAnimTrackKeys(rng, 2, 3, 9, c.frames, {true}),
                                     test::MakeAnimTrackKeys(rng, 7, c.kind, c.bits, c.frames, {c.random})};
    const ExactStream s(Encode(tracks, c.frames));
    std::string why;
    ASSERT_TRUE(Animation::ValidateTrackStream(s.data(), s.size, c.frames, &why)) << why;
    std::vector<std::int16_t> remap = RemapInOrder(tracks);
    // Drops the leading kind-3 track, so record 0 must keep its fill while the track under test
    // still lands in record 1. A sampler that failed to step over the skipped bits would read the
    // second track from the wrong position.
    remap[2] = -1;
    ZAnimBlockCache cache;
    cache.Create(1, 4);
    for (int f = 0; f < c.frames; ++f) {
      // At a whole frame the blend gives one key unmixed, so the result can be checked against the
      // source key without redoing the interpolation here.
      const Samplers got =
          SampleAll(s.data(), c.frames, float(f), remap.data(), 2, Animation::kNoIdLimit, &cache);
      ExpectRecordNearKeys(got.direct.data() + kRecord, tracks[1], f);
      ExpectSameBits(got.direct, got.block, "block", float(f));
      ExpectSameBits(got.direct, got.cached, "cache", float(f));
      EXPECT_EQ(got.direct[0], kUnset) << "a skipped track was written";
    }
  }
}

// Random streams: mixed kinds, constant elements, every rotation code, any frame count, a
// remap that skips tracks and an id limit. The three paths give the same bits everywhere.
TEST(AnimTrackStream, DirectBlockAndCacheAgreeBitForBit) {
  std::mt19937 rng(1234);
  const int frameCounts[] = {1, 2, 7, 8, 9, 15, 16, 17, 20, 33, 64};
  std::set<int> codes;
  for (int round = 0; round < 60; ++round) {
    // The counts sit on and around multiples of eight, the number of frames in a block. Sixty
    // rounds over eleven counts use each of them at least five times.
    const int frames = frameCounts[round % std::size(frameCounts)];
    const int count = 1 + int(rng() % 12);
    std::vector<TrackKeys> tracks;
    int id = int(rng() % 4);
    for (int k = 0; k < count; ++k, id += 1 + int(rng() % 5)) {
      const int kind = int(rng() % 9);
      // Widths stay at or below 14 bits, since random keys can jump across the whole range and the
      // encoder refuses such a jump at 15. Kind 3 gets 2 to 14 bits for its rotation components.
      const int bits = kind == 3 ? 2 + int(rng() % 13) : int(rng() % 15);
      test::AnimTrackShape shape;
      shape.randomKeys = rng() % 2;
      shape.constRotation = rng() % 5 == 0;
      shape.constValues = rng() % 5 == 0;
      tracks.push_back(test::MakeAnimTrackKeys(rng, id, kind, bits, frames, shape));
      for (const ZQuat& q : tracks.back().rotations) {
        const float c[4] = {q.x, q.y, q.z, q.w};
        // Works out the rotation code from the key itself: the index of the largest component by
        // magnitude, doubled, plus 1 when that component is not negative. A key of (0.9, 0.1, 0.3,
        // 0.3) gives code 1, and (0.1, 0.3, 0.3, -0.9) gives 6. On a tie the strict comparison
        // keeps the first component.
        int drop = 0;
        for (int i = 1; i < 4; ++i)
          if (std::fabs(c[i]) > std::fabs(c[drop])) drop = i;
        codes.insert(2 * drop + (c[drop] >= 0.0f));
      }
    }
    const ExactStream s(Encode(tracks, frames));
    std::string why;
    ASSERT_TRUE(Animation::ValidateTrackStream(s.data(), s.size, frames, &why)) << why;
    std::vector<std::int16_t> remap = RemapInOrder(tracks);
    for (const TrackKeys& t : tracks)
      if (rng() % 4 == 0) remap[std::size_t(t.id)] = -1;
    // When the limit is the id of the first track, nothing at all is sampled, and the three routes
    // then have to leave every record at its fill.
    const int idLimit = rng() % 3 == 0 ? tracks[rng() % tracks.size()].id : Animation::kNoIdLimit;
    ZAnimBlockCache cache;
    cache.Create(1, 2);
    std::vector<float> frameList;
    for (int f = 0; f < frames; ++f) {
      frameList.push_back(float(f));
      // Positions between keys stop at the last key. Half-way points weigh both keys equally, and
      // the random ones reach blend factors that are not round numbers.
      if (f + 1 < frames) frameList.push_back(float(f) + 0.5f);
      if (f + 1 < frames) frameList.push_back(float(f) + test::AnimKeyUnit(rng));
    }
    for (float x : frameList) {
      const Samplers got = SampleAll(s.data(), frames, x, remap.data(), count, idLimit, &cache);
      ExpectSameBits(got.direct, got.block, "block", x);
      ExpectSameBits(got.direct, got.cached, "cache", x);
      // ExpectSameBits cannot end the test itself, so this stops at the first bad frame; otherwise
      // one fault would be reported again for many later frames and rounds.
      if (HasFailure()) return;
    }
    cache.Sweep();
  }
  // Four possible dropped components times two signs make eight codes. The set is gathered over
  // all rounds, so fewer or shorter rounds can make this fail although the samplers are right.
  EXPECT_EQ(codes.size(), 8u) << "the random keys did not use every rotation code";
}

// The key index against the walk of the stream's bits, at every key of generated streams (a
// shifted row or element gives another key's bits) and half-way to the next: every kind,
// constant elements, skipped tracks and an id limit, frame counts around the block size.
TEST(AnimTrackStream, IndexedSamplerMatchesTheBitWalkAtEveryKey) {
  std::mt19937 rng(4321);
  for (int frames : {1, 2, 7, 8, 9, 16, 17, 25, 64}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(::testing::Message() << "frames " << frames << " round " << round);
      std::vector<TrackKeys> tracks;
      // The bound is drawn afresh before each pass, which gives 2 to 11 tracks. Ids rise by 1 to
      // 4, as the encoder accepts only ascending ids.
      for (int k = 0, id = int(rng() % 3); k < 2 + int(rng() % 10); ++k, id += 1 + int(rng() % 4)) {
        const int kind = int(rng() % 9);
        test::AnimTrackShape shape;
        shape.randomKeys = rng() % 2;
        shape.constRotation = rng() % 5 == 0;
        shape.constValues = rng() % 5 == 0;
        tracks.push_back(test::MakeAnimTrackKeys(rng, id, kind, kind == 3 ? 2 + int(rng() % 13) : int(rng() % 15),
                                                 frames, shape));
      }
      const ExactStream s(Encode(tracks, frames));
      std::string why;
      ASSERT_TRUE(Animation::ValidateTrackStream(s.data(), s.size, frames, &why)) << why;
      ZAnimTrackIndex index;
      ASSERT_TRUE(index.Build(s.data(), frames));
      std::vector<std::int16_t> remap = RemapInOrder(tracks);
      for (const TrackKeys& t : tracks)
        if (rng() % 5 == 0) remap[std::size_t(t.id)] = -1;
      // The third round stops at the middle track. With five tracks the limit is the id of track
      // 2, so only tracks 0 and 1 are written.
      const int idLimit = round == 2 ? tracks[tracks.size() / 2].id : Animation::kNoIdLimit;
      for (int f = 0; f < frames; ++f) {
        for (float x : {float(f), float(f) + 0.5f}) {
          // Skips the half-way point after the last key, except for a single frame, where 0.5 is
          // kept and must give the one key that exists.
          if (x > float(frames - 1) && frames > 1) continue;
          // The second vector is copied from the first while it still holds only the fill value,
          // so both samplers start from the same contents.
          std::vector<float> walk(tracks.size() * kRecord, kUnset), indexed = walk;
          Animation::SampleTrack(s.data(), frames, x, remap.data(), walk.data(), idLimit);
          Animation::SampleTrackIndexed(&index, s.data(), frames, x, remap.data(), indexed.data(), idLimit);
          ExpectSameBits(walk, indexed, "indexed", x);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// The offset table against the walk of the stream's bits, kind by kind: every key, half-way and
// a random way to the next, both ends and beyond them, for frame counts around the block size.
// Each stream holds the kind's track between two others (one the remap skips, one past the id
// limit in the second round), smooth, jumping and constant keys, so that an entry read for the
// wrong element, frame or block gives other bits.
TEST(AnimTrackStream, OffsetSamplerMatchesTheBitWalkForEveryKind) {
  struct Case {
    int kind, bits;
  } cases[] = {{0, 12}, {0, 14}, {1, 10}, {2, 14}, {2, 3},  {3, 12},
               {3, 5},  {4, 12}, {5, 14}, {6, 10}, {7, 14}, {8, 13}};
  std::mt19937 rng(2468);
  for (const Case& c : cases) {
    for (int frames : {1, 2, 7, 8, 9, 16, 17, 64}) {
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " bits " << c.bits << " frames " << frames
                                          << " round " << round);
        test::AnimTrackShape shape;
        shape.randomKeys = round == 0;
        // The braces set randomKeys, constRotation and constValues in that order. The neighbours
        // with ids 4 and 6 share kind and width but differ in being varying and constant, so an
        // entry taken from the wrong one gives other values.
        const std::vector<TrackKeys> tracks = {
            test::MakeAnimTrackKeys(rng, 1, 3, 12, frames, {true, false, true}),
            test::MakeAnimTrackKeys(rng, 4, c.kind, c.bits, frames, shape),
            test::MakeAnimTrackKeys(rng, 6, c.kind, c.bits, frames, {false, true, true}),
            test::MakeAnimTrackKeys(rng, 9, 2, 9, frames, {true})};
        const ExactStream s(Encode(tracks, frames));
        std::string why;
        ASSERT_TRUE(Animation::ValidateTrackStream(s.data(), s.size, frames, &why)) << why;
        ZAnimTrackOffsets offsets;
        ASSERT_TRUE(offsets.Build(s.data(), frames));
        ASSERT_TRUE(offsets.IsBuiltFor(s.data(), frames));
        std::vector<std::int16_t> remap = RemapInOrder(tracks);
        // In the second round the first track is left out by the remap and the last, id 9, by the
        // limit. The table must find the middle tracks without having sampled the one before them.
        if (round == 1) remap[1] = -1;
        const int idLimit = round == 1 ? 9 : Animation::kNoIdLimit;
        // Positions before the first key, past the last one and NaN are included because both
        // samplers must bring them to the same key position; clamping in a different order could
        // treat NaN differently.
        std::vector<float> frameList = {-1.0f, float(frames - 1), float(frames) + 2.0f, std::nanf("")};
        for (int f = 0; f < frames; ++f) {
          frameList.push_back(float(f));
          if (f + 1 < frames) frameList.push_back(float(f) + 0.5f);
          if (f + 1 < frames) frameList.push_back(float(f) + test::AnimKeyUnit(rng));
        }
        for (float x : frameList) {
          std::vector<float> walk(tracks.size() * kRecord, kUnset), fast = walk;
          Animation::SampleTrack(s.data(), frames, x, remap.data(), walk.data(), idLimit);
          Animation::SampleTrackOffsets(&offsets, s.data(), frames, x, remap.data(), fast.data(), idLimit);
          ExpectSameBits(walk, fast, "offsets", x);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// A stream of many tracks of every kind spans several of the table's runs: the sampler matches
// the walk with id limits at, just before and inside a run's first track and inside a run,
// tracks the remap leaves out, and the partial block's keys after frame 4.
TEST(AnimTrackStream, OffsetSamplerMatchesTheBitWalkAcrossRunsAndIdLimits) {
  std::mt19937 rng(1357);
  for (int frames : {15, 24}) {
    SCOPED_TRACE(::testing::Message() << "frames " << frames);
    std::vector<TrackKeys> tracks;
    for (int k = 0; k < 72; ++k) {
      test::AnimTrackShape shape;
      shape.randomKeys = k % 3 == 0;
      // Constant tracks come at periods of 11 and 13, so they fall at changing positions among the
      // varying tracks and not in one fixed place.
      shape.constValues = k % 11 == 5;
      shape.constRotation = k % 13 == 7;
      const int kind = k % Animation::kTrackKindCount;
      tracks.push_back(test::MakeAnimTrackKeys(rng, 3 * k + 1, kind, kind == 3 ? 9 + k % 4 : 8 + k % 7, frames, shape));
    }
    const ExactStream s(Encode(tracks, frames));
    std::string why;
    ASSERT_TRUE(Animation::ValidateTrackStream(s.data(), s.size, frames, &why)) << why;
    ZAnimTrackOffsets offsets;
    ASSERT_TRUE(offsets.Build(s.data(), frames));
    const std::vector<ZAnimTrackOffsets::Run>& runs = offsets.GetRuns();
    // Must be an ASSERT, because runs[1] is read below and a table with a single run has no such
    // element.
    ASSERT_GE(runs.size(), 2u);
    std::vector<std::int16_t> remap = RemapInOrder(tracks);
    for (std::size_t k = 2; k < tracks.size(); k += 5) remap[std::size_t(tracks[k].id)] = -1;
    const auto idOf = [&](int track) { return int(tracks[std::size_t(track)].id); };
    const int second = runs[1].first;
    // Ids are 3k + 1, which leaves gaps for limits that match no track. If the second run began at
    // track 16, the limits after 0 would be 49, 50, 46, 25 and 57; 57 lies between track 18 (id
    // 55) and track 19 (id 58). Limit 0 stops everything. The list needs at least three more
    // tracks after the second run's first.
    const std::vector<int> limits = {Animation::kNoIdLimit, 0,           idOf(second),     idOf(second) + 1,
                                     idOf(second - 1),      idOf(second / 2), idOf(second + 3) - 1};
    std::vector<float> frameList;
    for (int f = 0; f < frames; ++f) {
      frameList.push_back(float(f));
      if (f + 1 < frames) frameList.push_back(float(f) + test::AnimKeyUnit(rng));
    }
    for (int idLimit : limits) {
      for (float x : frameList) {
        std::vector<float> walk(tracks.size() * kRecord, kUnset), fast = walk;
        Animation::SampleTrack(s.data(), frames, x, remap.data(), walk.data(), idLimit);
        Animation::SampleTrackOffsets(&offsets, s.data(), frames, x, remap.data(), fast.data(), idLimit);
        ExpectSameBits(walk, fast, "offsets", x);
        // ExpectSameBits reports only the frame, so the id limit is added here before the test
        // stops.
        if (HasFailure()) {
          ADD_FAILURE() << "id limit " << idLimit;
          return;
        }
      }
    }
  }
}

// A table serves only the stream and frame count it was built for: another stream, or the
// same one read for fewer frames, is sampled from its bits.
TEST(AnimTrackStream, OffsetTableServesOnlyItsStream) {
  std::mt19937 rng(9);
  const int frames = 20;
  const std::vector<TrackKeys> a = {test::MakeAnimTrackKeys(rng, 0, 1, 12, frames, {true})};
  const std::vector<TrackKeys> b = {test::MakeAnimTrackKeys(rng, 0, 1, 12, frames, {true})};
  const std::vector<std::uint8_t> streamA = Encode(a, frames), streamB = Encode(b, frames);
  // Both streams have the same length, kind, width and frame count, so a table applied to the
  // wrong one would read plausible positions and return wrong keys instead of failing visibly.
  ASSERT_EQ(streamA.size(), streamB.size());
  ASSERT_TRUE(Animation::ValidateTrackStream(streamA.data(), streamA.size(), 12, nullptr));
  const std::vector<std::int16_t> remap = RemapInOrder(a);
  ZAnimTrackOffsets offsets;
  ASSERT_TRUE(offsets.Build(streamA.data(), frames));
  EXPECT_FALSE(offsets.IsBuiltFor(streamB.data(), frames));
  EXPECT_FALSE(offsets.IsBuiltFor(streamA.data(), 12));
  // A null table makes the sampler walk the bits, which supplies the expected result for a table
  // that must not be used.
  const auto sample = [&](const ZAnimTrackOffsets* table, const std::uint8_t* stream, int count, float x) {
    std::vector<float> out(kRecord, kUnset);
    Animation::SampleTrackOffsets(table, stream, count, x, remap.data(), out.data(), Animation::kNoIdLimit);
    return out;
  };
  // 7.5 blends the last key of one block with the first of the next. For the 12-frame reading, 11
  // is exactly the last frame and 18.25 lies past the end.
  for (float x : {0.0f, 7.5f, 11.0f, 18.25f}) {
    ExpectSameBits(sample(&offsets, streamB.data(), frames, x), sample(nullptr, streamB.data(), frames, x),
                   "another stream", x);
    ExpectSameBits(sample(&offsets, streamA.data(), 12, x), sample(nullptr, streamA.data(), 12, x),
                   "fewer frames", x);
  }
  // A released table must stop answering for the stream it was built from, and building for zero
  // frames has to report failure.
  offsets.Release();
  EXPECT_FALSE(offsets.IsBuiltFor(streamA.data(), frames));
  EXPECT_FALSE(offsets.Build(streamA.data(), 0));
}

// An index is used only for the stream and frame count it was built for; a key beyond 16 bits
// (a damaged stream's base at its largest with an offset on top) leaves it unbuilt, and both
// then sample the bits.
TEST(AnimTrackStream, KeyIndexServesOnlyItsStreamAndRefusesKeysBeyondSixteenBits) {
  std::mt19937 rng(8);
  const int frames = 12;
  const std::vector<TrackKeys> tracks = {test::MakeAnimTrackKeys(rng, 0, 1, 15, frames)};
  std::vector<std::uint8_t> bytes = Encode(tracks, frames);
  const std::vector<std::int16_t> remap = RemapInOrder(tracks);
  // A null index likewise forces the walk of the bits, so each check sets the indexed call against
  // the plain one with the same arguments.
  const auto sample = [&](const ZAnimTrackIndex* index, const std::uint8_t* stream, int count, float x) {
    std::vector<float> out(kRecord, kUnset);
    Animation::SampleTrackIndexed(index, stream, count, x, remap.data(), out.data(), Animation::kNoIdLimit);
    return out;
  };
  ZAnimTrackIndex index;
  ASSERT_TRUE(index.Build(bytes.data(), frames));
  const std::vector<std::uint8_t> copy = bytes;
  ExpectSameBits(sample(&index, bytes.data(), frames, 6.5f), sample(nullptr, bytes.data(), frames, 6.5f),
                 "its own stream", 6.5f);
  // Another stream, or the same one read for fewer frames, is sampled from its bits.
  ASSERT_TRUE(Animation::ValidateTrackStream(bytes.data(), bytes.size(), 8, nullptr));
  ExpectSameBits(sample(&index, copy.data(), frames, 6.5f), sample(nullptr, copy.data(), frames, 6.5f),
                 "another stream", 6.5f);
  ExpectSameBits(sample(&index, bytes.data(), 8, 7.0f), sample(nullptr, bytes.data(), 8, 7.0f),
                 "fewer frames", 7.0f);

  // The one element's global field (16 bits from the global part's first bit): base 32767.
  const int global = 1 + 3 * 1 + 1 + 6;
  ASSERT_EQ(bytes[std::size_t(global)] & 1, 0) << "the element is expected to vary";
  bytes[std::size_t(global)] |= 0xfe;
  bytes[std::size_t(global) + 1] = 0xff;
  const ExactStream damaged(bytes);
  std::string why;
  ASSERT_TRUE(Animation::ValidateTrackStream(damaged.data(), damaged.size, frames, &why)) << why;
  EXPECT_FALSE(index.Build(damaged.data(), frames));
  EXPECT_FALSE(index.IsBuiltFor(damaged.data(), frames));
  for (int f = 0; f < frames; ++f)
    ExpectSameBits(sample(&index, damaged.data(), frames, float(f)), sample(nullptr, damaged.data(), frames, float(f)),
                   "keys beyond 16 bits", float(f));
}

// Least-significant-bit-first writer for hand-made streams.
struct TestBits {
  std::vector<std::uint8_t> bytes;
  std::size_t pos = 0;
  // Appends the low n bits of v, opening a new byte whenever pos reaches a multiple of eight, so
  // fields may straddle bytes. Put(3, 4) followed by Put(17, 5) gives 0x13, 0x01: the top bit of
  // 17 is the ninth bit written and lands in the second byte.
  void Put(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i, ++pos) {
      if (pos % 8 == 0) bytes.push_back(0);
      if ((v >> i) & 1u) bytes.back() |= std::uint8_t(1u << (pos % 8));
    }
  }
};

// Three stored components whose squares already sum to more than 1 leave no real value for the
// dropped one. The samplers then have to return the identity and not the square root of a negative
// number.
TEST(AnimTrackStream, StoredComponentsThatLeaveNoRoomDecodeAsTheIdentity) {
  // One kind-3 track (4-bit components) of two frames, every element constant: code 1 (x
  // dropped, positive) and three equal components q. q = 8 is 0.0 (x = 1); q = 0 (-0.71) and
  // q = 15 (+0.62) square-sum above 1.
  struct Case {
    // The step is 1.42 / 16 = 0.08875 from -0.71, so q = 8 gives exactly 0 and q = 15 gives
    // 0.62125. Three squares come to about 1.51 for q = 0 and 1.16 for q = 15, both above 1.
    std::uint32_t q;
    ZQuat expected;
  } cases[] = {{8, {1.0f, 0.0f, 0.0f, 0.0f}}, {0, {0.0f, 0.0f, 0.0f, 1.0f}}, {15, {0.0f, 0.0f, 0.0f, 1.0f}}};
  for (const Case& c : cases) {
    TestBits global;
    // A set first bit marks the element as constant, and the next three bits hold the code. Each
    // component below has the same flag followed by its 4-bit value.
    global.Put(1u | (1u << 1), 4);
    for (int e = 0; e < 3; ++e) global.Put(1u | (c.q << 1), 5);
    // The fields take 4 + 3 * 5 = 19 bits, which is 3 bytes. Padding to 4 makes the two 16-bit
    // words that the head announces as the length of the global part.
    global.bytes.resize(4);
    // One track, id 5 in two bytes, then 0x43 with the kind 3 in the low four bits and the width 4
    // in the high four. Three 16-bit words follow, the second giving the global length of 2 words
    // and the third a start area of 0 bytes.
    std::vector<std::uint8_t> bytes = {1, 5, 0, 0x43, 0, 0, 2, 0, 0, 0};
    bytes.insert(bytes.end(), global.bytes.begin(), global.bytes.end());
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0});  // block table 0, 0; two bytes of slack
    const ExactStream s(bytes);
    std::string why;
    ASSERT_TRUE(Animation::ValidateTrackStream(s.data(), s.size, 2, &why)) << why;
    std::vector<std::int16_t> remap(6, -1);
    remap[5] = 0;
    ZAnimBlockCache cache;
    cache.Create(1, 1);
    // Frame 0.5 lies between two equal keys, so blending must return the constant rotation
    // unchanged.
    const Samplers got = SampleAll(s.data(), 2, 0.5f, remap.data(), 1, Animation::kNoIdLimit, &cache);
    EXPECT_EQ(got.direct[0], c.expected.x) << "q " << c.q;
    EXPECT_EQ(got.direct[1], c.expected.y) << "q " << c.q;
    EXPECT_EQ(got.direct[2], c.expected.z) << "q " << c.q;
    EXPECT_EQ(got.direct[3], c.expected.w) << "q " << c.q;
    ExpectSameBits(got.direct, got.block, "block", 0.5f);
  }
}

TEST(AnimTrackStream, LastFrameGivesTheLastKeyAndALastBlockOfEightFramesStaysInside) {
  // 16 frames: the last block holds exactly 8, the last frame blends keys 14 and 15 with t = 1.
  std::mt19937 rng(99);
  for (int frames : {16, 17, 20}) {
    std::vector<TrackKeys> tracks = {test::MakeAnimTrackKeys(rng, 0, 0, 12, frames),
                                     test::MakeAnimTrackKeys(rng, 1, 5, 14, frames, {true})};
    const ExactStream s(Encode(tracks, frames));
    std::string why;
    ASSERT_TRUE(Animation::ValidateTrackStream(s.data(), s.size, frames, &why)) << why;
    // The last frame is the end of the pair before it, not the start of a new pair. For 17 frames,
    // frame 16 would open block 2, but it is sampled from block 1 as the second key of the pair 15
    // and 16.
    EXPECT_EQ(Animation::GetTrackBlockIndex(frames, float(frames - 1)), (frames - 2) / 8);
    const std::vector<std::int16_t> remap = RemapInOrder(tracks);
    std::vector<float> last(2 * kRecord), before(2 * kRecord);
    Animation::SampleTrack(s.data(), frames, float(frames - 1), remap.data(), last.data(),
                           Animation::kNoIdLimit);
    Animation::SampleTrack(s.data(), frames, float(frames) - 1.0001f, remap.data(), before.data(),
                           Animation::kNoIdLimit);
    ExpectRecordNearKeys(last.data(), tracks[0], frames - 1);
    ExpectRecordNearKeys(last.data() + kRecord, tracks[1], frames - 1);
    // The decoded last key itself, from the block that holds frame F-1 as a first key.
    std::vector<float> values(std::size_t(Animation::GetTrackBlockFloats(s.data())));
    ZAnimBlockCacheEntry entry;
    entry.values = values.data();
    entry.valueCapacity = int(values.size());
    // This asks for the block in which the last frame is an ordinary key: block 1 key 7 for 16
    // frames, block 2 key 0 for 17, and block 2 key 3 for 20. The first element's keys lie at the
    // front of the values, so the key number within the block is the index.
    Animation::DecodeTrackBlock(s.data(), frames, (frames - 1) / 8, &entry);
    EXPECT_EQ(last[0], values[std::size_t((frames - 1) % 8)]);
    // A position just short of the end must be close to the end itself, which catches a jump where
    // the last frame switches to a blend factor of 1.
    EXPECT_NEAR(last[0], before[0], 0.01f);
    // Past the end samples the last frame.
    std::vector<float> past(2 * kRecord);
    Animation::SampleTrack(s.data(), frames, float(frames + 5), remap.data(), past.data(),
                           Animation::kNoIdLimit);
    ExpectSameBits(last, past, "past the end", float(frames + 5));
  }
}

TEST(AnimTrackStream, ConstantElementsCostOnlyTheirGlobalFieldAndHoldEveryFrame) {
  std::mt19937 rng(5);
  const int frames = 20;
  std::vector<TrackKeys> tracks = {test::MakeAnimTrackKeys(rng, 0, 0, 12, frames, {false, false, true}),
                                   test::MakeAnimTrackKeys(rng, 1, 3, 14, frames, {false, true, false}),
                                   test::MakeAnimTrackKeys(rng, 2, 6, 12, frames, {false, true, true})};
  const std::vector<std::uint8_t> bytes = Encode(tracks, frames);
  // Head (9 bytes and a pad), three words, the global part, a table of 4 entries, 2 of slack:
  // no block data at all.
  const int globalWords = bytes[12] | (bytes[13] << 8);
  EXPECT_EQ(bytes.size(), std::size_t(10 + 6 + 2 * globalWords + 2 * 4 + 2));
  EXPECT_EQ(bytes[14] | (bytes[15] << 8), 0) << "start area of a stream without varying elements";
  const ExactStream s(bytes);
  std::string why;
  ASSERT_TRUE(Animation::ValidateTrackStream(s.data(), s.size, frames, &why)) << why;
  const std::vector<std::int16_t> remap = RemapInOrder(tracks);
  std::vector<float> first(3 * kRecord);
  Animation::SampleTrack(s.data(), frames, 0.0f, remap.data(), first.data(), Animation::kNoIdLimit);
  // The start and the step are exact in binary, so x reaches 0.25 + 25 * 0.75 = 19 without drift
  // and the last frame is among the samples. Blending two equal keys must not change even the
  // lowest bit.
  for (float x = 0.25f; x <= float(frames - 1); x += 0.75f) {
    std::vector<float> now(3 * kRecord);
    Animation::SampleTrack(s.data(), frames, x, remap.data(), now.data(), Animation::kNoIdLimit);
    ExpectSameBits(first, now, "constant stream", x);
  }
  ExpectRecordNearKeys(first.data(), tracks[0], 0);
  ExpectRecordNearKeys(first.data() + kRecord, tracks[1], 0);
  ExpectRecordNearKeys(first.data() + 2 * kRecord, tracks[2], 0);
}

// Two angles more than pi apart are blended through the wrap at pi. From 3 to -3 the second key
// counts as -3 + 2 pi = 3.2831855, so a quarter of the way gives 3 + 0.25 * 0.2831855 = 3.0707964.
TEST(AnimTrackStream, AnglesBlendTheShorterWayThroughPi) {
  struct Case {
    float a, b, t, expected;
  } cases[] = {
      {3.0f, -3.0f, 0.5f, 3.1415927f},  // upwards through pi, not down through 0
      {3.0f, -3.0f, 0.25f, 3.0707964f},
      {-3.0f, 3.0f, 0.5f, 3.1415927f},  // the negative first key moves up by 2 pi
      {-3.0f, 3.0f, 0.0f, 3.2831855f},  // and is not wrapped back
      {1.0f, -1.0f, 0.5f, 0.0f},        // less than pi apart: a plain blend
  };
  for (const Case& c : cases) {
    TrackKeys t;
    t.id = 0;
    t.kind = 0;
    t.bits = 14;
    t.values = {c.a, c.b};
    const ExactStream s(Encode({t}, 2));
    const std::int16_t remap[1] = {0};
    float out[kRecord] = {};
    Animation::SampleTrack(s.data(), 2, c.t, remap, out, Animation::kNoIdLimit);
    EXPECT_NEAR(out[0], c.expected, 2e-4f) << c.a << " -> " << c.b << " at " << c.t;
  }
}

// A limit is exclusive: a track is sampled only if its id is below it, and the first id at or
// above it ends the walk. With ids 3, 20 and 40, limit 20 writes one record, 21 and 40 write two,
// and 41 writes three.
TEST(AnimTrackStream, TrackIdAtTheLimitStopsEveryLaterTrack) {
  std::mt19937 rng(3);
  std::vector<TrackKeys> tracks = {test::MakeAnimTrackKeys(rng, 3, 1, 10, 12),
                                   test::MakeAnimTrackKeys(rng, 20, 1, 10, 12),
                                   test::MakeAnimTrackKeys(rng, 40, 4, 10, 12)};
  const ExactStream s(Encode(tracks, 12));
  const std::vector<std::int16_t> remap = RemapInOrder(tracks);
  ZAnimBlockCache cache;
  // One cache serves all four limits at the same frame, starting with the narrowest. A block
  // decoded while the limit was 20 must not leave the cached route without the tracks needed for
  // limit 41.
  cache.Create(1, 1);
  for (int limit : {20, 21, 40, 41}) {
    const Samplers got = SampleAll(s.data(), 12, 4.0f, remap.data(), 3, limit, &cache);
    for (const std::vector<float>* out : {&got.direct, &got.block, &got.cached}) {
      EXPECT_NE((*out)[0], kUnset) << "limit " << limit;
      EXPECT_EQ((*out)[kRecord] != kUnset, limit > 20) << "limit " << limit;
      EXPECT_EQ((*out)[2 * kRecord] != kUnset, limit > 40) << "limit " << limit;
    }
  }
}

// With one key there is no second key to blend with, so positions before, at and after the frame
// must all give the same bits, for all nine kinds in one stream.
TEST(AnimTrackStream, SingleFrameAnimationSamplesItsOneKeyEverywhere) {
  std::mt19937 rng(11);
  std::vector<TrackKeys> tracks;
  for (int kind = 0; kind < 9; ++kind) tracks.push_back(test::MakeAnimTrackKeys(rng, kind, kind, 10, 1));
  const ExactStream s(Encode(tracks, 1));
  std::string why;
  ASSERT_TRUE(Animation::ValidateTrackStream(s.data(), s.size, 1, &why)) << why;
  EXPECT_EQ(Animation::GetTrackBlockIndex(1, 0.0f), 0);
  const std::vector<std::int16_t> remap = RemapInOrder(tracks);
  ZAnimBlockCache cache;
  cache.Create(1, 1);
  const Samplers key = SampleAll(s.data(), 1, 0.0f, remap.data(), 9, Animation::kNoIdLimit, &cache);
  for (std::size_t k = 0; k < tracks.size(); ++k)
    ExpectRecordNearKeys(key.direct.data() + kRecord * k, tracks[k], 0);
  for (float x : {-1.0f, 0.5f, 3.0f}) {
    const Samplers got = SampleAll(s.data(), 1, x, remap.data(), 9, Animation::kNoIdLimit, &cache);
    ExpectSameBits(key.direct, got.direct, "direct", x);
    ExpectSameBits(key.direct, got.block, "block", x);
    ExpectSameBits(key.direct, got.cached, "cache", x);
  }
  // No frames: nothing is written.
  std::vector<float> out(9 * kRecord, kUnset);
  // With a frame count of zero the sampler must return before writing, even though the stream
  // holds a valid key.
  Animation::SampleTrack(s.data(), 0, 0.0f, remap.data(), out.data(), Animation::kNoIdLimit);
  EXPECT_EQ(out[0], kUnset);
}

TEST(AnimTrackStream, EncoderRefusesTracksItCannotWrite) {
  std::mt19937 rng(8);
  // Makes an acceptable track of 10 frames. Each case then breaks one thing, either in the track,
  // in the order of the ids or in the frame count passed along, so a refusal can be put down to
  // that one cause.
  auto track = [&](int id, int kind, int bits) { return test::MakeAnimTrackKeys(rng, id, kind, bits, 10); };
  struct Case {
    const char* name;
    std::vector<TrackKeys> tracks;
    int frames;
  };
  std::vector<Case> cases;
  cases.push_back({"no frames", {track(0, 1, 8)}, 0});
  cases.push_back({"ids not ascending", {track(4, 1, 8), track(4, 1, 8)}, 10});
  cases.push_back({"kind 9", {track(0, 1, 8)}, 10});
  cases.back().tracks[0].kind = 9;
  cases.push_back({"16 bits", {track(0, 1, 8)}, 10});
  cases.back().tracks[0].bits = 16;
  // The track holds keys for 10 frames while 11 are asked for.
  cases.push_back({"missing keys", {track(0, 4, 8)}, 11});
  cases.push_back({"value outside the kind", {track(0, 1, 8)}, 10});
  cases.back().tracks[0].values[3] = 1.5f;
  cases.push_back({"zero quaternion", {track(0, 3, 8)}, 10});
  cases.back().tracks[0].rotations[2] = ZQuat{0.0f, 0.0f, 0.0f, 0.0f};
  cases.push_back({"15-bit jump", {track(0, 1, 15)}, 10});
  // Neighbouring keys at both ends of the range need the largest possible change between two
  // frames, which the encoder has to refuse at this width.
  cases.back().tracks[0].values[4] = -1.0f;
  cases.back().tracks[0].values[5] = 1.0f;
  for (const Case& c : cases) {
    // A marker byte in the output shows that a refused encode keeps what the caller had there: the
    // size must still be 1 afterwards.
    std::vector<std::uint8_t> out = {0xAB};
    std::string why;
    EXPECT_FALSE(Animation::EncodeTrackStream(c.tracks, c.frames, &out, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_EQ(out.size(), 1u) << c.name;
  }
}

// ---- the validator ----

std::vector<std::uint8_t> ValidatorSample(int frames) {
  std::mt19937 rng(21);
  return Encode(
      {test::MakeAnimTrackKeys(rng, 1, 1, 8, frames), test::MakeAnimTrackKeys(rng, 4, 4, 10, frames)},
      frames);
}

// Stores v low byte first, the order in which these tests read the stream's words back. Both at
// and at + 1 must lie inside the vector, which is not made larger.
void PutU16(std::vector<std::uint8_t>& s, std::size_t at, int v) {
  s[at] = std::uint8_t(v);
  s[at + 1] = std::uint8_t(v >> 8);
}

TEST(AnimTrackStream, ValidatorRefusesDamagedStreams) {
  // The sample: 2 tracks (head 1 + 4 + 2 = 7 bytes, pad to 8), words at 8, global at 14.
  const int frames = 20;
  const std::vector<std::uint8_t> good = ValidatorSample(frames);
  const int g = good[10] | (good[11] << 8);
  // The word at 10 counts the global part in 16-bit words, so the block table starts twice that
  // many bytes after 14. Twenty frames make three blocks and a table of four entries, which puts
  // the block data at table + 8.
  const std::size_t table = 14 + 2 * std::size_t(g);
  struct Case {
    const char* name;
    // A plain function pointer accepts only lambdas without captures, so the table position is
    // passed as an argument. The offsets t + 4 and t + 6 are the start of the third block and the
    // end of the last, and t + 8 + s[12] is the first byte after the first block's start area.
    void (*damage)(std::vector<std::uint8_t>&, std::size_t table);
    // Passed separately from the damage because the last two cases leave the bytes alone and only
    // read them with a wrong count: 200 frames would need 25 blocks and 26 table entries where the
    // sample has 4.
    int frames;
    const char* why;
  } cases[] = {
      {"ids descending",
       [](auto& s, std::size_t) {
         s[3] = 0;
         s[1] = 9;
       },
       frames, "ids"},
      {"kind 9", [](auto& s, std::size_t) { s[5] = 0x89; }, frames, "kind"},
      {"global part past the end", [](auto& s, std::size_t) { PutU16(s, 10, 30000); }, frames, "truncated"},
      {"global part too short", [](auto& s, std::size_t) { PutU16(s, 10, 1); }, frames, "global part"},
      {"start area too small", [](auto& s, std::size_t) { PutU16(s, 12, 0); }, frames, "start"},
      {"block table descending", [](auto& s, std::size_t t) { PutU16(s, t + 4, 0); }, frames,
       "not ascending"},
      {"block past the data", [](auto& s, std::size_t t) { PutU16(s, t + 6, 40000); }, frames, "block"},
      {"delta width past its block", [](auto& s, std::size_t t) { s[t + 8 + s[12]] |= 0x0f; }, frames,
       "outside"},
      {"no frames", [](auto&, std::size_t) {}, 0, "frames"},
      {"more frames than the table", [](auto&, std::size_t) {}, 200, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes, table);
    const ExactStream s(bytes);
    std::string why;
    EXPECT_FALSE(Animation::ValidateTrackStream(s.data(), s.size, c.frames, &why)) << c.name;
    // The message must name the expected reason, so that a stream refused by some other check does
    // not count as a pass.
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
  }
  // Every cut short of the two bytes of slack is refused.
  for (std::size_t size = 0; size + 2 < good.size(); ++size) {
    std::string why;
    EXPECT_FALSE(Animation::ValidateTrackStream(good.data(), size, frames, &why)) << "size " << size;
  }
  // The undamaged sample has to pass, or the refusals above would prove nothing.
  std::string why;
  EXPECT_TRUE(Animation::ValidateTrackStream(good.data(), good.size(), frames, &why)) << why;
}

// The blocks of a long stream are checked side by side: whichever block lies in whichever
// group, cutting it short (its successor's table entry moved back) is refused, and so is every
// cut of the stream inside the block data.
TEST(AnimTrackStream, ValidatorChecksEveryBlockOfALongStream) {
  std::mt19937 rng(45);
  for (const int frames : {45, 80, 17}) {
    std::vector<TrackKeys> tracks;
    for (int id = 0; id < 6; ++id) tracks.push_back(test::MakeAnimTrackKeys(rng, id, id % 2 ? 3 : 1, 10, frames));
    const std::vector<std::uint8_t> good = Encode(tracks, frames);
    // One byte for the count and three for each track, rounded up to an even position: six tracks
    // take 19 bytes, so the words start at 20.
    const std::size_t words = 1 + 3 * tracks.size() + ((1 + 3 * tracks.size()) & 1);
    const std::size_t table = words + 6 + 2 * std::size_t(good[words + 2] | (good[words + 3] << 8));
    // A partly filled last block still counts, so 45 frames make 6 blocks, 80 make 10 and 17 make
    // 3. The table has one entry more, which marks the end of the last block.
    const int blocks = (frames + 7) / 8;
    const std::size_t data = table + 2 * std::size_t(blocks + 1);
    std::string why;
    ASSERT_TRUE(Animation::ValidateTrackStream(good.data(), good.size(), frames, &why)) << why;
    // Block b ends at its start (no room for its start area) or right after its start area
    // (no room for its deltas).
    const int startWords = ((good[words + 4] | (good[words + 5] << 8)) + 1) / 2;
    for (int b = 0; b < blocks; ++b) {
      for (const int keep : {0, startWords}) {
        std::vector<std::uint8_t> bytes = good;
        const int start = bytes[table + 2 * std::size_t(b)] | (bytes[table + 2 * std::size_t(b) + 1] << 8);
        // Entry b + 1 is both the end of block b and the start of the next one, and for the last
        // block the end of the data. Moving it back leaves block b with only the words kept.
        bytes[table + 2 * std::size_t(b) + 2] = std::uint8_t(start + keep);
        bytes[table + 2 * std::size_t(b) + 3] = std::uint8_t((start + keep) >> 8);
        const ExactStream s(bytes);
        EXPECT_FALSE(Animation::ValidateTrackStream(s.data(), s.size, frames, &why))
            << frames << " frames, block " << b << " cut to " << keep << " words";
      }
    }
    for (std::size_t size = data; size + 2 < good.size(); ++size) {
      const ExactStream s(std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(size)));
      EXPECT_FALSE(Animation::ValidateTrackStream(s.data(), s.size, frames, nullptr))
          << frames << " frames, cut to " << size;
    }
  }
}

// Damaged and cut streams: whatever the validator accepts, every sampler reads only inside the
// bytes it was given (the sanitizer build checks each read of the exact-size copies), and the
// offset table gives the walk's bits.
TEST(AnimTrackStream, AcceptedStreamsAreReadOnlyInsideTheirBytes) {
  std::mt19937 rng(77);
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    const int frames = 1 + int(rng() % 30);
    std::vector<TrackKeys> tracks;
    for (int k = 0, id = 0; k < 1 + int(rng() % 5); ++k, id += 1 + int(rng() % 3)) {
      const int kind = int(rng() % 9);
      tracks.push_back(
          test::MakeAnimTrackKeys(rng, id, kind, kind == 3 ? 10 : int(rng() % 15), frames, {rng() % 2 == 0}));
    }
    std::vector<std::uint8_t> bytes = Encode(tracks, frames);
    const int flips = 1 + int(rng() % 3);
    // One to three single bits are turned, a small enough change that part of the streams still
    // pass the validator and reach the samplers.
    for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] ^= std::uint8_t(1u << (rng() % 8));
    if (rng() % 3 == 0) bytes.resize(rng() % bytes.size() + 1);
    const ExactStream s(bytes);
    // In about a quarter of the rounds the stream is read with a frame count shifted by -10 to +9,
    // so the table and blocks may not match the count even where no bit of them was hit.
    const int sampledFrames = rng() % 4 == 0 ? frames + int(rng() % 20) - 10 : frames;
    if (!Animation::ValidateTrackStream(s.data(), s.size, sampledFrames, nullptr)) continue;
    ++accepted;
    // Damage can change an id, so all ids lead to record 0 and one record of output is enough.
    // Without this a changed id could point outside the buffer through the test's own remap.
    std::vector<std::int16_t> remap(Animation::kNoIdLimit + 1, 0);
    std::vector<float> out(kRecord);
    std::vector<float> values(std::size_t(Animation::GetTrackBlockFloats(s.data())) + 1);
    ZAnimBlockCacheEntry entry;
    entry.values = values.data();
    entry.valueCapacity = int(values.size());
    ZAnimTrackIndex index;
    // The results of both builds are left unchecked, because an index or table that could not be
    // built makes its sampler fall back to the bits, and that path is worth running here too.
    index.Build(s.data(), sampledFrames);
    ZAnimTrackOffsets offsets;
    offsets.Build(s.data(), sampledFrames);
    std::vector<float> fast(kRecord);
    for (float x = 0.0f; x <= float(sampledFrames - 1); x += 0.5f) {
      Animation::SampleTrackOffsets(&offsets, s.data(), sampledFrames, x, remap.data(), fast.data(),
                                    Animation::kNoIdLimit);
      Animation::SampleTrack(s.data(), sampledFrames, x, remap.data(), out.data(), Animation::kNoIdLimit);
      // Must come before the block and index samplers below, which write into the same buffer and
      // would replace the walk's result.
      ExpectSameBits(out, fast, "offsets", x);
      Animation::DecodeTrackBlock(s.data(), sampledFrames, Animation::GetTrackBlockIndex(sampledFrames, x),
                                  &entry);
      Animation::SampleTrackBlock(&entry, sampledFrames, x, remap.data(), out.data(), Animation::kNoIdLimit);
      Animation::SampleTrackIndexed(&index, s.data(), sampledFrames, x, remap.data(), out.data(),
                                    Animation::kNoIdLimit);
    }
  }
  // Refused streams are passed over with continue, so a validator that turned nearly everything
  // away would leave the loop above with nothing to check. This count keeps the test from passing
  // in that way.
  EXPECT_GT(accepted, 20) << "too few damaged streams were accepted to exercise the readers";
}

}  // namespace
}  // namespace vq
