// Sizes on the command lines of the benchmark programs: a number of bytes
// with an optional K, M or G suffix (powers of 1024).
#pragma once

#include <stdexcept>
#include <string>

namespace zarn::bench {

inline long long ParseSize(const std::string& text) {
  size_t end = 0;
  long long value = std::stoll(text, &end);
  const std::string suffix = text.substr(end);
  if (suffix == "K" || suffix == "k") return value << 10;
  if (suffix == "M" || suffix == "m") return value << 20;
  if (suffix == "G" || suffix == "g") return value << 30;
  if (!suffix.empty()) throw std::invalid_argument("bad size: " + text);
  return value;
}

}  // namespace zarn::bench
