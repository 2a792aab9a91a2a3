#include "xdfs/ActionOutcome.h"

namespace zarn {

int ExitStatus(TOutcomeKind kind) {
  switch (kind) {
    case TOutcomeKind::Done:
      return 0;
    case TOutcomeKind::DoneWithDifferences:
      return 3;
    case TOutcomeKind::Refused:
    case TOutcomeKind::Failed:
    case TOutcomeKind::Stopped:
      break;
  }
  return 1;
}

std::string EscapedName(std::string_view utf8) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(utf8.size());
  auto hex = [&](unsigned c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == 0x5C) {  // backslash
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      hex(c);
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0 &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80) {
      hex(static_cast<unsigned char>(utf8[++i]));  // U+0080 to U+009F
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace zarn
