// The loading screen: its package read and refused, its player on the null device (under the
// recording one) with and without a sequence, its drawing thread paused, resumed and stopped,
// and the free functions the scene database calls. Built into a program of its own so that
// the sanitizer stage can run it under ThreadSanitizer.
#include "engine/drawing/_wintel/renderd3d/loading/ZLoaderSequenceWintelD3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/loading/ZLoaderSequencePackage.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderStartUpD3D.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/renderer/ZLoadingScreen.h"
#include "engine/system/input/ZActionManager.h"
#include "tests/engine/drawing/_wintel/renderd3d/ScriptedRenderD3D.h"
#include "tools/vqtool/render/VqLoaderSequenceWriter.h"

namespace vq {
namespace {

using tool::LoaderSequencePicture;
using tool::LoaderSequenceTexture;

// Picture "Logo" shows at full opacity and half multiply; "Hidden" never shows. The sequence is
// 0.1 s long and loops on the progress; its screen is 320 × 240, the test renderer's size.
const char kScript[] = R"(<Loader_Sequence_Script>
  <Screen Screen_Size="320,240" Full_Progress_Time="0.05"/>
  <Key_Frame Time="0"><Picture_Settings Picture="Logo" Position="10,20" Opacity="1" Multiply="0.5"/>
                      <Picture_Settings Picture="Hidden" Opacity="0"/></Key_Frame>
  <Key_Frame Time="0.1"><Picture_Settings Picture="Logo" Position="10,20" Opacity="1" Multiply="0.5"/>
                        <Picture_Settings Picture="Hidden" Opacity="0"/></Key_Frame>
</Loader_Sequence_Script>)";

tool::LoaderSequenceParts Parts() {
  return tool::WriteLoaderSequence(kScript,
                                   {{"Logo", {{7, 30.0f, -10.0f, 16.0f, 8.0f}, {8, 0.0f, 0.0f, 4.0f, 4.0f}}},
                                    {"Hidden", {{7, 0.0f, 0.0f, 16.0f, 8.0f}}}},
                                   {{7, 16, 8, 0xFF0000FFu}, {8, 4, 4, 0xFF00FF00u}});
}

// ---- the package

std::uint32_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t w = 0;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}
void SetWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t w) { std::memcpy(bytes.data() + at, &w, 4); }

// Where the writer's parts keep what the damage cases change.
struct Layout {
  std::uint32_t geomTable = 0;
  std::size_t scriptWord = 4 * 7 + 12;  // the settings record's data offset
  std::size_t pictureTable = 0;
  std::size_t logoRefs = 0;             // Logo's first prim reference
  std::size_t HandleRecord(const std::vector<std::uint8_t>& prm, PrimRef h) const { return WordAt(prm, 0) + 16 * h; }
};

Layout LayoutOf(const tool::LoaderSequenceParts& parts) {
  Layout l;
  l.geomTable = WordAt(parts.gms, 0);
  l.pictureTable = (WordAt(parts.gms, l.scriptWord) + std::strlen(kScript) + 1 + 3) & ~std::size_t(3);
  l.logoRefs = l.pictureTable + 4 + 8 + 8;  // count; "Logo" and its zero, padded; offset and count
  return l;
}

TEST(LoaderSequencePackage, ReadsTheScriptAndPlacesTheTilesOfItsSprites) {
  const tool::LoaderSequenceParts parts = Parts();
  ZLoaderSequencePackage package;
  std::string error;
  ASSERT_TRUE(package.Read(parts.gms.data(), parts.gms.size(), parts.prm.data(), parts.prm.size(), error)) << error;
  EXPECT_EQ(package.script, kScript);
  ASSERT_EQ(package.pictures.size(), 2u);
  const ZLoaderSequencePackage::Picture* logo = package.Find("Logo");
  ASSERT_NE(logo, nullptr);
  ASSERT_EQ(logo->tiles.size(), 2u);
  // The textures the sprite prims name; the places (cx − w / 2, −cy − h / 2).
  EXPECT_EQ(logo->tiles[0].texture, 7u);
  EXPECT_EQ(logo->tiles[0].x, 22);
  EXPECT_EQ(logo->tiles[0].y, 6);
  EXPECT_EQ(logo->tiles[1].texture, 8u);
  EXPECT_EQ(logo->tiles[1].x, -2);
  EXPECT_EQ(logo->tiles[1].y, -2);
}

// A placement record gives a tile only through a sprite prim: no reference, a dead handle or
// another kind of prim gives none, and the package is still read.
TEST(LoaderSequencePackage, RecordsWithoutASpriteGiveNoTile) {
  const struct {
    const char* what;
    void (*change)(tool::LoaderSequenceParts&, const Layout&, PrimRef first);
  } cases[] = {
      {"no reference", [](auto& p, const Layout& l, PrimRef) { SetWord(p.prm, l.logoRefs, 0); }},
      {"a dead handle", [](auto& p, const Layout& l, PrimRef first) { SetWord(p.prm, l.HandleRecord(p.prm, first) + 8, 0); }},
      {"a box prim", [](auto& p, const Layout& l, PrimRef first) {
         const std::size_t prim = WordAt(p.prm, l.HandleRecord(p.prm, first));
         p.prm[prim + 2] = std::uint8_t(primdata::kTypeBox);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tool::LoaderSequenceParts parts = Parts();
    const Layout layout = LayoutOf(parts);
    c.change(parts, layout, WordAt(parts.prm, layout.logoRefs));
    ZLoaderSequencePackage package;
    std::string error;
    ASSERT_TRUE(package.Read(parts.gms.data(), parts.gms.size(), parts.prm.data(), parts.prm.size(), error)) << error;
    const ZLoaderSequencePackage::Picture* logo = package.Find("Logo");
    ASSERT_NE(logo, nullptr);
    ASSERT_EQ(logo->tiles.size(), 1u);
    EXPECT_EQ(logo->tiles[0].texture, 8u);
    EXPECT_EQ(logo->tiles[0].x, -2);
  }
}

// Every offset, count and reference is checked: a damaged package is refused whole, never read
// past.
TEST(LoaderSequencePackage, DamagedPackagesAreRefused) {
  const tool::LoaderSequenceParts good = Parts();
  const Layout layout = LayoutOf(good);
  const struct {
    const char* what;
    void (*damage)(tool::LoaderSequenceParts&, const Layout&);
  } cases[] = {
      {"geom table beyond the data", [](auto& p, const Layout&) { SetWord(p.gms, 0, 0xFFFFFFF0u); }},
      {"geom count too large", [](auto& p, const Layout& l) { SetWord(p.gms, l.geomTable, 0x10000000u); }},
      {"record index beyond the data", [](auto& p, const Layout& l) { SetWord(p.gms, l.geomTable + 4, 0xFFFFFFu); }},
      {"no settings record", [](auto& p, const Layout& l) { SetWord(p.gms, l.geomTable, 1); }},
      {"script offset beyond the prims", [](auto& p, const Layout& l) { SetWord(p.gms, l.scriptWord, 0x7FFFFFFFu); }},
      {"script without its zero", [](auto& p, const Layout& l) {
         SetWord(p.gms, l.scriptWord, std::uint32_t(p.prm.size() - 2));
         p.prm[p.prm.size() - 2] = p.prm[p.prm.size() - 1] = 'x';
       }},
      {"handle table beyond the prims", [](auto& p, const Layout&) { SetWord(p.prm, 0, 0xFFFFFF00u); }},
      {"handle count too large", [](auto& p, const Layout&) { SetWord(p.prm, 4, 0x9000u); }},
      {"picture count too large", [](auto& p, const Layout& l) { SetWord(p.prm, l.pictureTable, 100000); }},
      {"placements beyond the prims", [](auto& p, const Layout& l) { SetWord(p.prm, l.pictureTable + 4 + 8, 0x7FFFFFF0u); }},
      {"tile count beyond the prims", [](auto& p, const Layout& l) { SetWord(p.prm, l.pictureTable + 4 + 12, 4000); }},
      {"a reference past the handle table", [](auto& p, const Layout& l) { SetWord(p.prm, l.logoRefs, 0x7000u); }},
      {"a direct reference", [](auto& p, const Layout& l) { SetWord(p.prm, l.logoRefs, 0x80000001u); }},
      {"a sprite stored beyond the prims", [](auto& p, const Layout& l) {
         SetWord(p.prm, l.HandleRecord(p.prm, WordAt(p.prm, l.logoRefs)), 0x7FFFFFF0u);
       }},
      {"cut short", [](auto& p, const Layout&) { p.prm.resize(p.prm.size() - 3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tool::LoaderSequenceParts parts = good;
    c.damage(parts, layout);
    ZLoaderSequencePackage package;
    std::string error;
    EXPECT_FALSE(package.Read(parts.gms.data(), parts.gms.size(), parts.prm.data(), parts.prm.size(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(package.pictures.empty() && package.script.empty());
  }
}

// ---- the player

// The system interface with a default scene name the test chooses.
class NamedSceneSys final : public ZSysInterface {
 public:
  NamedSceneSys() : ZSysInterface(nullptr) {}
  const char* GetDefaultScene() override { return name.c_str(); }
  std::string name = "Demo";
};

class LoaderSequenceTest : public test::ScriptedRenderD3D {
 protected:
  void SetUp() override {
    ScriptedRenderD3D::SetUp();
    sys.reset();
    auto named = std::make_unique<NamedSceneSys>();
    scene = named.get();
    sys = std::move(named);
    sys->m_bFullScreen = false;
    sys->m_iColorDepth = 32;
    sys->m_iWidth = 320;
    sys->m_iHeight = 240;
    Start();
  }
  std::size_t Count(const std::string& name) const { return test::g_log->Count(name); }
  NamedSceneSys* scene = nullptr;
  // Waits (at most two seconds) until the player has drawn `frames` frames.
  static bool WaitForFrames(const ZLoader_Sequence_Wintel_D3D& player, int frames) {
    for (int i = 0; i < 2000 && player.GetFramesDrawn() < frames; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return player.GetFramesDrawn() >= frames;
  }
};

// Without "main" in the default scene name no sequence plays: the screen is cleared black
// twice, and the progress (clamped to 0..1) draws the renderer's bar instead.
TEST_F(LoaderSequenceTest, WithoutASequenceTheProgressBarShows) {
  ZLoader_Sequence_Wintel_D3D player(render.get());
  test::g_log->Clear();
  player.Start("SCENES\\Demo\\Demo");
  EXPECT_FALSE(player.HasSequence());
  EXPECT_FALSE(player.IsThreadRunning());
  EXPECT_EQ(Count("Present"), 2u);
  test::g_log->Clear();
  player.SetProgress(-0.5f);  // counts as 0: nothing drawn
  EXPECT_EQ(Count("Present"), 0u);
  player.SetProgress(0.5f);
  EXPECT_EQ(Count("Present"), 1u);
  player.SetProgress(7.0f);  // counts as 1
  EXPECT_EQ(Count("Present"), 2u);
  player.Pause();  // nothing to pause: returns at once
  player.Resume();
  test::g_log->Clear();
  player.End();
  EXPECT_EQ(Count("Present"), 2u);
}

// A sequence: its thread draws the visible picture's tiles (the hidden one not at all) with the
// picture's opacity and multiply in the texture factor; Pause stops the frames, a second Pause
// returns at once, Resume starts them again, and End waits for the sequence to play out.
TEST_F(LoaderSequenceTest, TheThreadDrawsThePicturesUntilTheSequenceEnds) {
  const tool::LoaderSequenceParts parts = Parts();
  ZLoaderSequencePackage package;
  std::string error;
  ASSERT_TRUE(package.Read(parts.gms.data(), parts.gms.size(), parts.prm.data(), parts.prm.size(), error)) << error;
  ZLoader_Sequence_Wintel_D3D player(render.get());
  test::g_log->Clear();
  ASSERT_TRUE(player.StartSequence(package.script, package, parts.tex));
  EXPECT_EQ(player.GetTileCount(0), 2);
  EXPECT_EQ(player.GetTileCount(1), 1);
  ASSERT_TRUE(WaitForFrames(player, 2));

  player.Pause();
  EXPECT_FALSE(player.IsDrawing());
  const int paused = player.GetFramesDrawn();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(player.GetFramesDrawn(), paused);
  player.Pause();  // no longer drawing: returns at once
  player.Resume();
  EXPECT_TRUE(player.IsDrawing());
  ASSERT_TRUE(WaitForFrames(player, paused + 1));
  player.Resume();

  player.SetProgress(0.3f);
  player.End();
  EXPECT_FALSE(player.IsThreadRunning());
  EXPECT_GT(player.GetSequenceTime(), 0.1f);  // past the sequence's length
  const int frames = player.GetFramesDrawn();
  // Two tiles a frame, all with Logo's factor: opacity 255, multiply 127.
  EXPECT_EQ(Count("DrawPrimitive"), std::size_t(frames) * 2);
  // (The state manager passes a factor on only when it changed; a frame's default states set 0.
  // Between two keys the script's opacity 1 may come out a hair below 1: 254.)
  int logoFactors = 0;
  for (const std::string& call : test::g_log->Texts("SetRenderState")) {
    if (call.rfind("SetRenderState(60, ", 0) != 0 || call == "SetRenderState(60, 0)") continue;
    const std::uint32_t factor = std::uint32_t(std::stoul(call.substr(19)));
    const std::uint32_t multiply = factor & 0xFF;
    EXPECT_GE(factor >> 24, 254u) << call;
    EXPECT_TRUE(multiply == 126 || multiply == 127) << call;
    EXPECT_EQ(factor & 0xFFFFFF, multiply * 0x010101u) << call;
    ++logoFactors;
  }
  EXPECT_GE(logoFactors, 1);
}

// While the thread draws, the main thread loads a scene's render data (its textures), makes and
// destroys views, and reads the renderer's frame count, as a scene load does: the thread touches
// none of it, so the frame count stays where the load left it and ThreadSanitizer has nothing to
// report. A second start while the thread runs stops and joins it before it frees the pictures:
// after End no thread draws on.
TEST_F(LoaderSequenceTest, TheMainThreadLoadsASceneWhileTheThreadDraws) {
  const tool::LoaderSequenceParts parts = Parts();
  ZLoaderSequencePackage package;
  std::string error;
  ASSERT_TRUE(package.Read(parts.gms.data(), parts.gms.size(), parts.prm.data(), parts.prm.size(), error)) << error;
  std::vector<std::string> said;
  const LogSink previous = SetLogSink([](const char* text, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(text);
  }, &said);
  {
    ZLoader_Sequence_Wintel_D3D player(render.get());
    ASSERT_TRUE(player.StartSequence(package.script, package, parts.tex));
    const std::uint32_t frameCount = sys->m_lRenderFrameCount;
    for (int round = 0; round < 50 || player.GetFramesDrawn() < 5; ++round) {
      ASSERT_LT(round, 5000);
      ASSERT_TRUE(module->LoadTextures(parts.tex.data(), parts.tex.size(), error)) << error;
      IView* view = render->CreateView(1, false);
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(sys->m_lRenderFrameCount, frameCount);
      EXPECT_TRUE(render->DestroyView(view));
      if (round % 10 == 9) {
        ASSERT_TRUE(player.StartSequence(package.script, package, parts.tex));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(sys->m_lRenderFrameCount, frameCount);
    player.End();
    EXPECT_FALSE(player.IsThreadRunning());
    const std::size_t drawn = Count("DrawPrimitive");
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(Count("DrawPrimitive"), drawn);
  }
  SetLogSink(previous);
  for (const std::string& line : said) EXPECT_EQ(line.find("no drawing thread"), std::string::npos) << line;
}

// A device lost while the thread draws stops its frames; once the thread has stopped (here by
// a second start) the renderer knows: it begins no frame, the new thread draws none, and the
// renderer's next Present resets the device.
TEST_F(LoaderSequenceTest, ADeviceLostWhileTheThreadDrawsIsHandedToTheRenderer) {
  const tool::LoaderSequenceParts parts = Parts();
  ZLoaderSequencePackage package;
  std::string error;
  ASSERT_TRUE(package.Read(parts.gms.data(), parts.gms.size(), parts.prm.data(), parts.prm.size(), error)) << error;
  ZLoader_Sequence_Wintel_D3D player(render.get());
  test::g_script->cooperativeLevel = d3d9::kErrDeviceLost;
  ASSERT_TRUE(player.StartSequence(package.script, package, parts.tex));
  ASSERT_TRUE(WaitForFrames(player, 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(player.GetFramesDrawn(), 1);
  EXPECT_EQ(test::g_script->resets, 0u);
  ASSERT_TRUE(player.StartSequence(package.script, package, parts.tex));
  EXPECT_TRUE(D3DState().deviceLost);
  EXPECT_FALSE(render->BeginFrame());
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(player.GetFramesDrawn(), 1);
  test::g_script->cooperativeLevel = d3d9::kErrDeviceNotReset;
  player.End();  // its two cleared frames present through the renderer
  EXPECT_EQ(test::g_script->resets, 1u);
}

// The scene database's side: start makes a player through the installed creator and starts it,
// stop ends and deletes it; without a creator there is none. The renderer's start-up installs
// both, and declares its fifteen debug actions.
TEST_F(LoaderSequenceTest, StartUpInstallsTheLoadingScreen) {
  RegisterRendererStartUp();
  ISceneLoadingScreen* scene = GetInstalledSceneLoadingScreen();
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(GetLoadingScreenPlayerCreator(), &ZLoader_Sequence_Wintel_D3D::Create);
  scene->StartLoadingScreen("SCENES\\Demo\\Demo");
  auto* player = dynamic_cast<ZLoader_Sequence_Wintel_D3D*>(GetLoadingScreenPlayer());
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->HasSequence());
  scene->StopLoadingScreen();
  EXPECT_EQ(GetLoadingScreenPlayer(), nullptr);
  UnregisterRendererStartUp();
  EXPECT_EQ(GetInstalledSceneLoadingScreen(), nullptr);
  StartLoadingScreen("x");
  EXPECT_EQ(GetLoadingScreenPlayer(), nullptr);

  const std::span<ZActionHandle> actions = GetRendererDebugActions();
  ASSERT_EQ(actions.size(), 15u);
  EXPECT_STREQ(actions[0].GetName(), "DDTUp");
  EXPECT_STREQ(actions[10].GetName(), "DDTHideMenu");
  EXPECT_STREQ(actions[14].GetName(), "EPFViewBloom");
  // With the default scripts parsed, the editor's four views are bound under "DebugAlways" /
  // "EditPostfilter" and the debug display menu's actions are not defined at all.
  ZActionManager manager;
  ZActionMapTree* editor = manager.GetRoot().FindChild("DebugAlways");
  ASSERT_NE(editor, nullptr);
  editor = editor->FindChild("EditPostfilter");
  ASSERT_NE(editor, nullptr);
  for (std::size_t i = 0; i < actions.size(); ++i) {
    SCOPED_TRACE(actions[i].GetName());
    EXPECT_EQ(editor->FindChild(actions[i].GetName()) != nullptr, i >= 11);
    EXPECT_EQ(manager.FindAction(actions[i].GetName()) != nullptr, i >= 11);
  }
}

// A package on disk: read through the archive, with the default scene's name holding "main".
TEST_F(LoaderSequenceTest, APackageBesideTheSceneIsPlayed) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("vq_loader_sequence_" + std::to_string(std::random_device{}()))).string();
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(tool::WriteLoaderSequenceArchive(folder + "/Loader_Sequence.ZIP", Parts()));
  scene->name = "MainMenu";
  ZLoader_Sequence_Wintel_D3D player(render.get());
  player.Start((folder + "/Scene").c_str());
  EXPECT_TRUE(player.HasSequence());
  EXPECT_TRUE(player.IsThreadRunning());
  player.End();
  EXPECT_FALSE(player.IsThreadRunning());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vq
