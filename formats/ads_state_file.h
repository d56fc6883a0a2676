#pragma once
// The remote ads-state file as the game reads it: one line of six fields
// separated by ";" (one character, no escaping, nothing trimmed, line
// breaks not special):
//
//   2;true;ca-app-pub-1234567890123456~1234567890;ca-app-pub-.../...;...;...
//   0 account index   a decimal integer, blanks around it and one sign accepted
//   1 ads state       "true"/"True"/"TRUE" on, "false"/"False"/"FALSE" off,
//                     any other text neither
//   2 application identifier   ca-app-pub-<16 digits>~<10 digits>
//   3 banner, 4 interstitial, 5 rewarded unit identifiers
//                              ca-app-pub-<16 digits>/<10 digits>
//
// Fields after the sixth are ignored; a line break after field 5 belongs to
// the rewarded identifier. Fewer than six fields is a file the game cannot
// use (the ads start without AdMob). What each reading makes the ads do is
// the ads-state controller's (remote/plexo_admb_state_controller.h); the
// switchboard tool reports from the same reading.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morva {

enum class AdsStateWord { On, Off, Neither };

struct AdsStateFile {
  static constexpr size_t kFieldCount = 6;

  // The whole body split at every ";", empty pieces and those past the
  // sixth kept.
  std::vector<std::string> fields;
  // Fields 0 to 5 when the file has six or more, else empty.
  std::string accountIndexText, adsStateText;
  std::string appId, bannerId, interstitialId, rewardedId;

  // Six fields or more: the game can use the file.
  bool complete() const { return fields.size() >= kFieldCount; }
  // Field 1 as a switch word; Neither when the file is not complete.
  AdsStateWord adsState() const;
};

AdsStateFile ReadAdsStateFile(std::string_view body);

// The account index (field 0): a decimal integer in the range of an int,
// with blanks (space, tab, line feed, vertical tab, form feed, carriage
// return) around it and one leading sign accepted (" +2\n" is 2); anything
// else is nothing.
std::optional<int> ReadAccountIndex(std::string_view text);

// The AdMob identifiers' shapes: ca-app-pub-<16 digits>~<10 digits> for the
// application, ca-app-pub-<16 digits>/<10 digits> for a unit. The game saves
// whatever the file says; the switchboard tool warns about the rest.
bool IsAdmobAppId(std::string_view text);
bool IsAdmobUnitId(std::string_view text);

}  // namespace morva
