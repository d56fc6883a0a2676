#pragma once
// One world: its objects and scenes, the clocks, delayed calls, routines,
// the main-thread queue, the random source, the log and the services the
// outer layers provide. Nothing is process-wide, so tests can build as many
// engines as they like.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/frame_probe.h"
#include "platform/core/invoke.h"
#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"
#include "platform/core/object.h"
#include "platform/core/random.h"
#include "platform/core/routine.h"
#include "platform/core/time.h"

namespace morva {

// Builds the objects of a scene. `Prepare` reads and checks the scene's data
// without touching the world; the engine calls the returned builder after it
// has torn the old scene down. No builder (nullopt) means the scene cannot
// be loaded; the old scene then stays.
class SceneProvider {
 public:
  using Builder = std::function<void(Engine&)>;
  virtual ~SceneProvider() = default;
  virtual std::optional<Builder> Prepare(std::string_view name) = 0;
};

// Where engine-layer systems hook into the frame.
enum class Phase {
  Input,           // pointer and touch events, before start hooks
  FixedStep,       // after each fixed step's FixedUpdate hooks (physics)
  BeforeRoutines,  // after delayed calls, before the main-thread queue (physics sync, SDK events)
  Late,            // animation, tweens, audio
  Render,          // after the end of the frame
  Idle,            // last: what is left of the frame (background jobs where there are no threads)
};

class Engine {
 public:
  struct Options {
    std::unique_ptr<Clock> clock;  // default: a steady clock
    uint64_t seed = 0x6d6f727661ull;
  };
  Engine();
  explicit Engine(Options options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- The frame -------------------------------------------------------
  // Runs one frame with the clock's current reading (see engine.cpp for the
  // order of its phases).
  void Tick();
  // For a manual clock: advances it by `realDt` seconds, then runs a frame.
  void Step(double realDt);
  // Tells `probe` (null: nobody) of each frame's steps (frame_probe.h); it
  // must outlive its watch.
  void SetFrameProbe(FrameProbe* probe) { probe_ = probe; }

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Clock& clock() { return *clock_; }
  Log& log() { return log_; }
  Random& random() { return *random_; }
  void SetRandom(std::unique_ptr<Random> random) { random_ = std::move(random); }
  MainThreadQueue& mainThread() { return mainThread_; }
  InvokeQueue& invokes() { return invokes_; }
  RoutineScheduler& routines() { return routines_; }
  ObjectTable& objects() { return objects_; }

  // ---- Objects ---------------------------------------------------------
  // A new active object, a root of the active scene or a child of `parent`.
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // Removes the object (with its children) or the component at the end of
  // the current frame. Until then it is still there; afterwards every
  // reference to it reads as null. Destroying twice is harmless.
  void Destroy(GameObject* object);
  void Destroy(Component* component);
  // Moves a root object into the scene that is never unloaded. A child
  // object cannot be kept alone: that logs one line and does nothing.
  void KeepAlive(GameObject* object);
  // The first active object with that name, searched depth first in the
  // active scene, then the kept-alive scene. A name starting with "/" is a
  // path from a scene root.
  GameObject* Find(std::string_view nameOrPath) const;
  // An object by path from a scene root, active or not.
  GameObject* FindPath(std::string_view path) const;
  // Every component of `type` (or a subclass) still in the world (those
  // destroyed this frame included), in hierarchy order.
  std::vector<Component*> FindComponents(const TypeInfo& type, bool includeInactive = true) const;
  template <class T>
  T* FindComponent() const {
    auto all = FindComponents(T::StaticType(), false);
    return all.empty() ? nullptr : static_cast<T*>(all.front());
  }

  // ---- Scenes ----------------------------------------------------------
  void SetSceneProvider(std::shared_ptr<SceneProvider> provider) { sceneProvider_ = std::move(provider); }
  // Loads `name` at the end of this frame (the last request wins): the old
  // scene's objects are destroyed with their delayed calls and routines,
  // then the new one is built and its creation and enable hooks run in file
  // order; start hooks run in the next frame.
  void LoadScene(std::string name);
  // Loads at once, outside any frame (start-up, tests). False when the
  // scene could not be loaded (the current one then stays).
  bool LoadSceneNow(std::string_view name);
  const std::string& activeSceneName() const { return activeSceneName_; }
  std::optional<std::string> pendingSceneLoad() const { return pendingScene_; }
  int activeSceneId() const { return activeScene_; }
  static constexpr int kKeepAliveScene = 1;
  // Root objects of a scene in order.
  std::vector<GameObject*> SceneRoots(int sceneId) const;
  // Called when the game asks for a scene load, with the scene's name.
  void OnSceneLoadRequested(std::function<void(const std::string&)> listener) {
    sceneRequestListeners_.push_back(std::move(listener));
  }
  // Called after each scene load completes, with the scene's name.
  void OnSceneLoaded(std::function<void(const std::string&)> listener) {
    sceneLoadedListeners_.push_back(std::move(listener));
  }
  // While building a scene, hooks wait; `EndBuild` runs them in order.
  void BeginBuild();
  void EndBuild(const std::vector<GameObject*>& rootsInOrder);

  // ---- Systems and services --------------------------------------------
  int AddSystem(Phase phase, std::function<void()> run);
  void RemoveSystem(int id);

  // Type-keyed services: the preference store, the device, the deployment
  // settings, the SDKs, the engine's own systems (physics, tweens, audio).
  template <class S>
  void Provide(std::shared_ptr<S> service) {
    services_[std::type_index(typeid(S))] = std::move(service);
  }
  template <class S>
  S* Service() const {
    auto it = services_.find(std::type_index(typeid(S)));
    return it == services_.end() ? nullptr : static_cast<S*>(it->second.get());
  }
  // The same service, shared (for a table that hands it on).
  template <class S>
  std::shared_ptr<S> SharedService() const {
    auto it = services_.find(std::type_index(typeid(S)));
    return it == services_.end() ? nullptr : std::static_pointer_cast<S>(it->second);
  }
  // Class-wide values of a game type (its `instance`, shared timestamps):
  // one default-constructed T per engine, made on first use, so every
  // world has its own and nothing is process-wide.
  template <class T>
  T& ClassWide() {
    if (T* existing = Service<T>()) return *existing;
    auto made = std::make_shared<T>();
    T& ref = *made;
    Provide<T>(std::move(made));
    return ref;
  }

  // Runs `fn` as a hook of `who`: an escaping exception is logged as one
  // line ("Exception in <Type>.<step>: <what>") and swallowed.
  template <class F>
  void Guard(const Component* who, const char* step, F&& fn) {
    try {
      fn();
    } catch (...) {
      ReportException(who, step, std::current_exception());
    }
  }
  void ReportException(const Component* who, const char* step, std::exception_ptr error);

  // Lists kept for the frame (used by GameObject and Behaviour).
  void RefreshBehaviour(Behaviour& b);

 private:
  friend class GameObject;
  friend class Behaviour;
  struct Scene {
    std::vector<std::unique_ptr<GameObject>> roots;
  };
  struct System {
    int id;
    Phase phase;
    std::function<void()> run;
  };

  void JoinLists(Behaviour& b);
  void LeaveLists(Behaviour& b);
  void RunSystems(Phase phase);
  void RunStarts();
  void RunUpdates();
  void RunFixedSteps();
  void EndFrame();
  void FlushDestroys();
  bool PerformSceneLoad(const std::string& name);
  void Register(Object& o);
  void TearDown(GameObject& o);
  void TearDown(Component& c, bool ownerGoing);
  Scene& SceneById(int id);
  std::vector<std::unique_ptr<GameObject>>& SiblingsOf(GameObject& o);
  GameObject* FindIn(const std::vector<std::unique_ptr<GameObject>>& list, std::string_view name) const;

  std::unique_ptr<Clock> clock_;
  Time time_;
  Log log_;
  std::unique_ptr<Random> random_;
  ObjectTable objects_;
  MainThreadQueue mainThread_;
  InvokeQueue invokes_;
  RoutineScheduler routines_;

  std::map<int, Scene> scenes_;
  int activeScene_ = 2;
  int nextSceneId_ = 3;
  std::string activeSceneName_;
  std::optional<std::string> pendingScene_;
  std::shared_ptr<SceneProvider> sceneProvider_;
  std::vector<std::function<void(const std::string&)>> sceneLoadedListeners_;
  std::vector<std::function<void(const std::string&)>> sceneRequestListeners_;
  int building_ = 0;

  std::vector<Ref<Behaviour>> starts_;
  std::vector<Behaviour*> updaters_;
  std::vector<Behaviour*> fixedUpdaters_;
  bool updatersDirty_ = false, fixedDirty_ = false;
  std::vector<Ref<Object>> destroyQueue_;
  std::vector<System> systems_;
  int nextSystemId_ = 1;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  bool inFrame_ = false;
  FrameProbe* probe_ = nullptr;
};

}  // namespace morva
