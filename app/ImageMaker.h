// Making an image of a whole host folder: the "-m" and "-d" actions and
// "Make ISO File". The folder's contents become the image's root.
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
#include "builder/zarnmakerv2.h"
#include "xdfs/ActionOutcome.h"
#include "xdfs/StopToken.h"
#include "xdfs/TextIds.h"

namespace zarn {

// Reads the folder, or takes a tree composed elsewhere, and writes the
// image; the callbacks run on the thread that calls Run.
class TImageMakerJob {
 public:
  TImageMakerJob(std::string folder, std::string imageName);
  // Writes `tree` (the studio's), which must not change while Run runs. An
  // image name that is one of the tree's own files is refused.
  TImageMakerJob(TFileManager& tree, std::string imageName);
  // A rewrite of the image file `source` instead of a folder.
  static std::unique_ptr<TImageMakerJob> Rewriting(std::string source, std::string imageName);

  // Done when the image was completed, with differences when it differs
  // from its source (the lists say how). Refused, with nothing written,
  // when the folder holds names an image cannot hold together or the image
  // file is one of the folder's files (an earlier XDFS image is left out
  // and replaced). Failed when a source file or the image file could not
  // be read or written. Never throws.
  TActionOutcome Run();
  // The token the run looks at; its own one unless given another (the
  // terminal's, which its signals set). Before Run.
  void UseStopToken(TStopToken& token) { FStop = &token; }
  // From any thread, also a signal handler.
  void RequestStop() { FStop->Request(); }
  // After Run: it failed because a source file could not be read.
  bool SourceFailed() const { return Writer.Stop; }

  TZarnMensaje OnMessage;
  // A notice that the image will differ from its source, as it is met; to
  // OnMessage when this is not set.
  TZarnMensaje OnNotice;
  TZarnProgreso OnProgress;
  // The number of files to write, once the folder is read.
  std::function<void(int files)> OnFileCount;

 private:
  TActionOutcome Rewrite();
  TActionOutcome Write();
  bool WriteImage();
  TActionOutcome Ended(bool written);
  TActionOutcome Refuse(const QString& text);

  std::string Folder;
  std::string RewriteSource;  // set for a rewrite
  std::string ImageName;
  std::unique_ptr<TFileManager> FolderTree;  // read from Folder; none for a given tree
  TFileManager& Manager;
  TAdminZARN Writer{Manager};
  TStopToken FOwnStop;
  TStopToken* FStop = &FOwnStop;
  TActionOutcome FOutcome;
};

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
TActionOutcome LaunchImageMaker(const std::string& folder, const std::string& imageName, bool quiet = false,
                                QWidget* caller = nullptr, TStopToken* stop = nullptr);

// Rewrites the image file `source` into a new compact image `imageName`,
// shown as LaunchImageMaker shows a build.
TActionOutcome LaunchImageRewrite(const std::string& source, const std::string& imageName, bool quiet = false,
                                  QWidget* caller = nullptr, TStopToken* stop = nullptr);

}  // namespace zarn
