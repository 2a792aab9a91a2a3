#include "builder/ImageMakerJob.h"

#include <algorithm>

#include "builder/ImageForms.h"
#include "builder/ImageRewrite.h"
#include "xdfs/HostFile.h"
#include "xdfs/ReplacingFile.h"

namespace zarn {

TImageMakerJob::TImageMakerJob(std::string folder, std::string imageName, TTextSource texts)
    : Folder(std::move(folder)),
      ImageName(std::move(imageName)),
      Texts(std::move(texts)),
      FolderTree(std::make_unique<TFileManager>()),
      Manager(*FolderTree) {
  Writer.TextSource = Texts;
}

TImageMakerJob::TImageMakerJob(TFileManager& tree, std::string imageName, TTextSource texts)
    : ImageName(std::move(imageName)), Texts(std::move(texts)), Manager(tree) {
  Writer.TextSource = Texts;
}

std::unique_ptr<TImageMakerJob> TImageMakerJob::Rewriting(std::string source, std::string imageName,
                                                          TTextSource texts) {
  auto job = std::make_unique<TImageMakerJob>(std::string(), std::move(imageName), std::move(texts));
  job->RewriteSource = std::move(source);
  return job;
}

std::string TImageMakerJob::Text(TTextId id, const std::string& arg1, const std::string& arg2) const {
  return FilledText(TextOf(Texts, id), arg1, arg2);
}

TActionOutcome TImageMakerJob::Refuse(std::string text) {
  FOutcome.Kind = TOutcomeKind::Refused;
  FOutcome.Problem = std::move(text);
  return FOutcome;
}

TActionOutcome TImageMakerJob::Run() {
  FOutcome = {};
  FConvertFailed = false;
  FNameDeclined = false;
  try {
    if (ImageName.empty() && FQuestions) {
      ImageName = FQuestions->AskResultPath();
      // Nothing to write to, or stopped while the question was open:
      // nothing is touched.
      FNameDeclined = ImageName.empty();
      if (FNameDeclined || FStop->Requested()) {
        FOutcome.Kind = TOutcomeKind::Stopped;
        return FOutcome;
      }
    }
    RemoveLeftovers();
    return RewriteSource.empty() ? Write() : Rewrite();
  } catch (...) {
    FOutcome.Kind = TOutcomeKind::Failed;
    FOutcome.Problem = ExceptionMessage(std::current_exception(), Texts);
  }
  return FOutcome;
}

void TImageMakerJob::RemoveLeftovers() {
  // What an earlier run for this destination left when it was killed: the
  // temporaries for its name (the plain image a conversion starts from, too)
  // and for each part a conversion writes. A killed run's parts are a
  // sequence from the first, so the look ends at a part that left none.
  std::vector<std::string> removed = TReplacingFile::RemoveLeftovers(ImageName);
  const bool split = SplitOutput || NamesFirstPart(ImageName);
  const TImageForm form = FormForName(ImageName, split);
  if (form != TImageForm::Plain)
    for (size_t part = 1;; ++part) {
      const auto names = FormPartNames(ImageName, form, split, std::max<size_t>(part, 2));
      if (names.size() < part) break;  // one file under the name given
      if (names[part - 1] == ImageName) continue;
      const auto found = TReplacingFile::RemoveLeftovers(names[part - 1]);
      if (found.empty()) break;
      removed.insert(removed.end(), found.begin(), found.end());
    }
  if (FView)
    for (const auto& path : removed) FView->Message(Text(SLeftoverRemoved, EscapedName(path)));
}

TActionOutcome TImageMakerJob::Rewrite() {
  TImageRewrite rewrite(RewriteSource, ImageName);
  const TRewriteOutcome prepared = rewrite.Prepare(Manager);
  for (const auto& p : rewrite.LeftOut()) FOutcome.LeftOut.push_back({p.Path, Text(p.Reason)});
  switch (prepared) {
    case TRewriteOutcome::SameFile:
      return Refuse(Text(SRewriteSameFile, EscapedName(ImageName)));
    case TRewriteOutcome::NotAnImage:
      return Refuse(Text(SNotAnImage));
    case TRewriteOutcome::Incomplete: {
      std::string text = Text(SRewriteIncomplete);
      for (const auto& path : rewrite.Incomplete()) text += "\n  " + EscapedName(path);
      FOutcome.Kind = TOutcomeKind::Failed;
      FOutcome.Problem = std::move(text);
      return FOutcome;
    }
    case TRewriteOutcome::Ready:
      break;
  }
  Writer.DataSource = rewrite.DataSource();
  Writer.FormDataSource = rewrite.FormDataSource();
  return Ended(WriteImage());
}

TActionOutcome TImageMakerJob::Write() {
  // A pipe or a folder as the destination is refused before anything is read.
  ReplacedTarget(ImageName);
  if (FolderTree) {
    RequireSourceFolder(Folder);
    Manager.ExcludeHostFile(ImageName);
    Manager.AddFolderContents(Folder);
    if (!Manager.ExcludedFileFound.empty())
      return Refuse(Text(SDestinationInSource, EscapedName(ImageName), EscapedName(Manager.ExcludedFileFound.front())));
    if (!Manager.NameClashes.empty()) {
      const TNameClash& clash = Manager.NameClashes.front();
      return Refuse(Text(SNamesDifferInCase, EscapedName(clash.First), EscapedName(clash.Second)));
    }
    for (const TSkippedPath& p : Manager.Skipped) FOutcome.Skipped.push_back({p.Path, p.Reason});
  } else if (const TEntry* source = Manager.FindHostFile(ImageName)) {
    // Writing it would destroy data that the image is to hold.
    return Refuse(Text(SImageIsSource, EscapedName(ImageName), EscapedName(source->FullPath)));
  }
  return Ended(WriteImage());
}

bool TImageMakerJob::WriteImage() {
  Writer.StopToken = FStop;
  Writer.ErroresZarn = [this](const std::string& problem) { FOutcome.Problem = problem; };
  if (FView) {
    FView->ProgressStart(Manager.CountFiles());
    Writer.MensajesZarn = [this](const std::string& text) { FView->Message(text); };
    Writer.AvisosZarn = [this](const std::string& text) { FView->Notice(text); };
    Writer.ProgresoZarn = [this](const std::string& text) { FView->ProgressStep(text); };
  }
  // A first part's name asks for parts as --split does.
  const bool split = SplitOutput || NamesFirstPart(ImageName);
  if (FormForName(ImageName, split) == TImageForm::Plain) return Writer.CrearZARN(ImageName);
  // The plain image is made beside the output as one of its temporaries,
  // held locked and marked until the conversion is over: a killed run's is
  // removed by the next run for the output, a live run's is left alone.
  TReplacingFile plain(ImageName, TReplacingFile::TScratch{});
  if (!Writer.CrearZARN(plain)) return false;
  TFormConversion conversion(plain.TemporaryPath(), ImageName, split, *FStop);
  conversion.OnProgress = OnConvertProgress;
  switch (conversion.Run()) {
    case TConvertOutcome::Done:
      return true;
    case TConvertOutcome::Stopped:
      return false;
    case TConvertOutcome::NotAnImage:
    case TConvertOutcome::SameFile:
    case TConvertOutcome::NotWholeSectors:
      break;
  }
  FConvertFailed = true;
  FOutcome.Problem = Text(SImageNotWritten);
  return false;
}

TActionOutcome TImageMakerJob::Ended(bool written) {
  FOutcome.Differences = Writer.Differences;
  if (written) {
    const bool differs = !FOutcome.LeftOut.empty() || !FOutcome.Skipped.empty() || !FOutcome.Differences.empty();
    FOutcome.Kind = differs ? TOutcomeKind::DoneWithDifferences : TOutcomeKind::Done;
  } else if (FStop->Requested()) {
    FOutcome.Kind = TOutcomeKind::Stopped;
  } else if (Writer.Stop || FConvertFailed) {
    FOutcome.Kind = TOutcomeKind::Failed;  // a source file could not be read, or the form not written
  } else {
    FOutcome.Kind = TOutcomeKind::Refused;  // the tree
  }
  return FOutcome;
}

}  // namespace zarn
