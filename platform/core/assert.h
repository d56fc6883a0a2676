#pragma once
// Checks for misuse by our own code. A failed check throws CheckFailed; the
// engine catches it at the hook, delayed call or routine that raised it, logs
// one line and ends that step only, so a programming error never takes the
// game down.
#include <stdexcept>
#include <string>

namespace morva {

class CheckFailed : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] void FailCheck(const char* expr, const char* message, const char* file, int line);

}  // namespace morva

#define MORVA_ASSERT(cond, message)                                        \
  do {                                                                     \
    if (!(cond)) ::morva::FailCheck(#cond, (message), __FILE__, __LINE__); \
  } while (false)
