// ZRenderCommandInterpreter: executes a frame's render command list against the renderer's
// device, from the first command to the last, writing the frame state (view, lights, shadow
// matrices, projections) into the renderer's draw context, which the materials read as they
// draw the DrawList items. Render states go through the state manager's redundant-state
// filter.
//
// Per execution: the view transform starts at the identity, the render-target and projection
// stacks (8 records each) start empty. A ninth push or a pop of an empty stack is a
// programming error. Render targets still pushed when the list ends (a list cut short by an
// overflow) are popped, so the frame ends on the device's own targets.
//
// Non-finite values never reach the device: a SetView, SetProjection, SetLight, SetShadowMatrix
// or SetShadowColour holding a NaN or an infinity leaves the state it would set unchanged and
// marks it invalid; DrawList commands are skipped while any such state is invalid, until a
// finite command of the same kind sets it again. A scissor rectangle that is not finite turns
// the scissor test off.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"
#include "platform/d3d9/D3d9Types.h"

namespace vq {

class ZMaterialDrawContext;
class ZRenderCommandList;
class ZRenderWintelD3D;
struct ZRenderCommandHeader;
namespace d3d9 {
class Surface;
}  // namespace d3d9

// What an execution did.
struct ZRenderExecution {
  std::uint32_t executed = 0;        // commands executed, the ignored opcodes included
  std::uint32_t drawLists = 0;       // DrawList commands that drew
  std::uint32_t skippedDrawLists = 0;  // skipped for a non-finite view, light or projection
  std::uint32_t closedTargets = 0;   // render targets popped at the end
  bool truncated = false;            // the list had overflowed: the frame is incomplete
  // Everything recorded was drawn as recorded.
  bool Complete() const { return !truncated && skippedDrawLists == 0; }
};

class ZRenderCommandInterpreter {
 public:
  static constexpr int kStackDepth = 8;

  ZRenderExecution Execute(const ZRenderCommandList& list, ZRenderWintelD3D& renderer, ZMaterialDrawContext& context);

 private:
  enum Invalid : std::uint32_t {
    kInvalidView = 1,
    kInvalidProjection = 2,
    kInvalidLight = 4,
    kInvalidShadow = 8,
    kInvalidShadowColour = 16,
  };
  struct TargetRecord {
    d3d9::Surface* colour;
    d3d9::Surface* depth;
    d3d9::Viewport viewport;
  };
  struct ProjectionRecord {
    d3d9::Matrix matrix;
    bool invalid;
  };

  void Run(const ZRenderCommandHeader& command);
  void PushTarget();
  void PopTarget();
  void UnbindTextureStages();

  ZRenderWintelD3D* m_pRenderer = nullptr;
  ZMaterialDrawContext* m_pContext = nullptr;
  ZRenderExecution m_Result;
  ZMatPos m_ViewTransform{};
  std::uint32_t m_lInvalid = 0;
  TargetRecord m_Targets[kStackDepth] = {};
  int m_nTargets = 0;
  ProjectionRecord m_Projections[kStackDepth] = {};
  int m_nProjections = 0;
  d3d9::Viewport m_ReceiverViewport{};  // saved by BeginShadowReceivers
};

}  // namespace vq
