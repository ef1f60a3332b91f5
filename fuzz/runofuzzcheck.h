#pragma once

// A fuzzer's check of its property. Under libFuzzer a failed check aborts, so that the
// fuzzer keeps the input that broke it. The ordinary test run replays every kept input
// through the same entry functions (tests/core/test_fuzzreplay.cpp), built with
// RUNO_FUZZ_REPLAY: a failed check then throws CRUNOFuzzFailure naming itself, and the test
// of that input fails while the others go on.
#define RUNO_FUZZ_TEXT(x) #x
#define RUNO_FUZZ_LINE(x) RUNO_FUZZ_TEXT(x)

#ifdef RUNO_FUZZ_REPLAY

#include <stdexcept>

class CRUNOFuzzFailure final : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

#define RUNO_FUZZ_CHECK(condition) \
  ((condition) ? void() : throw CRUNOFuzzFailure(#condition " fails at " __FILE__ ":" RUNO_FUZZ_LINE(__LINE__)))

#else

#include <cstdlib>

#define RUNO_FUZZ_CHECK(condition) ((condition) ? void() : std::abort())

#endif
