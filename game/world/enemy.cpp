/*
 * Runs the pursuer's frame step: a patrol move when there are waypoints, then a distance test that
 * ends the frame or goes on to chase or attack. The stages drive the same transform and animator,
 * so a later one overwrites what an earlier one set in that frame. Attacks act through delayed
 * calls, which look up their references when they fire. Need guards the required references,
 * logging a gap and letting the caller stop there.
 */
#include "game/world/enemy.h"

#include <algorithm>

#include "game/flow/game_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"

namespace morva {

namespace {

constexpr const char* kEnemy = "Enemy";

// The look rotation of `dir`, or `current` when there is no direction to
// look along (a zero vector would otherwise snap her to the world axes).
Quat LookOr(Vec3 dir, Quat current) {
  if (dir.Length() < 1e-6f) return current;
  return Quat::LookRotation(dir);
}

}  // namespace

MORVA_DEFINE_COMPONENT(Enemy)

void Enemy::Describe(TypeBuilder<Enemy>& t) {
  t.Field("player", &Enemy::player)
      .Field("waypoint", &Enemy::waypoint)
      .Field("speed", &Enemy::speed)
      .Field("rotspeed", &Enemy::rotspeed)
      .Field("hitSound", &Enemy::hitSound)
      .Field("Enemysound", &Enemy::Enemysound)
      .Field("soundenemy", &Enemy::soundenemy)
      .Field("bloodimg", &Enemy::bloodimg)
      .Field("state", &Enemy::state)
      .Field("strike", &Enemy::strike)
      .Field("animator", &Enemy::animator)
      .Field("waypointIndex", &Enemy::waypointIndex)
      .Field("waypointRadius", &Enemy::waypointRadius)
      .Method("struck", &Enemy::StruckOperation)
      .Method("HitPlayer", &Enemy::HitPlayer)
      .Method("FailLevel", &Enemy::FailLevel);
}

void Enemy::Start() { animator = gameObject().GetComponent<Animator>(); }

bool Enemy::Need(bool present, const char* field) {
  if (present) return true;
  const std::string line = std::string(kEnemy) + ": " + field + " is not set";
  // The text carries no index, so several empty waypoint entries share one line.
  if (std::find(reported_.begin(), reported_.end(), line) == reported_.end()) {
    reported_.push_back(line);
    Log(line);
  }
  return false;
}

bool Enemy::Patrol(Animator& anim, float dt) {
  anim.SetBool("isIdle", false);
  anim.SetBool("isWalking", true);
  // Needs at least one waypoint: with none, the reset to 0 below would still index past the end.
  // Update calls this only for a non-empty list.
  const int count = static_cast<int>(waypoint.size());
  // An index written from outside is brought back into the array.
  if (waypointIndex < 0 || waypointIndex >= count) waypointIndex = 0;
  Transform& self = transform();
  GameObject* target = waypoint[static_cast<size_t>(waypointIndex)].Get();
  if (!Need(target != nullptr, "waypoint element")) return false;
  if (Distance(self.position(), target->transform().position()) < waypointRadius) {
    // With 3 waypoints, index 2 steps to 3 and wraps to 0.
    if (++waypointIndex >= count) waypointIndex = 0;
    target = waypoint[static_cast<size_t>(waypointIndex)].Get();
    if (!Need(target != nullptr, "waypoint element")) return false;
  }
  const Vec3 d = target->transform().position() - self.position();
  const Quat current = self.rotation();
  // At rotspeed 0.2 and a 0.02 s frame this closes 0.004 of the remaining turn. The step that
  // follows goes where she faces, so she curves towards a waypoint.
  self.SetRotation(Quat::Slerp(current, LookOr(d, current), rotspeed * dt));
  self.Translate(Vec3::Forward() * (dt * speed));
  return true;
}

void Enemy::Update() {
  const float dt = engine().time().deltaTime();
  Transform& self = transform();
  Animator* anim = animator.Get();

  if (!waypoint.empty()) {
    if (!Need(anim != nullptr, "animator")) return;
    if (!Patrol(*anim, dt)) return;
  }

  GameObject* target = player.Get();
  if (!Need(target != nullptr, "player")) return;
  const Vec3 playerPos = target->transform().position();
  // Written as a negated less-than so that exactly 7.0, or a NaN distance, counts as out of reach.
  if (!(Distance(self.position(), playerPos) < kPursuitDistance)) {
    if (!Need(anim != nullptr, "animator")) return;
    anim->SetBool("isWalking", true);
    anim->SetBool("isAttacking", false);
    state = "petrol";
    return;
  }

  state = "pursuing";
  Vec3 h = playerPos - self.position();
  // Height counts in the reach test above but not from here on: a player 3 up and 1 aside is 3.16
  // away, yet only 1 horizontally, so she attacks.
  h.y = 0;
  auto* own = gameObject().GetComponent<AudioSource>();
  if (!Need(own != nullptr, "own AudioSource")) return;
  own->PlayOneShot(Enemysound);
  // Must precede Translate, which moves along the facing set here.
  self.SetRotation(LookOr(h, self.rotation()));
  if (!Need(anim != nullptr, "animator")) return;
  if (h.Length() > kAttackDistance) {
    self.Translate(Vec3::Forward() * kPursuitStep);
    anim->SetBool("isWalking", true);
    anim->SetBool("isAttacking", false);
    return;
  }
  anim->SetBool("isAttacking", true);
  anim->SetBool("isWalking", false);
  // Every attack frame schedules its pair, also while the game is frozen;
  // the queue then grows by two entries a frame and they all run once time
  // moves again.
  Invoke(&Enemy::HitPlayer, kHitDelay);
  // Leaves 0.5 s of game time between the hit and the failed level.
  Invoke(&Enemy::FailLevel, kFailDelay);
  if (!struck_) {
    struck_ = true;
    if (GameObject* blow = strike.Get()) blow->SetActive(true);
  }
}

void Enemy::HitPlayer() {
  AudioSource* source = soundenemy.Get();
  // Without this source the blood is skipped too, since the method ends here.
  if (!Need(source != nullptr, "soundenemy")) return;
  source->PlayOneShot(hitSound);
  GameObject* blood = bloodimg.Get();
  if (!Need(blood != nullptr, "bloodimg")) return;
  blood->SetActive(true);
}

void Enemy::FailLevel() {
  if (GameManager* gm = GameManager::instance(engine())) gm->LevelFail();
}

}  // namespace morva
