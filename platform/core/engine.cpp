#include "platform/core/engine.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace morva {

namespace {

// glibc's malloc moves its own thresholds as a program runs: freeing a
// block it had mapped on its own raises the size from which it maps blocks,
// and the amount of free memory at the top of the heap from which it hands
// memory back to the system. Where those thresholds end up depends on the
// order of what was freed before, so two launches of the same program can
// settle differently: in one, every scene load gets its pages back from
// the system and touches them afresh, in the other the memory stays. Fixed
// thresholds make every launch the same: blocks of 2 MiB and more (large
// pictures) are mapped and given back when freed, the rest comes from the
// heap, which gives memory back only when 4 MiB or more lie free at its
// top (more than a scene load of ours leaves, little enough that the peak
// resident size of a launch stays where it was).
void SteadyAllocator() {
#if defined(__GLIBC__)
  static const bool set = [] {
    mallopt(M_MMAP_THRESHOLD, 2 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
    return true;
  }();
  (void)set;
#endif
}

}  // namespace

Engine::Engine() : Engine(Options{}) {}

Engine::Engine(Options options)
    : clock_(options.clock ? std::move(options.clock) : std::make_unique<SteadyClock>()),
      random_(std::make_unique<Random>(options.seed)),
      routines_(time_, log_) {
  SteadyAllocator();
  scenes_[kKeepAliveScene];  // the scene that is never unloaded
  scenes_[activeScene_];
  time_.realTime_ = clock_->Now();
}

Engine::~Engine() {
  // Tear the world down while the services the hooks may use still exist.
  for (auto& [id, scene] : scenes_) {
    for (auto& root : scene.roots) TearDown(*root);
    scene.roots.clear();
  }
}

// The frame, in order. Every phase below runs on the main thread.
void Engine::Tick() {
  FrameProbe* probe = probe_;  // null unless the frame graph is shown
  if (probe) probe->FrameBegan();
  inFrame_ = true;
  time_.BeginFrame(clock_->Now());
  RunSystems(Phase::Input);  // pointer and touch events reach the UI first
  if (probe) probe->PhaseEnded(FramePhase::Input);
  RunStarts();   // start hooks of behaviours enabled since the last frame
  RunUpdates();  // per-frame steps
  if (probe) probe->PhaseEnded(FramePhase::Update);
  RunFixedSteps();  // 0..n fixed steps for the game time that passed
  if (probe) probe->PhaseEnded(FramePhase::FixedSteps);
  invokes_.RunDue(time_.timeAsDouble());  // delayed calls that are due
  if (probe) probe->PhaseEnded(FramePhase::DelayedCalls);
  RunSystems(Phase::BeforeRoutines);  // physics takes in moved transforms; SDK events arrive
  // Work other threads hand back: finished transfers, background work (background.h).
  mainThread_.Drain([this](std::exception_ptr e) { ReportException(nullptr, "main-thread task", e); });
  routines_.ResumeReady();  // waits, frame waits, finished requests, SDK events
  if (probe) probe->PhaseEnded(FramePhase::Routines);
  RunSystems(Phase::Late);  // animation, tweens, audio
  EndFrame();               // destroys, then a requested scene load
  if (probe) probe->PhaseEnded(FramePhase::Late);
  inFrame_ = false;
  RunSystems(Phase::Render);
  RunSystems(Phase::Idle);  // background jobs in a build without threads (background.h)
}

void Engine::Step(double realDt) {
  Clock* clock = clock_.get();
  while (clock->wrapped()) clock = clock->wrapped();
  if (auto* manual = dynamic_cast<ManualClock*>(clock)) manual->Advance(realDt);
  Tick();
}

void Engine::RunSystems(Phase phase) {
  for (size_t i = 0; i < systems_.size(); ++i) {
    if (systems_[i].phase != phase) continue;
    auto run = systems_[i].run;  // a system may remove itself
    Guard(nullptr, "system", run);
  }
}

int Engine::AddSystem(Phase phase, std::function<void()> run) {
  systems_.push_back({nextSystemId_, phase, std::move(run)});
  return nextSystemId_++;
}

void Engine::RemoveSystem(int id) {
  std::erase_if(systems_, [id](const System& s) { return s.id == id; });
}

void Engine::ReportException(const Component* who, const char* step, std::exception_ptr error) {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::string name = who ? who->Type().name : std::string("engine");
  log_.Write("Exception in " + name + "." + step + ": " + what);
}

// ---- Behaviour lists -------------------------------------------------------

void Engine::RefreshBehaviour(Behaviour& b) {
  if (building_ > 0) return;
  bool want = b.enabled_ && !b.tornDown_ && b.gameObject().activeInHierarchy_ && b.awoken_;
  if (want == b.activeAndEnabled_) return;
  if (!want) {
    LeaveLists(b);
    return;
  }
  b.activeAndEnabled_ = true;
  Guard(&b, "OnEnable", [&b] { b.OnEnable(); });
  if (!b.activeAndEnabled_) return;  // the hook turned it off again
  if (b.started_) {
    JoinLists(b);
  } else if (!b.startQueued_) {
    b.startQueued_ = true;
    starts_.push_back(&b);
  }
}

void Engine::JoinLists(Behaviour& b) {
  const TypeInfo& t = b.Type();
  if (t.hasUpdate && b.updateIndex_ < 0) {
    b.updateIndex_ = static_cast<int32_t>(updaters_.size());
    updaters_.push_back(&b);
  }
  if (t.hasFixedUpdate && b.fixedIndex_ < 0) {
    b.fixedIndex_ = static_cast<int32_t>(fixedUpdaters_.size());
    fixedUpdaters_.push_back(&b);
  }
}

void Engine::LeaveLists(Behaviour& b) {
  b.activeAndEnabled_ = false;
  if (b.updateIndex_ >= 0) {
    updaters_[b.updateIndex_] = nullptr;
    b.updateIndex_ = -1;
    updatersDirty_ = true;
  }
  if (b.fixedIndex_ >= 0) {
    fixedUpdaters_[b.fixedIndex_] = nullptr;
    b.fixedIndex_ = -1;
    fixedDirty_ = true;
  }
  Guard(&b, "OnDisable", [&b] { b.OnDisable(); });
}

void Engine::RunStarts() {
  if (starts_.empty()) return;
  std::vector<Ref<Behaviour>> batch;
  batch.swap(starts_);
  for (auto& ref : batch) {
    Behaviour* b = ref.Get();
    if (!b) continue;
    b->startQueued_ = false;
    if (b->started_ || !b->activeAndEnabled_) continue;  // queued again when re-enabled
    b->started_ = true;
    Guard(b, "Start", [b] { b->Start(); });
    if (b->activeAndEnabled_) JoinLists(*b);
  }
}

static void Compact(std::vector<Behaviour*>& list, int32_t Behaviour::*index) {
  size_t out = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i]) continue;
    list[out] = list[i];
    list[out]->*index = static_cast<int32_t>(out);
    ++out;
  }
  list.resize(out);
}

void Engine::RunUpdates() {
  const size_t n = updaters_.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = updaters_[i];
    if (!b) continue;
    try {
      b->Update();
    } catch (...) {
      ReportException(b, "Update", std::current_exception());
    }
  }
  if (updatersDirty_) {
    Compact(updaters_, &Behaviour::updateIndex_);
    updatersDirty_ = false;
  }
}

void Engine::RunFixedSteps() {
  constexpr int kMaxStepsPerFrame = 32;
  const float frameDelta = time_.deltaTime_;
  int steps = 0;
  while (time_.fixedAccumulator_ >= time_.fixedDelta_ - 1e-7) {
    if (++steps > kMaxStepsPerFrame) {
      time_.fixedAccumulator_ = 0;
      break;
    }
    time_.fixedAccumulator_ -= time_.fixedDelta_;
    time_.inFixedStep_ = true;
    time_.deltaTime_ = time_.fixedDelta_;
    const size_t n = fixedUpdaters_.size();
    for (size_t i = 0; i < n; ++i)
      if (Behaviour* b = fixedUpdaters_[i]) Guard(b, "FixedUpdate", [b] { b->FixedUpdate(); });
    RunSystems(Phase::FixedStep);
    time_.inFixedStep_ = false;
    time_.deltaTime_ = frameDelta;
  }
  if (fixedDirty_) {
    Compact(fixedUpdaters_, &Behaviour::fixedIndex_);
    fixedDirty_ = false;
  }
}

// ---- Objects ---------------------------------------------------------------

void Engine::Register(Object& o) {
  o.engine_ = this;
  objects_.Add(o);
}

Engine::Scene& Engine::SceneById(int id) { return scenes_[id]; }

std::vector<std::unique_ptr<GameObject>>& Engine::SiblingsOf(GameObject& o) {
  return o.parent_ ? o.parent_->children_ : SceneById(o.sceneId_).roots;
}

GameObject* Engine::CreateObject(std::string name, GameObject* parent) {
  auto owned = std::make_unique<GameObject>();
  GameObject* g = owned.get();
  g->name_ = std::move(name);
  g->transform_.owner_ = g;
  Register(*g);
  g->parent_ = parent;
  g->sceneId_ = parent ? parent->sceneId_ : activeScene_;
  if (parent)
    parent->children_.push_back(std::move(owned));
  else
    scenes_[activeScene_].roots.push_back(std::move(owned));
  g->RefreshActivation();
  return g;
}

void Engine::Destroy(GameObject* object) {
  if (!object || object->destroyPending_) return;
  object->destroyPending_ = true;
  destroyQueue_.push_back(object);
}

void Engine::Destroy(Component* component) {
  if (!component || component->destroyPending_) return;
  component->destroyPending_ = true;
  destroyQueue_.push_back(component);
}

void Engine::TearDown(Component& c, bool ownerGoing) {
  if (c.Type().IsA(Behaviour::StaticType())) {
    auto& b = static_cast<Behaviour&>(c);
    if (!b.tornDown_) {
      b.tornDown_ = true;
      if (b.activeAndEnabled_) LeaveLists(b);
      if (b.awoken_) Guard(&b, "OnDestroy", [&b] { b.OnDestroy(); });
      routines_.StopAll(b);
      size_t pending = 0;
      for (auto& ic : b.invokes_) pending += ic.pending;
      b.invokes_.clear();
      if (pending) invokes_.MarkDead(pending);
    }
  }
  objects_.Remove(c);
  if (!ownerGoing) {
    auto& list = c.gameObject_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&c](const auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);  // deletes the component
  }
}

void Engine::TearDown(GameObject& o) {
  o.destroyPending_ = true;
  for (size_t i = 0; i < o.children_.size(); ++i) TearDown(*o.children_[i]);
  for (size_t i = 0; i < o.components_.size(); ++i) TearDown(*o.components_[i], true);
  o.activeInHierarchy_ = false;
  objects_.Remove(o);
}

void Engine::FlushDestroys() {
  for (size_t i = 0; i < destroyQueue_.size(); ++i) {
    Object* target = destroyQueue_[i].Get();
    if (!target) continue;
    if (auto* g = dynamic_cast<GameObject*>(target)) {
      TearDown(*g);
      auto& siblings = SiblingsOf(*g);
      auto it = std::find_if(siblings.begin(), siblings.end(), [g](const auto& p) { return p.get() == g; });
      if (it != siblings.end()) siblings.erase(it);  // deletes the subtree
    } else {
      TearDown(*static_cast<Component*>(target), false);
    }
  }
  destroyQueue_.clear();
}

void Engine::KeepAlive(GameObject* object) {
  if (!object) return;
  if (object->parent_) {
    log_.Write("KeepAlive: only a root object can be kept across scene loads (" + object->path() + ")");
    return;
  }
  if (object->sceneId_ == kKeepAliveScene) return;
  auto& roots = SceneById(object->sceneId_).roots;
  auto it = std::find_if(roots.begin(), roots.end(), [object](const auto& p) { return p.get() == object; });
  if (it == roots.end()) return;
  std::unique_ptr<GameObject> owned = std::move(*it);
  roots.erase(it);
  std::vector<GameObject*> stack{object};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    g->sceneId_ = kKeepAliveScene;
    for (auto& c : g->children_) stack.push_back(c.get());
  }
  scenes_[kKeepAliveScene].roots.push_back(std::move(owned));
}

GameObject* Engine::FindIn(const std::vector<std::unique_ptr<GameObject>>& list,
                           std::string_view name) const {
  for (auto& g : list) {
    if (!g->activeInHierarchy_) continue;
    if (g->name_ == name) return g.get();  // still there until the frame ends
    if (GameObject* found = FindIn(g->children_, name)) return found;
  }
  return nullptr;
}

GameObject* Engine::Find(std::string_view nameOrPath) const {
  if (!nameOrPath.empty() && nameOrPath.front() == '/') {
    GameObject* g = FindPath(nameOrPath);
    return g && g->activeInHierarchy_ ? g : nullptr;
  }
  for (int id : {activeScene_, kKeepAliveScene}) {
    auto it = scenes_.find(id);
    if (it == scenes_.end()) continue;
    if (GameObject* g = FindIn(it->second.roots, nameOrPath)) return g;
  }
  return nullptr;
}

GameObject* Engine::FindPath(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return nullptr;
  size_t slash = path.find('/');
  std::string_view rootName = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (int id : {activeScene_, kKeepAliveScene}) {
    auto it = scenes_.find(id);
    if (it == scenes_.end()) continue;
    for (auto& root : it->second.roots) {
      if (root->name_ != rootName) continue;
      if (GameObject* g = root->FindChild(rest)) return g;
    }
  }
  return nullptr;
}

std::vector<GameObject*> Engine::SceneRoots(int sceneId) const {
  std::vector<GameObject*> out;
  auto it = scenes_.find(sceneId);
  if (it != scenes_.end())
    for (auto& r : it->second.roots) out.push_back(r.get());
  return out;
}

std::vector<Component*> Engine::FindComponents(const TypeInfo& type, bool includeInactive) const {
  std::vector<Component*> out;
  std::vector<const GameObject*> stack;
  for (int id : {activeScene_, kKeepAliveScene}) {
    auto it = scenes_.find(id);
    if (it == scenes_.end()) continue;
    for (auto r = it->second.roots.rbegin(); r != it->second.roots.rend(); ++r) stack.push_back(r->get());
    while (!stack.empty()) {
      const GameObject* g = stack.back();
      stack.pop_back();
      if (!includeInactive && !g->activeInHierarchy_) continue;
      for (auto& c : g->components_)
        if (c->Type().IsA(type)) out.push_back(c.get());
      for (auto ch = g->children_.rbegin(); ch != g->children_.rend(); ++ch) stack.push_back(ch->get());
    }
  }
  return out;
}

// ---- Scenes ----------------------------------------------------------------

void Engine::LoadScene(std::string name) {
  for (auto& l : sceneRequestListeners_) Guard(nullptr, "scene request listener", [&] { l(name); });
  pendingScene_ = std::move(name);
}

void Engine::EndFrame() {
  FlushDestroys();
  if (pendingScene_) {
    std::string name = std::move(*pendingScene_);
    pendingScene_.reset();
    PerformSceneLoad(name);
    FlushDestroys();  // what the new scene's creation hooks destroyed goes now
  }
}

bool Engine::LoadSceneNow(std::string_view name) {
  bool loaded = PerformSceneLoad(std::string(name));
  FlushDestroys();
  return loaded;
}

bool Engine::PerformSceneLoad(const std::string& name) {
  if (!sceneProvider_) {
    log_.Write("Scene '" + name + "' cannot be loaded: no scene provider");
    return false;
  }
  std::optional<SceneProvider::Builder> build = sceneProvider_->Prepare(name);
  if (!build) {
    log_.Write("Scene '" + name + "' could not be loaded; staying in '" + activeSceneName_ + "'");
    return false;
  }
  // The old scene goes with its delayed calls and routines.
  auto old = scenes_.find(activeScene_);
  if (old != scenes_.end()) {
    for (auto& root : old->second.roots) TearDown(*root);
    scenes_.erase(old);
  }
  activeScene_ = nextSceneId_++;
  scenes_[activeScene_];
  activeSceneName_ = name;
  BeginBuild();
  try {
    (*build)(*this);
  } catch (...) {
    ReportException(nullptr, ("building scene " + name).c_str(), std::current_exception());
  }
  EndBuild(SceneRoots(activeScene_));
  for (auto& l : sceneLoadedListeners_) Guard(nullptr, "scene loaded listener", [&] { l(name); });
  return true;
}

void Engine::BeginBuild() { ++building_; }

void Engine::EndBuild(const std::vector<GameObject*>& rootsInOrder) {
  if (--building_ > 0) return;
  for (GameObject* root : rootsInOrder) {
    Ref<GameObject> ref(root);
    if (ref) root->RefreshActivation();
  }
}

}  // namespace morva
