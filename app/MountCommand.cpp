#include "app/MountCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "app/CommandLine.h"
#include "app/TextConsts.h"
#include "drive/DiscSource.h"
#include "drive/DriveMessages.h"
#include "mount/XdfsMount.h"
#include "xdfs/DiscReader.h"
#include "xdfs/ImageForms.h"
#include "xdfs/ImageReader.h"

namespace zarn {

namespace {

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString Describe(const TMountFailure& f) {
  const QString path = EscapedText(f.Path);
  switch (f.Problem) {
    case TMountProblem::None:
      return {};
    case TMountProblem::NoFuse:
      return LoadResString(SNoFuse).arg(path + ": " + Reason(f.Error));
    case TMountProblem::FuseDenied:
      return LoadResString(SFuseDenied).arg(path, Reason(f.Error));
    case TMountProblem::NoMountPoint:
      return LoadResString(SMountPointMissing).arg(path, Reason(f.Error));
    case TMountProblem::NotAFolder:
      return LoadResString(SMountPointNotFolder).arg(path);
    case TMountProblem::NotEmpty:
      return LoadResString(SMountPointNotEmpty).arg(path);
    case TMountProblem::MountFailed:
      return {};  // told by the caller, which knows what was to be mounted
    case TMountProblem::UnmountFailed:
      return LoadResString(SUnmountFailed).arg(path) + (f.Error ? ": " + Reason(f.Error) : QString());
    case TMountProblem::AlreadyMounted:
      return LoadResString(SMountPointInUse).arg(path, QString::fromStdString(f.Detail));
    case TMountProblem::NotMounted:
      return LoadResString(SNotMounted).arg(path);
    case TMountProblem::NotOurMount:
      return LoadResString(SNotOurMount).arg(path, QString::fromStdString(f.Detail));
  }
  return {};
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

}  // namespace

int RunMount(const TMountRequest& request, QString& error) {
  for (const TMountFailure& check : {CheckFuse(), CheckMountPoint(request.MountPoint)}) {
    if (check.Problem != TMountProblem::None) {
      error = Describe(check);
      return 1;
    }
  }
  TMountSettings settings;
  settings.MountPoint = request.MountPoint;
  settings.Foreground = request.Foreground;
  settings.Uid = ::getuid();
  settings.Gid = ::getgid();

  // Drive messages go to the terminal; no box may come from the threads
  // that serve the folder.
  SetDriveMessageHook([](const std::string& text, const std::string&, TDriveMessageIcon) {
    std::fprintf(stderr, "zarn: %s\n", DriveText(text).toUtf8().constData());
  });
  TLoadedImage image;
  std::unique_ptr<TVolumeSource> source;
  std::unique_ptr<TCDROM> cdrom;
  std::unique_ptr<TCDROMSectorReader> reader;
  if (request.Disc) {
    const auto drive = ParseDriveAddress(request.Source);
    if (!drive) {
      error = LoadResString(SBadDriveAddress).arg(EscapedText(request.Source));
      return 2;
    }
    cdrom = std::make_unique<TCDROM>();
    if (cdrom->ASPISupport()) UseProgramTimeOuts(*cdrom);
    // A failed read is an EIO for the reader, not an exception.
    cdrom->ErrorEnable = false;
    reader = std::make_unique<TCDROMSectorReader>(*cdrom, *drive);
    image.SourceKind = sk_Disc;
    if (!OpenDisc(*reader, image)) {
      error = LoadResString(SNotXboxDisc);
      if (!reader->LastRefusal().empty()) error += "\n" + QString::fromStdString(reader->LastRefusal());
      for (const auto& failure : cdrom->OpenFailures()) error += "\n" + QString::fromStdString(failure);
      return 1;
    }
    // A failed read is told with the file's name (OnReadError below).
    source = std::make_unique<TDiscVolumeSource>(*reader, image.DiscBaseSector);
    settings.SourceName = "disc " + request.Source;
    settings.SerializeReads = true;
    settings.Time = std::time(nullptr);
  } else {
    if (!LoadImageTree(request.Source, image)) {
      error = LoadResString(SNotAnImage);
      return 1;
    }
    source = OpenImageSource(request.Source, image.FileBaseSector);
    struct stat st {};
    if (::stat(request.Source.c_str(), &st) == 0) settings.Time = st.st_mtim.tv_sec;
    settings.SourceName = Absolute(request.Source);
  }
  const TCDROMSectorReader* discReader = reader.get();
  // A disc's read error names the file and gives the drive's reason; an
  // image's the system's.
  settings.OnReadError = [discReader](const std::string& path, int error) {
    QString text;
    if (discReader) {
      text = LoadResString(SMountReadError).arg(EscapedText(path));
      if (!discReader->LastRefusal().empty()) text += "\n" + EscapedText(discReader->LastRefusal());
    } else {
      text = EscapedText(path) + ": " + QString::fromLocal8Bit(std::strerror(error));
    }
    std::fprintf(stderr, "zarn: %s\n", text.toUtf8().constData());
  };
  const TMountTree tree(image);
  // Said before the folder is mounted, on the caller's terminal.
  constexpr size_t kListed = 50;
  auto notice = [](const QString& text) { std::fprintf(stderr, "zarn: %s\n", text.toUtf8().constData()); };
  if (const auto unreadable = UnreadableFolderPaths(image); !unreadable.empty())
    notice(ListText(SMountUnreadable, PathLines(unreadable), kListed));
  if (!tree.Repeated().empty()) notice(ListText(SMountRepeated, PathLines(tree.Repeated()), kListed));
  image.Entries = {};  // the mount keeps only its own tree

  TMountFailure failure;
  std::fflush(nullptr);
  const int status = ServeMount(tree, *source, settings, failure);
  if (failure.Problem == TMountProblem::MountFailed)
    error = LoadResString(SMountFailed).arg(EscapedText(settings.SourceName), EscapedText(request.MountPoint));
  return status;
}

int RunUnmount(const std::string& mountPoint, QString& error) {
  const TMountFailure failure = Unmount(mountPoint);
  error = Describe(failure);
  return failure.Problem == TMountProblem::None ? 0 : 1;
}

}  // namespace zarn
