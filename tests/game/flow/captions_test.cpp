// Captions of scripted sounds: the words that say where a sound comes from,
// the overlay's lines (one per sound, kept for a while of real time), the
// door leaf that tells which door creaked, and the setting that turns them
// off and persists.
#include "game/flow/captions.h"

#include <gtest/gtest.h>

#include "game/flow/game_prefs.h"
#include "platform/anim/animation.h"
#include "platform/audio/audio_source.h"
#include "tests/game/flow/flow_test_support.h"

namespace morva::flow_test {
namespace {

TEST(CaptionWords, WhereASoundComesFromSeenFromTheListener) {
  const Vec3 ear{10, 1.6f, 10};
  const Vec3 north{0, 0, 1};
  struct Case {
    const char* text;
    Vec3 at;
    const char* want;
  };
  for (const Case& c : {
           Case{"A door creaks open {where}", {20, 0, 10}, "A door creaks open somewhere to the east"},
           Case{"A door creaks open {where}", {2, 0, 2}, "A door creaks open somewhere to the south-west"},
           Case{"A door creaks open {where}", {11, 0, 12}, "A door creaks open nearby"},
           Case{"{dir}", {10, 0, 30}, "north"},
           Case{"{dir}", {16, 5, 16}, "north-east"},  // height does not count
           Case{"Morva breathes {side}", {10, 0, 14}, "Morva breathes ahead"},
           Case{"Morva breathes {side}", {10, 0, 6}, "Morva breathes behind you"},
           Case{"Morva breathes {side}", {14, 0, 10}, "Morva breathes to your right"},
           Case{"Morva breathes {side}", {6, 0, 9}, "Morva breathes to your left"},
       }) {
    EXPECT_EQ(flow::CaptionLine(c.text, &ear, &north, &c.at, 4), c.want) << c.text;
  }
  // Nothing known about the place or the listener: the words stay vague.
  EXPECT_EQ(flow::CaptionLine("A door creaks open {where}", &ear, &north, nullptr, 4),
            "A door creaks open somewhere");
  const Vec3 at{20, 0, 10};
  EXPECT_EQ(flow::CaptionLine("Steps {where}{dir}", nullptr, nullptr, &at, 4), "Steps somewhere");
  EXPECT_EQ(flow::CaptionLine("A bed creaks", &ear, &north, &at, 4), "A bed creaks");
}

// A canvas overlay, a listener at the origin looking north, and a door
// sound whose two doors stand east and west.
class CaptionTest : public FlowTest {
 protected:
  void Build() {
    GameObject* overlay = engine.CreateObject("Captions");
    captions = overlay->AddComponent<Captions>();
    GameObject* box = engine.CreateObject("Box");
    box->SetParent(overlay);
    captions->box = box;
    captions->label = box->AddComponent<Text>();
    captions->holdSeconds = 2;

    ear = engine.CreateObject("Ear");
    door = Source("DoorOpen", "DoorOpen");
    for (auto [name, x] : {std::pair{"East", 20.0f}, {"West", -20.0f}}) {
      GameObject* leaf = engine.CreateObject(name);
      leaf->transform().SetPosition({x, 0, 0});
      auto* anim = leaf->AddComponent<Animation>();
      anim->playAutomatically = false;
      anim->AddClip(Swing());
      leaves.push_back(anim);
    }
    auto* caption = door->gameObject().AddComponent<SoundCaption>();
    caption->text = "A door creaks open {where}";
    caption->listener = ear;
    for (Animation* a : leaves) caption->places.push_back(&a->gameObject());
  }

  AudioSource* Source(const char* name, const char* clip) {
    auto* s = engine.CreateObject(name)->AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->clip = engine.Service<AudioClipLibrary>()->Find(clip);
    return s;
  }

  static AnimationClip Swing() {
    AnimationClip clip;
    clip.name = "Swing";
    clip.length = 1;
    return clip;
  }

  std::string Shown() const { return captions->label->text; }
  bool BoxUp() const { return captions->box->activeInHierarchy(); }

  Captions* captions = nullptr;
  GameObject* ear = nullptr;
  AudioSource* door = nullptr;
  std::vector<Animation*> leaves;
};

TEST_F(CaptionTest, ADoorThatOpensElsewhereIsCaptionedWithItsDirectionForAWhile) {
  Build();
  Frames(1);
  EXPECT_FALSE(BoxUp());
  door->Play();
  leaves[1]->Play("Swing");  // the west door swings
  Frames(1);
  EXPECT_TRUE(BoxUp());
  EXPECT_EQ(Shown(), "A door creaks open somewhere to the west");
  // The caption holds for its time in real time, the game frozen or not.
  engine.time().SetTimeScale(0);
  RunFor(1.5, 0.25);
  EXPECT_TRUE(BoxUp());
  RunFor(1.0, 0.25);
  EXPECT_FALSE(BoxUp());
  EXPECT_EQ(Shown(), "");
}

TEST_F(CaptionTest, ASoundRepeatedEveryFrameKeepsOneLineAndOtherSoundsShowBesideIt) {
  Build();
  AudioSource* breath = Source("Morva", "MorvaBreath");
  breath->gameObject().transform().SetPosition({0, 0, 3});
  auto* caption = breath->gameObject().AddComponent<SoundCaption>();
  caption->text = "Morva breathes {side}";
  caption->listener = ear;
  Frames(1);
  for (int i = 0; i < 30; ++i) {
    breath->PlayOneShot(breath->clip);
    Frames(1);
  }
  EXPECT_EQ(captions->lines(), (std::vector<std::string>{"Morva breathes ahead"}));
  door->Play();  // no door swings: the place is not known
  Frames(1);
  EXPECT_EQ(captions->lines(),
            (std::vector<std::string>{"Morva breathes ahead", "A door creaks open somewhere"}));
  EXPECT_EQ(Shown(), "Morva breathes ahead\nA door creaks open somewhere");
  // She comes round behind: her line changes in place.
  breath->gameObject().transform().SetPosition({0, 0, -3});
  breath->PlayOneShot(breath->clip);
  Frames(1);
  EXPECT_EQ(captions->lines(),
            (std::vector<std::string>{"A door creaks open somewhere", "Morva breathes behind you"}));
}

// The overlay a caption spoke to last is not kept past its life: hidden or
// gone, the next sound goes to the overlay the scene shows now.
TEST_F(CaptionTest, ASoundGoesToTheOverlayShownNowAfterTheFirstIsHiddenOrGone) {
  Build();
  Captions* first = captions;
  door->Play();
  Frames(1);
  EXPECT_EQ(first->lines(), (std::vector<std::string>{"A door creaks open somewhere"}));
  first->gameObject().SetActive(false);
  GameObject* overlay = engine.CreateObject("Captions2");
  Captions* second = overlay->AddComponent<Captions>();
  GameObject* box = engine.CreateObject("Box2");
  box->SetParent(overlay);
  second->box = box;
  second->label = box->AddComponent<Text>();
  door->Play();
  Frames(1);
  EXPECT_EQ(second->lines(), (std::vector<std::string>{"A door creaks open somewhere"}));
  engine.Destroy(overlay);
  first->gameObject().SetActive(true);
  RunFor(2.5, 0.25);  // the first line's hold runs out
  ASSERT_TRUE(first->lines().empty());
  door->Play();
  Frames(1);
  EXPECT_EQ(first->lines(), (std::vector<std::string>{"A door creaks open somewhere"}));
}

TEST_F(CaptionTest, ACaptionOffWhenItsSoundPlayedDoesNotTellItLater) {
  Build();
  Frames(1);
  door->gameObject().GetComponent<SoundCaption>()->SetEnabled(false);
  door->Play();
  Frames(1);
  door->gameObject().GetComponent<SoundCaption>()->SetEnabled(true);
  Frames(2);
  EXPECT_FALSE(BoxUp());
}

TEST_F(CaptionTest, HushedTheLinesGoAtOnceAndNewOnesAreDroppedUntilItSpeaksAgain) {
  Build();
  door->Play();
  leaves[0]->Play("Swing");
  Frames(1);
  ASSERT_TRUE(BoxUp());
  captions->Hush(true);
  EXPECT_FALSE(BoxUp());
  EXPECT_EQ(Shown(), "");
  door->Play();  // a sound while a dialog is up
  Frames(1);
  EXPECT_FALSE(BoxUp());
  captions->Hush(false);
  door->Play();
  Frames(1);
  EXPECT_TRUE(BoxUp());
  EXPECT_EQ(Shown(), "A door creaks open somewhere to the east");
}

TEST_F(CaptionTest, ThePlayersSettingTurnsThemOffAndPersists) {
  GameObject* panel = engine.CreateObject("Setting");
  auto* setting = panel->AddComponent<CaptionSetting>();
  setting->on = engine.CreateObject("OnMark");
  setting->off = engine.CreateObject("OffMark");
  Frames(1);
  // Never written: captions are on.
  EXPECT_TRUE(setting->on->activeSelf());
  EXPECT_FALSE(setting->off->activeSelf());
  setting->CaptionsOff();
  EXPECT_EQ(Pref(flow::kPrefCaptionsOff), 1);
  EXPECT_FALSE(setting->on->activeSelf());
  EXPECT_TRUE(setting->off->activeSelf());

  Build();  // a later scene reads the choice
  Frames(1);
  EXPECT_FALSE(captions->shown());
  door->Play();
  leaves[0]->Play("Swing");
  Frames(2);
  EXPECT_FALSE(BoxUp());
  setting->CaptionsOn();
  EXPECT_EQ(Pref(flow::kPrefCaptionsOff), 0);
  EXPECT_TRUE(setting->on->activeSelf());
}

}  // namespace
}  // namespace morva::flow_test
