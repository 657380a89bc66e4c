/*
 * Turns the statements of the crowdclips and crowdtemplate blocks into the two binary blocks of a
 * crowd template. The caller passes one tokenised line at a time; CrowdClipLine and
 * CrowdTemplateLine check it and add to a source struct, and WriteCrowdClips and
 * WriteCrowdTemplate later hand what was gathered to the engine's writers. Order matters for
 * clips, as a frame belongs to the clip declared last. Limits are checked line by line, but a clip
 * without frames can be noticed only when writing.
 */
#include "tools/vqtool/anim/VqCrowdClipDescription.h"

#include <cmath>

#include "velmor3/background/crowds/animation/ZHFlowClipBlock.h"

namespace vq::tool {

// Expects at least one token in `t`. A clip is pushed only after its options have all passed, so a
// refused clip statement leaves `source` as it was.
bool CrowdClipLine(const std::vector<DescriptionToken>& t, CrowdClipSource& source, std::string& what) {
  const std::string& word = t[0].text;
  if (word == "clip") {
    if (t.size() < 4 || t[1].text.empty() || t[2].text != "bones") {
      what = "expected: clip NAME bones B [spf S] [speed V] [once]";
      return false;
    }
    if (source.clips.size() == 255) {
      what = "a clip block holds at most 255 clips";
      return false;
    }
    ZHFlowClipDesc clip;
    clip.name = t[1].text;
    if (clip.name.size() > 15) {
      what = "a clip name has at most 15 characters";
      return false;
    }
    std::int64_t bones = 0;
    if (!ParseDescriptionInt(t[3].text, 1, 9, bones)) {
      what = "a clip has 1 to 9 bones";
      return false;
    }
    clip.boneCount = int(bones);
    // Options come in any order and a repeated one overwrites the earlier value. "spf" and "speed"
    // also consume the next token, hence the second ++i; as the last token, with no value behind,
    // they end in the unknown option error.
    for (std::size_t i = 4; i < t.size(); ++i) {
      if (t[i].text == "once") {
        clip.loops = false;
      } else if ((t[i].text == "spf" || t[i].text == "speed") && i + 1 < t.size()) {
        float v = 0.0f;
        const bool spf = t[i].text == "spf";
        if (!ParseDescriptionFloat(t[i + 1].text, v) || !std::isfinite(v) || (spf && !(v > 0.0f)) ||
            (!spf && !(v >= 0.0f && v <= ZHFlowClip::kMaxSpeed))) {
          what = "\"" + t[i + 1].text + "\" is not a " + (spf ? "frame length above 0" : "speed from 0 to 1000");
          return false;
        }
        (t[i].text == "spf" ? clip.secondsPerFrame : clip.speed) = v;
        ++i;
      } else {
        what = "\"" + t[i].text + "\" is not an option of a clip (spf, speed, once)";
        return false;
      }
    }
    source.clips.push_back(clip);
    return true;
  }
  if (word == "frame") {
    if (source.clips.empty()) {
      what = "\"frame\" follows a \"clip\"";
      return false;
    }
    ZHFlowClipDesc& clip = source.clips.back();
    // The word itself plus two tokens per bone: a clip of 3 bones needs 1 + 2 * 3 = 7.
    if (int(t.size()) != 1 + 2 * clip.boneCount) {
      what = "a frame of clip \"" + clip.name + "\" holds " + std::to_string(clip.boneCount) +
             " positions and rotations";
      return false;
    }
    // `keys` is one flat list with boneCount entries per frame, so 12 keys of a 3-bone clip are 4
    // frames. The division relies on the clip statement having refused 0 bones.
    if (int(clip.keys.size()) / clip.boneCount == 32767) {
      what = "a clip has at most 32767 frames";
      return false;
    }
    for (int b = 0; b < clip.boneCount; ++b) {
      float p[3], q[4];
      if (!ParseDescriptionFloats(t[std::size_t(1 + 2 * b)].text, p, 3) ||
          !ParseDescriptionFloats(t[std::size_t(2 + 2 * b)].text, q, 4)) {
        what = "expected a position X,Y,Z and a rotation QX,QY,QZ,QW per bone";
        return false;
      }
      ZHFlowClipDesc::Key key;
      key.position = ZVec3{p[0], p[1], p[2]};
      key.rotation = ZQuat{q[0], q[1], q[2], q[3]};
      // Has to come before normalising, since a rotation of length 0 has no direction to keep.
      if (ZQuat::Length(key.rotation) < 1e-6f) {
        what = "a rotation of length 0";
        return false;
      }
      ZQuat::Normalize(key.rotation);
      // Positions are stored in 1/32 units in 16 bits.
      if (std::fabs(p[0]) > 1023.0f || std::fabs(p[1]) > 1023.0f || std::fabs(p[2]) > 1023.0f) {
        // 1023 * 32 = 32736 still fits a signed 16-bit value, which ends at 32767; 1024 * 32 =
        // 32768 would not.
        what = "a key position lies within 1023 units of the bone's origin";
        return false;
      }
      clip.keys.push_back(key);
    }
    return true;
  }
  what = "\"" + word + "\" is not a statement of a crowdclips block (clip, frame)";
  return false;
}

bool WriteCrowdClips(const CrowdClipSource& source, std::vector<std::uint8_t>& out, std::string& what) {
  // Every clip is checked before anything is encoded, so `out` is untouched on failure.
  for (const ZHFlowClipDesc& clip : source.clips) {
    if (clip.keys.empty()) {
      what = "clip \"" + clip.name + "\" has no frames";
      return false;
    }
  }
  out = WriteHFlowClipBlock(source.clips);
  return true;
}

bool CrowdTemplateLine(const std::vector<DescriptionToken>& t, const CrowdPrimLookup& prims,
                       CrowdTemplateSource& source, std::string& what) {
  // The text "0" gives handle 0 without a lookup, quoted or not. Other names must be unquoted and
  // known to `prims`.
  const auto prim = [&](const DescriptionToken& token, std::uint32_t& out) {
    if (token.text == "0") {
      out = 0;
      return true;
    }
    if (token.quoted || !prims(token.text, out)) {
      what = "no prim \"" + token.text + "\" is declared in a prim description above";
      return false;
    }
    return true;
  };
  const std::string& word = t[0].text;
  if (word == "lod") {
    if (t.size() != 3) {
      what = "expected: lod PRIM1 PRIM2";
      return false;
    }
    // Stops at the first unknown prim, so `what` names that one. A later lod statement replaces an
    // earlier one.
    return prim(t[1], source.lod[0]) && prim(t[2], source.lod[1]);
  }
  if (word == "accessory") {
    if (t.size() < 6 || t.size() > 8 || t[2].text != "channel" || t[4].text != "mesh") {
      what = "expected: accessory NAME channel C mesh PRIM [PRIM PRIM]";
      return false;
    }
    if (source.accessories.size() == 17) {
      what = "a template has at most 17 accessories";
      return false;
    }
    ZHFlowAccessoryDesc a;
    a.name = t[1].text;
    if (a.name.empty() || a.name.size() > 23) {
      what = "an accessory name has 1 to 23 characters";
      return false;
    }
    std::int64_t channel = 0;
    if (!ParseDescriptionInt(t[3].text, 0, 255, channel)) {
      what = "a bone channel is 0 to 255";
      return false;
    }
    for (int l = 0; l < 3; ++l) {
      a.channels[l] = std::uint8_t(channel);
      // With 6 tokens the one mesh at index 5 serves all three levels; with 8, levels 0, 1 and 2
      // read tokens 5, 6 and 7. Two meshes make 7 tokens, which pass the range check above and are
      // refused here.
      const std::size_t at = t.size() == 6 ? 5 : 5 + std::size_t(l);
      if (t.size() != 6 && t.size() != 8) {
        what = "one mesh for every level, or three";
        return false;
      }
      if (!prim(t[at], a.meshes[l])) return false;
    }
    source.accessories.push_back(a);
    return true;
  }
  what = "\"" + word + "\" is not a statement of a crowdtemplate block (lod, accessory)";
  return false;
}

// Has no failure to report: meshes never named stay at handle 0, and the accessory list may be
// empty.
std::vector<std::uint8_t> WriteCrowdTemplate(const CrowdTemplateSource& source) {
  return WriteHFlowTemplateData(source.lod[0], source.lod[1], source.accessories);
}

}  // namespace vq::tool
