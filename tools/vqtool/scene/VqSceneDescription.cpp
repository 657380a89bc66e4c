/*
 * Turns the text of a scene description into a ZSceneDesc. ParseSceneDescription first sets up the
 * class registries, because the parser checks class names, value names and value types against
 * them. Parser::Run then splits the text into lines of tokens, and Block walks them with one
 * shared cursor, choosing a handler by the first word and calling itself for nested geoms and
 * controllers. Names of prims, splines, skeletons and sounds are looked up in what earlier lines
 * declared, so a declaration stands above its use. Material table, shadows and font pages wait
 * until the last line is read, and the room volumes and octree are compiled after that.
 */
#include "tools/vqtool/scene/VqSceneDescription.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/collision/ZCollisionPayloadWriter.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/resources/ZStaticShadowWriter.h"
#include "engine/eventsbase/audio/ZSoundGeomEvents.h"
#include "engine/eventsbase/attach/CTelePortList.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceList.h"
#include "engine/eventsbase/attach/ZAttachGeomToBone.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceTrackWriter.h"
#include "engine/eventsbase/keyanim/ZAnimExtraInitData.h"
#include "engine/eventsbase/services/ZStandardEvents.h"
#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/varev/rigidbody/CRigidBody.h"
#include "engine/varev/shatter/ZShatter.h"
#include "engine/varev/cloth/ZCloth.h"
#include "engine/varev/physicsbasedanimated/ZPhysicsBasedAnimated.h"
#include "engine/varev/physicseffect/ZPhysicsEffect.h"
#include "engine/varev/physicslinkage/ZPhysicsLinkage.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/eventsbase/scripts/ZScriptC.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "tools/vqtool/scene/VqSceneOctree.h"
#include "tools/vqtool/render/VqMatDescription.h"
#include "tools/vqtool/render/VqMaterialTable.h"
#include "tools/vqtool/world/VqNavDescription.h"
#include "engine/navigation/mesh/ZNavMesh.h"
#include "tools/vqtool/world/VqFdxDescription.h"
#include "tools/vqtool/render/VqPrimDescription.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialBufferD3D.h"
#include "engine/zstdlib/math/ZSplineKnot.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/crowds/objects/ZHFlowLnkObj.h"
#include "velmor3/camera/ZGameCameraClasses.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/shared/vehicles/ZVehicleRegistrations.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/anim/VqAnimDescription.h"
#include "tools/vqtool/anim/VqCrowdClipDescription.h"
#include "tools/vqtool/anim/VqCrowdGridDescription.h"
#include "tools/vqtool/text/VqDescriptionTokens.h"
#include "tools/vqtool/render/VqPostFilterDescription.h"
#include "tools/vqtool/sound/VqSoundDescription.h"
#include "tools/vqtool/render/VqTexDescription.h"
#include "tools/vqtool/font/VqFontBuild.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"

namespace vq::tool {
namespace {

using Token = DescriptionToken;

// One source line that holds at least one token: Run drops the blank ones, so handlers read
// tokens[0] without a size check. The number counts from 1 over the whole text, blank lines
// included, and goes into error messages.
struct Line {
  int number = 0;
  std::vector<Token> tokens;
};

// The 64-bit value lets one function serve signed and unsigned 32-bit fields: INT32_MIN and
// UINT32_MAX both fit. Callers pass the limits of their field and then narrow the result with a
// cast.
bool ParseInt(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  return ParseDescriptionInt(text, low, high, value);
}

bool ParseFloat(const std::string& text, float& value) { return ParseDescriptionFloat(text, value); }

// Three numbers from "x,y,z" or from three words.
// Appends the bytes of a run of hexadecimal digit pairs ("5754" is 'W' 'T').
bool AppendHex(const std::string& text, std::string& bytes) {
  // Refuses an empty run as well as an odd one. Pairs are appended as they are read, so after a
  // false return the output may already hold the pairs before the bad digit; the caller gives up
  // the whole statement then.
  if (text.empty() || text.size() % 2 != 0) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // For "57" this is 5 * 16 + 7 = 87, the letter 'W'.
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// Declared ahead because the line readers below use it before its body appears.
bool ParseVec3(const std::vector<Token>& t, std::size_t from, float v[3]);

// Writes the lowest byte first whatever the byte order of the host: 0x00000102 becomes 02 01 00
// 00.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Copies the bit pattern through memcpy, which avoids reading a float through an integer pointer,
// and adds 12 bytes in all.
void PutFloats(std::string& out, const float v[3]) {
  for (int i = 0; i < 3; ++i) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v[i], 4);
    PutU32(out, bits);
  }
}

// An editor spline's point block ("WPT1", little-endian) from the tokens after
// "waypoints NAME": KIND, then POINTNAME X,Y,Z pairs, then optionally "tangents" and
// X,Y,Z tangents (kind 2 only, two per segment).
bool WaypointBlock(const std::vector<Token>& t, std::string& bytes, std::string& why) {
  // Reads t[2] without a size check: Property has already made sure that a waypoints line has at
  // least three words.
  std::int64_t kind = 0;
  if (t[2].quoted || !ParseInt(t[2].text, 0, 3, kind)) {
    why = "the spline kind is 0 (empty), 1 (through the points), 2 (given tangents) or 3 (closed)";
    return false;
  }
  std::vector<std::string> names;
  std::vector<std::array<float, 3>> points, tangents;
  std::size_t i = 3;
  auto vec3 = [&](const Token& token, std::array<float, 3>& v) {
    return !token.quoted && ParseVec3(std::vector<Token>{token}, 0, v.data());
  };
  // An unquoted "tangents" ends the points, so a waypoint of that name has to be quoted. The test
  // for i + 1 inside the loop catches a name left without coordinates at the end of the line.
  for (; i < t.size() && !(t[i].text == "tangents" && !t[i].quoted); i += 2) {
    std::array<float, 3> v{};
    if (i + 1 >= t.size() || !vec3(t[i + 1], v)) {
      why = "a waypoint is a name followed by x,y,z";
      return false;
    }
    // The names are written one after another with a zero byte behind each. An empty name or an
    // embedded zero would blur where one ends, and the names after it would go to the wrong
    // points.
    if (t[i].text.empty() || t[i].text.find('\0') != std::string::npos) {
      why = "a waypoint's name is not empty";
      return false;
    }
    names.push_back(t[i].text);
    points.push_back(v);
  }
  // The first step passes the word "tangents". When the line ended without it, i already equals
  // t.size(), and the loop does not run.
  for (++i; i < t.size(); ++i) {
    std::array<float, 3> v{};
    if (!vec3(t[i], v)) {
      why = "a tangent is x,y,z";
      return false;
    }
    tangents.push_back(v);
  }
  // Four points of kind 2 make three segments and need six tangents; a single point needs none.
  // The test for no points comes first, since size() - 1 on an empty list would wrap to a huge
  // number.
  const std::size_t wanted = kind == 2 && !points.empty() ? 2 * (points.size() - 1) : 0;
  if (tangents.size() != wanted) {
    why = "a spline of kind 2 gives two tangents per segment (" + std::to_string(wanted) +
          "), other kinds none";
    return false;
  }
  PutU32(bytes, 0x57505431u);  // "WPT1"
  PutU32(bytes, static_cast<std::uint32_t>(points.size()));
  PutU32(bytes, static_cast<std::uint32_t>(kind));
  // A point takes 24 bytes, its position and three zero words. Two points named "a" and "b" give
  // 12 bytes of header, 48 of points and 4 of names, 64 in all; kind 2 adds 24 for its two
  // tangents, making 88.
  for (const auto& v : points) {
    PutFloats(bytes, v.data());
    PutU32(bytes, 0);  // two words carried along
    PutU32(bytes, 0);
    PutU32(bytes, 0);  // stands for the name
  }
  // size() + 1 takes the terminator along. Names stand in the order of the points, with no index
  // to tie them together.
  for (const std::string& name : names) bytes.append(name.c_str(), name.size() + 1);
  for (const auto& v : tangents) PutFloats(bytes, v.data());
  return true;
}

// "keys FIRST LAST STEP rotation SAMPLE X,Y,Z DEGREES ... position SAMPLE X,Y,Z ...": a key
// track for the geom's extra init data (rotations about an axis, in degrees).
bool KeysLine(const std::vector<Token>& t, ZKeyTrackDesc& keys, std::string& why) {
  std::int64_t first = 0, last = 0, step = 0;
  // The size is tested first, so the short-circuit keeps t[1] to t[3] from being read on a short
  // line. The step must be at least 1.
  if (t.size() < 4 || !ParseInt(t[1].text, INT32_MIN, INT32_MAX, first) ||
      !ParseInt(t[2].text, INT32_MIN, INT32_MAX, last) || !ParseInt(t[3].text, 1, INT32_MAX, step)) {
    why = "expected: keys FIRST LAST STEP rotation SAMPLE X,Y,Z DEGREES... position SAMPLE X,Y,Z...";
    return false;
  }
  keys.firstFrame = std::int32_t(first);
  keys.lastFrame = std::int32_t(last);
  keys.frameStep = std::int32_t(step);
  std::size_t i = 4;
  if (i >= t.size() || t[i].text != "rotation") {
    why = "the key track's rotations come first: rotation SAMPLE X,Y,Z DEGREES...";
    return false;
  }
  // Takes three words a key up to the word "position". The word "rotation" has to be there, but no
  // keys need follow it, and the same holds for the positions below.
  for (++i; i < t.size() && t[i].text != "position"; i += 3) {
    std::int64_t sample = 0;
    float axis[3], degrees = 0.0f;
    if (i + 2 >= t.size() || !ParseInt(t[i].text, 0, INT32_MAX, sample) ||
        !ParseVec3(std::vector<Token>{t[i + 1]}, 0, axis) || !ParseFloat(t[i + 2].text, degrees)) {
      why = "a rotation key is SAMPLE X,Y,Z DEGREES (an axis and an angle)";
      return false;
    }
    ZVec3 a{axis[0], axis[1], axis[2]};
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // Written as a negated comparison so that a NaN length is refused too, not just zero. Past
    // this point the division by the length is well defined.
    if (!(length > 0.0f)) {
      why = "a rotation axis is not zero";
      return false;
    }
    // Scaling the axis to length 1 means 0,5,0 and 0,1,0 describe the same turn.
    a = {a.x / length, a.y / length, a.z / length};
    ZQuat q;
    // 0.017453292 is pi / 180, so 90 degrees become about 1.5708 radians.
    ZQuat::FromAxisAngle(q, a, degrees * 0.017453292f);
    // Sample numbers and rotations are two lists matched by index, so both get one element for
    // each key. Their order is kept as written; nothing here sorts or compares the samples.
    keys.rotationSamples.push_back(std::uint32_t(sample));
    keys.rotations.push_back(q);
  }
  if (i >= t.size()) {
    why = "the key track's positions follow: position SAMPLE X,Y,Z...";
    return false;
  }
  for (++i; i < t.size(); i += 2) {
    std::int64_t sample = 0;
    float v[3];
    if (i + 1 >= t.size() || !ParseInt(t[i].text, 0, INT32_MAX, sample) ||
        !ParseVec3(std::vector<Token>{t[i + 1]}, 0, v)) {
      why = "a position key is SAMPLE X,Y,Z";
      return false;
    }
    keys.positionSamples.push_back(std::uint32_t(sample));
    keys.positions.push_back({v[0], v[1], v[2]});
  }
  return true;
}

// "shot [fill] [fadein FRAMES COLOUR] [fadeout FRAMES COLOUR] [clear COLOUR] [clip NEAR FAR]
// [values A B] [flags C D] key FRAME X,Y,Z AX,AY,AZ DEGREES FOV ...": one shot of a camera's
// cut-sequence track (field of view in degrees, the rotation an axis and an angle).
bool ShotLine(const std::vector<Token>& t, ZCutSequenceShotDesc& shot, std::string& why) {
  // Checks the index itself, so a setting cut off by the end of the line fails instead of reading
  // past the tokens. `out` keeps its old value when the word is missing or out of range.
  auto number = [&](std::size_t i, std::int64_t low, std::int64_t high, std::uint32_t& out) {
    std::int64_t v = 0;
    if (i >= t.size() || !ParseInt(t[i].text, low, high, v)) return false;
    out = std::uint32_t(v);
    return true;
  };
  auto real = [&](std::size_t i, float& out) { return i < t.size() && ParseFloat(t[i].text, out); };
  ZCutSequenceShot& s = shot.shot;
  // Clip distances for a shot without a "clip" setting; the loop below overwrites them when one is
  // given.
  s.nearClip = 1.0f;
  s.farClip = 10000.0f;
  std::size_t i = 1;
  // Settings may come in any order before the first "key". One that is given again replaces the
  // earlier values rather than failing.
  while (i < t.size() && t[i].text != "key") {
    const std::string& word = t[i].text;
    std::uint32_t c = 0, d = 0;
    bool ok = true;
    if (word == "fill") {
      shot.fill = true;
      i += 1;
    } else if (word == "fadein" || word == "fadeout") {
      // The conditional operators pick the target field itself, so one branch serves both fades.
      // Fade colours are limited to 24 bits, while "clear" accepts a full 32-bit value.
      ok = number(i + 1, 0, INT32_MAX, word == "fadein" ? s.fadeIn : s.fadeOut) &&
           number(i + 2, 0, 0xFFFFFF, word == "fadein" ? s.fadeInColour : s.fadeOutColour);
      i += 3;
    } else if (word == "clear") {
      ok = number(i + 1, 0, UINT32_MAX, s.clearColour);
      i += 2;
    } else if (word == "clip") {
      ok = real(i + 1, s.nearClip) && real(i + 2, s.farClip);
      i += 3;
    } else if (word == "values") {
      ok = real(i + 1, s.valueA) && real(i + 2, s.valueB);
      i += 3;
    } else if (word == "flags") {
      // Goes through c and d because the flags are single bytes and `number` fills a 32-bit word;
      // the limit of 255 keeps the casts below from losing bits.
      ok = number(i + 1, 0, 255, c) && number(i + 2, 0, 255, d);
      s.flagC = std::uint8_t(c);
      s.flagD = std::uint8_t(d);
      i += 3;
    } else {
      why = "unknown shot setting \"" + word + "\" (fill, fadein, fadeout, clear, clip, values, flags, key)";
      return false;
    }
    if (!ok) {
      why = "expected: fadein FRAMES 0xRRGGBB, fadeout FRAMES 0xRRGGBB, clear COLOUR, clip NEAR FAR, values A B "
            "or flags C D";
      return false;
    }
  }
  // Here i is at the first "key" or at the end of the line. In the second case the shot leaves
  // with an empty key list, and judging that is left to the track writer.
  while (i < t.size()) {
    ZCutSequenceKey key;
    float p[3], axis[3], degrees = 0.0f, fov = 0.0f;
    // Each index is tested before its token is read: `number` and `real` do so themselves, and the
    // two vectors have their own tests in between.
    if (t[i].text != "key" || !number(i + 1, 0, INT32_MAX, key.frame) ||
        i + 2 >= t.size() || !ParseVec3(std::vector<Token>{t[i + 2]}, 0, p) || i + 3 >= t.size() ||
        !ParseVec3(std::vector<Token>{t[i + 3]}, 0, axis) || !real(i + 4, degrees) || !real(i + 5, fov)) {
      why = "a shot's key is: key FRAME X,Y,Z AX,AY,AZ DEGREES FOV";
      return false;
    }
    ZVec3 a{axis[0], axis[1], axis[2]};
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    if (!(length > 0.0f)) {
      why = "a rotation axis is not zero";
      return false;
    }
    ZMat3::SetAxisAngle(key.rotation, degrees * 0.017453292f, ZVec3{a.x / length, a.y / length, a.z / length});
    key.position = ZVec3{p[0], p[1], p[2]};
    // The field of view is kept in radians like the rotation: 60 degrees become about 1.0472.
    key.fov = fov * 0.017453292f;
    shot.keys.push_back(key);
    // A key is six words, counting "key" itself, so i lands on the next "key" or on the end.
    i += 6;
  }
  return true;
}

// "params START END channel TAG FRAME VALUE ... [channel TAG ...]": parameter channels for
// the geom's extra init data.
bool ParamsLine(const std::vector<Token>& t, ZParamTrackDesc& params, std::string& why) {
  std::int64_t start = 0, end = 0;
  if (t.size() < 3 || !ParseInt(t[1].text, INT32_MIN, INT32_MAX, start) ||
      !ParseInt(t[2].text, INT32_MIN, INT32_MAX, end)) {
    why = "expected: params START END channel TAG FRAME VALUE...";
    return false;
  }
  params.startFrame = std::int32_t(start);
  params.endFrame = std::int32_t(end);
  // The loop header has no step because the body moves i: past "channel TAG" and then past the
  // channel's keys.
  for (std::size_t i = 3; i < t.size();) {
    std::int64_t tag = 0;
    if (t[i].text != "channel" || i + 1 >= t.size() || !ParseInt(t[i + 1].text, 0, UINT32_MAX, tag)) {
      why = "a channel is: channel TAG FRAME VALUE...";
      return false;
    }
    ZParamChannelDesc channel;
    channel.tag = std::uint32_t(tag);
    // Pairs belong to the channel until the next "channel". After "params 0 100", the words
    // "channel 7 0 1.5 50 2 channel 8" give channel 7 the keys (0, 1.5) and (50, 2), and channel 8
    // no keys.
    for (i += 2; i < t.size() && t[i].text != "channel"; i += 2) {
      std::int64_t frame = 0;
      ZParamChannelDesc::Key key{};
      if (i + 1 >= t.size() || !ParseInt(t[i].text, INT32_MIN, INT32_MAX, frame) ||
          !ParseFloat(t[i + 1].text, key.value)) {
        why = "a channel key is FRAME VALUE";
        return false;
      }
      key.frame = std::int32_t(frame);
      channel.keys.push_back(key);
    }
    params.channels.push_back(std::move(channel));
  }
  return true;
}

// With exactly one token from `from` on, that token is split at its commas; otherwise the
// remaining tokens are the parts, so both "1,2,3" and "1 2 3" work. Callers that accept just the
// comma form pass a vector holding a single token. Quotes are not looked at here, so a caller that
// minds them checks first. On false, v may be partly filled.
bool ParseVec3(const std::vector<Token>& t, std::size_t from, float v[3]) {
  std::vector<std::string> parts;
  if (t.size() == from + 1) {
    std::string s = t[from].text;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = s.find(',', start);
      parts.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  } else {
    for (std::size_t i = from; i < t.size(); ++i) parts.push_back(t[i].text);
  }
  if (parts.size() != 3) return false;
  for (int i = 0; i < 3; ++i)
    if (!ParseFloat(parts[std::size_t(i)], v[i])) return false;
  return true;
}

// Spelled-out names for the geom flag bits. Flags matches against this table and FlagList prints
// it in error messages, so a new row is at once accepted and advertised.
struct FlagName {
  const char* name;
  std::uint32_t bit;
};
const FlagName kFlagNames[] = {
    {"disabled", kGeomDisabled},       {"hidden", kGeomHidden},   {"roaming", kGeomRoaming},
    {"lightlisted", kGeomLightListed}, {"dynamic", kGeomDynamic},
};

// Bridges the parser's property types and the types in the class value tables, so that CheckValue
// can compare them. The switch has no default, which lets a compiler point out an enumerator that
// was forgotten.
ZSceneValueType ValueTypeOf(ZSceneProperty::Type type) {
  switch (type) {
    case ZSceneProperty::kInt: return ZSceneValueType::kInt;
    case ZSceneProperty::kFloat: return ZSceneValueType::kFloat;
    case ZSceneProperty::kBool: return ZSceneValueType::kBool;
    case ZSceneProperty::kString: return ZSceneValueType::kString;
    case ZSceneProperty::kVec3: return ZSceneValueType::kVec3;
    case ZSceneProperty::kInts: return ZSceneValueType::kInts;
    case ZSceneProperty::kFloats: return ZSceneValueType::kFloats;
    case ZSceneProperty::kBlob: return ZSceneValueType::kBlob;
    case ZSceneProperty::kGeomPaths: return ZSceneValueType::kGeoms;
  }
  return ZSceneValueType::kBlob;
}

// "TYPE NAME" per value of a table and its bases ("string m_Reference0..63" for a numbered
// row), then "vec3 Position" for a geom; "none" when there are none.
std::string ListValues(const ZSceneValues* values, bool geom) {
  // A class's own rows come first, then those of its bases, following `base` until it is null. A
  // row with numbered at 64 is shown with the suffix 0..63. A null table lists nothing, so without
  // a geom the result is "none".
  std::string list;
  auto add = [&](const ZSceneValue& row) {
    list += list.empty() ? "" : ", ";
    list += std::string(SceneValueTypeName(row.type)) + " " + row.name;
    if (row.numbered > 0) list += "0.." + std::to_string(row.numbered - 1);
  };
  for (const ZSceneValues* v = values; v; v = v->base)
    for (std::size_t i = 0; i < v->count; ++i) add(v->rows[i]);
  if (geom) add(GeomPositionValue());
  return list.empty() ? "none" : list;
}

// Holds references to the caller's scene and error text, which must outlive it, and is meant for
// one Run. The scene is filled statement by statement, so after a failure it holds whatever was
// read up to that line. m_at always names the next line to read; a handler that consumes a block
// of its own moves it past the closing brace, and Block carries on from there.
class Parser {
 public:
  Parser(const std::string& fileName, ZSceneDesc& scene, std::string& error)
      : m_file(fileName), m_scene(scene), m_error(error) {}

  bool Run(const std::string& text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    // The test is "<=" so that text after the final newline, even an empty piece, still counts as
    // a line. The number rises for blank lines too, which keeps messages in step with an editor.
    for (int number = 1; start <= text.size(); ++number) {
      const std::size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      Line l;
      l.number = number;
      std::string what;
      if (!SplitDescriptionLine(line, l.tokens, what)) return Fail(number, what);
      if (!l.tokens.empty()) lines.push_back(std::move(l));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // Points at a local vector, so handlers may use m_lines during this call and not after it. The
    // vector does not change any more from here on, which keeps the Line references held by Block
    // and the handlers valid.
    m_lines = &lines;
    m_at = 0;
    if (!Block(nullptr, nullptr, 0)) return false;
    // Written this late because the cells name geoms by path, and GeomId counts positions over the
    // whole tree; a geom added later could shift the ids.
    if (!m_materialTable.Empty()) {
      std::string error;
      // An unknown sound name gives 0, as an unknown path does in GeomId, and the table writer
      // decides what to make of it.
      const auto soundId = [this](const std::string& name) {
        const auto found = m_soundIds.find(name);
        return found == m_soundIds.end() ? 0u : found->second;
      };
      if (!m_materialTable.Write([this](const std::string& path) { return GeomId(path); }, soundId,
                                 m_scene.materialTable, error))
        return Fail(m_materialTableLine, error);
    }
    // All top-level regions go into one block, so a refusal is reported at the last shadow
    // statement, the line where the set was complete.
    if (!m_shadows.regions.empty()) {
      std::string error;
      if (!WriteStaticShadowBlock(m_shadows, m_scene.staticShadows, error)) return Fail(m_shadowLine, error);
    }
    if (!m_fontPages.empty()) {
      // The pages join the scene's textures, wherever the "textures" statement stood.
      std::string error;
      // Without textures of its own the scene gets a new block made of the font pages. Otherwise
      // the pages are added to the existing block one at a time, so that a refusal can be reported
      // at the line of the font that brought the page.
      if (m_scene.textures.empty()) {
        std::vector<TexBlockEntry> pages;
        for (const auto& [at, entry] : m_fontPages) pages.push_back(entry);
        m_scene.textures = WriteTexBlock(pages, {});
      } else {
        for (const auto& [at, entry] : m_fontPages)
          if (!AddTexBlockEntries(m_scene.textures, {entry}, error))
            return Fail(at, "the font's page " + std::to_string(entry.slot) + ": " + error);
      }
    }
    return true;
  }

 private:
  // Returns false in every case, so a handler can report and leave with one "return Fail(...)".
  // The message reads like "town.txt:12: a bool is true or false".
  bool Fail(int line, const std::string& what) {
    m_error = m_file + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  // IsKindOf accepts classes derived from ZHFlow as well as ZHFlow itself. A class constant that
  // is not in the registry counts as no crowd.
  static bool IsCrowd(const ZSceneGeomDesc& geom) {
    const ZGeomClassEntry* cls = FindGeomClass(GetGeomClassRegistry(), geom.classConstant);
    return cls && cls->IsKindOf(&ZHFlow::StaticClassEntry());
  }

  // The statements of a crowd grid block up to its "}", written into the geom's data block
  // placed by "m_lGrid".
  bool CrowdGrid(int openedAt, ZSceneGeomDesc& geom) {
    for (const ZSceneDataBlockDesc& data : geom.dataBlocks) {
      if (data.property == "m_lGrid") return Fail(openedAt, "a crowd has one grid");
    }
    CrowdGridSource source;
    // On entry m_at is at the line after "crowdgrid {". Lines are collected into `source`, and the
    // bytes are written at the brace, so faults of the grid as a whole are reported at the opening
    // line and faults of one line at that line.
    while (m_at < m_lines->size()) {
      const Line& line = (*m_lines)[m_at++];
      // A quoted "}" is an ordinary word and does not close the block.
      if (line.tokens[0].text == "}" && !line.tokens[0].quoted) {
        if (line.tokens.size() != 1) return Fail(line.number, "\"}\" stands alone on its line");
        std::string why;
        std::vector<std::uint8_t> bytes;
        if (!WriteCrowdGrid(source, bytes, why)) return Fail(openedAt, why);
        geom.dataBlocks.push_back({"m_lGrid", std::move(bytes)});
        return true;
      }
      std::string why;
      if (!CrowdGridLine(line.tokens, source, why)) return Fail(line.number, why);
    }
    return Fail(openedAt, "the crowd grid's block is not closed");
  }

  static bool IsCrowdTemplate(const ZSceneGeomDesc& geom) {
    const ZGeomClassEntry* cls = FindGeomClass(GetGeomClassRegistry(), geom.classConstant);
    return cls && cls->IsKindOf(&ZHFlowLnkObj::StaticClassEntry());
  }

  // A crowd template's clip block or template data block up to its "}", written into the geom's
  // data block placed by `property`.
  bool CrowdTemplateBlock(int openedAt, ZSceneGeomDesc& geom, bool clips) {
    // One loop serves both kinds of block. They go to different data blocks, so one geom can have
    // a clip block and a template block, though not two of the same kind.
    const char* property = clips ? "m_lClipBlock" : "m_lTemplateData";
    for (const ZSceneDataBlockDesc& data : geom.dataBlocks) {
      if (data.property == property) return Fail(openedAt, clips ? "a template has one clip block" : "a template has one template data block");
    }
    CrowdClipSource clipSource;
    CrowdTemplateSource templateSource;
    // Looks names up as they stand at this line, so a prim used in a template has to be declared
    // above it.
    const CrowdPrimLookup prims = [this](const std::string& name, std::uint32_t& handle) {
      const auto found = m_primNames.handles.find(name);
      if (found == m_primNames.handles.end()) return false;
      handle = found->second;
      return true;
    };
    while (m_at < m_lines->size()) {
      const Line& line = (*m_lines)[m_at++];
      std::string why;
      if (line.tokens[0].text == "}" && !line.tokens[0].quoted) {
        if (line.tokens.size() != 1) return Fail(line.number, "\"}\" stands alone on its line");
        std::vector<std::uint8_t> bytes;
        // Writing clips can fail, for which the opening line is reported; the template writer
        // hands back its bytes directly and has no error to pass on.
        if (clips && !WriteCrowdClips(clipSource, bytes, why)) return Fail(openedAt, why);
        if (!clips) bytes = WriteCrowdTemplate(templateSource);
        geom.dataBlocks.push_back({property, std::move(bytes)});
        return true;
      }
      const bool ok = clips ? CrowdClipLine(line.tokens, clipSource, why)
                            : CrowdTemplateLine(line.tokens, prims, templateSource, why);
      if (!ok) return Fail(line.number, why);
    }
    return Fail(openedAt, clips ? "the crowd clips' block is not closed" : "the crowd template's block is not closed");
  }

  // Accepts derived room classes too. It guards the statements that fill a geom's portals, volumes
  // and own shadows.
  static bool IsRoom(const ZSceneGeomDesc& geom) {
    const ZGeomClassEntry* cls = FindGeomClass(GetGeomClassRegistry(), geom.classConstant);
    return cls && cls->IsKindOf(&geomclass::ZROOM);
  }

  // The lines of a block until its "}" (or the end of the file at the top). `geom` is the
  // geom whose block this is, `controller` a controller's block; both null at the top.
  bool Block(ZSceneGeomDesc* geom, ZSceneControllerDesc* controller, int openedAt) {
    // Keys, parameters and shots are gathered over the whole block because they end up in one
    // piece of event data; that piece can be built only at the closing brace. They are local to
    // this call, so a nested geom starts with none.
    std::unique_ptr<ZKeyTrackDesc> keys;
    std::unique_ptr<ZParamTrackDesc> params;
    std::vector<ZCutSequenceShotDesc> shots;
    ZStaticShadowSource roomShadows;  // a room's own shadow statements
    int roomShadowLine = 0;
    while (m_at < m_lines->size()) {
      const Line& line = (*m_lines)[m_at++];
      const std::vector<Token>& t = line.tokens;
      // A quoted first word becomes an empty keyword. It matches nothing below and ends in the
      // "unknown keyword" message, which still shows the original text.
      const std::string& word = t[0].quoted ? std::string() : t[0].text;
      if (word == "}") {
        if (t.size() != 1) return Fail(line.number, "\"}\" stands alone on its line");
        if (!geom && !controller) return Fail(line.number, "\"}\" closes no block");
        // These are filled only in a geom's block outside a controller, so geom is not null when
        // the result is stored below.
        if (keys || params || !shots.empty()) {
          ZAnimExtraInitData data;
          std::string why;
          std::vector<ZExtraInitChunk> others;
          // Shots travel as an extra chunk next to the animation data. With shots alone, keys and
          // params are passed as null pointers.
          if (!shots.empty()) {
            others.push_back({kCutsChunkTag, {}});
            if (!WriteCutSequenceTrack(shots, others.back().bytes, why)) return Fail(line.number, why);
          }
          if (!BuildAnimExtraInitData(keys.get(), params.get(), data, why, others)) return Fail(line.number, why);
          geom->eventData = std::move(data.bytes);
          geom->eventDataRelocations = std::move(data.relocations);
        }
        // The room's regions are written when its block closes. The line reported is that of the
        // room's last shadow statement.
        if (!roomShadows.regions.empty()) {
          std::string why;
          if (!WriteStaticShadowBlock(roomShadows, geom->staticShadows, why)) return Fail(roomShadowLine, why);
        }
        return true;
      }
      if (word == "shot") {
        // Compares the class constant itself, so a class derived from ZCAMERA is refused here,
        // unlike the room statements, which accept derived classes.
        if (!geom || controller || geom->classConstant != geomclass::ZCAMERA.classConstant)
          return Fail(line.number, "\"shot\" belongs inside a ZCAMERA's block");
        std::string why;
        // The shot is added first and filled in place. A half-read one does no harm, since a
        // failure ends the whole parse.
        shots.emplace_back();
        if (!ShotLine(t, shots.back(), why)) return Fail(line.number, why);
        continue;
      }
      if (word == "portal" || word == "volume") {
        // A room's own statements: only inside a ZROOM's block.
        if (!geom || controller || !IsRoom(*geom))
          return Fail(line.number, "\"" + word + "\" belongs inside a ZROOM's block");
        if (!(word == "portal" ? Portal(line, *geom) : Volume(line, *geom))) return false;
        continue;
      }
      if (word == "crowdgrid") {
        if (!geom || controller || !IsCrowd(*geom))
          return Fail(line.number, "\"crowdgrid\" belongs inside a ZHFlow's block");
        if (t.size() != 2 || t[1].text != "{" || t[1].quoted) return Fail(line.number, "expected: crowdgrid {");
        if (!CrowdGrid(line.number, *geom)) return false;
        continue;
      }
      if (word == "crowdclips" || word == "crowdtemplate") {
        if (!geom || controller || !IsCrowdTemplate(*geom))
          return Fail(line.number, "\"" + word + "\" belongs inside a ZHFlowLnkObj's block");
        if (t.size() != 2 || t[1].text != "{" || t[1].quoted) return Fail(line.number, "expected: " + word + " {");
        if (!CrowdTemplateBlock(line.number, *geom, word == "crowdclips")) return false;
        continue;
      }
      if (word == "keys" || word == "params") {
        if (!geom || controller) return Fail(line.number, "\"" + word + "\" belongs inside a geom block");
        std::string why;
        if (word == "keys") {
          if (keys) return Fail(line.number, "a geom has one key track");
          keys = std::make_unique<ZKeyTrackDesc>();
          if (!KeysLine(t, *keys, why)) return Fail(line.number, why);
        } else {
          if (params) return Fail(line.number, "a geom has one set of parameter channels");
          params = std::make_unique<ZParamTrackDesc>();
          if (!ParamsLine(t, *params, why)) return Fail(line.number, why);
        }
        continue;
      }
      // "sound" has two meanings. With three words inside a block it is a property holding a
      // record's id; with any other count, or at the top level, it falls through to the statement
      // that names the sound description, which is refused inside a block.
      if (word == "int" || word == "prim" || word == "float" || word == "bool" || word == "string" || word == "vec3" ||
          word == "ints" || word == "floats" || word == "blob" || word == "geoms" || word == "waypoints" ||
          (word == "sound" && (geom || controller) && t.size() == 3)) {
        if (!geom && !controller)
          return Fail(line.number, "a property belongs inside a geom or controller block");
        // In a controller's block both pointers are set, so the controller is tested first;
        // otherwise its values would be checked against the geom's class and stored there.
        const ValueOwner owner = controller ? ControllerOwner(*controller) : GeomOwner(*geom);
        if (!Property(line, controller ? controller->properties : geom->properties, owner)) return false;
      } else if (word == "controller") {
        if (!geom || controller) return Fail(line.number, "a controller belongs inside a geom block");
        if (t.size() != 3 || t[2].text != "{" || t[2].quoted || t[1].text.empty())
          return Fail(line.number, "expected: controller CLASSNAME {");
        geom->controllers.push_back(ZSceneControllerDesc{t[1].text, {}});
        // The pointer to the new controller stays valid while its block is read, because a
        // controller inside a controller is refused and the vector cannot grow meanwhile.
        if (!Block(geom, &geom->controllers.back(), line.number)) return false;
      } else if (word == "group" || word == "object" || word == "geom") {
        if (controller) return Fail(line.number, "a geom cannot stand inside a controller block");
        // The new geom goes to the children of the enclosing geom, or to the scene's top list when
        // there is none. Whether the parent may hold children is checked by Geom once the parent's
        // block is closed.
        if (!Geom(line, geom ? geom->children : m_scene.geoms)) return false;
      } else if (word == "define" || word == "text") {
        if (geom || controller) return Fail(line.number, "\"" + word + "\" belongs at the top level");
        if (!(word == "define" ? Define(line) : Text(line))) return false;
      } else if (word == "animations") {
        if (geom || controller) return Fail(line.number, "\"animations\" belongs at the top level");
        if (!Animations(line)) return false;
      } else if (word == "globalanimations") {
        if (geom || controller) return Fail(line.number, "\"globalanimations\" belongs at the top level");
        if (!GlobalAnimations(line)) return false;
      } else if (word == "textures") {
        if (geom || controller) return Fail(line.number, "\"textures\" belongs at the top level");
        if (!Textures(line)) return false;
      } else if (word == "materials") {
        if (geom || controller) return Fail(line.number, "\"materials\" belongs at the top level");
        if (!Materials(line)) return false;
      } else if (word == "shadow") {
        if (controller || (geom && !IsRoom(*geom)))
          return Fail(line.number, "\"shadow\" belongs at the top level or inside a ZROOM's block");
        // Both targets run through the same reader. Regions in a room's block stay in this call's
        // local source, those at the top level in m_shadows until Run writes them.
        if (!(geom ? Shadow(line, roomShadows, roomShadowLine) : Shadow(line, m_shadows, m_shadowLine))) return false;
      } else if (word == "navigation") {
        if (geom || controller) return Fail(line.number, "\"navigation\" belongs at the top level");
        if (!Navigation(line)) return false;
      } else if (word == "dynamics") {
        if (geom || controller) return Fail(line.number, "\"dynamics\" belongs at the top level");
        if (!Dynamics(line)) return false;
      } else if (word == "sound") {
        if (geom || controller) return Fail(line.number, "\"sound\" belongs at the top level");
        if (!Sound(line)) return false;
      } else if (word == "skeleton" || word == "spline") {
        if (geom || controller) return Fail(line.number, "\"" + word + "\" belongs at the top level");
        if (!(word == "skeleton" ? Skeleton(line) : Spline(line))) return false;
      } else if (word == "prims") {
        if (geom || controller) return Fail(line.number, "\"prims\" belongs at the top level");
        if (!Prims(line)) return false;
      } else if (word == "font") {
        if (geom || controller) return Fail(line.number, "\"font\" belongs at the top level");
        if (!Font(line)) return false;
      } else if (word == "postfilter") {
        if (geom || controller) return Fail(line.number, "\"postfilter\" belongs at the top level");
        if (!PostFilter(line)) return false;
      } else if (word == "materialtable") {
        if (geom || controller) return Fail(line.number, "\"materialtable\" belongs at the top level");
        if (!MaterialTable(line)) return false;
      } else {
        return Fail(line.number, "unknown keyword \"" + t[0].text + "\"");
      }
    }
    // The text ran out with the block still open. The opening line is named, since the end of the
    // file would say nothing about which brace is missing.
    if (geom || controller) return Fail(openedAt, "this block is not closed with \"}\"");
    return true;
  }

  // volume X,Y,Z HX,HY,HZ [DEGREES]: a volume of the room for the collision payloads, its centre
  // in world space, its half extents (0 or more) and its turn about the vertical axis.
  bool Volume(const Line& line, ZSceneGeomDesc& room) {
    const std::vector<Token>& t = line.tokens;
    const char* usage = "expected: volume X,Y,Z HX,HY,HZ [DEGREES] with half extents of 0 or more";
    if (t.size() != 3 && t.size() != 4) return Fail(line.number, usage);
    ZSceneRoomVolumeDesc v;
    if (t[1].quoted || t[2].quoted || !ParseVec3({t[1]}, 0, v.centre) || !ParseVec3({t[2]}, 0, v.half))
      return Fail(line.number, usage);
    if (t.size() == 4 && (t[3].quoted || !ParseFloat(t[3].text, v.turn))) return Fail(line.number, usage);
    // The negated ">=" turns away NaN together with negative numbers, and the finite tests catch
    // infinities. A half extent of 0 is allowed, giving a flat volume.
    for (int a = 0; a < 3; ++a)
      if (!(v.half[a] >= 0.0f) || !std::isfinite(v.half[a]) || !std::isfinite(v.centre[a])) return Fail(line.number, usage);
    if (!std::isfinite(v.turn)) return Fail(line.number, usage);
    room.volumes.push_back(v);
    return true;
  }

  // portal "PATH" X,Y,Z X,Y,Z X,Y,Z X,Y,Z [closed]: a portal of the room into the room at PATH
  // (below the root), its corners in the room's frame.
  bool Portal(const Line& line, ZSceneGeomDesc& room) {
    const std::vector<Token>& t = line.tokens;
    const char* usage = "expected: portal \"PATH\" X,Y,Z X,Y,Z X,Y,Z X,Y,Z [closed]";
    // Six words without "closed", seven with it. The path must be quoted; it is stored as text and
    // not looked up here, so it may name a room that appears further down.
    if ((t.size() != 6 && t.size() != 7) || !t[1].quoted || t[1].text.empty()) return Fail(line.number, usage);
    ZScenePortalDesc portal;
    portal.target = t[1].text;
    // The corners are tokens 2 to 5 and are kept in the order written.
    for (int c = 0; c < 4; ++c) {
      if (t[std::size_t(2 + c)].quoted || !ParseVec3({t[std::size_t(2 + c)]}, 0, portal.corners[c])) return Fail(line.number, usage);
    }
    if (t.size() == 7) {
      if (t[6].quoted || t[6].text != "closed") return Fail(line.number, usage);
      portal.flags = 0x1;
    }
    room.portals.push_back(portal);
    return true;
  }

  // Reads a file a statement names, relative to the description's folder ('\\' or '/'), refusing
  // one that is missing or larger than maxBytes (a description names files of its own tree; the
  // limit keeps a wrong name from reading a device or a huge file whole).
  bool ReadNamedFile(const Line& line, std::string name, const char* what, std::uint64_t maxBytes,
                     std::string& path, std::vector<std::uint8_t>& bytes) {
    // With the description at "maps/town/scene.txt", the name "tex\wood.tex" becomes
    // "maps/town/tex/wood.tex". A name that starts with '/' is used as it stands. The name must
    // not be empty, as its first character is read; the statements check that before they call.
    // The resulting path is handed back for messages and for the builders.
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::size_t slash = m_file.find_last_of('/');
    path = name[0] != '/' && slash != std::string::npos ? m_file.substr(0, slash + 1) + name : name;
    os::FileInfo info;
    if (!os::FileExists(path.c_str()) || !os::GetFileInfo(path.c_str(), info))
      return Fail(line.number, std::string("no ") + what + " \"" + path + "\"");
    // Checked before the read, so that nothing of an oversized file is loaded. The shift by 20
    // turns bytes into MB: 64u << 20 prints as 64.
    if (info.size > maxBytes)
      return Fail(line.number, std::string("the ") + what + " is larger than " + std::to_string(maxBytes >> 20) + " MB");
    if (!os::ReadWholeFile(path.c_str(), bytes))
      return Fail(line.number, std::string("the ") + what + " \"" + path + "\" cannot be read");
    return true;
  }
  static constexpr std::uint64_t kMaxPrimDescriptionBytes = 64u << 20;

  // animations "PATH": the scene's animation resource, relative to the description's folder:
  // an animation description (".anim", built as `vqtool anm build` does) or a built resource
  // taken as it is. Either must load in the animation database.
  bool Animations(const Line& line) {
    const std::vector<Token>& t = line.tokens;
    if (t.size() != 2 || !t[1].quoted || t[1].text.empty()) return Fail(line.number, "expected: animations \"PATH\"");
    // A non-empty block is the mark for "already named". That is also why an empty file is refused
    // below: it would leave no mark behind.
    if (!m_scene.animations.empty()) return Fail(line.number, "the scene's animations are named twice");
    std::string path;
    std::vector<std::uint8_t> bytes;
    if (!ReadNamedFile(line, t[1].text, "animation file", kMaxAnimationBytes, path, bytes)) return false;
    if (bytes.empty()) return Fail(line.number, "the animation file \"" + path + "\" is empty");
    std::string error;
    // ".anim" has five characters, hence the length test. The lower-casing makes "Walk.ANIM" count
    // as a description too.
    std::string extension = path.size() > 5 ? path.substr(path.size() - 5) : std::string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".anim") {
      ZAnimResourceDesc desc;
      // The description is copied into a string before it is parsed, so the built resource can go
      // into `bytes`, the buffer that held the text.
      if (!ParseAnimDescription(std::string(bytes.begin(), bytes.end()), path, desc, error) ||
          !WriteAnimResource(desc, &bytes, &error))
        return Fail(line.number, "the animations: " + error);
    }
    // A throwaway database loads the bytes whether they were built just now or came from a file,
    // so a bad resource is reported at this line. The scene receives them after that.
    ZAnimDataBase check;
    if (!check.LoadResource(bytes.data(), bytes.size(), &error))
      return Fail(line.number, "\"" + path + "\" is no animation resource: " + error);
    m_scene.animations = std::move(bytes);
    return true;
  }
  static constexpr std::uint64_t kMaxAnimationBytes = 256u << 20;

  // globalanimations NAME...: the animation names the game's scenes share (the game data's
  // global animation-name set), written as the scene's game-data block: a 32-bit count, then
  // each name as a length byte and its characters.
  bool GlobalAnimations(const Line& line) {
    const std::vector<Token>& t = line.tokens;
    if (t.size() < 2) return Fail(line.number, "expected: globalanimations NAME...");
    if (!m_scene.gameDataBlock.empty()) return Fail(line.number, "the global animation names are given twice");
    // The first four bytes are kept free for the count, which is stored once the names are in. For
    // "run" and "walk" the block is 02 00 00 00, then 3 and "run", then 4 and "walk": 13 bytes.
    std::vector<std::uint8_t> block(4, 0);
    for (std::size_t i = 1; i < t.size(); ++i) {
      const std::string& name = t[i].text;
      if (name.empty() || name.size() > kMaxGlobalAnimationName)
        return Fail(line.number, "a global animation name has 1 to 127 characters: \"" + name + "\"");
      block.push_back(std::uint8_t(name.size()));
      block.insert(block.end(), name.begin(), name.end());
    }
    StoreLE32(block.data(), std::uint32_t(t.size() - 1));
    m_scene.gameDataBlock = std::move(block);
    return true;
  }
  static constexpr std::size_t kMaxGlobalAnimationName = 127;

  // textures "PATH": the scene's texture data, relative to the description's folder: a
  // texture description (TextureDescription.txt), built as `vqtool tex build` does, or a
  // built ".tex" block taken as it is. Either must read without a damaged entry.
  bool Textures(const Line& line) {
    const std::vector<Token>& t = line.tokens;
    if (t.size() != 2 || !t[1].quoted || t[1].text.empty()) return Fail(line.number, "expected: textures \"PATH\"");
    if (!m_scene.textures.empty()) return Fail(line.number, "the scene's textures are named twice");
    std::string path;
    std::vector<std::uint8_t> bytes;
    if (!ReadNamedFile(line, t[1].text, "texture file", kMaxTextureBytes, path, bytes)) return false;
    std::string error;
    // Four characters are compared, so the path must be longer than that for the comparison to
    // start inside it.
    const bool built = path.size() > 4 && (path.compare(path.size() - 4, 4, ".tex") == 0 ||
                                           path.compare(path.size() - 4, 4, ".TEX") == 0);
    if (!built) {
      std::vector<std::uint8_t> block;
      if (!BuildTexDescription(std::string(bytes.begin(), bytes.end()), path, block, error))
        return Fail(line.number, "the textures: " + error);
      bytes = std::move(block);
    }
    // Runs on built and freshly made blocks alike. Any entry the reader reports, not just a
    // refused file, stops the parse here. Font pages are not part of this check, since they join
    // the textures later in Run.
    ZTextureLoadReport report;
    ZTextureData check;
    check.Read(bytes.data(), bytes.size(), report);
    if (!report.Clean()) return Fail(line.number, "\"" + path + "\" is no texture data: " + report.Describe());
    if (bytes.empty()) return Fail(line.number, "the texture file \"" + path + "\" is empty");
    m_scene.textures = std::move(bytes);
    return true;
  }
  // 1 GiB; a larger file is reported as larger than 1024 MB.
  static constexpr std::uint64_t kMaxTextureBytes = 1u << 30;

  // STATEMENT "PATH": a statement naming one of the scene's data files, refused when the scene
  // names it already (`twice` says so); the file is read as ReadNamedFile reads it, and `built`
  // tells whether its extension (compared without case) is `builtExtension`: a built block,
  // taken as it is, rather than a description.
  bool ReadDataStatement(const Line& line, const char* statement, bool named, const char* twice, const char* what,
                         std::uint64_t maxBytes, const char* builtExtension, std::string& path,
                         std::vector<std::uint8_t>& bytes, bool& built) {
    // The caller works out `named`, since each statement has its own mark for a block that was
    // already given. The order matters for the messages: the form of the line first, then the
    // repetition, then the file, so a second statement fails without its file being opened.
    const std::vector<Token>& t = line.tokens;
    if (t.size() != 2 || !t[1].quoted || t[1].text.empty())
      return Fail(line.number, std::string("expected: ") + statement + " \"PATH\"");
    if (named) return Fail(line.number, twice);
    if (!ReadNamedFile(line, t[1].text, what, maxBytes, path, bytes)) return false;
    // Takes the last four characters in lower case, so "World.NAV" matches ".nav". builtExtension
    // therefore has to be given in lower case, dot included. Sound has no built form: it passes an
    // empty text and does not look at the result.
    std::string extension = path.size() > 4 ? path.substr(path.size() - 4) : std::string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    built = extension == builtExtension;
    return true;
  }

  // materials "PATH": the scene's material data, relative to the description's folder: a
  // material description (MatDescription.txt), built as `vqtool mat build` does, or a built
  // ".mat" block taken as it is. Either must build in the material buffer without issues.
  bool Materials(const Line& line) {
    std::string path;
    std::vector<std::uint8_t> bytes;
    bool built = false;
    if (!ReadDataStatement(line, "materials", !m_scene.materials.empty(), "the scene's materials are named twice",
                           "material file", kMaxMaterialBytes, ".mat", path, bytes, built))
      return false;
    if (!built) {
      ZMaterialDataWriter writer;
      std::string error;
      if (!ParseMatDescription(std::string(bytes.begin(), bytes.end()), path, writer, error))
        return Fail(line.number, "the materials: " + error);
      // From here on a description and a built block follow the same path, and both are tested
      // below.
      bytes = writer.Write();
    }
    if (bytes.empty()) return Fail(line.number, "the material file \"" + path + "\" is empty");
    // Built as a scene load builds it, without a device: classes, sub-classes and instances.
    ZRenderMaterialBufferD3D check;
    check.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
    const bool builds = check.Build();
    // The issues are put into words before Unload and Release, while the buffer still holds the
    // data they are about. The bytes move into the scene after the buffer has been released.
    const std::string issues = check.DescribeIssues();
    check.Unload();
    check.Release();
    if (!builds) return Fail(line.number, "\"" + path + "\" is no material data: " + issues);
    m_scene.materials = std::move(bytes);
    return true;
  }
  static constexpr std::uint64_t kMaxMaterialBytes = 64u << 20;

  // navigation "PATH": the scene's navigation payload, relative to the description's folder: a
  // navigation description (NavDescription.txt), built as `vqtool nav build` does, or a built
  // ".nav" payload taken as it is. Either must bind as the path finder binds it.
  bool Navigation(const Line& line) {
    std::string path;
    std::vector<std::uint8_t> bytes;
    bool built = false;
    if (!ReadDataStatement(line, "navigation", !m_scene.navigation.empty(), "the scene's navigation is named twice",
                           "navigation file", kMaxNavigationBytes, ".nav", path, bytes, built))
      return false;
    std::string error;
    if (!built) {
      std::vector<std::uint8_t> payload;
      std::size_t graphs = 0;
      if (!BuildNavDescription(std::string(bytes.begin(), bytes.end()), path, payload, graphs, error))
        return Fail(line.number, "the navigation: " + error);
      bytes = std::move(payload);
    }
    if (bytes.empty()) return Fail(line.number, "the navigation file \"" + path + "\" is empty");
    ZNavMesh check;
    // Bind is given a copy, because the original bytes still have to be moved into the scene
    // afterwards.
    if (!check.Bind(std::vector<std::uint8_t>(bytes), path.c_str(), &error))
      return Fail(line.number, "\"" + path + "\" is no navigation payload: " + error);
    m_scene.navigation = std::move(bytes);
    return true;
  }
  static constexpr std::uint64_t kMaxNavigationBytes = 64u << 20;

  // dynamics "PATH": the scene's dynamics-extension block, relative to the description's
  // folder: a dynamics description (DynamicsDescription.txt), built as `vqtool fdx build` does,
  // or a built ".fdx" block taken as it is. Either must load as the scene load loads it.
  bool Dynamics(const Line& line) {
    std::string path;
    std::vector<std::uint8_t> bytes;
    bool built = false;
    if (!ReadDataStatement(line, "dynamics", !m_scene.dynamicsBlock.empty(), "the scene's dynamics are named twice",
                           "dynamics file", kMaxDynamicsBytes, ".fdx", path, bytes, built))
      return false;
    std::string error;
    if (!built) {
      std::vector<ZDynamicsExtendEntry> entries;
      if (!ParseFdxDescription(std::string(bytes.begin(), bytes.end()), path, entries, error))
        return Fail(line.number, "the dynamics: " + error);
      bytes = ZDynamicsExtendBlock::Write(entries);
    }
    // Block and description both go through this check, and the scene is touched only after it
    // passes.
    if (!CheckFdxBlock(bytes, error)) return Fail(line.number, "\"" + path + "\" is no dynamics block: " + error);
    m_scene.dynamicsBlock = std::move(bytes);
    return true;
  }
  static constexpr std::uint64_t kMaxDynamicsBytes = 64u << 20;

  // sound "PATH": the level's sound files, relative to the description's folder: a sound
  // description (SoundDescription.txt), built as `vqtool snd build` builds it.
  bool Sound(const Line& line) {
    std::string path;
    std::vector<std::uint8_t> bytes;
    bool built = false;
    if (!ReadDataStatement(line, "sound", m_soundNamed, "the scene's sound is named twice", "sound description",
                           kMaxSoundDescriptionBytes, "", path, bytes, built))
      return false;
    // A flag of its own marks the statement as seen, because several separate blocks come out of
    // it and none of them is singled out as always having content.
    m_soundNamed = true;
    LevelSoundFiles files;
    std::string error;
    if (!BuildLevelSound(std::string(bytes.begin(), bytes.end()), path, files, error))
      return Fail(line.number, "the sound: " + error);
    // A stream of 16 bytes is just its reserved part, so banks without streamed sounds need no
    // file name and leave m_stream empty.
    if (files.hasBanks && files.banks.stream.size() > kEmptyStreamFileBytes) {
      // The game opens the stream file by the definitions' name from its project folder, so
      // the name must stay inside it.
      std::string name = StreamFileName(files.definitions.bytes);
      // Done before the test, which looks for '/' alone as the separator.
      std::replace(name.begin(), name.end(), '\\', '/');
      if (name.empty())
        return Fail(line.number, "the sound: the banks of \"" + path +
                                     "\" hold streamed sounds, but its definitions name no stream file");
      if (!IsSafeRelativePath(name))
        return Fail(line.number, "the sound: the stream file \"" + name +
                                     "\" is not a relative path inside the project folder");
      // The stream is not stored in the scene; ParseSceneDescription fetches it with
      // TakeStreamFile.
      m_stream.name = std::move(name);
      m_stream.bytes = std::move(files.banks.stream);
    }
    // Keeps the record ids by name for the lines that follow: "sound" properties and defines below
    // this statement, and the material table at the end of Run.
    m_soundIds = files.definitions.ids;
    m_scene.soundDefinitions = std::move(files.definitions.bytes);
    m_scene.soundGraph = std::move(files.graph);
    m_scene.waveHeaders = std::move(files.banks.headers);
    m_scene.waveSamples = std::move(files.banks.samples);
    return true;
  }
  static constexpr std::uint64_t kMaxSoundDescriptionBytes = 64u << 20;

  // The stream file's name in a definition block the sound build wrote (empty when none).
  static std::string StreamFileName(const std::vector<std::uint8_t>& block) {
    // Follows two offsets. The first word of the block says where the header is, and the header's
    // second word says where the name is: with a header at 32, the word at 36 is read, and if it
    // holds 48 the name starts at byte 48. Offsets past the end, or a name offset of 0, give an
    // empty name.
    if (block.size() < 4) return {};
    const std::uint32_t header = LoadLE32(block.data());
    if (header > block.size() || block.size() - header < 8) return {};
    const std::uint32_t at = LoadLE32(block.data() + header + 4);
    if (at == 0 || at >= block.size()) return {};
    const auto* begin = reinterpret_cast<const char*>(block.data() + at);
    // strnlen stops at the end of the block, so a name without a terminator is cut there instead
    // of being read past it.
    return std::string(begin, strnlen(begin, block.size() - at));
  }
  // A path of plain parts: not absolute, no drive, no empty, "." or ".." part.
  static bool IsSafeRelativePath(const std::string& name) {
    // Expects '/' as the separator. "sound/town.str" passes; "/a" fails on its first character,
    // "c:/a" on the colon, "a/../b" on the part "..", and "a//b" and "a/" on an empty part.
    if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos) return false;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = name.find('/', start);
      const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (part.empty() || part == "." || part == "..") return false;
      if (end == std::string::npos) return true;
      start = end + 1;
    }
  }

 public:
  // Moves the stream out, so it is meant to be called once, after Run. The name and bytes are
  // empty when the sound had nothing to stream, or when no sound was named.
  SceneStreamFile TakeStreamFile() { return std::move(m_stream); }

 private:
  // The stream file's reserved bytes: a stream file of this size holds no sound.
  static constexpr std::size_t kEmptyStreamFileBytes = 16;

  // shadow region MIN MAX [intensity N] [on|off] [cells "ROW" ...]
  // shadow light MIN MAX [intensity N] [colour R,G,B] [texture N] cells "ROW" ...
  // shadow index COLUMNS ROWS
  // A region of the scene's static shadows (a box, its corners in world space) with its grid
  // of 50-unit cells, one quoted row a line of '1' (shadowed, or lit by the light) and '0'
  // from the grid's first row on; a light region names a projector looking down on its box.
  // The statements of one ZROOM's block go into `into`, the room's own block; those at the top
  // level into the scene's. `lastLine` becomes the statement's line.
  bool Shadow(const Line& line, ZStaticShadowSource& into, int& lastLine) {
    const std::vector<Token>& t = line.tokens;
    // Set before anything can fail, so that the caller has a line to name when the writer refuses
    // the finished regions.
    lastLine = line.number;
    if (t.size() >= 2 && t[1].text == "index" && !t[1].quoted) {
      std::int64_t columns = 0, rows = 0;
      if (t.size() != 4 || !ParseInt(t[2].text, 1, 255, columns) || !ParseInt(t[3].text, 1, 255, rows))
        return Fail(line.number, "expected: shadow index COLUMNS ROWS, each 1 to 255");
      // Zero columns stands for "no index yet"; it cannot be mistaken for a given value, as those
      // start at 1.
      if (into.indexColumns != 0) return Fail(line.number, "the shadow index is given twice");
      into.indexColumns = std::uint8_t(columns);
      into.indexRows = std::uint8_t(rows);
      return true;
    }
    const bool light = t.size() >= 2 && t[1].text == "light" && !t[1].quoted;
    if (t.size() < 4 || t[1].quoted || (!light && t[1].text != "region") || t[2].quoted || t[3].quoted)
      return Fail(line.number, "expected: shadow region|light MIN MAX ... or shadow index COLUMNS ROWS");
    ZStaticShadowSource::Region r;
    float lo[3], hi[3];
    // The box needs a real extent in x and z, while its height may be zero: 0,5,0 to 100,5,100
    // passes. The negated form also refuses corners that are NaN.
    if (!ParseVec3({t[2]}, 0, lo) || !ParseVec3({t[3]}, 0, hi) || !(lo[0] < hi[0] && lo[1] <= hi[1] && lo[2] < hi[2]))
      return Fail(line.number, "a shadow region's corners: MIN and MAX as X,Y,Z with MIN below MAX on x and z");
    r.min = {lo[0], lo[1], lo[2]};
    r.max = {hi[0], hi[1], hi[2]};
    if (light) r.flags = staticshadow::kFlagLight | staticshadow::kFlagPayload;
    // The projector is derived from the box for plain regions too. The "colour" and "texture"
    // words of a light change it afterwards, so it has to be made before the loop.
    r.projector = MakeTopDownProjector(r.min, r.max);
    for (std::size_t i = 4; i < t.size(); ++i) {
      const std::string& word = t[i].text;
      std::int64_t value = 0;
      float colour[3];
      if (t[i].quoted) {
        return Fail(line.number, "a quoted word before \"cells\"");
      } else if (word == "intensity" && i + 1 < t.size() && ParseInt(t[i + 1].text, 0, 255, value)) {
        // The value is consumed together with its word. When it is missing or out of range the
        // branch is not taken, and the final else reports the word.
        r.intensity = std::uint8_t(value), ++i;
      } else if (!light && (word == "on" || word == "off")) {
        r.flags |= word == "on" ? staticshadow::kFlagConstantOn : staticshadow::kFlagConstantOff;
      } else if (light && word == "colour" && i + 1 < t.size() && ParseVec3({t[i + 1]}, 0, colour)) {
        for (int c = 0; c < 3; ++c) r.projector.colour[c] = colour[c];
        ++i;
      } else if (light && word == "texture" && i + 1 < t.size() && ParseInt(t[i + 1].text, 0, 0xFFFF, value)) {
        r.projector.textureWord = std::uint32_t(value), ++i;
      } else if (word == "cells") {
        // "cells" takes the rest of the line as rows, so the other settings have to stand before
        // it.
        for (++i; i < t.size(); ++i) {
          const std::string& row = t[i].text;
          // The first row sets the width and later rows must match it. Width and height are 16-bit
          // numbers, hence the two tests against 0xFFFF; without the one for the height, the next
          // row would wrap it to 0.
          if (!t[i].quoted || row.empty() || row.size() > 0xFFFF || row.find_first_not_of("01") != std::string::npos ||
              (r.height > 0 && row.size() != r.width) || r.height == 0xFFFF)
            return Fail(line.number, "a shadow grid's rows: quoted runs of 0 and 1, all of one width");
          r.width = std::uint16_t(row.size());
          ++r.height;
          // Cells are stored row after row: "110" and "001" give width 3, height 2 and the cells 1
          // 1 0 0 0 1.
          for (char c : row) r.cells.push_back(c == '1');
        }
      } else {
        return Fail(line.number, "unknown shadow word \"" + word + "\" (or its value is missing or out of range)");
      }
    }
    // A plain region can do without a grid, a light cannot.
    if (light && r.cells.empty()) return Fail(line.number, "a light region needs its cells");
    into.regions.push_back(std::move(r));
    return true;
  }

  // skeleton NAME standard: a model with bones (the standard character skeleton's bone record)
  // in the package's prim data.
  bool Skeleton(const Line& line) {
    const std::vector<Token>& t = line.tokens;
    if (t.size() != 3 || t[1].text.empty() || t[2].quoted || t[2].text != "standard")
      return Fail(line.number, "expected: skeleton NAME standard");
    if (std::find(m_skeletonNames.begin(), m_skeletonNames.end(), t[1].text) != m_skeletonNames.end())
      return Fail(line.number, "the skeleton \"" + t[1].text + "\" is declared twice");
    m_skeletonNames.push_back(t[1].text);
    ZPrimDataWriter::ModelDesc model;
    model.boneRecord = m_primData.AddBoneRecord(BoneRecordOfSkeleton(MakeStandardSkeleton()));
    // Name and handle are pushed in the same call, so the same index fits both lists; Geom relies
    // on that for "skeleton=".
    m_skeletonPrims.push_back(m_primData.AddModel(model));
    // The prim data is written out anew after each statement that adds to it. That way
    // scene.primitives is complete whichever of these statements happens to be the last one.
    m_scene.primitives = m_primData.Write();
    return true;
  }

  // spline NAME knot X,Y,Z [X,Y,Z X,Y,Z] knot ...: a spline prim (a shape's knots), the next
  // prim handle. A knot is its position and the two control points of the segment that starts
  // there; a knot given by its position alone takes them on the straight line to the next
  // knot (a third and two thirds of the way), the last knot its own position.
  bool Spline(const Line& line) {
    const std::vector<Token>& t = line.tokens;
    const char* expected = "expected: spline NAME knot X,Y,Z [X,Y,Z X,Y,Z] [knot ...]";
    if (t.size() < 4 || t[1].text.empty() || t[2].quoted || t[2].text != "knot")
      return Fail(line.number, expected);
    if (std::find(m_splineNames.begin(), m_splineNames.end(), t[1].text) != m_splineNames.end())
      return Fail(line.number, "the spline \"" + t[1].text + "\" is declared twice");
    std::vector<ZSplineKnot> knots;
    std::vector<bool> straight;
    for (std::size_t i = 2; i < t.size();) {
      if (t[i].quoted || t[i].text != "knot") return Fail(line.number, expected);
      std::vector<ZVec3> points;
      // Collects points until the next unquoted "knot", leaving i on that word or at the end of
      // the line, which is where the outer loop expects it.
      for (++i; i < t.size() && !(t[i].text == "knot" && !t[i].quoted); ++i) {
        float v[3];
        if (t[i].quoted || !ParseVec3({t[i]}, 0, v))
          return Fail(line.number, "a knot's points are x,y,z, found \"" + t[i].text + "\"");
        points.push_back(ZVec3{v[0], v[1], v[2]});
      }
      if (points.size() != 1 && points.size() != 3)
        return Fail(line.number, "knot " + std::to_string(knots.size() + 1) +
                                     " is a position, or a position and two control points");
      // A knot with one point starts with both control points on its own position. The pass below
      // moves them, except for the last knot, which has no next knot to aim at.
      knots.push_back(points.size() == 3 ? ZSplineKnot{points[0], points[1], points[2]}
                                         : ZSplineKnot{points[0], points[0], points[0]});
      straight.push_back(points.size() == 1);
    }
    // A second pass, because a straight segment needs the position of the following knot, which
    // was not known while reading. From 0,0,0 to 3,0,0 the control points land on 1,0,0 and 2,0,0.
    // Knots with given control points are left alone.
    for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
      if (!straight[k]) continue;
      ZVec3 step;
      ZVec3::Sub(step, knots[k + 1].position, knots[k].position);
      ZVec3::AddScaled(knots[k].control1, knots[k].position, step, 1.0f / 3.0f);
      ZVec3::AddScaled(knots[k].control2, knots[k].position, step, 2.0f / 3.0f);
    }
    m_splineNames.push_back(t[1].text);
    std::vector<float> floats;
    // Nine floats a knot: position, first control point, second control point.
    for (const ZSplineKnot& k : knots)
      for (const ZVec3* p : {&k.position, &k.control1, &k.control2}) floats.insert(floats.end(), {p->x, p->y, p->z});
    m_splinePrims.push_back(m_primData.AddSpline(floats));
    m_scene.primitives = m_primData.Write();
    return true;
  }

  // prims "PATH": the meshes, models, lights, boxes and flat areas of a prim description
  // (PrimDescription.txt), relative to the description's folder, added to the prim data; geoms
  // name them with prim=NAME.
  bool Prims(const Line& line) {
    const std::vector<Token>& t = line.tokens;
    if (t.size() != 2 || !t[1].quoted || t[1].text.empty()) return Fail(line.number, "expected: prims \"PATH\"");
    std::string path;
    std::vector<std::uint8_t> bytes;
    if (!ReadNamedFile(line, t[1].text, "prim description", kMaxPrimDescriptionBytes, path, bytes)) return false;
    std::string error;
    // Adds to the shared writer and name table, so several "prims" statements build up one set of
    // names. The new names are visible to the lines below and not to those above.
    if (!ParsePrimDescription(std::string(bytes.begin(), bytes.end()), path, m_primData, m_primNames, error))
      return Fail(line.number, error);
    m_scene.primitives = m_primData.Write();
    return true;
  }

  // font NAME "FACE" size N texture ID [codes LIST]: a font prim NAME, the face (relative to the
  // description's folder) rasterised as `vqtool font build` does; its glyph pages join the
  // scene's textures as ids ID, ID + 1, ... once the description is read.
  bool Font(const Line& line) {
    const std::vector<Token>& t = line.tokens;
    const char* expected = "expected: font NAME \"FACE\" size N texture ID [codes LIST]";
    // Either seven words or nine, the last two being "codes LIST". The size is tested first, so
    // the fixed positions can be read without further checks.
    if ((t.size() != 7 && t.size() != 9) || t[1].quoted || t[1].text.empty() || !t[2].quoted || t[2].text.empty() ||
        t[3].text != "size" || t[5].text != "texture" || (t.size() == 9 && t[7].text != "codes"))
      return Fail(line.number, expected);
    // Fonts and prim descriptions share one name table, which is what lets "prim=NAME" name a font
    // as well.
    if (m_primNames.handles.count(t[1].text))
      return Fail(line.number, "the prim \"" + t[1].text + "\" is declared twice");
    std::int64_t size = 0, texture = 0;
    if (!ParseInt(t[4].text, tool::kMinPixelSize, tool::kMaxPixelSize, size))
      return Fail(line.number, "a font's size is " + std::to_string(tool::kMinPixelSize) + " to " +
                                   std::to_string(tool::kMaxPixelSize) + " pixels");
    if (!ParseInt(t[6].text, 1, 2047, texture)) return Fail(line.number, "a font's first texture id is 1 to 2047");
    tool::VqFontBuildOptions options;
    options.pixelSize = int(size);
    options.firstTexture = std::uint32_t(texture);
    std::string error;
    if (t.size() == 9 && !tool::ParseFontCodePoints(t[8].text, options.codePoints, error))
      return Fail(line.number, error);
    std::string path;
    std::vector<std::uint8_t> face;
    if (!ReadNamedFile(line, t[2].text, "font face", kMaxFontFaceBytes, path, face)) return false;
    tool::VqFontBuildResult font;
    if (!tool::BuildFont(face, options, font, error)) return Fail(line.number, "\"" + path + "\": " + error);
    // Compares the new pages with those of earlier fonts, while both lines can still be named. How
    // the pages fit in with the scene's own textures is settled in Run, since the "textures"
    // statement may come later.
    for (const TexBlockEntry& page : font.pageEntries)
      for (const auto& [at, other] : m_fontPages)
        if (other.slot == page.slot)
          return Fail(line.number, "the font's page " + std::to_string(page.slot) + " is a page of the font on line " +
                                       std::to_string(at) + " too");
    // The line number is stored with each page for the messages of that later step.
    for (TexBlockEntry& page : font.pageEntries) m_fontPages.emplace_back(line.number, std::move(page));
    const PrimRef handle = m_primData.Add(std::move(font.fontData));
    m_primNames.handles[t[1].text] = handle;
    m_primNames.order.push_back(t[1].text);
    m_scene.primitives = m_primData.Write();
    return true;
  }
  static constexpr std::uint64_t kMaxFontFaceBytes = 64u << 20;
  std::vector<std::pair<int, TexBlockEntry>> m_fontPages;  // (line, page) of every font

  // The package's prim data: skeleton models, spline prims, the prims of prim descriptions and
  // the resource directory.
  ZPrimDataWriter m_primData;
  ZPrimDescNames m_primNames;
  // Names and handles of the skeletons are two lists matched by index; an entry is added to both
  // or to neither.
  std::vector<std::string> m_skeletonNames;
  std::vector<std::uint32_t> m_skeletonPrims;
  // The same pairing for splines. They are kept apart from m_primNames, so a spline is found by
  // "spline=" and not by "prim=".
  std::vector<std::string> m_splineNames;
  std::vector<std::uint32_t> m_splinePrims;

  // postfilter KIND ID ...: one of the renderer's post-filter resources, a resource entry of
  // the package's "prm" file after its prims; ids are unique.
  bool PostFilter(const Line& line) {
    VqPostFilterBuilder builder;
    bool opensBlock = false;
    std::string why;
    // Begin reads the statement's own line and tells whether it opens a block. A one-line
    // statement goes straight on to End.
    if (!builder.Begin(line.tokens, opensBlock, why)) return Fail(line.number, why);
    // End judges the resource as a whole, so its errors are placed at the closing brace, or at the
    // statement itself when there is no block.
    int endLine = line.number;
    if (opensBlock) {
      for (bool closed = false; !closed;) {
        if (m_at >= m_lines->size()) return Fail(line.number, "this block is not closed with \"}\"");
        const Line& inner = (*m_lines)[m_at++];
        endLine = inner.number;
        if (inner.tokens[0].text == "}" && !inner.tokens[0].quoted) {
          if (inner.tokens.size() != 1) return Fail(inner.number, "\"}\" stands alone on its line");
          closed = true;
        } else if (!builder.Line(inner.tokens, why)) {
          return Fail(inner.number, why);
        }
      }
    }
    std::uint32_t id = 0;
    std::vector<std::uint8_t> bytes;
    if (!builder.End(id, bytes, why)) return Fail(endLine, why);
    // The id is known only once End has run, which is why the repetition is found this late. It is
    // tested before AddResource, so the prim data does not take a second resource with the same
    // id.
    if (std::find(m_resourceIds.begin(), m_resourceIds.end(), id) != m_resourceIds.end())
      return Fail(line.number, "the resource id " + std::to_string(id) + " is given twice");
    m_resourceIds.push_back(id);
    m_primData.AddResource(id, std::move(bytes));
    m_scene.primitives = m_primData.Write();
    return true;
  }
  std::vector<std::uint32_t> m_resourceIds;

  // materialtable {: the scene's material description table, its column and material lines
  // up to the "}" (VqMaterialTable.h); written once every geom its cells name is known.
  bool MaterialTable(const Line& line) {
    const std::vector<Token>& t = line.tokens;
    if (t.size() != 2 || t[1].text != "{" || t[1].quoted) return Fail(line.number, "expected: materialtable {");
    // Line numbers start at 1, so 0 means that no table has been seen. The number also serves Run,
    // which reports the table's errors at this line.
    if (m_materialTableLine != 0) return Fail(line.number, "the scene's material table is given twice");
    m_materialTableLine = line.number;
    for (;;) {
      if (m_at >= m_lines->size()) return Fail(line.number, "this block is not closed with \"}\"");
      const Line& inner = (*m_lines)[m_at++];
      if (inner.tokens[0].text == "}" && !inner.tokens[0].quoted) {
        if (inner.tokens.size() != 1) return Fail(inner.number, "\"}\" stands alone on its line");
        break;
      }
      std::string why;
      // Lines are just collected here. Geom paths in them are resolved at the end of Run, so a
      // table may stand above the geoms it names.
      if (!m_materialTable.Line(inner.tokens, why)) return Fail(inner.number, why);
    }
    if (m_materialTable.Empty()) return Fail(line.number, "a material table holds at least one material");
    return true;
  }

  // The geom id of a path below the root ('/' between names): its place in the depth-first
  // order the package lists the geoms in, from 1; 0 when no geom has the path.
  std::uint32_t GeomId(const std::string& path) const {
    // Counts geoms in the order parent, children, next sibling. For a geom A holding B and C,
    // followed by D, the ids are A 1, A/B 2, A/C 3 and D 4. The first geom with the path wins when
    // siblings share a name. The count has to match CollectRoomVolumes, which numbers rooms the
    // same way.
    std::uint32_t next = 1;
    std::uint32_t found = 0;
    // A std::function, because the lambda has to call itself by name for the children.
    const std::function<void(const std::vector<ZSceneGeomDesc>&, const std::string&)> walk =
        [&](const std::vector<ZSceneGeomDesc>& geoms, const std::string& parent) {
          for (const ZSceneGeomDesc& g : geoms) {
            const std::string here = parent.empty() ? g.name : parent + "/" + g.name;
            const std::uint32_t id = next++;
            if (found == 0 && here == path) found = id;
            walk(g.children, here);
          }
        };
    walk(m_scene.geoms, "");
    return found;
  }

  VqMaterialTableBuilder m_materialTable;
  int m_materialTableLine = 0;

  // Whose values a block holds, and the values its class reads.
  struct ValueOwner {
    std::string what;  // "ZDummy", "controller TimeOutDelete"
    const ZSceneValues* values = nullptr;
    bool geom = false;     // every geom also takes "Position"
    bool checked = false;  // false for a controller class that is not registered
  };

  static ValueOwner GeomOwner(const ZSceneGeomDesc& geom) {
    ValueOwner owner;
    // Should the class not be found, the owner has no table and yet counts as checked, so the geom
    // would take "Position" and no other value.
    const ZGeomClassEntry* entry = FindGeomClass(GetGeomClassRegistry(), geom.classConstant);
    owner.what = entry ? entry->Name() : "the geom";
    owner.values = entry ? entry->info.sceneValues : nullptr;
    owner.geom = true;
    owner.checked = true;
    return owner;
  }

  // A controller of a class that is not registered keeps its values unchecked: the load skips
  // such a controller with all its data.
  static ValueOwner ControllerOwner(const ZSceneControllerDesc& controller) {
    ValueOwner owner;
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), controller.className.c_str());
    owner.what = "controller " + controller.className;
    owner.values = entry ? entry->info.sceneValues : nullptr;
    // Tells an unknown class from a known one without values: the first is let through unchecked,
    // the second refuses every value.
    owner.checked = entry != nullptr;
    return owner;
  }

  // The value `p` as the owner's class reads it: a name it knows, of the type it takes.
  bool CheckValue(int line, const ZSceneProperty& p, const ValueOwner& owner) {
    if (!owner.checked) return true;
    // "Position" is looked at first for geoms, since it comes from a row of its own and not from
    // the class tables. A controller has no such value, so there the name must be in its table.
    const ZSceneValue* row = owner.geom && p.name == GeomPositionValue().name
                                 ? &GeomPositionValue()
                                 : FindSceneValue(owner.values, p.name.c_str());
    if (!row) {
      return Fail(line, owner.what + " takes no value \"" + p.name + "\" (its values: " +
                            ListValues(owner.values, owner.geom) + ")");
    }
    // The types have to be the same; nothing is converted. An "int" line for a value the class
    // reads as a float is refused even though the number would fit.
    if (ValueTypeOf(p.type) != row->type)
      return Fail(line, "the value \"" + p.name + "\" of " + owner.what + " is a " +
                            SceneValueTypeName(row->type) + ", not a " + SceneValueTypeName(ValueTypeOf(p.type)));
    return true;
  }

  bool Property(const Line& line, std::vector<ZSceneProperty>& properties, const ValueOwner& owner) {
    const std::vector<Token>& t = line.tokens;
    const std::string& type = t[0].text;
    // A list may be empty, so "ints NAME" with two words is valid; other types need a value as
    // well.
    const bool list = type == "ints" || type == "floats" || type == "blob" || type == "geoms";  // may be empty
    if (type == "waypoints" && (t.size() < 3 || t[1].text.empty()))
      return Fail(line.number, "expected: waypoints NAME KIND [POINTNAME X,Y,Z]... [tangents X,Y,Z...]");
    if (t.size() < (list ? 2u : 3u) || t[1].text.empty())
      return Fail(line.number, "expected: " + type + " NAME VALUE" + (list ? "S" : ""));
    ZSceneProperty p;
    p.name = t[1].text;
    // Attributes count too: "position=" and "rotation=" have already placed "Position" and
    // "Matrix" among the properties when the block is read, so giving either again in the block is
    // refused here.
    for (const ZSceneProperty& other : properties)
      if (other.name == p.name) return Fail(line.number, "the property \"" + p.name + "\" is given twice");
    std::int64_t v = 0;
    if (type == "vec3") {
      p.type = ZSceneProperty::kVec3;
      // Passes the whole line from the third word on, so both "vec3 P 1,2,3" and "vec3 P 1 2 3"
      // work. That is why this branch comes before the test for exactly three words.
      if (!ParseVec3(t, 2, p.vec)) return Fail(line.number, "expected three numbers: x,y,z");
    } else if (type == "ints") {
      p.type = ZSceneProperty::kInts;
      for (std::size_t i = 2; i < t.size(); ++i) {
        if (t[i].quoted || !ParseInt(t[i].text, INT32_MIN, INT32_MAX, v))
          return Fail(line.number, "\"" + t[i].text + "\" is not a 32-bit integer");
        p.ints.push_back(static_cast<std::int32_t>(v));
      }
    } else if (type == "floats") {
      p.type = ZSceneProperty::kFloats;
      for (std::size_t i = 2; i < t.size(); ++i) {
        float f = 0;
        if (t[i].quoted || !ParseFloat(t[i].text, f))
          return Fail(line.number, "\"" + t[i].text + "\" is not a number");
        p.floats.push_back(f);
      }
    } else if (type == "blob") {
      p.type = ZSceneProperty::kBlob;
      // The runs are joined into one piece of data, so digits may be split between words at any
      // byte: "57 5431" gives the same three bytes as "575431".
      for (std::size_t i = 2; i < t.size(); ++i)
        if (t[i].quoted || !AppendHex(t[i].text, p.text))
          return Fail(line.number, "\"" + t[i].text + "\" is not an even number of hexadecimal digits");
    } else if (type == "geoms") {
      p.type = ZSceneProperty::kGeomPaths;
      for (std::size_t i = 2; i < t.size(); ++i) {
        if (!t[i].quoted || t[i].text.empty()) return Fail(line.number, "geom paths are quoted and not empty");
        p.paths.push_back(t[i].text);
      }
    } else if (type == "waypoints") {
      // A spline is stored as a blob, so the class must list the value as one.
      p.type = ZSceneProperty::kBlob;
      std::string why;
      if (!WaypointBlock(t, p.text, why)) return Fail(line.number, why);
    } else if (t.size() != 3) {
      return Fail(line.number, "expected one value after the name");
    } else if (type == "prim") {
      p.type = ZSceneProperty::kInt;
      // Prims and sounds become plain ints holding the handle or id; the value's type in the class
      // table is therefore int. The name is resolved now, which is why its declaration has to come
      // first.
      const auto found = m_primNames.handles.find(t[2].text);
      if (t[2].quoted || found == m_primNames.handles.end())
        return Fail(line.number, "no prim \"" + t[2].text + "\" is declared in a prim description above");
      p.integer = static_cast<std::int32_t>(found->second);
    } else if (type == "sound") {
      p.type = ZSceneProperty::kInt;
      const auto found = m_soundIds.find(t[2].text);
      if (t[2].quoted || found == m_soundIds.end())
        return Fail(line.number, "no sound record \"" + t[2].text + "\" in the sound description named above");
      p.integer = static_cast<std::int32_t>(found->second);
    } else if (type == "int") {
      p.type = ZSceneProperty::kInt;
      if (!ParseInt(t[2].text, INT32_MIN, INT32_MAX, v))
        return Fail(line.number, "\"" + t[2].text + "\" is not a 32-bit integer");
      p.integer = static_cast<std::int32_t>(v);
    } else if (type == "float") {
      p.type = ZSceneProperty::kFloat;
      if (!ParseFloat(t[2].text, p.vec[0])) return Fail(line.number, "\"" + t[2].text + "\" is not a number");
    } else if (type == "bool") {
      p.type = ZSceneProperty::kBool;
      if (t[2].text != "true" && t[2].text != "false") return Fail(line.number, "a bool is true or false");
      p.boolean = t[2].text == "true";
    } else {
      // What is left is "string": Block lets no other word through to this function.
      p.type = ZSceneProperty::kString;
      if (!t[2].quoted) return Fail(line.number, "a string value is quoted");
      p.text = t[2].text;
    }
    // The last step before the property is kept, so each one that reaches the scene has passed its
    // class's table or belongs to an unregistered controller class.
    if (!CheckValue(line.number, p, owner)) return false;
    properties.push_back(std::move(p));
    return true;
  }

  bool Geom(const Line& line, std::vector<ZSceneGeomDesc>& siblings) {
    const std::vector<Token>& t = line.tokens;
    std::size_t i = 1;
    // "group" and "object" are short forms with a fixed class; "geom" names its class in the next
    // word, which moves the name one place on.
    std::string className = t[0].text == "group" ? "ZGROUP" : "ZSTDOBJ";
    if (t[0].text == "geom") {
      if (t.size() < 3) return Fail(line.number, "expected: geom CLASS NAME");
      className = t[i++].text;
    }
    if (t.size() <= i || t[i].text == "{")
      return Fail(line.number, "expected the geom's name (\"-\" for none)");
    ZSceneGeomDesc g;
    // A bare "-" means no name, while a quoted one is a name of one dash.
    g.name = (t[i].text == "-" && !t[i].quoted) ? std::string() : t[i].text;
    ++i;
    // '/' separates the names in a path, so a name containing one could not be told from two
    // nested geoms.
    if (g.name.find('/') != std::string::npos) return Fail(line.number, "a geom name holds no '/'");
    const ZGeomClassEntry* entry = FindGeomClassByName(GetGeomClassRegistry(), className.c_str());
    if (!entry) return Fail(line.number, "\"" + className + "\" is not a registered geom class");
    g.classConstant = entry->classConstant;
    bool hasBlock = false;
    bool hasPosition = false;  // and the other attributes: each at most once
    bool hasRotation = false;
    ZSceneProperty rotation;  // "Matrix", placed behind the position once the line is read
    bool hasFlags = false;
    bool hasGroupFlags = false;
    bool hasPrim = false;  // skeleton=, spline= or prim=, named by primKey
    std::string primKey;
    for (; i < t.size(); ++i) {
      const std::string& a = t[i].text;
      if (a == "{" && !t[i].quoted) {
        if (i + 1 != t.size()) return Fail(line.number, "\"{\" ends the line");
        hasBlock = true;
        break;
      }
      const std::size_t eq = a.find('=');
      const std::string key = a.substr(0, eq);
      const std::string value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
      if (eq == std::string::npos || t[i].quoted)
        return Fail(line.number, "expected key=value, found \"" + a + "\"");
      // Picks the flag that belongs to the key. The three prim attributes share one, since a geom
      // has a single render prim. An unknown key lands on hasGroupFlags without effect, as the
      // final else refuses it.
      bool& seen = key == "position"                      ? hasPosition
                   : key == "rotation"                    ? hasRotation
                   : key == "flags"                       ? hasFlags
                   : key == "skeleton" || key == "spline" || key == "prim" ? hasPrim
                                                          : hasGroupFlags;
      // Separates two mistakes: "prim=a prim=b" is an attribute given twice, while "prim=a
      // spline=b" asks for two render prims. primKey remembers which form came first.
      const bool samePrim = !primKey.empty() && key == primKey;
      if ((key == "position" || key == "rotation" || key == "flags" || key == "groupflags" || samePrim) &&
          seen)
        return Fail(line.number, "the attribute \"" + key + "\" is given twice");
      if ((key == "skeleton" || key == "spline" || key == "prim") && seen)
        return Fail(line.number, "a geom has one render prim: skeleton=, spline= or prim=");
      if (key == "skeleton" || key == "spline" || key == "prim") primKey = key;
      seen = true;
      if (key == "position") {
        ZSceneProperty p;
        p.name = "Position";
        p.type = ZSceneProperty::kVec3;
        if (!ParseVec3({Token{value, false}}, 0, p.vec)) return Fail(line.number, "position is x,y,z");
        // Inserted at the front, so the position leads whatever the order of the attributes. The
        // name is fixed and known to every geom, so this value does not go through CheckValue.
        g.properties.insert(g.properties.begin(), p);
      } else if (key == "rotation") {
        if (!RotationMatrix(value, rotation))
          return Fail(line.number, "rotation is x,y,z,degrees: an axis that is not zero and an angle");
      } else if (key == "flags") {
        if (!Flags(value, g.flags))
          return Fail(line.number,
                      "flags are names (" + FlagList() + ") or numbers below 0x100000, joined by '|'");
      } else if (key == "groupflags") {
        std::int64_t v = 0;
        if (!ParseInt(value, 0, 255, v)) return Fail(line.number, "groupflags is a number from 0 to 255");
        g.groupFlags = static_cast<std::uint8_t>(v);
      } else if (key == "skeleton") {
        const auto found = std::find(m_skeletonNames.begin(), m_skeletonNames.end(), value);
        if (found == m_skeletonNames.end())
          return Fail(line.number, "no skeleton \"" + value + "\" is declared above");
        // The index of the name in one list is the index of the handle in the other.
        g.renderPrim = m_skeletonPrims[std::size_t(found - m_skeletonNames.begin())];
      } else if (key == "prim") {
        const auto found = m_primNames.handles.find(value);
        if (found == m_primNames.handles.end())
          return Fail(line.number, "no prim \"" + value + "\" is declared in the prim descriptions above");
        g.renderPrim = found->second;
      } else if (key == "spline") {
        const auto found = std::find(m_splineNames.begin(), m_splineNames.end(), value);
        if (found == m_splineNames.end())
          return Fail(line.number, "no spline \"" + value + "\" is declared above");
        g.renderPrim = m_splinePrims[std::size_t(found - m_splineNames.begin())];
      } else {
        return Fail(line.number, "unknown attribute \"" + key + "\"");
      }
    }
    // Held back until the line is read, because "rotation=" may stand before "position=". The
    // matrix goes to index 1 behind a position, or to the front without one.
    if (hasRotation) g.properties.insert(g.properties.begin() + (hasPosition ? 1 : 0), rotation);
    const bool isGroup = entry->IsKindOf(&geomclass::ZGROUP);
    // The geom joins its siblings before its block is read, so that the block fills it in place.
    // Nested geoms go into its own children, so `siblings` does not grow meanwhile and the pointer
    // handed to Block stays valid.
    siblings.push_back(std::move(g));
    if (hasBlock && !Block(&siblings.back(), nullptr, line.number)) return false;
    // Tested after the block, when the children are known. An empty block is fine for any class,
    // and properties and controllers do not count.
    if (!siblings.back().children.empty() && !isGroup)
      return Fail(line.number, "a " + className + " is no group and cannot hold geoms");
    return true;
  }

  // "X,Y,Z,DEGREES": a turn about an axis, as the record's rotation ("Matrix", rows forward,
  // up, right) that the load gives the geom before its init stages.
  static bool RotationMatrix(const std::string& text, ZSceneProperty& out) {
    float v[4];
    std::size_t start = 0;
    for (int k = 0; k < 4; ++k) {
      const std::size_t comma = text.find(',', start);
      // The first three numbers must be followed by a comma and the fourth must not. "0,1,0" fails
      // at the third number, "0,1,0,90,5" at the fourth.
      if ((k < 3) == (comma == std::string::npos)) return false;
      if (!ParseFloat(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v[k]))
        return false;
      start = comma + 1;
    }
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Refuses a zero axis, NaN and infinities, so that the division below gives a unit axis.
    if (!(length > 0.0f) || !std::isfinite(length) || !std::isfinite(v[3])) return false;
    ZQuat q;
    ZQuat::FromAxisAngle(q, ZVec3{v[0] / length, v[1] / length, v[2] / length}, v[3] * 0.017453292f);
    ZMat3 m;
    ZMat3::FromQuat(m, q);
    out = ZSceneProperty();
    out.name = "Matrix";
    out.type = ZSceneProperty::kFloats;
    // Stored as nine floats under the name "Matrix".
    out.floats.assign(m.Floats(), m.Floats() + 9);
    return true;
  }

  // Builds the list of names for the message about bad flags, in the table's order.
  static std::string FlagList() {
    std::string list;
    for (const FlagName& f : kFlagNames) list += (list.empty() ? "" : ", ") + std::string(f.name);
    return list;
  }

  static bool Flags(const std::string& text, std::uint32_t& flags) {
    // Starts from nothing, so the attribute replaces the flags instead of adding to them.
    flags = 0;
    std::size_t start = 0;
    for (;;) {
      const std::size_t bar = text.find('|', start);
      const std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      bool known = false;
      for (const FlagName& f : kFlagNames) {
        if (part == f.name) {
          flags |= f.bit;
          known = true;
        }
      }
      std::int64_t v = 0;
      if (!known) {
        // A part that is no known name has to be a number of at most 20 bits. Parts are joined by
        // or: "hidden|16" sets the hidden bit and bit 4, and naming a bit twice changes nothing.
        if (!ParseInt(part, 0, 0xFFFFF, v)) return false;
        flags |= static_cast<std::uint32_t>(v);
      }
      if (bar == std::string::npos) return true;
      start = bar + 1;
    }
  }

  bool Define(const Line& line) {
    const std::vector<Token>& t = line.tokens;
    if (t.size() < 3) return Fail(line.number, "expected: define NAME TYPE VALUE...");
    ZSceneDefine d;
    d.name = t[1].text;
    // Names are compared exactly, so two that differ in case are two values, unlike the text names
    // in Text.
    for (const ZSceneDefine& other : m_scene.defines)
      if (other.name == d.name) return Fail(line.number, "the value \"" + d.name + "\" is defined twice");
    const std::string& type = t[2].text;
    // Cannot wrap, as fewer than three words were refused above.
    const std::size_t values = t.size() - 3;
    if (type == "ints" || type == "floats") {
      d.type = type == "ints" ? kDefineInts : kDefineFloats;
      if (values == 0) return Fail(line.number, "expected at least one number");
      for (std::size_t i = 3; i < t.size(); ++i) {
        std::int64_t v = 0;
        float f = 0;
        if (d.type == kDefineInts) {
          if (!ParseInt(t[i].text, INT32_MIN, INT32_MAX, v))
            return Fail(line.number, "\"" + t[i].text + "\" is not a 32-bit integer");
          d.ints.push_back(static_cast<std::int32_t>(v));
        } else {
          if (!ParseFloat(t[i].text, f)) return Fail(line.number, "\"" + t[i].text + "\" is not a number");
          d.floats.push_back(f);
        }
      }
    } else if (type == "sound") {
      // A sound record's id, for a level script that plays it by the value's name.
      d.type = kDefineInts;
      // t[3] is read only when there is exactly one value. Otherwise `found` becomes end(), and
      // all the faulty forms share one message.
      const auto found = values == 1 && !t[3].quoted ? m_soundIds.find(t[3].text) : m_soundIds.end();
      if (found == m_soundIds.end())
        return Fail(line.number, "expected the name of a sound record of the sound description named above");
      d.ints.push_back(static_cast<std::int32_t>(found->second));
    } else if (type == "text" || type == "file" || type == "geom") {
      // Three types hold a single quoted text and differ in the type recorded. A geom path is kept
      // as text and not looked up here.
      d.type = type == "text" ? kDefineText : type == "file" ? kDefineText14 : kDefineGeomPath;
      if (values != 1 || !t[3].quoted) return Fail(line.number, "expected one quoted text");
      d.text = t[3].text;
    } else if (type == "geoms") {
      d.type = kDefineGeomPaths;
      // No count is required, so "define NAME geoms" gives an empty list.
      for (std::size_t i = 3; i < t.size(); ++i) {
        if (!t[i].quoted) return Fail(line.number, "geom paths are quoted");
        d.paths.push_back(t[i].text);
      }
    } else {
      return Fail(line.number, "unknown value type \"" + type + "\" (ints, floats, sound, text, file, geom, geoms)");
    }
    m_scene.defines.push_back(std::move(d));
    return true;
  }

  bool Text(const Line& line) {
    const std::vector<Token>& t = line.tokens;
    if (t.size() != 3 || !t[2].quoted || t[1].text.empty())
      return Fail(line.number, "expected: text PATH \"TEXT\"");
    // `level` is the list in which the next part of the path is looked up. It starts at the
    // scene's texts and moves one folder deeper for each '/'.
    std::vector<ZResourceDesc>* level = &m_scene.texts;
    const std::string& path = t[1].text;
    std::size_t start = 0;
    for (;;) {
      const std::size_t slash = path.find('/', start);
      const std::string part =
          path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (part.empty()) return Fail(line.number, "empty part in the text path \"" + path + "\"");
      ZResourceDesc* found = nullptr;
      // "Menu/Start" and "menu/Quit" end up in the same folder, which keeps the spelling of the
      // first line that made it.
      for (ZResourceDesc& e : *level)
        if (CompareNames(e.name, part)) found = &e;
      const bool last = slash == std::string::npos;
      if (last) {
        // Taken by a folder of that name as well as by a text, since both live in the same list.
        if (found) return Fail(line.number, "the text \"" + path + "\" is given twice");
        ZResourceDesc e;
        e.name = part;
        e.hasText = true;
        e.text = t[2].text;
        level->push_back(std::move(e));
        return true;
      }
      if (!found) {
        ZResourceDesc folder;
        folder.name = part;
        folder.isFolder = true;
        level->push_back(std::move(folder));
        // Points at the folder after it has been moved into the list; the push may have moved the
        // older elements, so `found` is set afresh.
        found = &level->back();
      } else if (!found->isFolder) {
        return Fail(line.number, "\"" + part + "\" is a text, not a folder");
      }
      level = &found->children;
      start = slash + 1;
    }
  }

  // Text names are compared without regard to case, as the engine looks them up.
  static bool CompareNames(const std::string& a, const std::string& b) {
    // True means the names are equal. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which plain char can hold.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  }

  // Used for messages and, in ReadNamedFile, for the folder that relative names start from.
  std::string m_file;
  ZSceneDesc& m_scene;
  ZStaticShadowSource m_shadows;  // the top-level shadow statements, written once the description is read
  int m_shadowLine = 0;           // the last shadow statement, for what the writer refuses
  bool m_soundNamed = false;
  std::map<std::string, std::uint32_t> m_soundIds;  // the sound description's records by name
  SceneStreamFile m_stream;
  std::string& m_error;
  std::vector<Line>* m_lines = nullptr;
  // Index of the next line to read. Nested blocks share it, so a line is handled once.
  std::size_t m_at = 0;
};

// Numbers the geoms as the package writer does (1..N depth first) and collects each room's
// volumes under its id.
void CollectRoomVolumes(const std::vector<ZSceneGeomDesc>& geoms, std::uint32_t& id,
                        std::vector<ZRoomVolume>& out) {
  for (const ZSceneGeomDesc& g : geoms) {
    // The count goes up for geoms without volumes too, and `id` is passed by reference through the
    // recursion, so numbering continues across subtrees. A change of order here would attach
    // volumes to the wrong rooms.
    const std::uint32_t own = ++id;
    for (const ZSceneRoomVolumeDesc& d : g.volumes) {
      ZRoomVolume v;
      // With a turn of 0 the volume keeps the identity matrix and is marked as axis aligned; any
      // other turn gets a rotation about the y axis, in degrees.
      v.axisAligned = d.turn == 0.0f;
      ZMat3::SetIdentity(v.rotation);
      if (!v.axisAligned) ZMat3::SetAxisAngleDeg(v.rotation, d.turn, ZVec3{0.0f, 1.0f, 0.0f});
      v.centre = {d.centre[0], d.centre[1], d.centre[2]};
      v.shapeReference = v.centre;
      v.halfExtents = {d.half[0], d.half[1], d.half[2]};
      v.room = own;
      out.push_back(v);
    }
    CollectRoomVolumes(g.children, id, out);
  }
}

// The rooms' volumes as the scene's room collision and room membership payloads (the same
// volumes in both); nothing when no room has one.
bool CompileRoomVolumes(ZSceneDesc& scene, std::string& error) {
  std::vector<ZRoomVolume> volumes;
  std::uint32_t id = 0;
  CollectRoomVolumes(scene.geoms, id, volumes);
  // Success with both payloads left empty.
  if (volumes.empty()) return true;
  std::string why;
  if (!ZCollisionPayloadWriter::BuildRoomTree(volumes, scene.roomCollision, &why)) {
    error = "the room volumes cannot be compiled: " + why;
    return false;
  }
  // A copy, made after the tree was built without error.
  scene.roomMembership = scene.roomCollision;
  return true;
}

}  // namespace

bool ParseSceneDescription(const std::string& text, const std::string& fileName, ZSceneDesc& scene,
                           std::string& error, SceneStreamFile* stream) {
  // The controllers and the particle classes' value tables live in the engine-data layer,
  // the standard routines in the event layer.
  InstallEngineDataClasses();
  // These calls stand before the parser because it looks up classes and their value tables while
  // reading. A class that is missing then would make a geom line fail, and would let a
  // controller's values through unchecked.
  LinkScriptC();
  LinkStandardEvents();
  LinkCharacterRegistrations();
  LinkGameCharacters();
  LinkGameCamera();
  LinkWindowClasses();
  LinkLinkedObjects();
  LinkCheckVisible();
  LinkAttachGeomToBone();
  LinkTeleportList();
  LinkCutSequences();
  LinkRigidBody();
  LinkShatter();
  LinkCloth();
  LinkVehicles();
  LinkPhysicsBasedAnimated();
  LinkPhysicsLinkage();
  LinkPhysicsEffect();
  LinkSoundGeomEvents();
  // Clears what the caller's scene held, so after a failure the old content is gone and the new
  // one is incomplete.
  scene = ZSceneDesc();
  Parser parser(fileName, scene, error);
  if (!parser.Run(text)) return false;
  // Pass null to do without the stream file. It is handed over before the two compile steps, so it
  // may be filled even though the function then returns false.
  if (stream) *stream = parser.TakeStreamFile();
  // Both steps need the finished geom tree. The octree is not attempted when the volumes fail.
  // These errors concern the scene as a whole, so they get the file's name without a line.
  if (!CompileRoomVolumes(scene, error) || !CompileSceneOctree(scene, error)) {
    error = fileName + ": " + error;
    return false;
  }
  return true;
}

// Builds a text listing of the values that each geom class and controller class takes, one
// paragraph a class. It needs the registries filled, so it makes the class set-up calls itself and
// does not depend on a parse having run before.
std::string DescribeSceneValues() {
  InstallEngineDataClasses();
  LinkScriptC();
  LinkStandardEvents();
  LinkCharacterRegistrations();
  LinkGameCharacters();
  LinkLinkedObjects();
  LinkCheckVisible();
  LinkAttachGeomToBone();
  LinkTeleportList();
  LinkCutSequences();
  LinkRigidBody();
  LinkShatter();
  LinkCloth();
  LinkVehicles();
  LinkPhysicsBasedAnimated();
  LinkPhysicsLinkage();
  LinkPhysicsEffect();
  LinkSoundGeomEvents();
  std::vector<std::string> lines;
  ForEachGeomClass(GetGeomClassRegistry(), [&](const ZGeomClassEntry* cls) {
    // ZGEOM, ZLIGHT and the abstract classes make no geom of their own.
    if (cls != &geomclass::ZGEOM && cls != &geomclass::ZLIGHT && !cls->abstract)
      lines.push_back("  " + std::string(cls->Name()) + ": " + ListValues(cls->info.sceneValues, true));
  });
  // Sorting makes the text independent of the order in which the registry visits its classes.
  // Geoms and controllers are sorted apart and printed in that order.
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> controllers;
  ForEachRoutClass(GetRoutClassRegistry(), [&](const ZRoutClassEntry* e) {
    // Each class has two entries (full and short name); it is listed by its short name.
    if (e->lookupName && e->info.shortName && std::strcmp(e->lookupName, e->info.shortName) == 0)
      controllers.push_back("  controller " + std::string(e->lookupName) + ": " + ListValues(e->info.sceneValues, false));
  });
  std::sort(controllers.begin(), controllers.end());
  // Lines wrap after a comma before column 96; continuations are indented by six.
  std::string out;
  for (const std::vector<std::string>* group : {&lines, &controllers}) {
    for (const std::string& l : *group) {
      std::size_t column = 0;
      std::size_t start = 0;
      for (;;) {
        const std::size_t comma = l.find(", ", start);
        // A piece runs up to and including its comma, without the blank behind it; the blank is
        // put back below only when the next piece stays on the line.
        const std::string piece = l.substr(start, comma == std::string::npos ? std::string::npos : comma + 1 - start);
        // The 1 stands for that blank. At column 90 a piece of 5 characters ends at 96 and stays,
        // one of 6 would reach 97 and wraps. The first piece of a line is written whatever its
        // length, as column is still 0.
        if (column > 0 && column + 1 + piece.size() > 96) {
          out += "\n      ";
          column = 6;
        } else if (column > 0) {
          out += ' ';
          ++column;
        }
        out += piece;
        column += piece.size();
        if (comma == std::string::npos) break;
        // Steps over the comma and the blank.
        start = comma + 2;
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace vq::tool
