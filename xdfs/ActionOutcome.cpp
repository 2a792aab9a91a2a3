#include "xdfs/ActionOutcome.h"

#include "xdfs/HostFile.h"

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

std::string FilledText(std::string_view pattern, const std::string& arg1, const std::string& arg2) {
  std::string text;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2'))
      text += pattern[++i] == '1' ? arg1 : arg2;
    else
      text += pattern[i];
  }
  return text;
}

std::string ExceptionMessage(std::exception_ptr error, const TTextSource& texts) {
  try {
    std::rethrow_exception(error);
  } catch (const EHostFileError& e) {
    std::string reason = e.Reason() != TTextId(0) && texts ? texts(e.Reason()) : e.code().message();
    if (!e.Detail().empty()) reason = FilledText(reason, e.Detail());
    return EscapedName(e.Path()) + ": " + reason;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return {};
}

}  // namespace zarn
