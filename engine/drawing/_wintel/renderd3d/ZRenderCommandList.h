// ZRenderCommandList: the frame's render commands. The scene passes do not touch the device;
// they record commands here, and the draw object executes the whole list once per frame, in
// recording order, after every camera has recorded (ZRenderCommandInterpreter).
//
// Layout, in memory only: one buffer of kBytes (256 KiB), allocated on first use and kept.
// A command is a 40-byte header (ZRenderCommandHeader: opcode, layer, payload length in
// 32-bit words, then the owner entry, the list and the view as pointers) followed by its
// payload. Payload words are 32-bit values and floats; a pointer in a payload takes two words.
// Every command starts on an 8-byte boundary (the bytes up to it belong to no command), so a
// DrawList's item pointers are read in place.
//
// Overflow: a command, or a payload appended to it, that does not fit is refused whole: the
// command is taken back and the list refuses everything else until the next Reset, so a frame
// never executes half a command or a pop whose push was refused. The frame then shows what was
// recorded before the overflow (the interpreter closes what was left open); the first overflow
// of a run of frames is logged.
//
// Rollback: a pass remembers the list's position (GetMark) and may take back everything
// recorded after it (Rollback); the interpreter never sees the mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/drawing/prim/ZPrimData.h"
#include "engine/zstdlib/math/ZMat.h"
#include "platform/d3d9/D3d9Types.h"

namespace vq {

class IView;
class ZRenderEntry;
class ZRenderCommandList;
class ZRenderObjectInstance;
namespace d3d9 {
class BaseTexture;
class Surface;
}  // namespace d3d9

// Opcodes 0..46; 5, 12, 34 and 38 exist in no command and are skipped when met.
enum class ZRenderOp : std::uint32_t {
  SetView = 0,
  SetViewport = 1,
  Clear = 2,
  SetLight = 3,
  SetLight2 = 4,
  SetShadowMatrix = 6,
  SetShadowColour = 7,
  BeginShadowMap = 8,
  BeginOwnerShadowMap = 9,
  UseShadowMap = 10,
  EndLight = 11,
  BeginShadowReceivers = 13,
  EndShadowReceivers = 14,
  ApplyShadowBuffer = 15,
  SetScissor = 16,
  DrawList = 17,
  RunPostFilter = 18,
  BeginStencilMask = 19,
  MarkStencil = 20,
  TestStencil = 21,
  FillStencilArea = 22,
  EndStencilMask = 23,
  ClearDepth = 24,
  SetStencilMark = 25,
  SetStencilRef = 26,
  TestStencilRef = 27,
  EndStencil = 28,
  InvertCullingOff = 29,
  InvertCullingOn = 30,
  PushRenderTarget = 31,
  PopRenderTarget = 32,
  SetRenderTarget = 33,
  StretchRect = 35,
  ColorFill = 36,
  SetColorWriteEnable = 37,
  BlurShadowChannel = 39,
  SetProjectorIndex = 40,
  FullScreenFill = 41,
  SetProjection = 42,
  PushProjection = 43,
  PopProjection = 44,
  SetForegroundMode = 45,
  // The device's render and sampler states back to their defaults, as every frame starts:
  // a camera's passes begin with it, so that none draws with states the camera before it left.
  DefaultStates = 46,
};
constexpr std::uint32_t kRenderOpCount = 47;

struct ZRenderCommandHeader {
  std::uint32_t opcode;    // ZRenderOp
  std::uint32_t layer;     // material layer of a DrawList (0..17), else 0
  std::uint32_t length;    // payload length in 32-bit words
  std::uint32_t reserved;  // 0
  ZRenderEntry* owner;     // the entry that recorded the command, or null
  ZRenderCommandList* list;
  IView* view;             // the view the command belongs to, or null
};
static_assert(sizeof(ZRenderCommandHeader) == 40);

// Payloads of the commands that carry more than a few words, in payload order. Every field is
// a 32-bit word except the pointers.
struct ZSetViewPayload {
  ZMatPos view;                  // world to camera: rotation (rows forward, up, right), translation
  d3d9::Matrix projection;
  float fogStart, fogEnd;
  std::uint32_t fogColour;       // ARGB
  std::uint32_t renderFlags;     // bit 0 and bit 1 together: wireframe
  float cameraPlane[4];          // normal, distance
};
static_assert(sizeof(ZSetViewPayload) == 36 * 4);

struct ZSetLightPayload {
  std::uint32_t enable;          // non-zero: light on
  PrimRef prim;                  // the light prim, 0 none
  float first[3];
  float second[3];
  ZMatPos light;                 // world to light
  d3d9::Matrix projection;
};
static_assert(sizeof(ZSetLightPayload) == 36 * 4);

struct ZSetShadowMatrixPayload {
  ZMatPos view;
  d3d9::Matrix projection;
  std::uint32_t channel;         // shadow channel value
};
static_assert(sizeof(ZSetShadowMatrixPayload) == 29 * 4);

struct ZSetShadowColourPayload {
  ZMatPos receiver;
  std::uint32_t colour;          // ARGB
};
static_assert(sizeof(ZSetShadowColourPayload) == 13 * 4);

struct ZFullScreenFillPayload {
  std::uint32_t colour;          // ARGB
  std::uint32_t colourWriteMask; // red 1, green 2, blue 4, alpha 8
  std::uint32_t depthWrite;      // 0 or 1
  std::uint32_t depthTest;       // 0 or 1
  float depth;
};
static_assert(sizeof(ZFullScreenFillPayload) == 5 * 4);

// The list's position: what Rollback goes back to.
struct ZRenderCommandMark {
  std::uint32_t count = 0;
  std::size_t position = 0;      // bytes from the base
};

class ZRenderCommandList {
 public:
  static constexpr std::size_t kBytes = 262144;
  static constexpr std::size_t kAlign = 8;

  ZRenderCommandList() = default;
  ~ZRenderCommandList();
  ZRenderCommandList(const ZRenderCommandList&) = delete;
  ZRenderCommandList& operator=(const ZRenderCommandList&) = delete;

  // Allocates the buffer on first use, then empties the list and lifts an overflow. False
  // when the buffer cannot be allocated (every command is then refused).
  bool Reset();

  // --- recording. Each call answers false when the command was refused (it does not fit,
  // or the list overflowed earlier this frame).
  // A command with an empty payload; the payload calls below append to it.
  bool Begin(ZRenderOp op, ZRenderEntry* owner = nullptr, IView* view = nullptr);
  // Appends `count` words to the command begun last.
  bool Append(const void* words, std::uint32_t count);
  bool AppendWord(std::uint32_t word) { return Append(&word, 1); }
  bool AppendFloat(float value) { return Append(&value, 1); }
  bool AppendPointer(const void* pointer) { return Append(&pointer, 2); }
  // A command with one payload record.
  template <typename Payload>
  bool Write(ZRenderOp op, const Payload& payload, ZRenderEntry* owner = nullptr, IView* view = nullptr) {
    static_assert(sizeof(Payload) % 4 == 0);
    return Begin(op, owner, view) && Append(&payload, std::uint32_t(sizeof(Payload) / 4));
  }

  // Command writers, one per command with a fixed payload, the values in payload order.
  bool SetView(IView* view, const ZSetViewPayload& payload, ZRenderEntry* owner = nullptr) {
    return Write(ZRenderOp::SetView, payload, owner, view);
  }
  bool SetViewport(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  // flags: 1 target, 2 depth.
  bool Clear(std::uint32_t flags, std::uint32_t colour);
  // `second`: the light goes to light B (SetLight2).
  bool SetLight(const ZSetLightPayload& payload, bool second = false, ZRenderEntry* owner = nullptr);
  bool SetShadowMatrix(const ZSetShadowMatrixPayload& payload, ZRenderEntry* owner = nullptr) {
    return Write(ZRenderOp::SetShadowMatrix, payload, owner);
  }
  bool SetShadowColour(const ZSetShadowColourPayload& payload, ZRenderEntry* owner = nullptr) {
    return Write(ZRenderOp::SetShadowColour, payload, owner);
  }
  bool BeginShadowMap(PrimRef lightPrim, bool flag, ZRenderEntry* owner = nullptr);
  bool SetScissor(float left, float right, float bottom, float top, bool enable);
  bool SetRenderTarget(d3d9::Surface* colour, d3d9::Surface* depth);
  bool StretchRect(d3d9::Surface* source, d3d9::Surface* destination);
  bool ColorFill(d3d9::Surface* surface, std::uint32_t colour);
  bool SetColorWriteEnable(std::uint32_t mask);
  bool ApplyShadowBuffer(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  bool SetStencilRef(std::uint32_t reference);
  bool TestStencilRef(std::uint32_t reference);
  bool BlurShadowChannel(d3d9::BaseTexture* shadowMap, bool keepBorder);
  bool SetProjectorIndex(std::uint32_t index);
  bool FullScreenFill(const ZFullScreenFillPayload& payload) { return Write(ZRenderOp::FullScreenFill, payload); }
  bool SetProjection(const d3d9::Matrix& projection) { return Write(ZRenderOp::SetProjection, projection); }
  bool SetForegroundMode(bool on);
  // `depthImage`: whether the pass drew the depth-factor image the filter reads this frame.
  bool RunPostFilter(IView* view, bool depthImage) {
    return Begin(ZRenderOp::RunPostFilter, nullptr, view) && AppendWord(depthImage ? 1u : 0u);
  }
  // Commands without payload: Begin(op).

  // A DrawList for the layer; its items are appended with AppendDrawItem (or in place, see
  // ReserveDrawItems). A list that ends with no item is skipped by the interpreter.
  bool BeginDrawList(std::uint32_t layer, IView* view = nullptr, ZRenderEntry* owner = nullptr);
  bool AppendDrawItem(ZRenderObjectInstance* item) { return AppendPointer(item); }
  // The room left for item pointers after the command begun last, to be filled in place and
  // then committed with CommitDrawItems (the DrawList must be the last command begun).
  ZRenderObjectInstance** ReserveDrawItems(std::uint32_t& capacity);
  bool CommitDrawItems(std::uint32_t count);
  // Refuses the command begun last: it is taken back and the list overflows.
  void RefuseLast();

  // --- position and rollback
  ZRenderCommandMark GetMark() const { return {m_nCount, m_nWrite}; }
  // Takes back every command recorded after the mark. An overflow is not lifted.
  void Rollback(const ZRenderCommandMark& mark);

  // --- reading
  std::uint32_t GetCount() const { return m_nCount; }
  std::size_t GetUsedBytes() const { return m_nWrite; }
  bool HasOverflowed() const { return m_bOverflow; }
  // Commands refused since the last Reset.
  std::uint32_t GetRefusedCount() const { return m_nRefused; }
  // The first command, or null when the list is empty; Next gives the one after `command`,
  // null after the last.
  const ZRenderCommandHeader* First() const;
  const ZRenderCommandHeader* Next(const ZRenderCommandHeader* command) const;
  static const std::uint32_t* Words(const ZRenderCommandHeader* command) {
    return reinterpret_cast<const std::uint32_t*>(command + 1);
  }
  // The payload as a record (copied: payload words are not aligned for every record).
  template <typename Payload>
  static Payload ReadPayload(const ZRenderCommandHeader* command);
  // The pointer at payload word `word` (two words).
  static void* PayloadPointer(const ZRenderCommandHeader* command, std::uint32_t word);

 private:
  bool Fits(std::size_t bytes) const { return m_pBase && !m_bOverflow && bytes <= kBytes - m_nWrite; }
  void Overflow(std::size_t wanted);
  ZRenderCommandHeader* Last() { return reinterpret_cast<ZRenderCommandHeader*>(m_pBase + m_nLast); }

  std::uint8_t* m_pBase = nullptr;  // kBytes, owned; 8-byte aligned
  std::size_t m_nWrite = 0;         // bytes used
  std::size_t m_nLast = 0;          // offset of the command begun last (valid while m_bOpen)
  std::uint32_t m_nCount = 0;
  std::uint32_t m_nRefused = 0;
  bool m_bOpen = false;             // a command was begun and may take payload
  bool m_bOverflow = false;
  bool m_bOverflowLogged = false;   // the current run of overflowing frames was reported
};

template <typename Payload>
Payload ZRenderCommandList::ReadPayload(const ZRenderCommandHeader* command) {
  static_assert(std::is_trivially_copyable_v<Payload>);
  Payload payload{};
  const std::size_t bytes = std::size_t(command->length) * 4;
  std::memcpy(static_cast<void*>(&payload), Words(command), bytes < sizeof(Payload) ? bytes : sizeof(Payload));
  return payload;
}

}  // namespace vq
