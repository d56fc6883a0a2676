#pragma once
// A world for pointer tests: an engine on a manual clock with a Device
// (1600 x 960 pixels, so one pixel is two canvas units and the canvas is
// 3200 x 1920), the Input service applied in the Input phase as the app
// does, a PointerRouter, and the log captured in memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/rect_transform.h"

namespace morva::pointer_test {

class PointerWorld {
 public:
  explicit PointerWorld(int width = 1600, int height = 960) {
    engine.log().AddSink(log);
    device->screen.width = width;
    device->screen.height = height;
    engine.Provide<Device>(device);
    engine.Provide<Input>(input);
    Input* in = input.get();
    engine.AddSystem(Phase::Input, [in] { in->BeginFrame(); });
    router = PointerRouter::Install(engine);
  }

  // A UI object whose rectangle is `r` (canvas units) inside its parent's
  // rectangle, measured from the parent's bottom-left corner.
  GameObject* Ui(const std::string& name, Rect r, GameObject* parent = nullptr) {
    GameObject* g = engine.CreateObject(name, parent);
    auto* rt = g->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->anchoredPosition = {r.x, r.y, 0};
    rt->sizeDelta = {r.width, r.height};
    return g;
  }

  void Post(PointerPhase phase, int id, Vec2 pixels) { input->Post({phase, id, pixels}); }
  void Down(int id, Vec2 pixels) { Post(PointerPhase::Down, id, pixels); }
  void Move(int id, Vec2 pixels) { Post(PointerPhase::Move, id, pixels); }
  void Up(int id, Vec2 pixels) { Post(PointerPhase::Up, id, pixels); }
  void Frame() { engine.Step(1.0 / 60); }

  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  std::shared_ptr<Device> device = std::make_shared<Device>();
  std::shared_ptr<Input> input = std::make_shared<Input>();
  PointerRouter* router = nullptr;
};

}  // namespace morva::pointer_test
