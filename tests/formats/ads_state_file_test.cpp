// The ads-state file as the game reads it: the split at every ";", six
// fields or the file is unusable, field 1 as a switch word, the fields taken
// exactly as they stand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/ads_state_file.h"

namespace morva {
namespace {

const char* WordName(AdsStateWord w) {
  switch (w) {
    case AdsStateWord::On:
      return "on";
    case AdsStateWord::Off:
      return "off";
    case AdsStateWord::Neither:
      return "neither";
  }
  return "?";
}

TEST(AdsStateFile, SixFieldsAreReadAsTheyStandAndTheRestIsKeptButUnused) {
  struct Case {
    std::string body;
    size_t fieldCount;
    bool complete;
    AdsStateWord word;
    std::string account, ads, app, banner, interstitial, rewarded;
  };
  for (const Case& c : {
           Case{"2;true;a;b;c;d", 6, true, AdsStateWord::On, "2", "true", "a", "b", "c", "d"},
           {"1;FALSE;a;b;c;d", 6, true, AdsStateWord::Off, "1", "FALSE", "a", "b", "c", "d"},
           // A line break after field 5 belongs to the rewarded identifier.
           {"3;True;a;b;c;d\n", 6, true, AdsStateWord::On, "3", "True", "a", "b", "c", "d\n"},
           // After ";" it is a seventh field, kept in `fields` and not used.
           {"3;True;a;b;c;d;\n", 7, true, AdsStateWord::On, "3", "True", "a", "b", "c", "d"},
           {" +2 ;true;;;;", 6, true, AdsStateWord::On, " +2 ", "true", "", "", "", ""},
           // The word is compared whole: blanks or other cases are neither.
           {"2;true ;a;b;c;d", 6, true, AdsStateWord::Neither, "2", "true ", "a", "b", "c", "d"},
           {"2;yes;a;b;c;d", 6, true, AdsStateWord::Neither, "2", "yes", "a", "b", "c", "d"},
           // Fewer than six fields: nothing is taken, whatever field 1 says.
           {"2;true;a;b;c", 5, false, AdsStateWord::Neither, "", "", "", "", "", ""},
           {"", 1, false, AdsStateWord::Neither, "", "", "", "", "", ""},
       }) {
    SCOPED_TRACE(c.body);
    const AdsStateFile f = ReadAdsStateFile(c.body);
    EXPECT_EQ(f.fields.size(), c.fieldCount);
    EXPECT_EQ(f.complete(), c.complete);
    EXPECT_STREQ(WordName(f.adsState()), WordName(c.word));
    EXPECT_EQ(f.accountIndexText, c.account);
    EXPECT_EQ(f.adsStateText, c.ads);
    EXPECT_EQ(f.appId, c.app);
    EXPECT_EQ(f.bannerId, c.banner);
    EXPECT_EQ(f.interstitialId, c.interstitial);
    EXPECT_EQ(f.rewardedId, c.rewarded);
  }
}

TEST(AdsStateFile, IdentifiersHaveTheApplicationAndTheUnitShape) {
  struct Case {
    std::string text;
    bool app, unit;
  };
  for (const Case& c : {Case{"ca-app-pub-1234567890123456~1234567890", true, false},
                        {"ca-app-pub-1234567890123456/1234567890", false, true},
                        {"ca-app-pub-1234567890123456/1234567890\n", false, false},
                        {"ca-app-pub-123456789012345/12345678901", false, false},
                        {"ca-app-pub-123456789012345a/1234567890", false, false},
                        {"CA-APP-PUB-1234567890123456~1234567890", false, false},
                        {"", false, false}}) {
    EXPECT_EQ(IsAdmobAppId(c.text), c.app) << c.text;
    EXPECT_EQ(IsAdmobUnitId(c.text), c.unit) << c.text;
  }
}

}  // namespace
}  // namespace morva
