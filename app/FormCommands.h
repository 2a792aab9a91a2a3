// The command line's actions on image forms and contents: --convert,
// --info, --checksum and --compare. The command line gives them its way of
// telling and its options; they print their reports on standard output.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "app/UserDialogs.h"
#include "xdfs/ImageInfo.h"

namespace zarn {

// The save dialog's choice of forms, translated: the name's extension
// decides, and a first part's name (NAME.1.iso, NAME.1.cci) asks for parts.
QString ImageFormFilters();

struct TFormCommandIo {
  // A message the user may silence (-n), and an error, always shown.
  std::function<void(const QString&, TMessageIcon)> Tell;
  std::function<void(const QString&)> Error;
  // A progress line on standard error, when a person watches it.
  bool ShowProgress = false;
};

int RunConvert(const std::string& in, const std::string& out, bool split, const TFormCommandIo& io);
int RunInfo(const std::string& image, bool json, const TFormCommandIo& io);
int RunChecksum(const std::string& image, bool files, const TFormCommandIo& io);
int RunCompare(const std::string& first, const std::string& second, const TFormCommandIo& io);

// The lines --info prints (and the Properties dialog shows), translated.
QString ImageInfoText(const TImageInfo& info);
// The image's form, as --info names it ("CSO, compact").
QString FormText(const TImageInfo& info);
// "Title name (MS-064)", or empty without a title.
QString TitleLine(const TImageInfo& info);

}  // namespace zarn
