// The pursuing enemy: patrol along the waypoints, pursuit inside 7.0, the
// attack at 1.5 measured horizontally with its delayed hit and level failure,
// the animator booleans per mode, scheduling that goes on while the game is
// frozen,
// and missing scene references.
#include "game/world/enemy.h"

#include "game/flow/game_manager.h"
#include "platform/anim/animator.h"
#include "tests/game/world/world_test_support.h"

namespace morva::world_test {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// One world with her, the player, the hit speaker, the overlay and a level
// controller; a table that needs a fresh world per case makes one each.
class EnemyWorld : public World {
 public:
  EnemyWorld() {
    growl = audio.clips().Add("Growl", 1.0f);
    hit = audio.clips().Add("Hit", 0.5f);
    her = Spawn("Morva");
    anim = her->AddComponent<Animator>();
    her->AddComponent<AudioSource>()->playOnAwake = false;
    playerObj = Spawn("Player", {0, 0, 100});
    GameObject* speaker = Spawn("Speaker");
    hitSource = speaker->AddComponent<AudioSource>();
    hitSource->playOnAwake = false;
    blood = Spawn("Blood");
    blood->SetActive(false);
    failDialog = Spawn("LevelFailed");
    failDialog->SetActive(false);
    // The level controller, with only its failure dialog set before it wakes.
    GameObject* c = Spawn("Controller");
    c->SetActive(false);
    manager = c->AddComponent<GameManager>();
    manager->Level_Fail = failDialog;
    c->SetActive(true);

    enemy = her->AddComponent<Enemy>();
    enemy->player = playerObj;
    enemy->hitSound = hit;
    enemy->Enemysound = growl;
    enemy->soundenemy = hitSource;
    enemy->bloodimg = blood;
  }

  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) engine.Step(kFrame);
  }
  size_t Plays(const std::string& clip) const {
    size_t n = 0;
    for (const auto& p : audio.nullBackend()->plays())
      if (p.clip == clip) ++n;
    return n;
  }
  int Index() const { return Get(*enemy, "waypointIndex").get<int>(); }
  Vec3 Pos() const { return her->transform().position(); }

  AudioClipPtr growl, hit;
  GameObject* her = nullptr;
  Animator* anim = nullptr;
  GameObject* playerObj = nullptr;
  AudioSource* hitSource = nullptr;
  GameObject* blood = nullptr;
  GameObject* failDialog = nullptr;
  GameManager* manager = nullptr;
  Enemy* enemy = nullptr;
};

class EnemyTest : public ::testing::Test, public EnemyWorld {};

TEST_F(EnemyTest, PatrolWalksAtSpeedAlongHerForwardAxisAndMovesOnToTheNextWaypointWithinFive) {
  for (float z : {10.0f, 20.0f, 30.0f}) enemy->waypoint.push_back(Spawn("wp", {0, 0, z}));
  Step(60);  // one second of game time, straight ahead
  ExpectNear(Pos(), {0, 0, 1.5f}, 1e-3f, "after 1 s");
  EXPECT_EQ(Index(), 0);
  EXPECT_FALSE(anim->GetBool("isIdle"));
  EXPECT_TRUE(anim->GetBool("isWalking"));
  EXPECT_FALSE(anim->GetBool("isAttacking"));
  EXPECT_EQ(enemy->state, "petrol");
  // 5.0 from the first waypoint (z = 5) is reached after 200 frames; the
  // switch happens on the first frame that measures below 5.0.
  Step(139);
  ExpectNear(Pos(), {0, 0, 4.975f}, 1e-3f, "just outside 5.0");
  EXPECT_EQ(Index(), 0);
  Step(2);
  EXPECT_EQ(Index(), 1);
}

TEST_F(EnemyTest, PatrolLoopsBackToTheFirstWaypointAndTurnsSlowly) {
  // Every waypoint within 5.0: the index moves on once per frame and wraps.
  for (float x : {3.0f, 3.5f, 4.0f}) enemy->waypoint.push_back(Spawn("wp", {x, 0, 0}));
  Step(1);
  EXPECT_EQ(Index(), 1);
  Step(1);
  EXPECT_EQ(Index(), 2);
  Step(1);
  EXPECT_EQ(Index(), 0);
  // Three frames of turning towards a point 90 degrees to her right, each by
  // the fraction 0.2 x frame time of what remains.
  const float angle = AngleBetween(her->transform().rotation(), Quat::Identity());
  const double remain = std::pow(1.0 - 0.2 * kFrame, 3);
  EXPECT_NEAR(angle, 90.0 * (1.0 - remain), 0.02);
}

TEST_F(EnemyTest, PursuitAndAttackByDistanceSetStateMovementAndAnimator) {
  struct Case {
    const char* what;
    Vec3 player;
    const char* state;
    bool walking, attacking;
    Vec3 position;  // hers after one frame
    Vec3 forward;   // hers after one frame
  };
  const Case cases[] = {
      {"6.9 behind her: turns at once and steps 0.03",
       {0, 0, -6.9f},
       "pursuing",
       true,
       false,
       {0, 0, -0.03f},
       {0, 0, -1}},
      {"7.0 exactly: no pursuit", {0, 0, 7.0f}, "petrol", true, false, {0, 0, 0}, {0, 0, 1}},
      {"8 to her right: no pursuit", {8, 0, 0}, "petrol", true, false, {0, 0, 0}, {0, 0, 1}},
      {"1.0 across, 3.0 higher: attack, height ignored",
       {1, 3, 0},
       "pursuing",
       false,
       true,
       {0, 0, 0},
       {1, 0, 0}},
      {"1.5 exactly: attack", {0, 0, -1.5f}, "pursuing", false, true, {0, 0, 0}, {0, 0, -1}},
      {"1.6 ahead: pursue", {0, 0, 1.6f}, "pursuing", true, false, {0, 0, 0.03f}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    her->transform().localPosition = {};
    her->transform().localRotation = Quat::Identity();
    playerObj->transform().localPosition = c.player;
    const size_t before = engine.invokes().pendingCount();
    const size_t growls = Plays("Growl");
    Step(1);
    EXPECT_EQ(enemy->state, c.state);
    EXPECT_EQ(anim->GetBool("isWalking"), c.walking);
    EXPECT_EQ(anim->GetBool("isAttacking"), c.attacking);
    EXPECT_FALSE(anim->GetBool("isIdle"));  // never touched without waypoints
    ExpectNear(Pos(), c.position, 1e-4f, "position");
    ExpectNear(her->transform().forward(), c.forward, 1e-4f, "forward");
    const bool pursuing = std::string(c.state) == "pursuing";
    EXPECT_EQ(Plays("Growl") - growls, pursuing ? 1u : 0u);
    EXPECT_EQ(engine.invokes().pendingCount() - before, c.attacking ? 2u : 0u);
    // Leave the attack's follow-ups out of the next case.
    enemy->CancelInvoke();
  }
}

TEST_F(EnemyTest, OneAttackFrameHitsAfterOneSecondAndFailsTheLevelAfterOneAndAHalfWhateverThePlayerDoes) {
  playerObj->transform().localPosition = {0, 0, 1};
  Step(1);
  EXPECT_TRUE(anim->GetBool("isAttacking"));
  playerObj->transform().localPosition = {0, 0, 100};  // runs away
  Step(58);                                            // 0.983 s after the attack frame
  EXPECT_FALSE(blood->activeSelf());
  EXPECT_EQ(Plays("Hit"), 0u);
  Step(2);
  EXPECT_TRUE(blood->activeSelf());
  EXPECT_EQ(Plays("Hit"), 1u);
  EXPECT_EQ(audio.nullBackend()->plays().back().source, "/Speaker");
  EXPECT_FALSE(failDialog->activeSelf());
  Step(30);
  EXPECT_TRUE(failDialog->activeSelf());
  EXPECT_EQ(engine.time().timeScale(), 0.0f);
  EXPECT_EQ(enemy->state, "petrol");
}

TEST_F(EnemyTest, HerFirstAttackFrameMarksHerAsHavingStruckAndShowsTheBlowOnce) {
  GameObject* blow = Spawn("Strike");
  blow->SetActive(false);
  enemy->strike = blow;
  playerObj->transform().localPosition = {0, 0, 4};  // pursued, not reached
  Step(2);
  EXPECT_FALSE(enemy->struck());
  EXPECT_FALSE(blow->activeSelf());
  playerObj->transform().localPosition = {0, 0, 1};
  Step(1);
  EXPECT_TRUE(enemy->struck());
  EXPECT_TRUE(blow->activeSelf());
  // Later attack frames leave it as the scene has it.
  blow->SetActive(false);
  Step(3);
  EXPECT_FALSE(blow->activeSelf());
  EXPECT_TRUE(enemy->struck());
}

TEST_F(EnemyTest, EveryAttackFrameSchedulesAPairAlsoWhileFrozen) {
  const size_t base = engine.invokes().pendingCount();
  playerObj->transform().localPosition = {0, 0, 1};
  Step(30);
  EXPECT_EQ(engine.invokes().pendingCount() - base, 60u);
  playerObj->transform().localPosition = {0, 0, 100};
  Step(62);  // every hit has landed, the first failure has frozen the game
  EXPECT_EQ(Plays("Hit"), 30u);
  EXPECT_TRUE(failDialog->activeSelf());
  EXPECT_EQ(engine.time().timeScale(), 0.0f);
  const size_t waiting = engine.invokes().pendingCount();
  EXPECT_GT(waiting, base);  // later failure calls wait while frozen
  Step(100);
  EXPECT_EQ(engine.invokes().pendingCount(), waiting);
  // Back in range while frozen: she still faces, growls and attacks every
  // frame, and every frame adds its pair; the voices stay capped.
  const size_t growls = Plays("Growl");
  playerObj->transform().localPosition = {0, 0, 1};
  Step(300);
  EXPECT_TRUE(anim->GetBool("isAttacking"));
  EXPECT_EQ(Plays("Growl") - growls, 300u);
  EXPECT_EQ(engine.invokes().pendingCount(), waiting + 600);
  EXPECT_LE(audio.voiceCount(), static_cast<size_t>(audio.maxVoices()));
}

TEST_F(EnemyTest, MissingSceneReferencesLogOneLineEachAndStopTheStepWithoutCrashing) {
  struct Case {
    const char* field;
    void (*unset)(EnemyWorld&);
    Vec3 player;
    int frames;
  };
  const Case cases[] = {
      {"player", [](EnemyWorld& t) { t.enemy->player = nullptr; }, {0, 0, 1}, 10},
      {"bloodimg", [](EnemyWorld& t) { t.enemy->bloodimg = nullptr; }, {0, 0, 1}, 100},
      {"soundenemy", [](EnemyWorld& t) { t.enemy->soundenemy = nullptr; }, {0, 0, 1}, 100},
      {"waypoint element", [](EnemyWorld& t) { t.enemy->waypoint.push_back(nullptr); }, {0, 0, 100}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EnemyWorld t;  // a fresh world per case
    c.unset(t);
    t.playerObj->transform().localPosition = c.player;
    t.Step(c.frames);
    EXPECT_EQ(t.log->Count(std::string("Enemy: ") + c.field + " is not set"), 1u);
    ExpectNear(t.Pos(), {0, 0, 0}, 1e-6f, "stands still");
  }
}

}  // namespace
}  // namespace morva::world_test
