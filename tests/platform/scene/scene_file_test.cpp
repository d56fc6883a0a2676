// Scene files: what a well-formed file builds, which files are refused (and
// that a refused file leaves the current scene alone), how values of the
// wrong shape and dangling references are reported, and how the scene
// folder names, finds and caches its files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/core/engine.h"
#include "platform/reflect/builder.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"

namespace morva::scene_test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// What the behaviours' hooks saw, in order; an engine service.
struct Trace {
  Lines lines;
  // Hands over the lines and leaves the trace empty, so each check sees only what the hooks added
  // since the previous call.
  Lines Take() {
    Lines out;
    out.swap(lines);
    return out;
  }
};

// One line of text per entry, for the failure messages of checks on the log.
std::string Joined(const Lines& lines) {
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// Gives "null" for anything ObjectToPathJson does not turn into a string, so an unset reference
// reads as "target=null" in the trace.
std::string PathOf(const Object* o) {
  Json p = ObjectToPathJson(o);
  return p.is_string() ? p.get<std::string>() : "null";
}

// A plain component: no hooks and no enabled flag.
class Plate : public Component {
  MORVA_COMPONENT(Plate, Component)
 public:
  // Scene files that list a Plate without "fields" leave this at 3.
  int weight = 3;
};

MORVA_DEFINE_COMPONENT(Plate)
void Plate::Describe(TypeBuilder<Plate>& t) { t.Field("weight", &Plate::weight); }

// A behaviour with one field of every kind the scene files fill in. Its
// hooks note what its references point at when they run.
class Lamp : public Behaviour {
  MORVA_COMPONENT(Lamp, Behaviour)
 public:
  // These defaults differ from the values that the Ward file writes for Hall's lamp (count 4,
  // intensity 0.25, lit true and so on). A field that was skipped by mistake therefore cannot pass
  // for one that was set. Keep them apart when changing either side.
  int count = 7;
  float intensity = 1.5f;
  bool lit = false;
  std::string label = "lamp";
  Vec3 offset{1, 2, 3};
  // References start out null and are written in the files as object paths. A Ref to a component
  // also takes the path of its object, and the component is then looked up on that object by type.
  Ref<GameObject> target;
  Ref<Plate> plate;
  std::vector<Ref<GameObject>> chain;

 protected:
  // Records the references as they are when Awake runs, which lets a test tell whether they were
  // resolved before or after the first hook.
  void Awake() override { Note("Awake target=" + PathOf(target.Get()) + " plate=" + PathOf(plate.Get())); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }

 private:
  // Prefixes the object's name, giving lines such as "Hall.OnEnable". Without a Trace among the
  // engine's services it does nothing, so the fixture has to provide one before a scene is loaded.
  void Note(const std::string& what) {
    if (auto* t = engine().Service<Trace>()) t->lines.push_back(name() + "." + what);
  }
};

MORVA_DEFINE_COMPONENT(Lamp)
void Lamp::Describe(TypeBuilder<Lamp>& t) {
  // The names given here are the keys a file uses under "fields". They also appear in messages as
  // "Lamp.count" and are what the tests pass to FindField, so renaming one means changing the
  // scene texts and the tables of expected problems as well.
  t.Field("count", &Lamp::count)
      .Field("intensity", &Lamp::intensity)
      .Field("lit", &Lamp::lit)
      .Field("label", &Lamp::label)
      .Field("offset", &Lamp::offset)
      .Field("target", &Lamp::target)
      .Field("plate", &Lamp::plate)
      .Field("chain", &Lamp::chain);
}

// A folder of its own under the system's temporary directory.
class TempDir {
 public:
  // The process id keeps test programs that run side by side apart, and the counter does the same
  // for fixtures within one process. Ids get reused, so a folder left behind by an earlier run may
  // already have this name; it is removed first so that no stale scene file is found.
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("morva-scene-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  // Uses the overload with an error code because a filesystem_error thrown from a destructor would
  // end the whole test program. A folder that cannot be removed is simply left.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Replaces whatever the file held before, and binary mode keeps the bytes as given. ASSERT_TRUE
// only returns from this function, so a caller carries on after a failed write, though the test is
// marked as failed.
void WriteFile(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << file;
}

// One engine on a manual clock loading from a scene folder in a temporary
// directory, with its log captured.
class SceneTest : public ::testing::Test {
 protected:
  // Component types are registered before any file is parsed, since a type name the registry does
  // not know is a fault in the file. The trace and the log sink are attached before the scene
  // provider is set, so nothing a load reports goes unseen.
  SceneTest() {
    registry.Add<Lamp>();
    registry.Add<Plate>();
    registry.Add(Behaviour::StaticType());  // known by name, but abstract
    // The members are already built at this point, so the SceneFolder was given a path that did
    // not exist yet. The directory has to be there before the first Write, because opening an
    // ofstream does not create folders.
    fs::create_directories(scenes());
    engine.Provide(trace);
    engine.log().AddSink(log);
    engine.SetSceneProvider(folder);
  }

  fs::path scenes() const { return dir.path() / "scenes"; }
  // Also used to check messages: the folder is expected to log the file's full path, just as it is
  // put together here.
  fs::path FileOf(const std::string& name) const { return scenes() / (name + ".json"); }
  void Write(const std::string& name, std::string_view text) { WriteFile(FileOf(name), text); }

  // Null means either that no object has this path or that the object lacks the component, so
  // callers assert on the result before using it.
  template <class T>
  T* At(std::string_view path) const {
    GameObject* g = engine.FindPath(path);
    return g ? g->GetComponent<T>() : nullptr;
  }

  // The order of the members matters. The initialiser of folder calls scenes(), which needs dir,
  // and it also takes the registry and the engine's log, so these three must stay declared above
  // it. Members are destroyed in reverse order, which removes the directory last.
  TempDir dir;
  ComponentRegistry registry;
  std::shared_ptr<Trace> trace = std::make_shared<Trace>();
  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  // The manual clock keeps real time out of the tests; frames happen when a test calls Step.
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  std::shared_ptr<SceneFolder> folder = std::make_shared<SceneFolder>(scenes(), registry, engine.log());
};

// ---- What a file builds ---------------------------------------------------

constexpr const char* kWard = R"({
  "name": "Ward", "comment": "two roots, references both ways",
  "objects": [
    { "name": "Hall", "tag": "Respawn", "layer": 3, "position": [1, 2, 3], "euler": [0, 90, 0],
      "scale": [2, 2, 2],
      "components": [
        { "type": "Lamp", "fields": {
            "count": 4, "intensity": 0.25, "lit": true, "label": "hall", "offset": [4, 5, 6],
            "target": "/Cellar/Door", "plate": "/Cellar/Door",
            "chain": ["/Cellar", "/Hall/Bed", null] } },
        { "type": "Plate", "fields": { "weight": 9 } } ],
      "children": [
        { "name": "Bed", "active": false, "rotation": [0, 0, 0, 2],
          "components": [ { "type": "Lamp", "enabled": false } ] } ] },
    { "name": "Cellar", "components": [ { "type": "Lamp", "enabled": false } ],
      "children": [
        { "name": "Door", "layer": 31,
          "components": [ { "type": "Lamp", "fields": { "target": "/Hall", "plate": "/Hall" } },
                          { "type": "Plate" } ] } ] }
  ] })";

TEST_F(SceneTest, FileBuildsHierarchyAndValuesAsWritten) {
  Write("Ward", kWard);
  ASSERT_TRUE(engine.LoadSceneNow("Ward"));
  EXPECT_EQ(engine.activeSceneName(), "Ward");

  // Roots are expected in the order the file lists them, and the checks below rely on that when
  // they use roots[0] as Hall.
  std::vector<GameObject*> roots = engine.SceneRoots(engine.activeSceneId());
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0]->name(), "Hall");
  EXPECT_EQ(roots[1]->name(), "Cellar");

  GameObject* hall = roots[0];
  EXPECT_EQ(hall->tag(), "Respawn");
  EXPECT_EQ(hall->layer(), 3);
  EXPECT_TRUE(hall->activeSelf());
  EXPECT_EQ(hall->transform().localPosition, (Vec3{1, 2, 3}));
  EXPECT_EQ(hall->transform().localRotation, Quat::Euler({0, 90, 0}));
  EXPECT_EQ(hall->transform().localScale, (Vec3{2, 2, 2}));
  ASSERT_EQ(hall->childCount(), 1u);

  GameObject* bed = hall->GetChild(0);
  EXPECT_EQ(bed->path(), "/Hall/Bed");
  EXPECT_FALSE(bed->activeSelf());
  EXPECT_EQ(bed->tag(), "Untagged") << "keys left out keep their defaults";
  EXPECT_EQ(bed->layer(), 0);
  // The file gives [0, 0, 0, 2], which has length 2; divided by its length it becomes [0, 0, 0,
  // 1], the identity.
  EXPECT_EQ(bed->transform().localRotation, Quat::Identity()) << "a rotation is normalised";
  ASSERT_NE(bed->GetComponent<Lamp>(), nullptr);
  EXPECT_FALSE(bed->GetComponent<Lamp>()->enabled());
  // Bed's lamp has no "fields" at all, so count is still the 7 from the class.
  EXPECT_EQ(bed->GetComponent<Lamp>()->count, 7);

  EXPECT_EQ(engine.FindPath("/Cellar/Door")->layer(), 31);
  EXPECT_FALSE(At<Lamp>("/Cellar")->enabled());

  Lamp* lamp = hall->GetComponent<Lamp>();
  ASSERT_NE(lamp, nullptr);
  EXPECT_TRUE(lamp->enabled());
  EXPECT_EQ(lamp->count, 4);
  EXPECT_FLOAT_EQ(lamp->intensity, 0.25f);
  EXPECT_TRUE(lamp->lit);
  EXPECT_EQ(lamp->label, "hall");
  EXPECT_EQ(lamp->offset, (Vec3{4, 5, 6}));
  ASSERT_NE(hall->GetComponent<Plate>(), nullptr);
  EXPECT_EQ(hall->GetComponent<Plate>()->weight, 9);

  // References: forward, backward, to a component, inside an array.
  Lamp* door = At<Lamp>("/Cellar/Door");
  ASSERT_NE(door, nullptr);
  // Door comes after Hall in the file, so this reference cannot be resolved while Hall itself is
  // being read; it has to wait until all the objects exist.
  EXPECT_EQ(lamp->target.Get(), &door->gameObject());
  EXPECT_EQ(lamp->plate.Get(), door->GetComponent<Plate>()) << "a reference to a component names its object";
  EXPECT_EQ(door->target.Get(), hall);
  EXPECT_EQ(door->plate.Get(), hall->GetComponent<Plate>());
  ASSERT_EQ(lamp->chain.size(), 3u);
  EXPECT_EQ(lamp->chain[0].Get(), engine.FindPath("/Cellar"));
  EXPECT_EQ(lamp->chain[1].Get(), bed) << "an inactive object can be referenced";
  EXPECT_EQ(lamp->chain[2].Get(), nullptr);
  // A well-formed file must not log anything. That covers the top-level "comment" key, which is
  // accepted, and the null in "chain", which is a valid way to write an empty reference.
  EXPECT_TRUE(log->Lines().empty()) << Joined(log->Lines());
}

TEST_F(SceneTest, HooksRunInFileOrderOnceTheSceneIsBuiltAndStartWaitsAFrame) {
  Write("Ward", kWard);
  ASSERT_TRUE(engine.LoadSceneNow("Ward"));
  // Hall's Awake already sees the object that comes after it in the file;
  // the inactive Bed wakes no one; Cellar's disabled lamp wakes but is not
  // enabled.
  EXPECT_EQ(trace->Take(), (Lines{"Hall.Awake target=/Cellar/Door plate=/Cellar/Door", "Hall.OnEnable",
                                  "Cellar.Awake target=null plate=null",
                                  "Door.Awake target=/Hall plate=/Hall", "Door.OnEnable"}));
  // Start belongs to the first frame after the load and only to lamps that are active and enabled,
  // so Bed and Cellar are missing here. The second Step shows that it does not run again.
  engine.Step(1.0 / 60);
  EXPECT_EQ(trace->Take(), (Lines{"Hall.Start", "Door.Start"}));
  engine.Step(1.0 / 60);
  EXPECT_TRUE(trace->Take().empty());
}

// Takes the steps of a load one by one: parse the text, open a build, create the objects, close
// the build. The scene folder is not involved, and the path given is just a label for messages, as
// no such file is written.
TEST_F(SceneTest, BuildSceneReturnsRootsAndDefersHooksToEndBuild) {
  SceneParseResult parsed = ParseSceneText(kWard, "scenes/Ward.json", registry);
  ASSERT_NE(parsed.document, nullptr) << parsed.error;
  EXPECT_TRUE(parsed.error.empty());

  // BeginBuild has to come before BuildScene, because it is what holds the hooks back. EndBuild
  // gets the new roots and runs them, by which time the references are already resolved.
  engine.BeginBuild();
  std::vector<GameObject*> roots = BuildScene(engine, *parsed.document, registry, "scenes/Ward.json");
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0]->path(), "/Hall");
  EXPECT_EQ(roots[1]->path(), "/Cellar");
  EXPECT_TRUE(trace->lines.empty()) << "no hook runs while the scene is being built";
  engine.EndBuild(roots);
  EXPECT_EQ(trace->Take().front(), "Hall.Awake target=/Cellar/Door plate=/Cellar/Door");
}

// Paths are looked up among the living objects, not only among those of the file being loaded.
// Keeper is not in the second file, yet it is still there when that file's references are
// resolved.
TEST_F(SceneTest, KeptAliveRootsCanBeReferenced) {
  Write("First", R"({"objects": [{"name": "Keeper"}]})");
  Write("Second", R"({"objects": [{"name": "Watch",
      "components": [{"type": "Lamp", "fields": {"target": "/Keeper"}}]}]})");
  ASSERT_TRUE(engine.LoadSceneNow("First"));
  GameObject* keeper = engine.FindPath("/Keeper");
  // Must come before the second load, which replaces the scene that Keeper was made in.
  engine.KeepAlive(keeper);
  ASSERT_TRUE(engine.LoadSceneNow("Second"));
  ASSERT_NE(At<Lamp>("/Watch"), nullptr);
  EXPECT_EQ(At<Lamp>("/Watch")->target.Get(), keeper);
  EXPECT_TRUE(log->Lines().empty()) << Joined(log->Lines());
}

// ---- Files that are refused -----------------------------------------------

struct BadFile {
  // Each entry is used twice: once parsed directly from its text, and once written to disk and
  // loaded through the scene folder. A new entry therefore has to hold in both tests.
  const char* what;
  const char* text;
  const char* where;    // the object path the error names ("" for the file itself)
  const char* problem;  // a fragment of the error
};

// Each file has one fault; the objects around it are fine.
const BadFile kBadFiles[] = {
    {"invalid JSON", R"({"objects": [)", "", "not valid JSON"},
    {"not an object", R"([{"name": "Canvas"}])", "", "must be a JSON object"},
    {"missing objects", R"({"name": "Menu"})", "", "needs an \"objects\" array"},
    {"unknown top-level key", R"({"objects": [], "camera": 1})", "", "unknown top-level key \"camera\""},
    {"objects not an array", R"({"objects": {"name": "Canvas"}})", "", "must be an array"},
    {"object not an object", R"({"objects": [{"name": "Canvas", "children": [3]}]})", "/Canvas/[0]",
     "must be a JSON object"},
    {"object without name",
     R"({"objects": [{"name": "Canvas"}, {"name": "Hud", "children": [{"layer": 5}]}]})", "/Hud/[0]",
     "non-empty \"name\""},
    {"empty name", R"({"objects": [{"name": ""}]})", "/[0]", "non-empty \"name\""},
    {"name not a string", R"({"objects": [{"name": 4}]})", "/[0]", "non-empty \"name\""},
    {"name with a slash", R"({"objects": [{"name": "Canvas", "children": [{"name": "Pause/Menu"}]}]})",
     "/Canvas/[0]", "cannot contain '/'"},
    {"unknown key", R"({"objects": [{"name": "Canvas", "children": [{"name": "Pause", "colour": 1}]}]})",
     "/Canvas/Pause", "unknown key \"colour\""},
    {"layer above 31", R"({"objects": [{"name": "Canvas", "children": [{"name": "Pause", "layer": 32}]}]})",
     "/Canvas/Pause", "\"layer\" must be an integer from 0 to 31"},
    {"negative layer", R"({"objects": [{"name": "Canvas", "children": [{"name": "Pause", "layer": -1}]}]})",
     "/Canvas/Pause", "\"layer\""},
    {"layer past 32 bits",
     R"({"objects": [{"name": "Canvas", "children": [{"name": "Pause", "layer": 4294967296}]}]})",
     "/Canvas/Pause", "\"layer\""},
    {"fractional layer",
     R"({"objects": [{"name": "Canvas", "children": [{"name": "Pause", "layer": 1.5}]}]})", "/Canvas/Pause",
     "\"layer\""},
    {"layer as text", R"({"objects": [{"name": "Canvas", "children": [{"name": "Pause", "layer": "UI"}]}]})",
     "/Canvas/Pause", "\"layer\""},
    {"active not a bool", R"({"objects": [{"name": "Canvas", "active": 1}]})", "/Canvas", "\"active\""},
    {"tag not a string", R"({"objects": [{"name": "Canvas", "tag": null}]})", "/Canvas", "\"tag\""},
    {"position of 2 numbers",
     R"({"objects": [{"name": "Canvas", "children": [{"name": "Pause", "position": [1, 2]}]}]})",
     "/Canvas/Pause", "\"position\" must be an array of 3 numbers"},
    {"scale with text", R"({"objects": [{"name": "Canvas", "scale": [1, "2", 3]}]})", "/Canvas", "\"scale\""},
    {"euler not an array", R"({"objects": [{"name": "Canvas", "euler": 90}]})", "/Canvas", "\"euler\""},
    {"rotation of 3 numbers", R"({"objects": [{"name": "Canvas", "rotation": [0, 0, 1]}]})", "/Canvas",
     "\"rotation\""},
    {"children not an array", R"({"objects": [{"name": "Canvas", "children": {"name": "Pause"}}]})",
     "/Canvas", "must be an array"},
    {"components not an array", R"({"objects": [{"name": "Canvas", "components": {"type": "Lamp"}}]})",
     "/Canvas", "\"components\" must be an array"},
    {"component not an object", R"({"objects": [{"name": "Canvas", "components": ["Lamp"]}]})", "/Canvas",
     "a component entry must be a JSON object"},
    {"component without type", R"({"objects": [{"name": "Canvas", "components": [{"fields": {}}]}]})",
     "/Canvas", "needs a \"type\""},
    {"unknown component type",
     R"({"objects": [{"name": "Canvas", "children": [{"name": "Pause", "components": [{"type": "Lantern"}]}]}]})",
     "/Canvas/Pause", "unknown component type \"Lantern\""},
    {"abstract component type", R"({"objects": [{"name": "Canvas", "components": [{"type": "Behaviour"}]}]})",
     "/Canvas", "cannot be created"},
    {"unknown field",
     R"({"objects": [{"name": "Canvas", "children": [{"name": "Pause",
        "components": [{"type": "Lamp", "fields": {"count": 1, "brightness": 2}}]}]}]})",
     "/Canvas/Pause", "Lamp has no field \"brightness\""},
    {"fields not an object",
     R"({"objects": [{"name": "Canvas", "components": [{"type": "Lamp", "fields": [1]}]}]})", "/Canvas",
     "\"fields\" must be an object"},
    {"enabled on a non-behaviour",
     R"({"objects": [{"name": "Canvas", "components": [{"type": "Plate", "enabled": true}]}]})", "/Canvas",
     "Plate has no enabled flag"},
    {"enabled not a bool",
     R"({"objects": [{"name": "Canvas", "components": [{"type": "Lamp", "enabled": "no"}]}]})", "/Canvas",
     "\"enabled\" must be true or false"},
    {"unknown component key",
     R"({"objects": [{"name": "Canvas", "components": [{"type": "Lamp", "order": 1}]}]})", "/Canvas",
     "unknown key \"order\""},
    {"fault in a later, deeper object",
     R"({"objects": [{"name": "Canvas", "children": [{"name": "Title"},
        {"name": "Pause", "children": [{"name": "Resume", "layer": 99}]}]}]})",
     "/Canvas/Pause/Resume", "\"layer\""},
};

// In the object paths, a number in brackets stands in for a name that is missing or cannot be
// used. It is the position among the siblings, counted from 0: "/Hud/[0]" is the first child of
// Hud.
TEST_F(SceneTest, FaultyFilesAreErrorsNamingFileAndObjectPath) {
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.what);
    SceneParseResult r = ParseSceneText(bad.text, "scenes/Bad.json", registry);
    EXPECT_EQ(r.document, nullptr);
    // For a fault in Hud's unnamed child this gives "scenes/Bad.json: /Hud/[0]: ", and for a fault
    // of the file itself only "scenes/Bad.json: ".
    std::string prefix = std::string("scenes/Bad.json: ") + (*bad.where ? std::string(bad.where) + ": " : "");
    // rfind with position 0 can match only at the very start, so this tests that the message
    // begins with the prefix.
    EXPECT_EQ(r.error.rfind(prefix, 0), 0u) << r.error;
    EXPECT_NE(r.error.find(bad.problem), std::string::npos) << r.error;
  }
}

// Which fault a file with several is reported for, and the keys whose place
// in the file does not matter: the objects are walked depth first with each
// object's keys in sorted order, whatever order the file writes them in, and
// the JSON must be valid before anything else is looked at.
TEST_F(SceneTest, FirstFaultInKeyOrderIsReportedWhateverTheFileOrder) {
  struct Case {
    const char* what;
    const char* text;
    const char* error;  // the whole message after "scenes/Bad.json: "
  };
  // Some orders worked through: "children" sorts before "layer", so P's layer of 99 is passed over
  // and A's tag is reported. "axis" sorts before "fields", so it wins over the unknown "glow". Two
  // things come ahead of the sorted walk: an object's name, which is needed for the path, and a
  // component's type, which is needed to look up its fields. Unknown top-level keys are also
  // reported before any object, which is why "zzz" wins although "objects" sorts first.
  const Case cases[] = {
      {"name after the children", R"({"objects": [{"children": [{"name": "A", "layer": 40}], "name": "P"}]})",
       "/P/A: \"layer\" must be an integer from 0 to 31"},
      {"children sort before layer",
       R"({"objects": [{"name": "P", "layer": 99, "children": [{"name": "A", "tag": 1}]}]})",
       "/P/A: \"tag\" must be a string"},
      {"components sort before euler",
       R"({"objects": [{"name": "P", "euler": 1, "components": [{"type": "Lantern"}]}]})",
       "/P: unknown component type \"Lantern\""},
      {"the name comes before every key", R"({"objects": [{"layer": 99, "name": "a/b"}]})",
       "/[0]: object names cannot contain '/'"},
      {"type after the fields",
       R"({"objects": [{"name": "P", "components": [{"fields": {"glow": 1}, "type": "Lamp"}]}]})",
       "/P: Lamp has no field \"glow\""},
      {"an unknown component key sorting before fields",
       R"({"objects": [{"name": "P", "components": [{"type": "Lamp", "fields": {"glow": 1}, "axis": 0}]}]})",
       "/P: Lamp: unknown key \"axis\""},
      {"an unknown top-level key after a faulty object",
       R"({"objects": [{"name": "P", "layer": 99}], "zzz": 1})", "unknown top-level key \"zzz\""},
      {"a key given twice counts with its last value",
       R"({"objects": [{"name": "P", "layer": 3, "layer": 99}]})",
       "/P: \"layer\" must be an integer from 0 to 31"},
      {"an escaped, non-ASCII name",
       R"({"objects": [{"name": "Caf\u00e9", "children": [{"name": "Z", "scale": [1]}]}]})",
       "/Café/Z: \"scale\" must be an array of 3 numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneParseResult r = ParseSceneText(c.text, "scenes/Bad.json", registry);
    EXPECT_EQ(r.document, nullptr);
    // Compares the whole message, not a fragment, so a change of wording in the parser has to be
    // made here too.
    EXPECT_EQ(r.error, std::string("scenes/Bad.json: ") + c.error);
  }
  // Invalid JSON is reported as such even after an earlier fault.
  SceneParseResult r =
      ParseSceneText(R"({"objects": [{"name": "P", "layer": 99}], )", "scenes/Bad.json", registry);
  // The layer of 99 comes first in the text, but the missing end of the file is what gets
  // reported. The text in parentheses is left open, so the check does not depend on its wording.
  EXPECT_EQ(r.error.rfind("scenes/Bad.json: not valid JSON (", 0), 0u) << r.error;
}

// For a key given twice, the last value replaces the earlier one completely. The layer of 99 is
// out of range but is never judged, as 4 follows it, and the two "components" arrays are not
// merged, so the Plate of the first is not created.
TEST_F(SceneTest, KeysGivenTwiceAndEscapesLoadAsAJsonObjectHoldsThem) {
  Write("Twice", R"({"objects": [
      {"name": "Old", "layer": 99, "name": "Caf\u00e9", "layer": 4, "tag": "a\"b\\c",
       "components": [{"type": "Plate"}],
       "components": [{"fields": {"label": "\u00fcber\n", "count": 1, "count": 2}, "type": "Lamp"}]}]})");
  ASSERT_TRUE(engine.LoadSceneNow("Twice")) << Joined(log->Lines());
  EXPECT_TRUE(log->Lines().empty()) << Joined(log->Lines());
  GameObject* g = engine.FindPath("/Café");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->layer(), 4);
  EXPECT_EQ(g->tag(), "a\"b\\c");
  EXPECT_EQ(g->GetComponent<Plate>(), nullptr) << "the last \"components\" counts";
  ASSERT_NE(g->GetComponent<Lamp>(), nullptr);
  EXPECT_EQ(g->GetComponent<Lamp>()->count, 2);
  // This literal is not raw: here the compiler turns the same escapes into the letter and the line
  // break that the parser should have produced.
  EXPECT_EQ(g->GetComponent<Lamp>()->label, "\u00fcber\n");
}

TEST_F(SceneTest, FaultyFileIsNotLoadedAndTheCurrentSceneStays) {
  Write("Good", R"({"objects": [{"name": "Keep", "components": [{"type": "Lamp"}]}]})");
  ASSERT_TRUE(engine.LoadSceneNow("Good"));
  // Lets the Start hook of Keep's lamp run and then empties the trace. Any line found at the end
  // of the test must then come from one of the refused loads.
  engine.Step(1.0 / 60);
  trace->Take();
  // The id is compared along with the name, to notice a scene that was replaced by another under
  // the same name.
  const int sceneId = engine.activeSceneId();

  int n = 0;
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.what);
    // A new name for each case means a file the folder has not seen before, so no result kept from
    // an earlier case can take part.
    const std::string name = "Bad" + std::to_string(n++);
    Write(name, bad.text);

    log->Clear();
    // Prepare is called on its own first, and its log is checked before LoadSceneNow runs, so the
    // single line counted belongs to one attempt.
    EXPECT_FALSE(folder->Prepare(name).has_value());
    ASSERT_EQ(log->Lines().size(), 1u) << Joined(log->Lines());
    const std::string& line = log->Lines()[0];
    EXPECT_NE(line.find(FileOf(name).string()), std::string::npos) << line;
    // For a fault of the file itself this is an empty string, which find matches everywhere; the
    // check then says nothing.
    EXPECT_NE(line.find(bad.where), std::string::npos) << line;
    EXPECT_NE(line.find(bad.problem), std::string::npos) << line;

    EXPECT_FALSE(engine.LoadSceneNow(name));
    EXPECT_EQ(engine.activeSceneName(), "Good");
    EXPECT_EQ(engine.activeSceneId(), sceneId);
    ASSERT_NE(At<Lamp>("/Keep"), nullptr);
    EXPECT_TRUE(At<Lamp>("/Keep")->isActiveAndEnabled());
  }
  EXPECT_TRUE(trace->Take().empty()) << "the current scene's objects were neither torn down nor rebuilt";
}

// ---- Values that do not fit -------------------------------------------------

struct WrongValue {
  const char* field;
  // JSON text that is pasted into a scene as it stands, so a string needs its own quotes, as in
  // R"("many")".
  const char* value;
  const char* problem;
};

// These values are valid JSON of the wrong shape for their field. Unlike the faults in kBadFiles
// they do not stop the load; they cost one log line and leave one field unset. Each problem text
// is a fragment of that line.
const WrongValue kWrongValues[] = {
    {"count", R"("many")", "expected a number"},
    {"count", "2.5", "expected an integer"},
    {"intensity", "true", "expected a number"},
    {"lit", "1", "expected true or false"},
    {"label", "5", "expected a string"},
    {"offset", "[1, 2]", "expected an array of 3 numbers"},
    {"offset", R"([1, "y", 3])", "expected numbers"},
    {"target", "7", "expected an object path or null"},
    {"plate", "[\"/Hall\"]", "expected an object path or null"},
    {"chain", R"("/Hall")", "expected an array"},
};

TEST_F(SceneTest, WrongShapeIsLoggedOnceAndTheFieldKeepsItsDefault) {
  int n = 0;
  for (const WrongValue& wrong : kWrongValues) {
    SCOPED_TRACE(std::string(wrong.field) + " = " + wrong.value);
    const std::string name = "Odd" + std::to_string(n++);
    // A second field of the same component is written next to the wrong one, to show that it still
    // gets its value. That is "label", except when "label" is itself the wrong field; then "count"
    // with 12 takes its place.
    const std::string witness = std::string(wrong.field) == "label" ? "count" : "label";
    const std::string witnessValue = witness == "label" ? R"("kept")" : "12";
    // For the first entry the fields come out as "count": "many", "label": "kept". Plain supplies
    // a lamp with untouched defaults to compare with, and After shows that loading goes on past
    // the wrong value.
    Write(name, R"({"objects": [
        {"name": "Plain", "components": [{"type": "Lamp"}]},
        {"name": "Hall", "children": [{"name": "Lamp", "components": [{"type": "Lamp", "fields": {
            ")" + std::string(wrong.field) +
                    R"(": )" + wrong.value + R"(, ")" + witness + R"(": )" + witnessValue + R"(}}]}]},
        {"name": "After", "components": [{"type": "Lamp", "fields": {"count": 42}}]}]})");
    log->Clear();
    // The load must succeed even though something is logged, which is the difference from a faulty
    // file.
    ASSERT_TRUE(engine.LoadSceneNow(name)) << Joined(log->Lines());

    ASSERT_EQ(log->Lines().size(), 1u) << Joined(log->Lines());
    const std::string& line = log->Lines()[0];
    EXPECT_NE(line.find(FileOf(name).string()), std::string::npos) << line;
    EXPECT_NE(line.find("/Hall/Lamp"), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("Lamp.") + wrong.field), std::string::npos) << line;
    EXPECT_NE(line.find(wrong.problem), std::string::npos) << line;

    Lamp* odd = At<Lamp>("/Hall/Lamp");
    Lamp* plain = At<Lamp>("/Plain");
    ASSERT_NE(odd, nullptr);
    ASSERT_NE(plain, nullptr);
    // Reads the field through its reflected description, so one comparison serves every field
    // type. The default is taken from Plain's lamp in the same scene, and the table does not have
    // to repeat it.
    const FieldInfo* field = Lamp::StaticType().FindField(wrong.field);
    EXPECT_EQ(field->get(*odd), field->get(*plain)) << "the field keeps its default";
    EXPECT_EQ(Lamp::StaticType().FindField(witness)->get(*odd), Json::parse(witnessValue))
        << "the component's other fields are set";
    ASSERT_NE(At<Lamp>("/After"), nullptr);
    EXPECT_EQ(At<Lamp>("/After")->count, 42) << "the rest of the scene loads";
  }
}

TEST_F(SceneTest, UnresolvedReferenceIsLoggedOnceAtLoadAndStaysNull) {
  struct Case {
    const char* fields;
    const char* problem;
  };
  // The first two name objects that do not exist. In the third the object is there but has no
  // Plate, which gets a message of its own. The last has one bad entry between two good ones.
  const Case cases[] = {
      {R"("target": "/Nowhere")", "no object at /Nowhere"},
      {R"("target": "/Hall/Missing")", "no object at /Hall/Missing"},
      {R"("plate": "/Hall/Bare")", "object /Hall/Bare has no Plate"},
      {R"("chain": ["/Hall", "/Gone", "/Hall/Bare"])", "no object at /Gone"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    const std::string name = "Dangling" + std::to_string(n++);
    Write(name, R"({"objects": [{"name": "Hall", "children": [
        {"name": "Bare"},
        {"name": "Lamp", "components": [{"type": "Lamp", "fields": {)" +
                    std::string(c.fields) + R"(, "count": 5}}]}]}]})");
    log->Clear();
    ASSERT_TRUE(engine.LoadSceneNow(name));
    // The one line must name the file, the object that holds the reference and the path that was
    // not found, so that the place can be found from the log alone.
    ASSERT_EQ(log->Lines().size(), 1u) << Joined(log->Lines());
    const std::string& line = log->Lines()[0];
    EXPECT_NE(line.find(FileOf(name).string()), std::string::npos) << line;
    EXPECT_NE(line.find("/Hall/Lamp"), std::string::npos) << line;
    EXPECT_NE(line.find(c.problem), std::string::npos) << line;

    Lamp* lamp = At<Lamp>("/Hall/Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->count, 5);
    // Holds in all the cases: the field is either the one that failed to resolve or was not
    // written at all.
    EXPECT_EQ(lamp->target.Get(), nullptr);
    EXPECT_EQ(lamp->plate.Get(), nullptr);
    // Only the last case fills the array. The failed entry stays in place as null, so "/Hall/Bare"
    // is still at index 2 and does not move up to 1.
    if (!lamp->chain.empty()) {
      ASSERT_EQ(lamp->chain.size(), 3u) << "an array keeps its length";
      EXPECT_EQ(lamp->chain[0].Get(), engine.FindPath("/Hall"));
      EXPECT_EQ(lamp->chain[1].Get(), nullptr);
      EXPECT_EQ(lamp->chain[2].Get(), engine.FindPath("/Hall/Bare"));
    }

    // Two frames are run so that Start and whatever follows the load get their chance to report
    // the same reference again.
    engine.Step(1.0 / 60);
    engine.Step(1.0 / 60);
    EXPECT_EQ(log->Lines().size(), 1u) << "nothing more is logged after the load";
  }
}

// ---- The scene folder -------------------------------------------------------

TEST_F(SceneTest, NamesThatLeaveTheFolderAreRefused) {
  // This file lies one level above the scene folder, and Inner below it. Both are well-formed and
  // really exist, so "../Outside" and "sub/Inner" must be refused for the name itself and not
  // because nothing was found.
  WriteFile(dir.path() / "Outside.json", R"({"objects": [{"name": "Escaped"}]})");
  fs::create_directories(scenes() / "sub");
  WriteFile(scenes() / "sub" / "Inner.json", R"({"objects": [{"name": "Escaped"}]})");
  Write("Home", R"({"objects": [{"name": "Home"}]})");
  ASSERT_TRUE(engine.LoadSceneNow("Home"));
  // An absolute path matters because std::filesystem drops the left side when one is appended to a
  // folder. The backslash is refused as well, although POSIX treats it as an ordinary character,
  // and so is ".." in the middle of a name.
  for (const char* name : {"", "..", "../Outside", "sub/Inner", "sub\\Inner", "/tmp/Outside", "a..b"}) {
    SCOPED_TRACE(name);
    log->Clear();
    EXPECT_FALSE(folder->Prepare(name).has_value());
    ASSERT_EQ(log->Lines().size(), 1u) << Joined(log->Lines());
    EXPECT_NE(log->Lines()[0].find("is not a scene name"), std::string::npos) << log->Lines()[0];
    EXPECT_FALSE(engine.LoadSceneNow(name));
    EXPECT_EQ(engine.activeSceneName(), "Home");
    // No object called Escaped may appear, which would be the sign that one of the two files
    // outside was loaded after all.
    EXPECT_EQ(engine.FindPath("/Escaped"), nullptr);
  }
}

// A file that is not there has its own message, different from that for a name that is refused,
// and it gives the full path that was tried.
TEST_F(SceneTest, MissingFileIsOneLogLine) {
  log->Clear();
  EXPECT_FALSE(folder->Prepare("Attic").has_value());
  ASSERT_EQ(log->Lines().size(), 1u) << Joined(log->Lines());
  EXPECT_NE(log->Lines()[0].find(FileOf("Attic").string()), std::string::npos) << log->Lines()[0];
  EXPECT_NE(log->Lines()[0].find("no such scene file"), std::string::npos) << log->Lines()[0];
}

TEST_F(SceneTest, ChangedFileIsReadAgain) {
  const fs::path file = FileOf("Ward");
  Write("Ward", R"({"objects": [{"name": "One"}]})");
  ASSERT_TRUE(engine.LoadSceneNow("Ward"));
  EXPECT_NE(engine.FindPath("/One"), nullptr);
  // Kept as the base for the times set below. Setting them by hand makes the test independent of
  // the clock and of how finely the file system stores times, since two quick writes could
  // otherwise get the same one.
  const fs::file_time_type first = fs::last_write_time(file);

  // New content under the same modification time: the kept copy is used.
  Write("Ward", R"({"objects": [{"name": "Two"}]})");
  // Writing has just changed the modification time, so it is put back. One and Two are equally
  // long, so the file's size is the same as well, and nothing here tells what a change of size
  // alone would do.
  fs::last_write_time(file, first);
  ASSERT_TRUE(engine.LoadSceneNow("Ward"));
  EXPECT_NE(engine.FindPath("/One"), nullptr);
  EXPECT_EQ(engine.FindPath("/Two"), nullptr);

  // The same content with a new time is read again.
  fs::last_write_time(file, first + std::chrono::seconds(2));
  ASSERT_TRUE(engine.LoadSceneNow("Ward"));
  EXPECT_EQ(engine.FindPath("/One"), nullptr);
  EXPECT_NE(engine.FindPath("/Two"), nullptr);

  // A file spoiled after it was read is refused, not served from the cache.
  Write("Ward", R"({"objects": [{"name": "Three", "layer": 40}]})");
  // The time has to move on again, or the folder would go on using the copy with Two and never see
  // the fault.
  fs::last_write_time(file, first + std::chrono::seconds(4));
  log->Clear();
  EXPECT_FALSE(folder->Prepare("Ward").has_value());
  EXPECT_EQ(log->Count("/Three: \"layer\""), 1u) << Joined(log->Lines());
  // The result is not checked here; what counts is the state of the scene afterwards.
  engine.LoadSceneNow("Ward");
  EXPECT_NE(engine.FindPath("/Two"), nullptr) << "the scene that was loaded stays";
  EXPECT_EQ(engine.FindPath("/Three"), nullptr);
}

// Files a hostile or careless hand can put where a scene belongs: each is
// one log line, before anything reads it without end or walks it by
// recursion, and the scene that was loaded stays.
TEST_F(SceneTest, FoldersDevicesHugeFilesAndDeepNestingAreOneLogLineEach) {
  Write("Home", R"({"objects": [{"name": "Home"}]})");
  ASSERT_TRUE(engine.LoadSceneNow("Home"));
  // Every child opens an object and an array, so it adds two levels of JSON nesting, on top of two
  // for the file itself. A depth of 5000 is thus 10002 levels.
  auto nestedChildren = [](int depth) {
    std::string text = R"({"objects": [)";
    for (int i = 0; i < depth; ++i) text += R"({"name": "c", "children": [)";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}";
  };
  // Puts the nesting inside the value of a known field, where no child objects are involved. The
  // label would be of the wrong shape too, but the depth has to be noticed first and the file
  // refused.
  auto deepField = [](int depth) {
    return R"({"objects": [{"name": "L", "components": [{"type": "Lamp", "fields": {"label": )" +
           std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']') +
           "}}]}]}";
  };
  struct Case {
    const char* what;
    // Creates the entry at the path it is given. A function is needed because not every case is a
    // text: one makes a directory and one a link to a device.
    std::function<void(const fs::path&)> make;
    const char* problem;
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& f) { fs::create_directories(f); }, "is not a regular file"},
      {"a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "is not a regular file"},
      {"over 16 MiB",
       [](const fs::path& f) {
         // Fills up with spaces to exactly 16 << 20 = 16777216 bytes, and the closing quote and
         // brace then take the file two bytes over the limit. The text is valid JSON, so its size
         // is the only reason to refuse it.
         std::string text = R"({"objects": [], "comment": ")";
         text += std::string((16u << 20) - text.size(), ' ') + "\"}";
         WriteFile(f, text);
       },
       "is larger than 16 MiB"},
      {"children 5000 deep", [&](const fs::path& f) { WriteFile(f, nestedChildren(5000)); },
       "nested deeper than 256 levels"},
      {"a field value 20000 deep", [&](const fs::path& f) { WriteFile(f, deepField(20000)); },
       "nested deeper than 256 levels"},
      // The plain reader hands these to nlohmann's, which must stop as well.
      {"a deep value with a unicode escape",
       [&](const fs::path& f) {
         // The 300 arrays sit under "comment", a key that is accepted, so only their depth is at
         // fault. The escape stands before them and is therefore met first.
         WriteFile(f, R"({"objects": [{"name": "\u00e9"}], "comment": )" + std::string(300, '[') +
                          std::string(300, ']') + "}");
       },
       "nested deeper than 256 levels"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Hostile" + std::to_string(n++);
    c.make(FileOf(name));
    log->Clear();
    // Prepare returning at all is part of the check, since reading the device would never reach an
    // end.
    EXPECT_FALSE(folder->Prepare(name).has_value());
    ASSERT_EQ(log->Lines().size(), 1u) << Joined(log->Lines());
    EXPECT_NE(log->Lines()[0].find(FileOf(name).string()), std::string::npos) << log->Lines()[0];
    EXPECT_NE(log->Lines()[0].find(c.problem), std::string::npos) << log->Lines()[0];
    // Loading goes through the same folder and must fail in the same way, leaving Home as the
    // active scene.
    EXPECT_FALSE(engine.LoadSceneNow(name));
    EXPECT_EQ(engine.activeSceneName(), "Home");
  }
  // Nesting up to the limit still loads: 120 levels of children.
  Write("Deep", nestedChildren(120));
  log->Clear();
  EXPECT_TRUE(engine.LoadSceneNow("Deep")) << Joined(log->Lines());
}

// Calls the parser directly, without the folder and its checks on names and file kinds. A file
// that cannot be read comes back as a null document with an error that names it, in the same form
// as a fault in the text.
TEST_F(SceneTest, ParseSceneFileReportsAnUnreadableFile) {
  SceneParseResult r = ParseSceneFile(dir.path() / "absent.json", registry);
  EXPECT_EQ(r.document, nullptr);
  EXPECT_NE(r.error.find("absent.json"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace morva::scene_test
