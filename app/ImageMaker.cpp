#include "app/ImageMaker.h"

#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/TextConsts.h"
#include "app/UserDialogs.h"
#include "builder/ImageForms.h"
#include "builder/ImageRewrite.h"
#include "xdfs/ReplacingFile.h"

namespace zarn {

std::string ImageSourceFolder;
bool ImageOutputSplit = false;

TImageMakerJob::TImageMakerJob(std::string folder, std::string imageName)
    : Folder(std::move(folder)),
      ImageName(std::move(imageName)),
      FolderTree(std::make_unique<TFileManager>()),
      Manager(*FolderTree) {
  Writer.TextSource = [](TTextId id) { return LoadResString(id).toStdString(); };
  Writer.PathText = [](const std::string& path) { return EscapedName(path); };
}

TImageMakerJob::TImageMakerJob(TFileManager& tree, std::string imageName)
    : ImageName(std::move(imageName)), Manager(tree) {
  Writer.TextSource = [](TTextId id) { return LoadResString(id).toStdString(); };
  Writer.PathText = [](const std::string& path) { return EscapedName(path); };
}

std::unique_ptr<TImageMakerJob> TImageMakerJob::Rewriting(std::string source, std::string imageName) {
  auto job = std::make_unique<TImageMakerJob>(std::string(), std::move(imageName));
  job->RewriteSource = std::move(source);
  return job;
}

bool TImageMakerJob::Rewrite() {
  auto fail = [&](const QString& text) {
    if (OnFailure) OnFailure(text.toStdString());
    return false;
  };
  TImageRewrite rewrite(RewriteSource, ImageName);
  const TRewriteOutcome outcome = rewrite.Prepare(Manager);
  if (!rewrite.LeftOut().empty() && OnLeftOut) {
    std::vector<TSkippedPath> leftOut;
    for (const auto& p : rewrite.LeftOut()) leftOut.push_back({p.Path, LoadResString(p.Reason).toStdString()});
    OnLeftOut(leftOut);
  }
  switch (outcome) {
    case TRewriteOutcome::SameFile:
      return fail(LoadResString(SRewriteSameFile).arg(QString::fromStdString(ImageName)));
    case TRewriteOutcome::NotAnImage:
      return fail(LoadResString(SNotAnImage));
    case TRewriteOutcome::Incomplete: {
      QString text = LoadResString(SRewriteIncomplete);
      for (const auto& path : rewrite.Incomplete()) text += "\n  " + QString::fromStdString(path);
      return fail(text);
    }
    case TRewriteOutcome::Ready:
      break;
  }
  if (OnFileCount) OnFileCount(Manager.CountFiles());
  Writer.MensajesZarn = OnMessage;
  Writer.ErroresZarn = OnFailure;
  // Names kept from the image, and that no image was written: shown also
  // with -n. Kept names do not make the new image differ from its source.
  Writer.AvisosZarn = [this](const std::string& notice) {
    if (const TZarnMensaje& to = OnNotice ? OnNotice : OnMessage) to(notice);
  };
  Writer.ProgresoZarn = OnProgress;
  Writer.DataSource = rewrite.DataSource();
  Writer.FormDataSource = rewrite.FormDataSource();
  return WriteImage();
}

void TImageMakerJob::Fail(const QString& text) {
  if (OnFailure) OnFailure(text.toStdString());
}

bool TImageMakerJob::Run() {
  // What an earlier run for this destination left when it was killed.
  for (const auto& removed : TReplacingFile::RemoveLeftovers(ImageName))
    if (OnMessage) OnMessage(LoadResString(SLeftoverRemoved).arg(EscapedText(removed)).toStdString());
  if (!RewriteSource.empty()) return Rewrite();
  FDiffers = false;
  // A pipe or a folder as the destination is refused before anything is read.
  ReplacedTarget(ImageName);
  if (FolderTree) {
    RequireSourceFolder(Folder);
    Manager.ExcludeHostFile(ImageName);
    Manager.AddFolderContents(Folder);
    if (!Manager.ExcludedFileFound.empty()) {
      Fail(LoadResString(SDestinationInSource)
               .arg(QString::fromStdString(ImageName), QString::fromStdString(Manager.ExcludedFileFound.front())));
      return false;
    }
    if (!Manager.NameClashes.empty()) {
      const TNameClash& clash = Manager.NameClashes.front();
      Fail(LoadResString(SNamesDifferInCase)
               .arg(QString::fromStdString(clash.First), QString::fromStdString(clash.Second)));
      return false;
    }
    if (!Manager.Skipped.empty()) {
      FDiffers = true;
      if (OnSkipped) OnSkipped(Manager.Skipped);
    }
  } else if (const TEntry* source = Manager.FindHostFile(ImageName)) {
    // Writing it would destroy data that the image is to hold.
    Fail(LoadResString(SImageIsSource).arg(QString::fromStdString(ImageName), QString::fromStdString(source->FullPath)));
    return false;
  }
  if (OnFileCount) OnFileCount(Manager.CountFiles());
  Writer.MensajesZarn = OnMessage;
  Writer.ErroresZarn = OnFailure;
  Writer.AvisosZarn = [this](const std::string& notice) {
    FDiffers = true;
    if (const TZarnMensaje& to = OnNotice ? OnNotice : OnMessage) to(notice);
  };
  Writer.ProgresoZarn = OnProgress;
  return WriteImage();
}

bool TImageMakerJob::WriteImage() {
  // A first part's name asks for parts as --split does.
  const bool split = SplitOutput || NamesFirstPart(ImageName);
  if (FormForName(ImageName, split) == TImageForm::Plain) return Writer.CrearZARN(ImageName);
  // The writer makes the plain image beside the output, under a hidden
  // name of its own, and the conversion writes it in its form.
  const auto slash = ImageName.rfind('/');
  std::string plain = (slash == std::string::npos ? std::string() : ImageName.substr(0, slash + 1)) + ".zarn-XXXXXX";
  const int fd = ::mkstemp(plain.data());
  if (fd < 0) throw EHostFileError(plain, errno);
  ::close(fd);
  struct TRemove {
    std::string Path;
    ~TRemove() { ::unlink(Path.c_str()); }
  } remove{plain};
  if (!Writer.CrearZARN(plain)) return false;
  TFormConversion conversion(plain, ImageName, split, FConvertStop);
  switch (conversion.Run()) {
    case TConvertOutcome::Done:
      return true;
    case TConvertOutcome::Stopped:
      Writer.Stop = true;
      return false;
    case TConvertOutcome::NotAnImage:
    case TConvertOutcome::SameFile:
    case TConvertOutcome::NotWholeSectors:
      break;
  }
  Fail(LoadResString(SImageNotWritten));
  return false;
}

QString SkippedText(const std::vector<TSkippedPath>& skipped, size_t limit, TTextId heading) {
  QString text = LoadResString(heading);
  const size_t shown = std::min(skipped.size(), limit);
  for (size_t i = 0; i < shown; ++i)
    text += "\n  " + QString::fromStdString(skipped[i].Path) + ": " + QString::fromStdString(skipped[i].Reason);
  if (shown < skipped.size()) text += "\n" + LoadResString(SAndMore).arg(qulonglong(skipped.size() - shown));
  return text;
}

namespace {

std::atomic<TImageMakerJob*> InterruptedJob{nullptr};

void OnInterrupt(int) {
  if (TImageMakerJob* job = InterruptedJob.load()) job->RequestStop();
}

// Without a display: messages on standard output, a progress line on a
// terminal's standard error, and Ctrl+C stops the writer cleanly.
TMakeOutcome RunOnTerminal(TImageMakerJob& job, bool quiet) {
  const bool showProgress = !quiet && ::isatty(STDERR_FILENO);
  int files = 0, done = 0;
  // Notices that the image differs from the folder are shown also when
  // messages are off, as errors are.
  auto warn = [&](const QString& text) {
    if (showProgress) std::fputs("\r\033[K", stderr);
    if (quiet)
      std::fprintf(stderr, "zarn: %s\n", text.toUtf8().constData());
    else
      Dialogs().Message(text, LoadResString(SCaptionZarn), TMessageIcon::Warning);
  };
  job.OnLeftOut = [&](const std::vector<TSkippedPath>& leftOut) {
    if (!quiet)
      Dialogs().Message(SkippedText(leftOut, SIZE_MAX, SRewriteLeftOut), LoadResString(SCaptionZarn),
                        TMessageIcon::Warning);
  };
  job.OnFileCount = [&](int count) { files = count; };
  job.OnSkipped = [&](const std::vector<TSkippedPath>& skipped) { warn(SkippedText(skipped)); };
  job.OnNotice = [&](const std::string& notice) { warn(QString::fromStdString(notice)); };
  job.OnMessage = [&](const std::string& message) {
    if (showProgress) std::fputs("\r\033[K", stderr);
    if (!quiet)
      Dialogs().Message(QString::fromStdString(message), LoadResString(SCaptionZarn), TMessageIcon::Information);
  };
  job.OnFailure = [&](const std::string& message) {
    if (showProgress) std::fputs("\r\033[K", stderr);
    if (quiet)
      std::fprintf(stderr, "zarn: %s\n", message.c_str());
    else
      Dialogs().Message(QString::fromStdString(message), LoadResString(SErrorCaption), TMessageIcon::Error);
  };
  job.OnProgress = [&](const std::string& text) {
    ++done;
    if (showProgress) std::fprintf(stderr, "\r[%d/%d] %s\033[K", done, files, text.c_str());
  };
  InterruptedJob = &job;
  auto previous = std::signal(SIGINT, OnInterrupt);
  bool result = false;
  try {
    result = job.Run();
  } catch (...) {
    std::signal(SIGINT, previous);
    InterruptedJob = nullptr;
    throw;
  }
  std::signal(SIGINT, previous);
  InterruptedJob = nullptr;
  if (showProgress) std::fputs("\r\033[K", stderr);
  if (!result) return TMakeOutcome::Failed;
  return job.Differs() ? TMakeOutcome::CompletedWithDifferences : TMakeOutcome::Completed;
}

}  // namespace

TProgressForms& ProgressForms() {
  static TProgressForms forms;
  return forms;
}

namespace {
// With the progress form where there are windows (the forms are loaded
// only with them) and a window calls or a desktop session runs.
bool ShowsForm(QWidget* caller) {
  const QCoreApplication* app = QCoreApplication::instance();
  return ProgressForms().Make && app && app->inherits("QApplication") && (caller || IsGraphicalSession());
}
}  // namespace

TMakeOutcome LaunchImageMaker(const std::string& folder, const std::string& imageName, bool quiet, QWidget* caller) {
  if (!folder.empty()) ImageSourceFolder = folder;
  if (ShowsForm(caller)) return ProgressForms().Make(imageName, quiet, caller);
  TImageMakerJob job(ImageSourceFolder, imageName);
  return RunOnTerminal(job, quiet);
}

bool LaunchImageRewrite(const std::string& source, const std::string& imageName, bool quiet, QWidget* caller) {
  if (ShowsForm(caller)) return ProgressForms().Rewrite(source, imageName, quiet, caller);
  return RunOnTerminal(*TImageMakerJob::Rewriting(source, imageName), quiet) != TMakeOutcome::Failed;
}

}  // namespace zarn
