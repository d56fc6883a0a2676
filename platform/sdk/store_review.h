#pragma once
// The store-review prompt. `RequestRating` returns at once; the prompt
// decides by itself whether and how it shows its dialog. Once the player has
// answered "do not ask again" inside the prompt, `IsRatingRequestDisabled`
// reads true, in this launch and later ones.
namespace morva::sdk {

class StoreReview {
 public:
  virtual ~StoreReview() = default;
  virtual bool IsRatingRequestDisabled() = 0;
  virtual void RequestRating() = 0;
};

}  // namespace morva::sdk
