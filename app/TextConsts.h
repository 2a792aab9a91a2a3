// The program's string table: every message a user sees comes from here.
// The English texts are the source texts of the translations; each is
// translated at the moment it is shown.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "xdfs/TextIds.h"

namespace zarn {

// The English source text of a string; empty for an unknown id.
const char* SourceText(TTextId id);

// The text of a string in the active language.
QString LoadResString(TTextId id);

// A text of the drive layer (sense texts, its exceptions, its boxes) in the
// active language; a text the modules do not know is shown as it is.
QString DriveText(const std::string& text);
// A name or path as the program prints it: control characters (U+0000 to
// U+001F, U+007F to U+009F) as \n, \t, \r or \xHH (the character U+00HH),
// and "\" as "\\", so that a name can neither break a line nor reach the
// terminal as a control sequence.
std::string EscapedName(std::string_view utf8);
QString EscapedText(const std::string& utf8);

// A heading, then one indented line per item: the first `limit` items and
// how many more there are.
QString ListText(TTextId heading, const std::vector<QString>& items, size_t limit);

// "path: reason" of a host file error, in the system's or the program's words.
QString HostErrorText(const class EHostFileError& error);

// The lines the destination refused, each with its path and reason.
std::vector<QString> RefusedLines(const std::vector<struct TRefusedEntry>& refused);
// The paths of a report list, printable.
std::vector<QString> PathLines(const std::vector<std::string>& paths);
struct TTreeProblem;
// Why the ISO 9660 view was refused: the one entry, or every one listed.
QString IsoRefusalText(const std::vector<TTreeProblem>& problems);

}  // namespace zarn
