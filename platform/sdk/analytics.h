#pragma once
// The analytics SDK: one call at start-up. Its keys and settings are its own
// configuration, and it reports nothing back to the game; its failures are
// its own.
namespace morva::sdk {

class AnalyticsSdk {
 public:
  virtual ~AnalyticsSdk() = default;
  virtual void Initialize() = 0;
};

}  // namespace morva::sdk
