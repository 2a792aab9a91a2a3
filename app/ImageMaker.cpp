#include "app/ImageMaker.h"

#include <QApplication>

#include <algorithm>

#include "app/TerminalReport.h"
#include "app/TextConsts.h"
#include "app/TfrmProgress.h"
#include "app/UserDialogs.h"
#include "builder/ImageRewrite.h"
#include "xdfs/ReplacingFile.h"

namespace zarn {

TImageMakerJob::TImageMakerJob(std::string folder, std::string imageName)
    : Folder(std::move(folder)),
      ImageName(std::move(imageName)),
      FolderTree(std::make_unique<TFileManager>()),
      Manager(*FolderTree) {
  Writer.TextSource = [](TTextId id) { return LoadResString(id).toStdString(); };
}

TImageMakerJob::TImageMakerJob(TFileManager& tree, std::string imageName)
    : ImageName(std::move(imageName)), Manager(tree) {
  Writer.TextSource = [](TTextId id) { return LoadResString(id).toStdString(); };
}

std::unique_ptr<TImageMakerJob> TImageMakerJob::Rewriting(std::string source, std::string imageName) {
  auto job = std::make_unique<TImageMakerJob>(std::string(), std::move(imageName));
  job->RewriteSource = std::move(source);
  return job;
}

TActionOutcome TImageMakerJob::Refuse(const QString& text) {
  FOutcome.Kind = TOutcomeKind::Refused;
  FOutcome.Problem = text.toStdString();
  return FOutcome;
}

TActionOutcome TImageMakerJob::Run() {
  FOutcome = {};
  try {
    return RewriteSource.empty() ? Write() : Rewrite();
  } catch (...) {
    FOutcome.Kind = TOutcomeKind::Failed;
    FOutcome.Problem = ExceptionText(std::current_exception()).toStdString();
  }
  return FOutcome;
}

TActionOutcome TImageMakerJob::Rewrite() {
  TImageRewrite rewrite(RewriteSource, ImageName);
  const TRewriteOutcome prepared = rewrite.Prepare(Manager);
  for (const auto& p : rewrite.LeftOut()) FOutcome.LeftOut.push_back({p.Path, LoadResString(p.Reason).toStdString()});
  switch (prepared) {
    case TRewriteOutcome::SameFile:
      return Refuse(LoadResString(SRewriteSameFile).arg(EscapedText(ImageName)));
    case TRewriteOutcome::NotAnImage:
      return Refuse(LoadResString(SNotAnImage));
    case TRewriteOutcome::Incomplete: {
      QString text = LoadResString(SRewriteIncomplete);
      for (const auto& path : rewrite.Incomplete()) text += "\n  " + EscapedText(path);
      FOutcome.Kind = TOutcomeKind::Failed;
      FOutcome.Problem = text.toStdString();
      return FOutcome;
    }
    case TRewriteOutcome::Ready:
      break;
  }
  Writer.DataSource = rewrite.DataSource();
  return Ended(WriteImage());
}

TActionOutcome TImageMakerJob::Write() {
  // A pipe or a folder as the destination is refused before anything is read.
  ReplacedTarget(ImageName);
  if (FolderTree) {
    Manager.ExcludeHostFile(ImageName);
    Manager.AddFolderContents(Folder);
    if (!Manager.ExcludedFileFound.empty())
      return Refuse(LoadResString(SDestinationInSource)
                        .arg(EscapedText(ImageName), EscapedText(Manager.ExcludedFileFound.front())));
    if (!Manager.NameClashes.empty()) {
      const TNameClash& clash = Manager.NameClashes.front();
      return Refuse(LoadResString(SNamesDifferInCase).arg(EscapedText(clash.First), EscapedText(clash.Second)));
    }
    for (const TSkippedPath& p : Manager.Skipped) FOutcome.Skipped.push_back({p.Path, p.Reason});
  } else if (const TEntry* source = Manager.FindHostFile(ImageName)) {
    // Writing it would destroy data that the image is to hold.
    return Refuse(LoadResString(SImageIsSource).arg(EscapedText(ImageName), EscapedText(source->FullPath)));
  }
  return Ended(WriteImage());
}

bool TImageMakerJob::WriteImage() {
  if (OnFileCount) OnFileCount(Manager.CountFiles());
  Writer.StopToken = FStop;
  Writer.MensajesZarn = OnMessage;
  Writer.ErroresZarn = [this](const std::string& problem) { FOutcome.Problem = problem; };
  Writer.AvisosZarn = [this](const std::string& notice) {
    if (const TZarnMensaje& to = OnNotice ? OnNotice : OnMessage) to(notice);
  };
  Writer.ProgresoZarn = OnProgress;
  return Writer.CrearZARN(ImageName);
}

TActionOutcome TImageMakerJob::Ended(bool written) {
  FOutcome.Differences = Writer.Differences;
  if (written) {
    const bool differs = !FOutcome.LeftOut.empty() || !FOutcome.Skipped.empty() || !FOutcome.Differences.empty();
    FOutcome.Kind = differs ? TOutcomeKind::DoneWithDifferences : TOutcomeKind::Done;
  } else if (FStop->Requested()) {
    FOutcome.Kind = TOutcomeKind::Stopped;
  } else if (Writer.Stop) {
    FOutcome.Kind = TOutcomeKind::Failed;  // a source file could not be read
  } else {
    FOutcome.Kind = TOutcomeKind::Refused;  // the tree
  }
  return FOutcome;
}

QString SkippedText(const std::vector<TSkippedPath>& skipped, size_t limit, TTextId heading) {
  std::vector<QString> lines;
  for (const auto& p : skipped) lines.push_back(EscapedText(p.Path) + ": " + QString::fromStdString(p.Reason));
  return ListText(heading, lines, limit);
}

std::vector<TOutcomeList> OutcomeLists(const TActionOutcome& outcome, TTextId skipped, TTextId incomplete) {
  std::vector<TOutcomeList> lists;
  auto add = [&](TTextId heading, const std::vector<TListedEntry>& entries) {
    if (entries.empty()) return;
    TOutcomeList& list = lists.emplace_back(TOutcomeList{heading, {}});
    for (const TListedEntry& e : entries)
      list.Lines.push_back(e.Reason.empty() ? EscapedText(e.Path)
                                            : EscapedText(e.Path) + ": " + QString::fromStdString(e.Reason));
  };
  add(skipped, outcome.Skipped);
  add(SRewriteLeftOut, outcome.LeftOut);
  add(SUnreadableFolders, outcome.UnreadableFolders);
  add(SRefusedEntries, outcome.Refused);
  add(incomplete, outcome.Incomplete);
  return lists;
}

namespace {

// Without a display: messages on standard output, the progress line on a
// terminal's standard error; the caller's signals set the stop token.
TActionOutcome RunOnTerminal(TImageMakerJob& job, bool quiet, TStopToken* stop) {
  TTerminalReport report(!quiet);
  int files = 0, done = 0;
  job.OnFileCount = [&](int count) { files = count; };
  // Notices that the image differs from the folder are shown also when
  // messages are off, as errors are.
  job.OnNotice = [&](const std::string& notice) { report.Warn(QString::fromStdString(notice)); };
  job.OnMessage = [&](const std::string& message) {
    report.Tell(QString::fromStdString(message), TMessageIcon::Information);
  };
  job.OnProgress = [&](const std::string& text) {
    ++done;
    report.Progress(QString("[%1/%2] %3").arg(done).arg(files).arg(QString::fromStdString(text)), done == files);
  };
  TStopToken own;
  TStopToken& token = stop ? *stop : own;
  job.UseStopToken(token);
  // Signals stop the run when no one else catches them.
  std::optional<TSignalStop> onSignal;
  if (!stop) onSignal.emplace(token);
  const TActionOutcome outcome = job.Run();
  report.EndProgressLine();
  report.Present(outcome);
  return outcome;
}

bool UsesWindows(QWidget* caller) {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) && (caller || IsGraphicalSession());
}

TActionOutcome RunInForm(TfrmProgress& frmProgress, const std::string& imageName, bool quiet, QWidget* caller,
                         TStopToken* stop) {
  frmProgress.CallerForm = caller;
  frmProgress.SaveDialogFileName = QString::fromStdString(imageName);
  frmProgress.CloseWhenDone = quiet;
  frmProgress.StopToken = stop;
  frmProgress.exec();
  return frmProgress.Outcome();
}

}  // namespace

TActionOutcome LaunchImageMaker(const std::string& folder, const std::string& imageName, bool quiet, QWidget* caller,
                                TStopToken* stop) {
  if (!UsesWindows(caller)) {
    TImageMakerJob job(folder, imageName);
    return RunOnTerminal(job, quiet, stop);
  }
  TfrmProgress frmProgress(caller);
  frmProgress.ImageSourceFolder = QString::fromStdString(folder);
  return RunInForm(frmProgress, imageName, quiet, caller, stop);
}

TActionOutcome LaunchImageRewrite(const std::string& source, const std::string& imageName, bool quiet,
                                  QWidget* caller, TStopToken* stop) {
  if (!UsesWindows(caller)) return RunOnTerminal(*TImageMakerJob::Rewriting(source, imageName), quiet, stop);
  TfrmProgress frmProgress(caller);
  frmProgress.RewriteSource = QString::fromStdString(source);
  return RunInForm(frmProgress, imageName, quiet, caller, stop);
}

}  // namespace zarn
