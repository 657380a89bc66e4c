/*
 * Builds small animation databases in memory and checks that the sampling calls of a header agree
 * with the track sampler run directly on the same stream, or with raw keys worked out by hand.
 * DataBaseBuilder takes key data first and headers second, because a header stores the offset at
 * which its data was placed; Build then packs everything into one block of words for Load. The
 * tests keep that block alive beside the database while they sample. Headers that lack a flag or a
 * track are sampled too, to show what is left untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "engine/zstdlib/math/ZQuat.h"
#include "engine/zstdlib/math/ZVec.h"
#include "tests/support/VqAnimTrackKeys.h"

namespace vq {
namespace {

using Animation::Header;
using Animation::TrackKeys;

// A database block of a few animations with their key data; names "a0", "a1", ...
struct DataBaseBuilder {
  std::vector<Header> headers;
  std::vector<std::uint8_t> keys;

  // The reference points into the vector, so it holds only until the next Add, which may move the
  // headers. Fill in the offsets of one header before adding another.
  Header& Add(int frames, std::uint32_t flags) {
    Header h{};
    h.m_nFrames = std::int16_t(frames);
    h.m_nSourceRate = 25;
    h.m_Flags = flags;
    // -1 means the header has no such track. 0 cannot serve for that, as it is the offset of the
    // first data added.
    h.m_Offset16 = h.m_Offset20 = h.m_RootTrackOffset = h.m_EventOffset = h.m_FacialTrackOffset = -1;
    headers.push_back(h);
    return headers.back();
  }
  // Returns the byte offset of the copied data, which always starts on a 4-byte boundary: after an
  // item of 5 bytes the next one lands at 8.
  std::int32_t AddBytes(const void* bytes, std::size_t size) {
    while (keys.size() % 4) keys.push_back(0);
    const std::int32_t at = std::int32_t(keys.size());
    keys.insert(keys.end(), static_cast<const std::uint8_t*>(bytes),
                static_cast<const std::uint8_t*>(bytes) + size);
    return at;
  }
  // A failed encode is recorded as a test failure, but the run goes on with whatever bytes the
  // encoder left.
  std::int32_t AddStream(const std::vector<TrackKeys>& tracks, int frames) {
    std::vector<std::uint8_t> s;
    std::string why;
    EXPECT_TRUE(Animation::EncodeTrackStream(tracks, frames, &s, &why)) << why;
    return AddBytes(s.data(), s.size());
  }
  // Lays out the head words, then the headers, the key data and the names. Words 0, 1 and 3 of the
  // head carry the header count and the byte sizes of keys and names; the other head words stay 0.
  std::vector<std::uint32_t> Build() {
    while (keys.size() % 4) keys.push_back(0);
    std::string names;
    // Each name brings its own terminator, so three headers give 9 bytes, which the padding raises
    // to 12.
    for (std::size_t i = 0; i < headers.size(); ++i) names += "a" + std::to_string(i) + '\0';
    while (names.size() % 4) names += '\0';
    std::vector<std::uint32_t> block(ZAnimDataBase::kHeadWords, 0);
    block[0] = std::uint32_t(headers.size());
    block[1] = std::uint32_t(keys.size());
    block[3] = std::uint32_t(names.size());
    const std::size_t at = block.size();
    // A header is 64 bytes, hence 16 words. The two divisions lose nothing because keys and names
    // were padded to multiples of 4.
    block.resize(at + headers.size() * 16 + keys.size() / 4 + names.size() / 4);
    // Taken only after the resize, which may move the storage.
    auto* bytes = reinterpret_cast<std::uint8_t*>(block.data() + at);
    std::memcpy(bytes, headers.data(), headers.size() * 64);
    std::memcpy(bytes + headers.size() * 64, keys.data(), keys.size());
    std::memcpy(bytes + headers.size() * 64 + keys.size(), names.data(), names.size());
    return block;
  }
};

// A fatal assertion leaves only the function it stands in, so after a failed load the calling test
// still carries on.
void Load(ZAnimDataBase& db, const std::vector<std::uint32_t>& block) {
  std::string error;
  ASSERT_TRUE(
      db.Load(reinterpret_cast<const std::uint8_t*>(block.data()), block.size() * 4, nullptr, 0, &error))
      << error;
}

// Gives every id a record of its own, so no id is skipped for lack of a mapping. With the 12-float
// records the tests index by, bone 9 starts at float 108.
std::vector<std::int16_t> RecordPerId(int ids) {
  std::vector<std::int16_t> remap(std::size_t(ids), -1);
  for (int id = 0; id < ids; ++id) remap[std::size_t(id)] = std::int16_t(Animation::kBoneRecordFloats * id);
  return remap;
}

TEST(ZAnimHeaderSampling, BoneTracksSampleAtTheSteppedFrameAndFacialTracksAtTheFrameGiven) {
  std::mt19937 rng(31);
  const int frames = 24;
  DataBaseBuilder b;
  const std::vector<TrackKeys> bones = {test::MakeAnimTrackKeys(rng, 2, 4, 12, frames),
                                        test::MakeAnimTrackKeys(rng, 9, 3, 12, frames)};
  const std::vector<TrackKeys> facial = {test::MakeAnimTrackKeys(rng, 1, 1, 10, frames)};
  const std::int32_t boneStream = b.AddStream(bones, frames);
  const std::int32_t facialStream = b.AddStream(facial, frames);
  // Three headers share the same two streams and differ only in flags: the first samples bones at
  // the frame given, the second at the stepped frame, and the third has neither track flag and
  // must write nothing.
  for (std::uint32_t flags : {0x02u | 0x20u, 0x02u | 0x20u | 0x04000000u, 0u}) {
    Header& h = b.Add(frames, flags);
    h.m_Offset20 = boneStream;
    h.m_FacialTrackOffset = facialStream;
    h.m_nSourceRate = 40;
  }
  const std::vector<std::uint32_t> block = b.Build();
  ZAnimDataBase db;
  Load(db, block);
  const std::vector<std::int16_t> remap = RecordPerId(Animation::kBoneIdCount);
  const float frame = 6.3f;
  // 40 * 6.3 * 0.04 is 10.08, floored to 10. With the rate of 25 that Add sets, the result would
  // be 6, too close to 6.3 to show that the rate is used.
  const float stepped = std::floor(40.0f * frame * 0.04f);  // 10
  for (int anim = 0; anim < 3; ++anim) {
    SCOPED_TRACE(anim);
    const Header* h = db.GetHeader(anim);
    // The highest bone id is 9 and the highest facial id is 1, hence 10 and 2 records.
    std::vector<float> got(12 * 10, 0.0f), want(12 * 10, 0.0f), gotFacial(12 * 2, 0.0f),
        wantFacial(12 * 2, 0.0f);
    h->SampleBoneTracks(remap.data(), got.data(), frame, &db);
    h->SampleFacialTrack(remap.data(), gotFacial.data(), frame, &db);
    // For the third header both expected buffers stay all zero, so the comparisons below show that
    // nothing was written.
    if (anim < 2) {
      const float at = anim == 1 ? stepped : frame;
      Animation::SampleTrack(db.GetKeyData() + boneStream, frames, at, remap.data(), want.data(),
                             Animation::kNoIdLimit);
      Animation::SampleTrack(db.GetKeyData() + facialStream, frames, frame, remap.data(), wantFacial.data(),
                             Animation::kNoIdLimit);
      // Keeps the comparison from passing on two empty buffers: the fourth float of bone 2 must
      // really have been sampled.
      EXPECT_NE(want[12 * 2 + 3], 0.0f);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(gotFacial, wantFacial);
  }
}

TEST(ZAnimHeaderSampling, RootMotionFromTheRootTrackOrRawKeysAndItsMirror) {
  std::mt19937 rng(32);
  const int frames = 12;
  DataBaseBuilder b;
  const std::int32_t root =
      b.AddStream({test::MakeAnimTrackKeys(rng, Animation::kRootBone, 5, 14, frames)}, frames);
  // Raw keys of bones 3 and 56: key (entry e, frame f) has rotation about y by 0.1 (f + e) and
  // position (f, 10 e, -f).
  const std::int32_t list[] = {2, 3, Animation::kRootBone};
  // The list opens with its count, 2, followed by that many bone ids. The place of a bone in the
  // list, not its id, selects its keys.
  const std::int32_t listAt = b.AddBytes(list, sizeof list);
  std::vector<float> raw;
  // Keys lie entry by entry, each with all of its frames, at 7 floats a key: entry 1, frame 2
  // starts at float (12 + 2) * 7 = 98.
  for (int e = 0; e < 2; ++e) {
    for (int f = 0; f < frames; ++f) {
      ZQuat q;
      ZQuat::FromAxisAngle(q, ZVec3{0.0f, 1.0f, 0.0f}, 0.1f * float(f + e));
      raw.insert(raw.end(), {q.x, q.y, q.z, q.w, float(f), 10.0f * float(e), -float(f)});
    }
  }
  const std::int32_t rawAt = b.AddBytes(raw.data(), raw.size() * sizeof(float));
  // Header 0 has a root track, header 1 raw keys and header 2 neither, which are the three cases
  // sampled in the loop below.
  b.Add(frames, 0).m_RootTrackOffset = root;
  Header& rh = b.Add(frames, Animation::kFlagRawKeys);
  rh.m_Offset16 = listAt;
  rh.m_Offset20 = rawAt;
  b.Add(frames, 0);
  const std::vector<std::uint32_t> block = b.Build();
  ZAnimDataBase db;
  Load(db, block);

  const std::vector<std::int16_t> remap = RecordPerId(Animation::kRootBone + 1);
  for (float frame : {0.0f, 4.5f, 11.0f}) {
    // Root track: the sampled record's rotation and its position at floats 9-11.
    std::vector<float> rec(12 * (Animation::kRootBone + 1), 0.0f);
    Animation::SampleTrack(db.GetKeyData() + root, frames, frame, remap.data(), rec.data(),
                           Animation::kNoIdLimit);
    const float* want = rec.data() + 12 * Animation::kRootBone;
    ZQuat q, qm;
    ZVec3 p, pm;
    db.GetHeader(0)->SampleRootTrack(&db, frame, &q, &p, false);
    db.GetHeader(0)->SampleRootTrack(&db, frame, &qm, &pm, true);
    EXPECT_EQ(q.x, want[0]);
    EXPECT_EQ(q.w, want[3]);
    EXPECT_EQ(p.x, want[9]);
    EXPECT_EQ(p.z, want[11]);
    // The mirrored sample flips z and w of the rotation and x of the position, and keeps the other
    // components compared here.
    EXPECT_EQ(qm.x, q.x);
    EXPECT_EQ(qm.y, q.y);
    EXPECT_EQ(qm.z, -q.z);
    EXPECT_EQ(qm.w, -q.w);
    EXPECT_EQ(pm.x, -p.x);
    EXPECT_EQ(pm.y, p.y);

    // Raw keys: entry 1 (bone 56) interpolated; the last frame is its own key with t = 0.
    db.GetHeader(1)->SampleRootTrack(&db, frame, &q, &p, false);
    ZQuat expected;
    // Entry 1 turns by 0.1 * (f + 1), so frame 4.5 expects 0.55 radians. The tolerance leaves room
    // for rounding in the blend between keys.
    ZQuat::FromAxisAngle(expected, ZVec3{0.0f, 1.0f, 0.0f}, 0.1f * (frame + 1.0f));
    EXPECT_NEAR(q.y, expected.y, 1e-3f) << frame;
    EXPECT_NEAR(q.w, expected.w, 1e-3f) << frame;
    EXPECT_FLOAT_EQ(p.x, frame);
    // Entry 0 would give 0 here, so 10 shows that the keys of the root bone were picked and not
    // those of bone 3.
    EXPECT_EQ(p.y, 10.0f);

    // No root track: identity and zero, mirrored or not.
    db.GetHeader(2)->SampleRootTrack(&db, frame, &q, &p, true);
    // The mirror is applied to the identity as well, which turns w into -1. That is still no
    // rotation.
    EXPECT_EQ(q.w, -1.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(p.x, 0.0f);
  }
  ZQuat q;
  ZVec3 p;
  // The last frame once more, now compared exactly: with t = 0 the key has to come through without
  // any blending.
  db.GetHeader(1)->SampleRootTrack(&db, float(frames - 1), &q, &p, false);
  EXPECT_EQ(p.x, float(frames - 1));
  EXPECT_EQ(p.z, -float(frames - 1));
}

TEST(ZAnimHeaderSampling, RawBoneKeysFillTheMappedRecordsButNotTheRoot) {
  const int frames = 4;
  DataBaseBuilder b;
  const std::int32_t list[] = {3, 3, Animation::kRootBone, 7};
  const std::int32_t listAt = b.AddBytes(list, sizeof list);
  std::vector<float> raw;
  // The 10 * e in x keeps the entries apart: at frame 1.25 the keys of the wrong entry would give
  // 11.25 or 21.25.
  for (int e = 0; e < 3; ++e)
    for (int f = 0; f < frames; ++f)
      raw.insert(raw.end(), {0.0f, 0.0f, 0.0f, 1.0f, float(f + 10 * e), 0.0f, 0.0f});
  const std::int32_t rawAt = b.AddBytes(raw.data(), raw.size() * sizeof(float));
  Header& h = b.Add(frames, Animation::kFlagRawKeys);
  h.m_Offset16 = listAt;
  h.m_Offset20 = rawAt;
  const std::vector<std::uint32_t> block = b.Build();
  ZAnimDataBase db;
  Load(db, block);
  // 255 stands for a bone without a record. Bone 3 goes to record 1 and the root bone to record 0,
  // while bone 7 is left unmapped.
  std::vector<std::uint8_t> boneMap(Animation::kBoneIdCount, 255);
  boneMap[3] = 1;
  boneMap[Animation::kRootBone] = 0;
  // Filled with -1 so that a record left alone can be told from one that was written with zeros.
  std::vector<float> bones(3 * 12, -1.0f);
  // The result is 3, the length of the bone list, although the root bone and bone 7 are passed
  // over.
  EXPECT_EQ(db.GetHeader(0)->SampleRawBoneKeys(boneMap.data(), bones.data(), 1.25f, &db), 3);
  EXPECT_EQ(bones[0], -1.0f) << "the root bone is left to the root motion";
  EXPECT_EQ(bones[12 + 3], 1.0f);
  EXPECT_FLOAT_EQ(bones[12 + 9], 1.25f);
  EXPECT_EQ(bones[24], -1.0f) << "bone 7 has no record";
}

TEST(ZAnimHeaderSampling, ChannelTrackGoesThroughTheDatabaseCache) {
  std::mt19937 rng(33);
  const int frames = 20;
  DataBaseBuilder b;
  std::vector<TrackKeys> channels;
  for (int id = 0; id < 10; ++id) channels.push_back(test::MakeAnimTrackKeys(rng, id, 3, 12, frames));
  for (int id = 10; id < 74; ++id)
    channels.push_back(test::MakeAnimTrackKeys(rng, id, id % 3 ? 0 : 2, 12, frames));
  const std::int32_t stream = b.AddStream(channels, frames);
  // Again one stream for three headers. The last has the offset but not the flag, so its stream
  // must be ignored.
  b.Add(frames, Animation::kFlagChannelTrack).m_Offset16 = stream;
  b.Add(frames, Animation::kFlagChannelTrack).m_Offset16 = stream;
  b.Add(frames, 0).m_Offset16 = stream;
  const std::vector<std::uint32_t> block = b.Build();
  ZAnimDataBase db;
  Load(db, block);
  // With a single entry the second animation is bound to meet a full cache.
  InstallBlockCache(&db, 1);
  ZAnimBlockCache* cache = db.GetBlockCache();
  ASSERT_NE(cache, nullptr);
  const std::vector<std::int16_t> remap = RecordPerId(Animation::kChannelIdLimitAll);
  for (int anim = 0; anim < 3; ++anim) {
    // All 74 ids have room and a mapping, so a write past the id limit would show up in the
    // comparison instead of being lost.
    std::vector<float> got(12 * 74, 0.0f), want(12 * 74, 0.0f);
    db.GetHeader(anim)->SampleChannelTrack(remap.data(), got.data(), 9.5f, &db,
                                           Animation::kChannelIdLimitBody);
    if (anim < 2)
      Animation::SampleTrack(db.GetKeyData() + stream, frames, 9.5f, remap.data(), want.data(),
                             Animation::kChannelIdLimitBody);
    EXPECT_EQ(got, want) << anim;
    EXPECT_EQ(got[12 * 34], 0.0f) << "ids from the limit on are not sampled";
  }
  // Animation 0 took the one entry; animation 1 found the cache full and sampled directly.
  EXPECT_EQ(cache->GetUsed(), 1);
  // One miss for each of the two flagged animations; the third never asks the cache.
  EXPECT_EQ(cache->GetMisses(), 2);
  // Frame 9.5 lies in the second block of the stream, hence block 1.
  EXPECT_NE(cache->Find(0, 1), nullptr);
  // A frame outside the animation samples nothing.
  std::vector<float> none(12 * 74, 0.0f);
  // The valid frames are 0 to 19, so 20 is the first one outside.
  db.GetHeader(0)->SampleChannelTrack(remap.data(), none.data(), float(frames), &db,
                                      Animation::kChannelIdLimitAll);
  EXPECT_EQ(none, std::vector<float>(12 * 74, 0.0f));
}

}  // namespace
}  // namespace vq
