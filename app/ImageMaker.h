// The front-ends of making an image (builder/ImageMakerJob.h): the "-m",
// "-d" and "--rewrite" actions and "Make ISO File", in the progress form or
// on the terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QString;
class QWidget;

#include "builder/CreacionISO.h"
#include "builder/ImageMakerJob.h"
#include "xdfs/ActionOutcome.h"
#include "xdfs/StopToken.h"
#include "xdfs/TextIds.h"

namespace zarn {

// The warning that lists what folder reading (or a rewrite, with its own
// heading) left out, with at most `limit` paths.
QString SkippedText(const std::vector<TSkippedPath>& skipped, size_t limit = SIZE_MAX,
                    TTextId heading = SSkippedSources);

// The lines of an outcome's lists, each list under its heading: what a
// build, a rewrite or an extraction met, every path escaped. `skipped` and
// `incomplete` are the headings of those lists for the action.
struct TOutcomeList {
  TTextId Heading;
  std::vector<QString> Lines;
};
std::vector<TOutcomeList> OutcomeLists(const TActionOutcome& outcome, TTextId skipped = SSkippedSources,
                                       TTextId incomplete = SIncompleteFiles);

// Builds an image of `folder` into `imageName`: with the progress form in a
// graphical session or when a window calls (`caller`), on the terminal
// otherwise. The name may be empty: the form asks for one. `quiet`
// silences the messages on the terminal; notices that the image differs
// from the folder and errors still go to standard error. `stop`, when
// given, is the token the run looks at (the terminal's signals set it).
// `split` writes the image in parts, as --split asks.
TActionOutcome LaunchImageMaker(const std::string& folder, const std::string& imageName, bool quiet = false,
                                QWidget* caller = nullptr, TStopToken* stop = nullptr, bool split = false);

// The progress form's builds and rewrites; set once the windows are loaded.
struct TProgressForms {
  TActionOutcome (*Make)(const std::string& folder, const std::string& imageName, bool quiet, QWidget* caller,
                         TStopToken* stop, bool split) = nullptr;
  TActionOutcome (*Rewrite)(const std::string& source, const std::string& imageName, bool quiet, QWidget* caller,
                            TStopToken* stop, bool split) = nullptr;
};
TProgressForms& ProgressForms();

// Rewrites the image file `source` into a new compact image `imageName`,
// shown as LaunchImageMaker shows a build.
TActionOutcome LaunchImageRewrite(const std::string& source, const std::string& imageName, bool quiet = false,
                                  QWidget* caller = nullptr, TStopToken* stop = nullptr, bool split = false);

}  // namespace zarn
