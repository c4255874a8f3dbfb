// trelvo-cli's command line: whatever the words, either a message for the
// user (never a library's own text) or a reading that, written back in one
// plain form, reads the same again; every value and argument it holds was
// given.

#include <stdexcept>
#include <string>
#include <vector>

#include "app/cli_args.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using trelvo::cli::ParsedArgs;

std::string Shown(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += "[" + word + "] ";
  return text;
}

bool Same(const ParsedArgs& a, const ParsedArgs& b) {
  return a.verb == b.verb && a.positional == b.positional && a.flags == b.flags &&
         a.values == b.values;
}

// Messages are the user's language; the library's (stoi, basic_string) are
// plain ASCII.
bool ForTheUser(const std::string& message) {
  for (const char c : message) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

bool Given(const std::string& value, const std::vector<std::string>& words) {
  for (const auto& word : words) {
    if (word.find(value) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  trelvo::fuzz::Bytes bytes(data, size);
  // Words as the system hands them over: no NUL inside one.
  std::vector<std::string> words;
  while (!bytes.Empty() && words.size() < 64) words.push_back(bytes.Text());
  ParsedArgs parsed;
  try {
    parsed = trelvo::cli::ParseArgs(words);
  } catch (const std::invalid_argument& problem) {
    FUZZ_CHECK(ForTheUser(problem.what()), Shown(words) + "\n" + problem.what());
    return 0;
  }
  for (const auto& [option, value] : parsed.values) FUZZ_CHECK(Given(value, words), Shown(words));
  for (const auto& word : parsed.positional) FUZZ_CHECK(Given(word, words), Shown(words));
  FUZZ_CHECK(parsed.verb.empty() ? parsed.positional.empty() : Given(parsed.verb, words),
             Shown(words));

  std::vector<std::string> plain;
  for (const auto& flag : parsed.flags) plain.push_back(flag);
  for (const auto& [option, value] : parsed.values) plain.push_back(option + "=" + value);
  plain.push_back("--");
  if (!parsed.verb.empty()) plain.push_back(parsed.verb);
  plain.insert(plain.end(), parsed.positional.begin(), parsed.positional.end());
  try {
    FUZZ_CHECK(Same(trelvo::cli::ParseArgs(plain), parsed), Shown(words) + "\n" + Shown(plain));
  } catch (const std::invalid_argument& problem) {
    trelvo::fuzz::Fail("the plain form is refused", Shown(words) + "\n" + Shown(plain) + "\n" + problem.what());
  }
  return 0;
}
