// The program's string table: every message a user sees comes from here.
// The English texts are the source texts of the translations; each is
// translated at the moment it is shown.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "xdfs/ActionOutcome.h"
#include "xdfs/TextIds.h"

namespace zarn {

// The English source text of a string; empty for an unknown id.
const char* SourceText(TTextId id);

// The text of a string in the active language.
QString LoadResString(TTextId id);
// LoadResString for the Qt-free layers' actions.
TTextSource AppTexts();

// A text of the drive layer (sense texts, its exceptions, its boxes) in the
// active language; a text the modules do not know is shown as it is.
QString DriveText(const std::string& text);
// EscapedName as a QString.
QString EscapedText(const std::string& utf8);
QString EscapedText(const QString& text);

// A heading, then one indented line per item: the first `limit` items and
// how many more there are.
QString ListText(TTextId heading, const std::vector<QString>& items, size_t limit);

// "path: reason" of a host file error, in the system's or the program's words.
QString HostErrorText(const class EHostFileError& error);

// The text of an exception that ended an action: a host file error with
// its path and reason, a drive error in the active language, or what the
// exception says.
QString ExceptionText(std::exception_ptr error);

// "XBE Open Error." and why the XBE at `path` could not be patched: the
// system's reason, or its size.
QString XbeFailureText(const std::string& path);

// Elapsed time as HH:MM:SS.
QString ClockText(int64_t seconds);

// The paths of a report list, printable.
std::vector<QString> PathLines(const std::vector<std::string>& paths);
struct TTreeProblem;
// Why the ISO 9660 view was refused: the one entry, or every one listed.
QString IsoRefusalText(const std::vector<TTreeProblem>& problems);

}  // namespace zarn
