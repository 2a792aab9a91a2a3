// The program's string table: every message a user sees comes from here.
// The English texts are the source texts of the translations; each is
// translated at the moment it is shown.
#pragma once

#include <QString>

#include <string>

#include "xdfs/TextIds.h"

namespace zarn {

// The English source text of a string; empty for an unknown id.
const char* SourceText(TTextId id);

// The text of a string in the active language.
QString LoadResString(TTextId id);

// A text of the drive layer (sense texts, its exceptions, its boxes) in the
// active language; a text the modules do not know is shown as it is.
QString DriveText(const std::string& text);

}  // namespace zarn
