/*
 * Maps a show result to its lower-case name; a value outside the enumerators reads "failed".
 */
#include "platform/sdk/second_network.h"

namespace morva::sdk {

const char* ShowResultName(ShowResult r) {
  switch (r) {
    case ShowResult::Failed:
      return "failed";
    case ShowResult::Skipped:
      return "skipped";
    case ShowResult::Finished:
      return "finished";
  }
  return "failed";
}

}  // namespace morva::sdk
