#pragma once
// The processor time this process has used so far. A test that bounds the
// cost of some work measures this rather than the time on the clock, which
// a loaded machine (or Wine's server, shared by the tests beside it)
// stretches at will.

#include <chrono>

namespace trelvo::testing {

std::chrono::nanoseconds ProcessCpuTime();

}  // namespace trelvo::testing
