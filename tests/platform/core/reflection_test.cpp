// Type tables: fields and operations by name, their JSON conversions and
// what a table says about a behaviour's per-frame steps.
#include "tests/platform/core/core_test_support.h"

namespace morva::core_test {
namespace {

using Lines = std::vector<std::string>;

// In JSON a mood is its number: 2 is read as Panic, while the string "Panic" is refused as a wrong
// shape.
enum class Mood { Calm = 0, Uneasy = 1, Panic = 2 };

// Has no fields of its own; it serves as the component that a Ref<Widget> must find on the object
// named by a path.
class Widget : public Behaviour {
  MORVA_COMPONENT(Widget, Behaviour)
};
MORVA_DEFINE_COMPONENT(Widget)
void Widget::Describe(TypeBuilder<Widget>&) {}

// Holds the different kinds of field that the conversions have to handle: numbers, text, an enum,
// vectors, lists, maps and references. A field added here changes the count expected in the test
// of derived types.
class Gadget : public Behaviour {
  MORVA_COMPONENT(Gadget, Behaviour)
 public:
  int count = 0;
  float speed = 0;
  bool armed = false;
  std::string label;
  Mood mood = Mood::Calm;
  Vec3 offset;
  Color tint;
  std::vector<int> codes;
  std::map<std::string, int> scores;
  // JSON object keys are strings, so the whole-number keys are written as text: "-1" is read as
  // -1, and "front" is refused.
  std::map<int, bool> doors;
  // References are stored in JSON as the path of an object, with null for an empty one. For a
  // component reference the path still names the object, and the component is then looked up on
  // it.
  Ref<GameObject> target;
  Ref<Widget> widget;
  std::vector<Ref<GameObject>> waypoints;

  int Add(int a, int b) { return a + b; }
  void Relabel(std::string text, int times) {
    label.clear();
    for (int i = 0; i < times; ++i) label += text;
  }
  void Arm() { armed = true; }
};
MORVA_DEFINE_COMPONENT(Gadget)
void Gadget::Describe(TypeBuilder<Gadget>& t) {
  // The strings are the names used for lookup, and the order of these calls is the order in which
  // the fields are listed, which the test of derived types relies on when it expects count right
  // after the inherited field.
  t.Field("count", &Gadget::count)
      .Field("speed", &Gadget::speed)
      .Field("armed", &Gadget::armed)
      .Field("label", &Gadget::label)
      .Field("mood", &Gadget::mood)
      .Field("offset", &Gadget::offset)
      .Field("tint", &Gadget::tint)
      .Field("codes", &Gadget::codes)
      .Field("scores", &Gadget::scores)
      .Field("doors", &Gadget::doors)
      .Field("target", &Gadget::target)
      .Field("widget", &Gadget::widget)
      .Field("waypoints", &Gadget::waypoints)
      .Method("Add", &Gadget::Add)
      .Method("Relabel", &Gadget::Relabel)
      .Method("Arm", &Gadget::Arm);
}

class TunedGadget : public Gadget {
  MORVA_COMPONENT(TunedGadget, Gadget)
 public:
  float gain = 1;
};
// The table adds only its own field; the inherited ones are reached through the table of Gadget.
MORVA_DEFINE_COMPONENT(TunedGadget)
void TunedGadget::Describe(TypeBuilder<TunedGadget>& t) { t.Field("gain", &TunedGadget::gain); }

// Per-frame steps in a table: only what a type overrides (or inherits).
class OnlyFixed : public Behaviour {
  MORVA_COMPONENT(OnlyFixed, Behaviour)
 protected:
  // An empty body is enough: what counts for the table is that the method is overridden, not what
  // it does.
  void FixedUpdate() override {}
};
MORVA_DEFINE_COMPONENT(OnlyFixed)
void OnlyFixed::Describe(TypeBuilder<OnlyFixed>&) {}

// Overrides nothing itself, so both steps must be recognised through Recorder.
class InheritsSteps : public Recorder {
  MORVA_COMPONENT(InheritsSteps, Recorder)
};
MORVA_DEFINE_COMPONENT(InheritsSteps)
void InheritsSteps::Describe(TypeBuilder<InheritsSteps>&) {}

// A type that refers to its own kind (a chain of lamps, say).
class Linked : public Behaviour {
  MORVA_COMPONENT(Linked, Behaviour)
 public:
  // The class is still incomplete at this point, so Ref must be usable with a type whose
  // definition has not ended.
  Ref<Linked> next;
};
MORVA_DEFINE_COMPONENT(Linked)
void Linked::Describe(TypeBuilder<Linked>& t) { t.Field("next", &Linked::next); }

class CoreReflection : public CoreTest {
 protected:
  CoreReflection() {
    GameObject* t = engine.CreateObject("Target");
    t->AddComponent<Widget>();
    // Other is given no Widget, so that a path can lead to an existing object and still fail as a
    // component reference. Its Child provides a path of two levels.
    engine.CreateObject("Child", engine.CreateObject("Other"));
    gadget = Spawn<Gadget>("Gadget");
    // The engine is what paths are resolved against, and refused values add their messages to the
    // list. Both are pointers into the fixture, so they stay valid for the whole test.
    ctx.engine = &engine;
    ctx.problems = &problems;
  }

  // The name must be one that Gadget or a base describes, as the result is dereferenced right
  // after the check. EXPECT is used because ASSERT cannot stand in a function that returns a
  // value.
  const FieldInfo& Field(std::string_view name) const {
    const FieldInfo* f = Gadget::StaticType().FindField(name);
    EXPECT_NE(f, nullptr) << name;
    return *f;
  }
  Json Get(std::string_view name) const { return Field(name).get(*gadget); }
  void Set(std::string_view name, const Json& value) { Field(name).set(*gadget, value, ctx); }

  Gadget* gadget = nullptr;
  std::vector<std::string> problems;
  FieldContext ctx;
};

TEST_F(CoreReflection, FieldsRoundTripThroughJson) {
  struct Case {
    const char* field;
    const char* json;
  };
  // The cases run on one gadget, so the second value for codes shows that a list is replaced and
  // not extended, and null shows that a reference is cleared. The fractions are all exact in a
  // float; a value such as 0.1 would come back slightly changed and fail the comparison.
  for (auto c : {
           Case{"count", "-42"},
           Case{"speed", "2.5"},
           Case{"armed", "true"},
           Case{"label", R"("front door")"},
           Case{"mood", "2"},
           Case{"offset", "[1.0, -2.0, 3.5]"},
           Case{"tint", "[0.25, 0.5, 0.75, 1.0]"},
           Case{"codes", "[3, 1, 4, 1]"},
           Case{"codes", "[]"},
           Case{"scores", R"({"attic": 3, "hall": -1})"},
           Case{"doors", R"({"-1": false, "3": true})"},
           Case{"target", R"("/Target")"},
           Case{"target", "null"},
           Case{"widget", R"("/Target")"},
           Case{"waypoints", R"(["/Target", "/Other/Child", null])"},
       }) {
    const Json value = Json::parse(c.json);
    Set(c.field, value);
    EXPECT_EQ(problems, Lines{}) << c.field << " = " << c.json;
    EXPECT_EQ(Get(c.field), value) << c.field << " = " << c.json;
    problems.clear();
  }
  EXPECT_EQ(gadget->mood, Mood::Panic);
  EXPECT_EQ(gadget->widget.Get(), engine.Find("Target")->GetComponent<Widget>());
  ASSERT_EQ(gadget->waypoints.size(), 3u);
  EXPECT_EQ(gadget->waypoints[1].Get(), engine.FindPath("/Other/Child"));
  EXPECT_EQ(gadget->doors, (std::map<int, bool>{{-1, false}, {3, true}}));
}

TEST_F(CoreReflection, WrongShapedValuesAreReportedAndChangeNothing) {
  // A valid value for each field the cases touch. A nested list becomes an object when its
  // elements are pairs that start with a string, otherwise an array; waypoints asks for an array
  // outright.
  const Json before = {{"count", 7},
                       {"speed", 1.5},
                       {"armed", true},
                       {"label", "lamp"},
                       {"mood", 1},
                       {"offset", {1.0, 2.0, 3.0}},
                       {"tint", {0.5, 0.5, 0.5, 1.0}},
                       {"codes", {1, 2}},
                       {"scores", {{"hall", 1}}},
                       {"doors", {{"2", true}}},
                       {"target", "/Target"},
                       {"widget", "/Target"},
                       {"waypoints", Json::array({"/Target"})}};
  struct Case {
    const char* field;
    const char* json;
  };
  // The large numbers would fit after a careless conversion: 4294967296 is 2^32 and would wrap to
  // 0 in a 32-bit int, and 18446744073709551615 would become -1. A float ends near 3.4e38, so 1e39
  // is out of range both alone and inside a vector.
  for (auto c : {
           Case{"count", R"("seven")"},
           Case{"count", "1.5"},
           Case{"count", "1e10"},
           Case{"count", "4294967296"},
           Case{"count", "-4294967296"},
           Case{"count", "18446744073709551615"},
           Case{"speed", "1e39"},
           Case{"speed", "-1e300"},
           Case{"speed", "true"},
           Case{"armed", "1"},
           Case{"label", "3"},
           Case{"mood", R"("Panic")"},
           Case{"offset", "[1, 2]"},
           Case{"offset", R"([1, "y", 3])"},
           Case{"offset", "[1e300, 0, 0]"},
           Case{"offset", "[0, -1e39, 0]"},
           Case{"tint", "[1]"},
           Case{"tint", "[1, 1, 1e39]"},
           Case{"codes", R"({"a": 1})"},
           Case{"codes", R"([1, "two"])"},
           Case{"scores", "[1]"},
           Case{"scores", R"({"hall": "high"})"},
           Case{"doors", R"({"front": true})"},
           Case{"doors", R"({"1": 3})"},
           Case{"target", "5"},
           Case{"target", R"({"path": "/Target"})"},
           Case{"widget", "[]"},
           Case{"waypoints", R"("/Target")"},
       }) {
    // All fields are set again before each case, so a value damaged by one case cannot hide or
    // cause a failure in the next.
    for (auto& [name, value] : before.items()) Set(name, value);
    ASSERT_EQ(problems, Lines{}) << "setting up";

    Set(c.field, Json::parse(c.json));
    EXPECT_EQ(problems.size(), 1u) << c.field << " = " << c.json;
    // Every field is compared, not just the one that was set. For a list like [1, "two"] this also
    // shows that the good first element was not stored before the second was refused.
    for (auto& [name, value] : before.items())
      EXPECT_EQ(Get(name), value) << name << " after setting " << c.field << " = " << c.json;
    problems.clear();
  }
}

// Nested(2) gives [[1]]; at depth 0 the inner text is returned as it is.
std::string Nested(size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST_F(CoreReflection, DepthIsMeasuredWithoutRecursionOnValuesAndOnText) {
  struct Case {
    std::string text;
    size_t depth;  // arrays and objects nested
  };
  const Case cases[] = {
      {"1", 0},
      {"[]", 1},
      {R"({"a": [1, {"b": []}]})", 4},
      {R"(["[[[[", "\\", "\"[["])", 1},  // brackets in strings, escapes
      {Nested(256), 256},
      {Nested(257), 257},
      {Nested(20000), 20000},
  };
  for (const Case& c : cases) {
    // Only the start of the text is shown on failure, as the longest case is over 40,000
    // characters.
    SCOPED_TRACE(c.text.substr(0, 40));
    const Json j = Json::parse(c.text);
    // The comparison is strict: a value of depth 4 is not deeper than 4 but is deeper than 3, so
    // the two pairs of checks together fix the exact depth.
    EXPECT_FALSE(JsonTextDeeperThan(c.text, c.depth));
    EXPECT_FALSE(JsonDeeperThan(j, c.depth));
    // At depth 0 the subtraction would wrap to the largest size_t, and nothing is deeper than
    // that.
    if (c.depth > 0) {
      EXPECT_TRUE(JsonTextDeeperThan(c.text, c.depth - 1));
      EXPECT_TRUE(JsonDeeperThan(j, c.depth - 1));
    }
  }
}

// A value nested 20,000 deep would overflow the stack when an error message
// prints it; fields and arguments refuse it first, with one problem line.
TEST_F(CoreReflection, ValuesNestedDeeperThanTheLimitAreRefusedWithOneProblem) {
  const Json deep = Json::parse(Nested(20000));
  const Json limit = Json::parse(Nested(kMaxJsonDepth));
  for (const char* field : {"label", "codes", "scores", "offset", "target", "waypoints"}) {
    SCOPED_TRACE(field);
    const Json before = Get(field);
    problems.clear();
    Set(field, deep);
    // Stops here when the list is empty, because the next check reads its first line.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("nested deeper than 256 levels"), std::string::npos) << problems[0];
    EXPECT_EQ(Get(field), before);
    problems.clear();
    Set(field, limit);  // at the limit: an ordinary wrong shape
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].find("nested deeper"), std::string::npos) << problems[0];
  }
  const MethodInfo* relabel = Gadget::StaticType().FindMethod("Relabel");
  // Unlike a field, which reports a problem and keeps its value, a call with an unusable argument
  // throws.
  ASSERT_NE(relabel, nullptr);
  // Parsed, not built by copying: copying a JSON value recurses too.
  EXPECT_THROW(relabel->call(*gadget, Json::parse("[" + Nested(20000) + ", 1]"), ctx), CheckFailed);
}

TEST_F(CoreReflection, ATypeCanReferToItsOwnKind) {
  const FieldInfo* next = Linked::StaticType().FindField("next");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->typeName, "Ref<Linked>");
  auto* a = Spawn<Linked>("A");
  auto* b = Spawn<Linked>("B");
  // The setter is called directly, since the fixture's Set works on the Gadget. The path leads to
  // an object, and the reference ends up at the Linked component on it.
  next->set(*a, "/B", ctx);
  EXPECT_EQ(a->next.Get(), b);
  EXPECT_EQ(problems, Lines{});
}

TEST_F(CoreReflection, UnresolvedReferencesAreReported) {
  struct Case {
    const char* field;
    const char* json;
  };
  for (auto c : {
           Case{"target", R"("/Nowhere")"}, Case{"widget", R"("/Other")"},  // there, but without a Widget
       }) {
    Set(c.field, Json::parse(c.json));
    ASSERT_EQ(problems.size(), 1u) << c.field << " = " << c.json;
    // The message has to name what was missing: the path when there is no such object, the type
    // when the object is there but lacks the component.
    EXPECT_NE(problems[0].find(c.field[0] == 't' ? "/Nowhere" : "Widget"), std::string::npos) << problems[0];
    problems.clear();
  }
  // In a list, the element that cannot be resolved is left empty and the
  // others keep their places.
  Set("waypoints", Json::parse(R"(["/Target", "/Nowhere", "/Other"])"));
  // One problem for the single bad element; /Other is fine here because these are references to
  // objects and need no Widget.
  EXPECT_EQ(problems.size(), 1u);
  EXPECT_EQ(Get("waypoints"), Json::parse(R"(["/Target", null, "/Other"])"));
}

TEST_F(CoreReflection, ProblemsNameWhereTheyHappened) {
  ctx.where = "Gadget.count";
  Set("count", "lots");
  ASSERT_EQ(problems.size(), 1u);
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(problems[0].rfind("Gadget.count: ", 0), 0u) << problems[0];
}

TEST_F(CoreReflection, OperationsAreCalledByNameWithArgumentsAndResult) {
  const TypeInfo& type = Gadget::StaticType();
  const MethodInfo* add = type.FindMethod("Add");
  const MethodInfo* relabel = type.FindMethod("Relabel");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(relabel, nullptr);
  EXPECT_EQ(type.FindMethod("Subtract"), nullptr);
  EXPECT_EQ(add->arity, 2);
  EXPECT_FALSE(add->call0) << "only parameterless operations have the fast path";
  EXPECT_TRUE(static_cast<bool>(type.FindMethod("Arm")->call0));

  EXPECT_EQ(add->call(*gadget, Json::array({2, 3}), ctx), Json(5));
  // An operation that returns nothing gives a JSON null, and its effect shows in the label: "ab"
  // three times.
  EXPECT_EQ(relabel->call(*gadget, Json::array({"ab", 3}), ctx), Json(nullptr));
  EXPECT_EQ(gadget->label, "ababab");
  // An operation without parameters can also be called the general way, with an empty list of
  // arguments.
  type.FindMethod("Arm")->call(*gadget, Json::array(), ctx);
  EXPECT_TRUE(gadget->armed);

  struct Case {
    const char* name;
    const char* args;
  };
  for (auto c : {
           Case{"too few", "[1]"},
           Case{"too many", "[1, 2, 3]"},
           Case{"not a list", R"({"a": 1})"},
           Case{"wrong type", R"(["one", 2])"},
       }) {
    // The number and the types of the arguments are checked before Add runs; a mismatch throws and
    // is not merely added to the problems.
    EXPECT_THROW(add->call(*gadget, Json::parse(c.args), ctx), CheckFailed) << c.name;
  }
}

TEST_F(CoreReflection, DerivedTypesSeeInheritedFieldsAndOperations) {
  const TypeInfo& tuned = TunedGadget::StaticType();
  EXPECT_EQ(tuned.name, "TunedGadget");
  EXPECT_TRUE(tuned.IsA(Gadget::StaticType()));
  EXPECT_TRUE(tuned.IsA(Behaviour::StaticType()));
  EXPECT_TRUE(tuned.IsA(Component::StaticType()));
  EXPECT_FALSE(Gadget::StaticType().IsA(tuned));
  EXPECT_EQ(tuned.fields.size(), 1u) << "a table lists its own fields";
  EXPECT_NE(tuned.FindMethod("Add"), nullptr);

  std::vector<std::string> names;
  for (const FieldInfo* f : tuned.AllFields()) names.push_back(f->name);
  // One field from the base, the 13 of Gadget and the one declared by TunedGadget make 15.
  ASSERT_EQ(names.size(), 15u);
  EXPECT_EQ(names.front(), "enabled") << "base fields first";
  EXPECT_EQ(names[1], "count");
  EXPECT_EQ(names.back(), "gain");

  auto* t = engine.CreateObject("Tuned")->AddComponent<TunedGadget>();
  tuned.FindField("count")->set(*t, 9, ctx);
  tuned.FindField("enabled")->set(*t, false, ctx);
  EXPECT_EQ(t->count, 9);
  EXPECT_FALSE(t->enabled());
  // Compares addresses: the object returns the one table of its most derived type, not a copy and
  // not that of Gadget.
  EXPECT_EQ(&t->Type(), &tuned);
  EXPECT_EQ(t->gameObject().GetComponent<Gadget>(), t) << "found as its base type";
}

TEST_F(CoreReflection, TablesKnowWhichStepsATypeHas) {
  struct Case {
    const char* name;
    // A reference, so that the checks look at the registered table itself.
    const TypeInfo& type;
    bool update, fixed;
  };
  for (const auto& c : {
           Case{"no steps", Gadget::StaticType(), false, false},
           Case{"both", Recorder::StaticType(), true, true},
           Case{"fixed only", OnlyFixed::StaticType(), false, true},
           Case{"inherited", InheritsSteps::StaticType(), true, true},
       }) {
    EXPECT_EQ(c.type.hasUpdate, c.update) << c.name;
    EXPECT_EQ(c.type.hasFixedUpdate, c.fixed) << c.name;
    EXPECT_FALSE(c.type.isAbstract) << c.name;
    EXPECT_TRUE(static_cast<bool>(c.type.create)) << c.name;
  }
  EXPECT_TRUE(Behaviour::StaticType().isAbstract);

  // An inherited step is still run every frame.
  Spawn<InheritsSteps>("Heir");
  // A frame of 0.02 is exactly one fixed step, so each of the two inherited steps appears once,
  // after the hooks that come first.
  engine.Step(0.02);
  EXPECT_EQ(Matching(trace->Take(), "Heir."),
            (Lines{"Heir.Awake", "Heir.OnEnable", "Heir.Start", "Heir.Update", "Heir.FixedUpdate"}));
}

}  // namespace
}  // namespace morva::core_test
