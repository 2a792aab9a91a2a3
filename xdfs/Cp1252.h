// 8-bit names on Xbox media use Windows-1252, the code page of the Windows
// systems that made them; host names are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarn {

std::string Cp1252ToUtf8(std::string_view text);
// Appends the code point `c` (up to U+10FFFF) in UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Empty when the text is no valid UTF-8 or has a character that
// Windows-1252 cannot hold.
std::optional<std::string> Utf8ToCp1252(std::string_view text);

}  // namespace zarn
