// The command line's actions on image forms and contents: --convert,
// --info, --checksum and --compare. The command line gives them its way of
// telling and its options; they print their reports on standard output.
#pragma once

#include <QString>
#include <string>

#include "app/UserDialogs.h"
#include "xdfs/ImageInfo.h"

namespace zarn {

class TTerminalReport;

// The save dialog's choice of forms, translated: the name's extension
// decides, and a first part's name (NAME.1.iso, NAME.1.cci) asks for parts.
QString ImageFormFilters();

// The terminal's side: messages, errors and the progress line through
// `io`, Ctrl+C and the like stopping the action.
int RunConvert(const std::string& in, const std::string& out, bool split, TTerminalReport& io);
int RunInfo(const std::string& image, bool json, TTerminalReport& io);
int RunChecksum(const std::string& image, bool files, TTerminalReport& io);
int RunCompare(const std::string& first, const std::string& second, TTerminalReport& io);

// The lines --info prints (and the Properties dialog shows), translated.
QString ImageInfoText(const TImageInfo& info);
// The image's form, as --info names it ("CSO, compact").
QString FormText(const TImageInfo& info);
// "Title name (MS-064)", or empty without a title.
QString TitleLine(const TImageInfo& info);

}  // namespace zarn
