// Matchers for what tools and faultdemo print. GoogleTest's ContainsRegex and
// MatchesRegex take POSIX patterns; these take ECMAScript ones (std::regex),
// where \d, \s and \n mean what they do everywhere else in the tests.
#pragma once

#include <regex>
#include <string>

#include <gmock/gmock.h>

namespace support {

// Some part of the text matches the pattern.
MATCHER_P(HasMatch, pattern, "") {
  return std::regex_search(std::string(arg), std::regex(std::string(pattern)));
}

// The whole text matches the pattern.
MATCHER_P(MatchesWhole, pattern, "") {
  return std::regex_match(std::string(arg), std::regex(std::string(pattern)));
}

}  // namespace support
