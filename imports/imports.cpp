/*
 * Resolves the outside parts the game asks for. Replace keeps the given parts as they came and
 * fills a second set of pointers, putting working defaults in four of them. Has reads the given
 * set, which is how a default is told from a real part, while the tween, physics, input and
 * pointer services are looked up in the engine on each call. The free functions find or create the
 * table registered as an engine service, and Lacks builds on Has to log an absence.
 */
#include "imports/imports.h"

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/tween/tweener.h"
#include "platform/ui/pointer_router.h"

namespace morva {

namespace {

// Answers every request at once, as a client that is not there.
class NoHttp final : public Http {
 public:
  // The result is stored before the transfer is completed, and both happen before the request is
  // handed out, so the caller receives one that is already answered.
  HttpRequest Get(std::string url) override {
    (void)url;
    auto t = std::make_shared<HttpTransfer>();
    t->result = HttpResult::NoClient();
    t->completion.Complete();
    return HttpRequest(std::move(t), {});
  }
  using Http::GetImage;  // the base answers NoClient() already
  int inFlight() const override { return 0; }
};

// Calls `make` only when `given` is null, so no default is built for a part that was supplied.
template <class T, class Make>
std::shared_ptr<T> OrStandIn(std::shared_ptr<T> given, Make make) {
  return given ? std::move(given) : make();
}

}  // namespace

std::string_view MissingPhrase(Part part) {
  switch (part) {
    case Part::Http:
      return "no HTTP client";
    case Part::Device:
      return "no Device service";
    case Part::Prefs:
      return "no preference store";
    case Part::Deployment:
      return "no deployment settings";
    case Part::Admob:
      return "no AdMob SDK service";
    case Part::SecondNetwork:
      return "no second ad network service";
    case Part::StoreReview:
      return "no store-review prompt";
    case Part::Social:
      return "no social SDK";
    case Part::Analytics:
      return "no analytics SDK";
    case Part::Tweens:
      return "no tween service";
    case Part::Physics:
      return "no physics world";
    case Part::Input:
      return "no Input service";
    case Part::PointerRouter:
      return "no pointer router";
  }
  // Reached only by a value outside the enumerators.
  return "a part is missing";
}

// engine_ must be set before Replace runs, because the in-memory preference store is built with
// the engine's log.
Imports::Imports(Engine& engine, Parts parts) : engine_(engine) { Replace(std::move(parts)); }

Imports::~Imports() = default;

void Imports::Replace(Parts parts) {
  given_ = std::move(parts);
  http_ = OrStandIn(given_.http, [] { return std::make_shared<NoHttp>(); });
  device_ = OrStandIn(given_.device, [] { return std::make_shared<Device>(); });
  prefs_ = OrStandIn(given_.prefs, [this] { return std::shared_ptr<PrefStore>(PrefStore::InMemory(log())); });
  deployment_ = OrStandIn(given_.deployment, [] { return std::make_shared<const DeploymentSettings>(); });
}

Tweener* Imports::tweens() const { return engine_.Service<Tweener>(); }
PhysicsWorld* Imports::physics() const { return engine_.Service<PhysicsWorld>(); }
Input* Imports::input() const { return engine_.Service<Input>(); }
PointerRouter* Imports::pointerRouter() const { return engine_.Service<PointerRouter>(); }

Log& Imports::log() const { return engine_.log(); }
Time& Imports::time() const { return engine_.time(); }
float Imports::now() const { return engine_.time().realtimeSinceStartup(); }

bool Imports::Has(Part part) const {
  switch (part) {
    case Part::Http:
      return given_.http != nullptr;
    case Part::Device:
      return given_.device != nullptr;
    case Part::Prefs:
      return given_.prefs != nullptr;
    case Part::Deployment:
      return given_.deployment != nullptr;
    case Part::Admob:
      return given_.admob != nullptr;
    case Part::SecondNetwork:
      return given_.second != nullptr;
    case Part::StoreReview:
      return given_.storeReview != nullptr;
    case Part::Social:
      return given_.social != nullptr;
    case Part::Analytics:
      return given_.analytics != nullptr;
    case Part::Tweens:
      return tweens() != nullptr;
    case Part::Physics:
      return physics() != nullptr;
    case Part::Input:
      return input() != nullptr;
    case Part::PointerRouter:
      return pointerRouter() != nullptr;
  }
  return false;
}

// The return value depends only on Has; the log line is the one-time part. `who` and `consequence`
// are not in the key, so a second call with other words for the same component and part stays
// silent.
bool Imports::Lacks(const Object& component, std::string_view who, Part part, std::string_view consequence) {
  if (Has(part)) return false;
  // Slot and generation together identify the component, so one that takes over a slot under
  // another generation gets its own line.
  if (said_.emplace(component.slot(), component.generation(), part).second) {
    std::string line(who);
    line += ": ";
    line += MissingPhrase(part);
    if (!consequence.empty()) {
      line += "; ";
      line += consequence;
    }
    engine_.log().Write(line);
  }
  return true;
}

Imports& ImportsOf(const Object& component) { return ImportsOf(component.engine()); }

Imports& ImportsOf(Engine& engine) {
  if (Imports* table = engine.Service<Imports>()) return *table;
  auto made = std::make_shared<Imports>(engine, Imports::Parts{});
  // Taken before the move, which empties `made` but leaves the table at the same address.
  Imports& ref = *made;
  engine.Provide<Imports>(std::move(made));
  return ref;
}

Imports& ProvideImports(Engine& engine, Imports::Parts parts) {
  // These copies must come before `parts` is moved from below, which would leave the pointers
  // null. A null part leaves the engine's current service as it is.
  if (parts.device) engine.Provide<Device>(parts.device);
  if (parts.prefs) engine.Provide<PrefStore>(parts.prefs);
  // Updating in place keeps references from ImportsOf pointing at the current table.
  if (Imports* table = engine.Service<Imports>()) {
    table->Replace(std::move(parts));
    return *table;
  }
  auto made = std::make_shared<Imports>(engine, std::move(parts));
  Imports& ref = *made;
  engine.Provide<Imports>(std::move(made));
  return ref;
}

HttpRequest FetchText(const Imports& in, std::string link) { return in.http().Get(std::move(link)); }

void PreferSceneLink(std::string& sceneLink, const std::string& deployed) {
  if (sceneLink.empty()) sceneLink = deployed;
}

}  // namespace morva
