// Making an image of a whole host folder: the "-m" and "-d" actions and
// "Make ISO File". The folder's contents become the image's root.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QString;
class QWidget;

#include "builder/CreacionISO.h"
#include "builder/zarnmakerv2.h"
#include "xdfs/StopToken.h"
#include "xdfs/TextIds.h"

namespace zarn {

// The folder that the progress form builds an image from.
extern std::string ImageSourceFolder;
// The command line's --split: images are made and rewritten in parts.
extern bool ImageOutputSplit;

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

  // True when the image was completed. Refused, with nothing written, when
  // the folder holds names an image cannot hold together or the image file
  // is one of the folder's files (an earlier XDFS image is left out and
  // replaced). Throws EHostFileError when the image file cannot be written
  // or is no regular file.
  bool Run();
  // The completed image differs from the folder: something was left out or
  // changed while it was read.
  bool Differs() const { return FDiffers; }
  // From any thread, also a signal handler.
  void RequestStop() {
    Writer.Stop = true;
    FConvertStop.Request();
  }
  // The writer stopped: on request, or because a source file failed.
  bool Stopped() const { return Writer.Stop; }

  // Write the image in parts (NAME.1.EXT, ...; CCI: complete files), as
  // --split asks; the image name's extension chooses CSO or CCI.
  bool SplitOutput = ImageOutputSplit;

  TZarnMensaje OnMessage;
  // A failure that ends the run.
  TZarnMensaje OnFailure;
  // A notice that the image will differ from its source; to OnMessage when
  // this is not set.
  TZarnMensaje OnNotice;
  TZarnProgreso OnProgress;
  // The number of files to write, once the folder is read.
  std::function<void(int files)> OnFileCount;
  // A warning with what the folder reading left out.
  std::function<void(const std::vector<TSkippedPath>&)> OnSkipped;
  // A warning with the entries a rewrite leaves out (paths inside the image).
  std::function<void(const std::vector<TSkippedPath>&)> OnLeftOut;

 private:
  bool Rewrite();
  void Fail(const QString& text);
  // The writer's image, in the form ImageName and SplitOutput ask for.
  bool WriteImage();

  std::string Folder;
  std::string RewriteSource;  // set for a rewrite
  std::string ImageName;
  std::unique_ptr<TFileManager> FolderTree;  // read from Folder; none for a given tree
  TFileManager& Manager;
  TAdminZARN Writer{Manager};
  TStopToken FConvertStop;
  bool FDiffers = false;
};

// The warning that lists what folder reading (or a rewrite, with its own
// heading) left out, with at most `limit` paths.
QString SkippedText(const std::vector<TSkippedPath>& skipped, size_t limit = SIZE_MAX,
                    TTextId heading = SSkippedSources);

// How a build of an image from a folder ended.
enum class TMakeOutcome { Failed, Completed, CompletedWithDifferences };

// Builds an image of `folder` into `imageName`: with the progress form in a
// graphical session or when a window calls (`caller`), on the terminal
// otherwise. Either may be empty (then ImageSourceFolder, or a name the form
// asks for). `quiet` silences the messages on the terminal; notices that
// the image differs from the folder and errors still go to standard error.
TMakeOutcome LaunchImageMaker(const std::string& folder, const std::string& imageName, bool quiet = false,
                              QWidget* caller = nullptr);

// The progress form's builds and rewrites; set once the windows are loaded.
struct TProgressForms {
  TMakeOutcome (*Make)(const std::string& imageName, bool quiet, QWidget* caller) = nullptr;
  bool (*Rewrite)(const std::string& source, const std::string& imageName, bool quiet, QWidget* caller) = nullptr;
};
TProgressForms& ProgressForms();

// Rewrites the image file `source` into a new compact image `imageName`,
// shown as LaunchImageMaker shows a build. True when the image was completed.
bool LaunchImageRewrite(const std::string& source, const std::string& imageName, bool quiet = false,
                        QWidget* caller = nullptr);

}  // namespace zarn
