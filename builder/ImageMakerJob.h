// Making an image: of a whole host folder (its contents become the root),
// of a tree composed elsewhere (the studio's), or anew from an image file
// (a rewrite). One object for every front-end: the window's forms and the
// terminal give it their texts, callbacks and stop token, and present the
// one outcome it ends with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "builder/CreacionISO.h"
#include "builder/zarnmakerv2.h"
#include "xdfs/ActionOutcome.h"
#include "xdfs/StopToken.h"

namespace zarn {

// The callbacks run on the thread that calls Run.
class TImageMakerJob {
 public:
  // `texts` gives the messages in the active language.
  TImageMakerJob(std::string folder, std::string imageName, TTextSource texts);
  // Writes `tree` (the studio's), which must not change while Run runs. An
  // image name that is one of the tree's own files is refused. An empty
  // name is asked for through UseQuestions when Run starts.
  TImageMakerJob(TFileManager& tree, std::string imageName, TTextSource texts);
  // A rewrite of the image file `source` instead of a folder.
  static std::unique_ptr<TImageMakerJob> Rewriting(std::string source, std::string imageName, TTextSource texts);

  // Done when the image was completed, with differences when it differs
  // from its source (the lists say how); notices that keep it done (names
  // the console cannot use kept by a rewrite, an image larger than a disc)
  // go to the view's Notice. Refused, with nothing written,
  // when the folder holds names an image cannot hold together or the image
  // file is one of the folder's files (an earlier XDFS image is left out
  // and replaced). Failed when a source file or the image file could not
  // be read or written. Stopped on request. Never throws.
  TActionOutcome Run();
  // The token the run looks at; its own one unless given another (the
  // terminal's, which its signals set). Before Run.
  void UseStopToken(TStopToken& token) { FStop = &token; }
  // From any thread, also a signal handler.
  void RequestStop() { FStop->Request(); }
  // After Run: it failed because a source file could not be read.
  bool SourceFailed() const { return Writer.Stop; }
  // Where the run tells its progress (a step a file), messages and notices;
  // none when nobody watches. Before Run.
  void UseView(TActionView& view) { FView = &view; }
  // Who is asked for the image name when none was given. Before Run.
  void UseQuestions(TActionQuestions& questions) { FQuestions = &questions; }
  // After Run: no name was given and none was told when asked, so nothing
  // was written (the outcome says stopped).
  bool NameDeclined() const { return FNameDeclined; }

  // Write the image in parts (NAME.1.EXT, ...; CCI: complete files), as
  // --split asks; the image name's extension chooses CSO or CCI.
  bool SplitOutput = false;
  // Bytes of the plain image converted into a CSO, CCI or split output,
  // and in all, as the conversion goes; from the thread that runs. Before Run.
  std::function<void(int64_t done, int64_t total)> OnConvertProgress;
  // What one disc holds (a DVD+R DL); smaller in tests.
  void SetDiscCapacity(int64_t bytes) { Writer.DiscCapacity = bytes; }

 private:
  void RemoveLeftovers();
  TActionOutcome Rewrite();
  TActionOutcome Write();
  bool WriteImage();
  TActionOutcome Ended(bool written);
  TActionOutcome Refuse(std::string text);
  std::string Text(TTextId id, const std::string& arg1 = {}, const std::string& arg2 = {}) const;

  std::string Folder;
  std::string RewriteSource;  // set for a rewrite
  std::string ImageName;
  TTextSource Texts;
  std::unique_ptr<TFileManager> FolderTree;  // read from Folder; none for a given tree
  TFileManager& Manager;
  TAdminZARN Writer{Manager};
  TStopToken FOwnStop;
  TStopToken* FStop = &FOwnStop;
  TActionView* FView = nullptr;
  TActionQuestions* FQuestions = nullptr;
  bool FNameDeclined = false;
  TActionOutcome FOutcome;
  bool FConvertFailed = false;  // the plain image was made, its form not
};

}  // namespace zarn
