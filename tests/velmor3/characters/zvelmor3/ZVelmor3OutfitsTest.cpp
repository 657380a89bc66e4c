// The player's outfits: putting one on moves his bone attachments over and leaves none behind,
// a refused outfit changes nothing, the tie's switches, the take-clothes and body-reach offer
// tests, and whether the held weapons fit the disguise.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/varev/cloth/ZTie.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/clothbundle/ZWQ3ClothBundle.h"
#include "velmor3/background/clothbundle/ZWQ3WqAs.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test::playeroutfits {

// The player with his view and his move speed set by the test.
class OutfitTestVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(OutfitTestVelmor3)

 public:
  static constexpr std::int32_t kClassConstant = 0x7E20A177;

  bool IsInFirstPersonCamera() override { return firstPerson; }
  float QueryMoveSpeed() override { return moveSpeed; }

  bool firstPerson = false;
  float moveSpeed = 0.0f;
};

ZGeomClassEntry s_OutfitTestVelmor3(OutfitTestVelmor3::kClassConstant,
                                    ZGeomClassInfo("OutfitTestVelmor3", sizeof(OutfitTestVelmor3), "ZVelmor3",
                                                   OutfitTestVelmor3::kClassConstant),
                                    &CreateGeomOfClass<OutfitTestVelmor3>);
ZGeomClassEntry& OutfitTestVelmor3::StaticClassEntry() { return s_OutfitTestVelmor3; }

// What the mission controller hears of a change of clothes.
class ClothesLevelControl final : public ZWQ3LevelControl {
 public:
  void OnClothesChanged(std::uint32_t value) override { heard.push_back(value); }
  std::vector<std::uint32_t> heard;
};

constexpr std::int32_t kTieConstant = 0x20011C;  // ZTie's registered class

class PlayerOutfitsTest : public PlayerTestScene {
 protected:
  PlayerOutfitsTest() {
    m_pPreviousGameData = g_pGameData;
    gameData.m_pLevelControl = &control;
    g_pGameData = &gameData;
    PlayerSetup setup;
    setup.classConstant = OutfitTestVelmor3::kClassConstant;
    player = static_cast<OutfitTestVelmor3*>(MakePlayerOf(setup));
    suit = Outfit("VelmorTemplate", ZWQ3WqAs::kQualityVelmor);
    if (player) player->m_rDefaultOutfit = player->m_rCurrentOutfit = Ref(suit);
  }
  ~PlayerOutfitsTest() override { g_pGameData = m_pPreviousGameData; }

  // A disguise of `quality` under the root, with a "Ground" mesh on a skeleton of four bones
  // unless `withGround` is false.
  ZWQ3WqAs* Outfit(const char* name, std::int32_t quality, bool withGround = true) {
    auto* outfit = static_cast<ZWQ3WqAs*>(MakeGroup(name, root, ZWQ3WqAs::kClassConstant));
    outfit->m_eDressQuality = quality;
    if (withGround) {
      TestGeom* ground = MakeChild("Ground", outfit);
      ground->GetBaseGeom()->SetRenderPrim(render.AddSkinned(SmallSkeleton(4)));
    }
    return outfit;
  }
  ZGEOM* Placed(std::int32_t classConstant, const char* name, const ZVec3& at) {
    ZGEOM* geom = MakeGeomOf(classConstant, name);
    root->AddChild(geom->GetBaseGeom(), 0);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    geom->GetBaseGeom()->SetWorldTransform(identity, at);
    return geom;
  }
  // The geoms on the player's bones, each with its bone.
  std::vector<std::pair<ZGEOMREF, int>> Attached() const {
    std::vector<std::pair<ZGEOMREF, int>> out;
    const ZBones* bones = player->GetBones();
    for (int i = 0; bones && i < bones->GetAttachmentCount(); ++i)
      out.emplace_back(bones->GetAttachment(i).geom, int(bones->GetAttachment(i).bone));
    return out;
  }

  ZWQ3GameData gameData;
  ClothesLevelControl control;
  OutfitTestVelmor3* player = nullptr;
  ZWQ3WqAs* suit = nullptr;

 private:
  ZGameData* m_pPreviousGameData = nullptr;
};

using Pairs = std::vector<std::pair<ZGEOMREF, int>>;

// The hat and the sleeve on his bones move over to the outfit; a source list takes their place
// and neither is left on a bone; the model draws the outfit's "Ground".
TEST_F(PlayerOutfitsTest, PuttingAnOutfitOnMovesTheAttachments) {
  ASSERT_NE(player, nullptr);
  const ZGEOMREF hat = Ref(MakeChild("hat", root)), sleeve = Ref(MakeChild("sleeve", root));
  ASSERT_TRUE(player->AttachGeomToBone(hat, 2, nullptr, nullptr));
  ASSERT_TRUE(player->AttachGeomToBone(sleeve, 1, nullptr, nullptr));
  player->m_aFirstPersonHidden = {{hat, 2}, {sleeve, 1}};

  ZWQ3WqAs* guard = Outfit("Guard", ZWQ3WqAs::kQualityGood);
  player->m_bSeenStateDirty = false;
  ASSERT_TRUE(player->ApplyOutfit(guard, 77, 5, nullptr, 2));
  EXPECT_EQ(player->m_rCurrentOutfit, Ref(guard));
  EXPECT_EQ(player->m_nOutfitSourceValue, 5u);
  EXPECT_TRUE(player->m_bSeenStateDirty);
  EXPECT_EQ(player->GetBaseGeom()->m_RenderPrim, guard->FindGround()->GetBaseGeom()->m_RenderPrim);
  EXPECT_EQ(player->GetBoneCount(), 4);
  EXPECT_EQ(Attached(), (Pairs{{hat, 2}, {sleeve, 1}}));
  EXPECT_EQ(control.heard, std::vector<std::uint32_t>{77});

  // Back into the suit with the clothes' own attachment list: the old ones come off.
  const ZGEOMREF cap = Ref(MakeChild("cap", root));
  const ZVelmor3::OutfitAttachment source[] = {{cap, 3}};
  ZWQ3WqAs* other = Outfit("Waiter", ZWQ3WqAs::kQualityBad);
  ASSERT_TRUE(player->ApplyOutfit(other, 78, 6, source, 1));
  EXPECT_EQ(Attached(), (Pairs{{cap, 3}}));
  ASSERT_EQ(player->m_aFirstPersonHidden.size(), 1u);
  EXPECT_EQ(player->m_aFirstPersonHidden[0].geom, cap);
}

// A refused outfit is logged and changes nothing: not the outfit, not the model, not the
// attachments; the seen state is marked dirty all the same.
TEST_F(PlayerOutfitsTest, ARefusedOutfitChangesNothing) {
  ASSERT_NE(player, nullptr);
  const ZGEOMREF hat = Ref(MakeChild("hat", root));
  ASSERT_TRUE(player->AttachGeomToBone(hat, 2, nullptr, nullptr));
  player->m_aFirstPersonHidden = {{hat, 2}};
  const std::uint32_t prim = player->GetBaseGeom()->m_RenderPrim;
  const struct {
    const char* what;
    std::function<ZGEOM*()> outfit;
    bool firstPerson;
  } kCases[] = {
      {"no Ground child", [&] { return Outfit("Bare", ZWQ3WqAs::kQualityGood, false); }, false},
      {"a plain group", [&] { return MakeGroup("Plain", root); }, false},
      {"in the first-person view", [&] { return Outfit("Guard", ZWQ3WqAs::kQualityGood); }, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    player->firstPerson = c.firstPerson;
    player->m_bSeenStateDirty = false;
    EXPECT_FALSE(player->ApplyOutfit(c.outfit(), 1, 2, nullptr, 1));
    EXPECT_EQ(player->m_rCurrentOutfit, Ref(suit));
    EXPECT_EQ(player->GetBaseGeom()->m_RenderPrim, prim);
    EXPECT_EQ(Attached(), (Pairs{{hat, 2}}));
    EXPECT_TRUE(player->m_bSeenStateDirty);
  }
  EXPECT_TRUE(control.heard.empty());
}

// More attachments than he can carry over: the first three are kept.
TEST_F(PlayerOutfitsTest, AtMostThreeAttachmentsMoveOver) {
  ASSERT_NE(player, nullptr);
  std::vector<ZVelmor3::OutfitAttachment> source;
  for (const char* name : {"a", "b", "c", "d", "e"}) source.push_back({Ref(MakeChild(name, root)), 1});
  ASSERT_TRUE(player->ApplyOutfit(Outfit("Guard", ZWQ3WqAs::kQualityGood), 0, 0, source.data(), 5));
  EXPECT_EQ(Attached(), (Pairs{{source[0].geom, 1}, {source[1].geom, 1}, {source[2].geom, 1}}));
  EXPECT_EQ(player->m_aFirstPersonHidden.size(), 3u);
}

// The last tie of his group is his; its switches follow the view, the hiding place and the
// outfit.
TEST_F(PlayerOutfitsTest, TheTieFollowsViewHidingAndOutfit) {
  ASSERT_NE(player, nullptr);
  ZGROUP* group = player->GetBaseGeom()->GetParentGroup();
  ZGEOM* first = MakeGeomOf(kTieConstant, "Tie1");
  ZGEOM* last = MakeGeomOf(kTieConstant, "Tie2");
  ASSERT_TRUE(first && last);
  group->AddChild(first->GetBaseGeom(), 0);
  group->AddChild(last->GetBaseGeom(), 0);
  player->FindTie();
  ASSERT_EQ(player->m_pTie, last);
  ZWQ3WqAs* guard = Outfit("Guard", ZWQ3WqAs::kQualityGood);
  const struct {
    bool firstPerson, hidden, disguised;
    bool firstSwitch, secondSwitch;
  } kCases[] = {
      {false, false, false, false, false}, {true, false, false, true, false}, {false, true, false, true, true},
      {false, false, true, true, true},    {true, true, true, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.firstPerson << c.hidden << c.disguised);
    player->firstPerson = c.firstPerson;
    player->m_nStanceFlags = c.hidden ? ZVelmor3::kStanceHidden : 0;
    player->m_rCurrentOutfit = c.disguised ? Ref(guard) : Ref(suit);
    player->UpdateTie();
    EXPECT_EQ(player->m_pTie->m_bFirstHide, c.firstSwitch);
    EXPECT_EQ(player->m_pTie->m_bSecondHide, c.secondSwitch);
  }
}

// Clothes from a body or a bundle: only from one down or dead with his clothes free, not too
// high, not while dragging or changing, and only an outfit of another kind.
TEST_F(PlayerOutfitsTest, WhoseClothesCanBeTaken) {
  ASSERT_NE(player, nullptr);
  ZWQ3WqAs* guardOutfit = Outfit("Guard", ZWQ3WqAs::kQualityGood);
  ZWQ3WqAs* sameKind = Outfit("OtherSuit", ZWQ3WqAs::kQualityVelmor);
  auto* guard = static_cast<ZWQ3Actor*>(Placed(ZWQ3Actor::kClassConstant, "Guard", {0.0f, 0.0f, -50.0f}));
  auto* bundle = static_cast<ZWQ3ClothBundle*>(Placed(ZWQ3ClothBundle::kClassConstant, "Bundle", {0.0f, 0.0f, -50.0f}));
  ZGEOM* crate = MakeChild("Crate", root);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);

  const struct {
    const char* what;
    std::function<void()> change;
    bool fromBody, fromBundle;
  } kCases[] = {
      {"down, clothes free", [] {}, true, true},
      {"dead", [&] { guard->SetActorState(ZActor::kStateDead); }, true, true},
      {"alive", [&] { guard->SetActorState(ZActor::kStateAlive); }, false, true},
      {"his clothes not free", [&] { guard->m_bClothesAvailable = false; }, false, true},
      {"200 above him", [&] { guard->GetBaseGeom()->SetWorldTransform(identity, {0.0f, 200.0f, -50.0f}); bundle->GetBaseGeom()->SetWorldTransform(identity, {0.0f, 200.0f, -50.0f}); }, true, true},
      {"250 above him, on a ledge", [&] { guard->GetBaseGeom()->SetWorldTransform(identity, {0.0f, 250.0f, -50.0f}); bundle->GetBaseGeom()->SetWorldTransform(identity, {0.0f, 250.0f, -50.0f}); }, false, false},
      {"while changing clothes", [&] { player->m_bChangingClothes = true; }, false, false},
      {"while dragging a body", [&] { player->m_StateFlags |= ZPlayer::kStateDragging; }, false, false},
      {"the outfit he wears", [&] { player->m_rCurrentOutfit = Ref(guardOutfit); }, false, false},
      {"an outfit of his own kind", [&] { guard->m_rDisguise = bundle->m_rOwner = Ref(sameKind); }, false, false},
      {"no outfit at all", [&] { guard->m_rDisguise = bundle->m_rOwner = 0; }, false, false},
      {"a group that is no outfit", [&] { guard->m_rDisguise = bundle->m_rOwner = Ref(MakeGroup("Plain", root)); }, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    guard->SetActorState(ZActor::kStateDown);
    guard->m_bClothesAvailable = true;
    guard->m_rDisguise = bundle->m_rOwner = Ref(guardOutfit);
    guard->GetBaseGeom()->SetWorldTransform(identity, {0.0f, 0.0f, -50.0f});
    bundle->GetBaseGeom()->SetWorldTransform(identity, {0.0f, 0.0f, -50.0f});
    player->m_bChangingClothes = false;
    player->m_StateFlags &= ~ZPlayer::kStateDragging;
    player->m_rCurrentOutfit = Ref(suit);
    c.change();
    EXPECT_EQ(player->CanTakeClothesFrom(guard), c.fromBody);
    EXPECT_EQ(player->CanTakeClothesFrom(bundle), c.fromBundle);
  }
  EXPECT_FALSE(player->CanTakeClothesFrom(crate));
  EXPECT_FALSE(player->CanTakeClothesFrom(nullptr));
}

// A body within reach: standing still, not dragging, and a body holder only once down or dead
// with the top bit of his handling byte set.
TEST_F(PlayerOutfitsTest, WhichBodiesAreWithinReach) {
  ASSERT_NE(player, nullptr);
  auto* guard = static_cast<ZWQ3Actor*>(Placed(ZWQ3Actor::kClassConstant, "Guard", {0.0f, 0.0f, -50.0f}));
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  const struct {
    const char* what;
    std::function<void()> change;
    bool reached;
  } kCases[] = {
      {"no body holder", [] {}, true},
      {"he moves", [&] { player->moveSpeed = 1.0f; }, false},
      {"he drags a body", [&] { player->m_StateFlags |= ZPlayer::kStateDragging; }, false},
      {"250 above him", [&] { guard->GetBaseGeom()->SetWorldTransform(identity, {0.0f, 250.0f, -50.0f}); }, false},
      {"a holder down, top bit set", [&] { guard->m_bBodyHolder = true, guard->m_nBodyHandling = 0x80; }, true},
      {"a holder dead, top bit set",
       [&] { guard->m_bBodyHolder = true, guard->m_nBodyHandling = 0x80, guard->SetActorState(ZActor::kStateDead); }, true},
      {"a holder alive", [&] { guard->m_bBodyHolder = true, guard->m_nBodyHandling = 0x80, guard->SetActorState(ZActor::kStateAlive); }, false},
      {"a holder down, top bit clear", [&] { guard->m_bBodyHolder = true, guard->m_nBodyHandling = 0x7F; }, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    guard->SetActorState(ZActor::kStateDown);
    guard->m_bBodyHolder = false;
    guard->m_nBodyHandling = 0;
    guard->GetBaseGeom()->SetWorldTransform(identity, {0.0f, 0.0f, -50.0f});
    player->moveSpeed = 0.0f;
    player->m_StateFlags &= ~ZPlayer::kStateDragging;
    c.change();
    EXPECT_EQ(player->CanReachBody(guard), c.reached);
  }
  EXPECT_FALSE(player->CanReachBody(MakeChild("Crate", root)));
}

// A fibre wire (or a remote trigger) fits any outfit; a weapon only when the outfit lists its
// template, and with two weapons both must be listed.
TEST_F(PlayerOutfitsTest, HeldWeaponsMustBeListedByTheOutfit) {
  ASSERT_NE(player, nullptr);
  ZWQ3WqAs* guard = Outfit("Guard", ZWQ3WqAs::kQualityGood);
  ZItemWeapon* pistol = MakeWeapon("Pistol", 8, 8);
  ZItemWeapon* rifle = MakeWeapon("Rifle", 30, 30);
  auto* wire = static_cast<ZWQ3Item*>(MakeGeomOf(ZWQ3Item::kClassConstant, "Wire"));
  auto* trigger = static_cast<ZWQ3Item*>(MakeGeomOf(ZWQ3Item::kClassConstant, "Trigger"));
  ASSERT_TRUE(pistol && rifle && wire && trigger);
  wire->SetItemType(38);
  trigger->SetItemType(9);
  const ZGEOMREF notATemplate = Ref(MakeChild("Junk", root));
  const struct {
    const char* what;
    ZGEOM* right;
    ZGEOM* left;
    std::vector<ZGEOMREF> allowed;
    bool outfit;
    bool fits;
  } kCases[] = {
      {"empty hands", nullptr, nullptr, {}, true, true},
      {"an unlisted pistol", pistol, nullptr, {}, true, false},
      {"a listed pistol", pistol, nullptr, {pistol->GetTemplateRef()}, true, true},
      {"a listed pistol behind a bad entry", pistol, nullptr, {notATemplate, pistol->GetTemplateRef()}, true, true},
      {"a listed pistol, no outfit", pistol, nullptr, {pistol->GetTemplateRef()}, false, false},
      {"a listed pistol and an unlisted rifle", pistol, rifle, {pistol->GetTemplateRef()}, true, false},
      {"both listed", pistol, rifle, {pistol->GetTemplateRef(), rifle->GetTemplateRef()}, true, true},
      {"a fibre wire with an unlisted rifle", wire, rifle, {}, true, true},
      {"a remote trigger with an unlisted rifle", trigger, rifle, {}, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    player->AttachToRightHand(c.right ? Ref(c.right) : 0);
    player->AttachToLeftHand(c.left ? Ref(c.left) : 0);
    guard->m_AllowedItemTemplates = c.allowed;
    player->m_rCurrentOutfit = c.outfit ? Ref(guard) : 0;
    EXPECT_EQ(player->HeldItemsFitOutfit(), c.fits);
  }
}

}  // namespace vq::test::playeroutfits
