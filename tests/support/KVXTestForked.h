#pragma once
// Runs a piece of test code in a forked child with a time limit, so that a
// hang, a crash, a sanitizer report or runaway memory of the code under test
// fails one case instead of the whole test program.
//
// The child runs iBody and sends back the text it returns ("" when all went
// well, else what went wrong), then leaves with _exit. Build what the body
// needs inside it: the parent must not have started worker threads before
// forking (a forked child keeps only the calling thread).
#include <functional>
#include <string>

namespace kvxtest {

struct ForkedLimits {
  int seconds = 10;
  // Address-space cap of the child in megabytes (0: none). Not applied under
  // AddressSanitizer, whose shadow memory needs the whole address space.
  int megabytes = 2048;
};

// "" when the child ran iBody to its end and iBody returned ""; else what
// iBody returned, or how the child ended ("timed out after 10 s", "killed by
// signal 11", "exit status 1": a sanitizer report ends the child so).
std::string RunForked(const std::function<std::string()>& iBody, const ForkedLimits& iLimits = {});

}  // namespace kvxtest
