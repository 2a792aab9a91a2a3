#include "app/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/FormCommands.h"
#include "app/Grabacion.h"
#include "app/ImageMaker.h"
#include "app/MountCommand.h"
#include "app/TerminalReport.h"
#include "app/TextConsts.h"
#include "app/UserDialogs.h"
#include "builder/zarnmakerv2.h"
#include "drive/DiscSource.h"
#include "drive/DiscWriting.h"
#include "drive/DriveMessages.h"
#include "xdfs/DiscReader.h"
#include "xdfs/Extraction.h"
#include "xdfs/HostFile.h"
#include "xdfs/ImageForms.h"
#include "xdfs/ImageReader.h"
#include "xdfs/Replacement.h"

namespace zarn {

namespace {

bool HasOption(const std::string& argument, const char* option) {
  return argument.size() >= 2 && argument.compare(0, 2, option) == 0;
}

void Claim(TCommandLine& line, TAction action, const std::string& option, const std::string& value) {
  if (line.Action != TAction::None) return;
  line.Action = action;
  line.ActionOption = option;
  line.Value = value;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  const size_t n = args.size();
  // The single-letter options never read the last argument.
  std::vector<bool> isValue(n, false);
  std::vector<TAction> singleAction(n, TAction::None);
  for (size_t i = 0; i + 1 < n; ++i) {
    const std::string& a = args[i];
    if (HasOption(a, "-n")) line.ShowActionMessages = false;
    if (HasOption(a, "-f")) line.Folder = args[i + 1];
    if (HasOption(a, "-e")) singleAction[i] = TAction::Extract;
    if (HasOption(a, "-x")) singleAction[i] = TAction::ExtractNamed;
    if (HasOption(a, "-m")) singleAction[i] = TAction::Make;
    if (HasOption(a, "-d")) singleAction[i] = TAction::MakeNamed;
    if (singleAction[i] != TAction::None || HasOption(a, "-f") || HasOption(a, "-o")) isValue[i + 1] = true;
  }
  // Actions in argument order, long or single-letter; the first one counts.
  for (size_t i = 0; i < n; ++i) {
    const std::string& a = args[i];
    if (singleAction[i] != TAction::None) {
      Claim(line, singleAction[i], a, args[i + 1]);
      continue;
    }
    if (i == 0 || isValue[i] || a.rfind("--", 0) != 0) continue;
    const auto equals = a.find('=');
    const std::string name = a.substr(0, equals);
    if (name == "--help" && equals == std::string::npos) {
      Claim(line, TAction::Help, a, {});
    } else if (name == "--version" && equals == std::string::npos) {
      Claim(line, TAction::Version, a, {});
    } else if (name == "--drives" && equals == std::string::npos) {
      Claim(line, TAction::Drives, a, {});
    } else if (name == "--foreground" && equals == std::string::npos) {
      line.Foreground = true;
    } else if ((name == "--split" || name == "--json" || name == "--files") && equals == std::string::npos) {
      (name == "--split" ? line.Split : name == "--json" ? line.Json : line.Files) = true;
    } else if ((name == "--file-list" || name == "--mount" || name == "--mount-disc" || name == "--rewrite" ||
                name == "--convert" || name == "--compare") &&
               equals == std::string::npos) {
      const TAction action = name == "--file-list" ? TAction::FileList
                             : name == "--mount"   ? TAction::Mount
                             : name == "--rewrite" ? TAction::Rewrite
                             : name == "--convert" ? TAction::Convert
                             : name == "--compare" ? TAction::Compare
                                                   : TAction::MountDisc;
      if (i + 2 < n) {
        isValue[i + 1] = isValue[i + 2] = true;
        if (line.Action == TAction::None) line.SecondValue = args[i + 2];
        Claim(line, action, name, args[i + 1]);
      } else if (line.Error.empty()) {
        line.Error = LoadResString(SMissingValue).arg(EscapedText(name)).toStdString();
      }
    } else if (name == "--verify" && equals == std::string::npos) {
      line.Verify = true;
    } else if (name == "--test-write" && equals == std::string::npos) {
      line.TestWrite = true;
    } else if (name == "--drive" || name == "--speed") {
      std::string value;
      if (equals != std::string::npos) {
        value = a.substr(equals + 1);
      } else if (i + 1 < n) {
        isValue[i + 1] = true;
        value = args[i + 1];
      } else {
        if (line.Error.empty()) line.Error = LoadResString(SMissingValue).arg(EscapedText(name)).toStdString();
        continue;
      }
      if (name == "--drive")
        line.BurnDrive = value;
      else
        line.BurnSpeed = value;
    } else if (name == "--list" || name == "--add-iso9660" || name == "--extract-disc" || name == "--patch-xbe" ||
               name == "--unmount" || name == "--extract-beside" || name == "--make-beside" || name == "--burn" ||
               name == "--info" || name == "--checksum") {
      const TAction action = name == "--list"             ? TAction::List
                             : name == "--add-iso9660"    ? TAction::AddIso9660
                             : name == "--patch-xbe"      ? TAction::PatchXbe
                             : name == "--unmount"        ? TAction::Unmount
                             : name == "--extract-beside" ? TAction::ExtractBeside
                             : name == "--make-beside"    ? TAction::MakeBeside
                             : name == "--burn"           ? TAction::Burn
                             : name == "--info"           ? TAction::Info
                             : name == "--checksum"       ? TAction::Checksum
                                                          : TAction::ExtractDisc;
      if (equals != std::string::npos) {
        Claim(line, action, name, a.substr(equals + 1));
      } else if (i + 1 < n) {
        isValue[i + 1] = true;
        Claim(line, action, name, args[i + 1]);
      } else if (line.Error.empty()) {
        line.Error = LoadResString(SMissingValue).arg(EscapedText(name)).toStdString();
      }
    } else if (line.Error.empty()) {
      line.Error = LoadResString(SUnknownOption).arg(EscapedText(a)).toStdString();
    }
  }
  return line;
}

std::string NamedExtractionFolder(const std::string& folderValue, const std::string& image) {
  const auto slash = folderValue.rfind('/');
  const std::string folderPart = slash == std::string::npos ? std::string() : folderValue.substr(0, slash + 1);
  const auto imageSlash = image.rfind('/');
  std::string name = imageSlash == std::string::npos ? image : image.substr(imageSlash + 1);
  // The extension becomes a blank, and the blanks around the name go.
  const auto dot = name.rfind('.');
  name = (dot == std::string::npos ? name : name.substr(0, dot)) + " ";
  const auto first = name.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  const auto last = name.find_last_not_of(" \t\r\n\v\f");
  name = name.substr(first, last - first + 1);
  // "." and ".." would name the folder part itself or its parent.
  if (name == "." || name == "..") return {};
  return folderPart + name + "/";
}

std::optional<TDeviceAddress> ParseDriveAddress(const std::string& text) {
  unsigned ha, target, lun;
  char end;
  if (std::sscanf(text.c_str(), "%u:%u:%u%c", &ha, &target, &lun, &end) != 3 || ha > 7 || target > 7 || lun > 7)
    return std::nullopt;
  return TDeviceAddress{uint8_t(ha), uint8_t(target), uint8_t(lun)};
}

namespace {

// `folder` as an absolute path without ".", ".." or a trailing "/" ("-d ."
// is the current folder; ".." is taken the way the path reads, as a shell
// does); empty when it has no name of its own ("/").
std::filesystem::path NamedFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  if (folder.empty()) return {};
  std::error_code ec;
  fs::path path = fs::absolute(folder, ec).lexically_normal();
  if (ec) return {};
  if (!path.has_filename()) path = path.parent_path();  // a trailing "/"
  if (!path.has_filename() || path == path.root_path()) return {};
  return path;
}

}  // namespace

std::string ImageBesideFolder(const std::string& folder) {
  const auto path = NamedFolder(folder);
  return path.empty() ? std::string() : (path.parent_path() / NamedImageFile(folder)).string();
}

std::string NamedImageFile(const std::string& folderPath) {
  const auto path = NamedFolder(folderPath);
  return path.empty() ? std::string() : path.filename().string() + ".zarn";
}

namespace {

class TActionRun {
 public:
  explicit TActionRun(const TCommandLine& line) : Line(line), Report(line.ShowActionMessages) {}

  int Run() {
    try {
      return Dispatch();
    } catch (...) {
      Error(ExceptionText(std::current_exception()));
    }
    return 1;
  }

 private:
  int Dispatch() {
    if (!Line.Error.empty()) {
      std::fprintf(stderr, "zarn: %s\n", Line.Error.c_str());
      return 2;
    }
    switch (Line.Action) {
      case TAction::None:
        std::fputs(LoadResString(SUsage).toUtf8().constData(), stderr);
        return 2;
      case TAction::Help:
        std::fputs(LoadResString(SUsage).toUtf8().constData(), stdout);
        return 0;
      case TAction::Version:
        std::puts("Zarn " ZARN_VERSION);
        return 0;
      case TAction::Make:
      case TAction::MakeNamed:
        return Make();
      case TAction::List:
        return List();
      case TAction::AddIso9660:
        return AddIso9660();
      case TAction::Drives:
        return Drives();
      case TAction::FileList:
        if (!Load()) return 1;
        SaveFileList(Line.SecondValue, LoadedImage);
        return 0;
      case TAction::PatchXbe:
        if (!PatchXBE(Line.Value)) {
          Error(XbeFailureText(Line.Value));
          return 1;
        }
        Tell(SPatchedOk, TMessageIcon::Information);
        return 0;
      case TAction::Convert:
        return RunConvert(Line.Value, Line.SecondValue, Line.Split, Report);
      case TAction::Info:
        return RunInfo(Line.Value, Line.Json, Report);
      case TAction::Checksum:
        return RunChecksum(Line.Value, Line.Files, Report);
      case TAction::Compare:
        return RunCompare(Line.Value, Line.SecondValue, Report);
      case TAction::Rewrite: {
        const TSignalStop onSignal(Stop);
        return ExitStatus(
            LaunchImageRewrite(Line.Value, Line.SecondValue, !Line.ShowActionMessages, nullptr, &Stop, Line.Split)
                .Kind);
      }
      case TAction::ExtractDisc:
        return ExtractDisc();
      case TAction::Burn:
        return Burn();
      case TAction::Extract:
      case TAction::ExtractNamed:
        return Extract();
      case TAction::Mount:
      case TAction::MountDisc:
      case TAction::Unmount:
        return Mount();
      case TAction::ExtractBeside:
      case TAction::MakeBeside:
        return Beside();
    }
    return 1;
  }

  // Messages of the actions: silenced by "-n".
  void Tell(TTextId id, TMessageIcon icon) { Tell(LoadResString(id), icon); }
  void Tell(const QString& text, TMessageIcon icon) { Report.Tell(text, icon); }
  // A refusal that ends the action, or a difference: shown also with "-n".
  void Warn(TTextId id) { Warn(LoadResString(id)); }
  void Warn(const QString& text) { Report.Warn(text); }
  // An error that ends the command is always shown somewhere.
  void Error(const QString& text) { Report.Error(text); }

  bool Load() {
    LoadedImage.SourceKind = sk_ImageFile;
    if (!LoadImageTree(Line.Value, LoadedImage)) {
      Warn(SNotAnImage);
      return false;
    }
    LoadedImage.ImagePath = Line.Value;
    return true;
  }

  int List() {
    if (!Load()) return 1;
    ForEachEntryPath(LoadedImage, [](const TImageEntry& e, const std::string& path) {
      std::fprintf(stdout, "%c\t%u\t%lld\t%s\n", e.IsFolder() ? 'D' : 'F', unsigned(uint32_t(e.SectorIn)),
                   static_cast<long long>(e.Size), EscapedName(path).c_str());
    });
    if (std::fflush(stdout) != 0) throw EHostFileError("standard output", errno);
    const auto unreadable = UnreadableFolderPaths(LoadedImage);
    Report.WarnList(SUnreadableImageFolders, PathLines(unreadable));
    return unreadable.empty() ? 0 : 1;
  }

  int AddIso9660() {
    std::optional<TTreeProblem> problem;
    std::vector<TTreeProblem> problems;
    switch (AddIso9660View(Line.Value, &problem, &problems)) {
      case TBridgeOutcome::Done:
        Tell(SIso9660Added, TMessageIcon::Information);
        return 0;
      case TBridgeOutcome::NotAnImage:
        Warn(SNotAnImage);
        return 1;
      case TBridgeOutcome::Refused:
        // Not silenced: the image was not changed.
        Warn(IsoRefusalText(problems));
        return 1;
      case TBridgeOutcome::InternalFailure:
        Error(LoadResString(SReportError) + " " + ZARN_SUPPORT_EMAIL + ": ListaDirectorios");
        return 1;
      case TBridgeOutcome::FullDiscDump:
        Warn(LoadResString(SIsoDumpRefused).arg(EscapedText(Line.Value)));
        return 1;
      case TBridgeOutcome::AlreadyThere:
        Tell(LoadResString(SIsoViewPresent).arg(EscapedText(Line.Value)), TMessageIcon::Information);
        return 0;
      case TBridgeOutcome::OtherForm:
        Warn(LoadResString(SIsoFormRefused).arg(EscapedText(Line.Value)));
        return 1;
    }
    return 1;
  }

  std::string Destination() {
    if (Line.Action != TAction::ExtractNamed) {
      const std::string folder = *Line.Folder;
      if (!IsFolder(folder)) MakeFolders(folder);
      return IsFolder(folder) ? folder : std::string();
    }
    const std::string folder = NamedExtractionFolder(*Line.Folder, Line.Value);
    if (folder.empty()) return {};
    if (!IsFolder(folder)) ::mkdir(folder.c_str(), 0777);  // this one folder only
    return IsFolder(folder) ? folder : std::string();
  }

  int Extract() {
    if (!Load()) return 1;
    const auto source = OpenImageSource(LoadedImage.ImagePath, LoadedImage.FileBaseSector);
    return ExtractInto(*source, SIncompleteFiles);
  }

  int ExtractDisc() {
    const auto drive = ParseDriveAddress(Line.Value);
    if (!drive) {
      Error(LoadResString(SBadDriveAddress).arg(EscapedText(Line.Value)));
      return 2;
    }
    TCDROM cdrom;
    ConfigureForUse(cdrom);
    if (cdrom.DevicePath(*drive).empty()) {
      const std::string failure = cdrom.OpenFailure(*drive);
      if (failure.empty())
        Error(LoadResString(SNoDriveAt).arg(EscapedText(Line.Value)));
      else
        Error(LoadResString(SDriveNotOpened).arg(EscapedText(Line.Value), QString::fromStdString(failure)));
      return 1;
    }
    TCDROMSectorReader reader(cdrom, *drive);
    LoadedImage.SourceKind = sk_Disc;
    if (!OpenDisc(reader, LoadedImage)) {
      // When the system refused the reads, the disc may well be one: say why.
      QString text = LoadResString(SNotXboxDisc);
      if (!reader.LastRefusal().empty()) text += "\n" + QString::fromStdString(reader.LastRefusal());
      Warn(text);
      return 1;
    }
    TDiscVolumeSource source(reader, LoadedImage.DiscBaseSector, ReadErrorHandler(reader));
    return ExtractInto(source, SIncompleteDiscFiles);
  }

  // The burn's parts on a terminal: a progress line while a person
  // watches standard error, the messages under the rule of the others.
  class TTerminalBurn : public TBurnView {
   public:
    TTerminalBurn(TActionRun& run, bool showProgress) : Run(run), ShowProgress(showProgress) {}
    TTextId Heading = SBurnProgress;

    void SetSaveEnabled(bool) override {}
    void ProgressStart(int64_t total) override {
      Total = total;
      Done = 0;
      Start = std::chrono::steady_clock::now();
    }
    void ProgressStep(int64_t count) override {
      Done += count;
      if (!ShowProgress) return;
      const auto now = std::chrono::steady_clock::now();
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - Start).count();
      QString text = LoadResString(Heading)
                         .arg(double(Done) * 2048 / 1048576.0, 0, 'f', 1)
                         .arg(double(Total) * 2048 / 1048576.0, 0, 'f', 1);
      if (Heading == SBurnProgress) text = text.arg(ClockText(seconds));
      Run.Report.Progress(text, Done == Total);
    }
    void ProgressReset() override { ClearLine(); }
    void ClockStart() override {}
    void ClockStop() override {}
    void ClockReset() override {}
    void Message(const TBurnMessage& message) override {
      ClearLine();
      const QString text = BurnMessageText(message);
      // A refusal or a failure ends the burn: shown also with "-n".
      if (message.Icon == TDriveMessageIcon::Error)
        Run.Error(text);
      else if (message.Icon == TDriveMessageIcon::Warning || message.Icon == TDriveMessageIcon::None)
        Run.Warn(text);
      else
        Run.Tell(text, MessageIconOf(message.Icon));
    }
    void ProcessPendingEvents() override {}
    void Pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void ClearLine() { Run.Report.EndProgressLine(); }

   private:
    TActionRun& Run;
    bool ShowProgress;
    int64_t Total = 0;
    int64_t Done = 0;
    std::chrono::steady_clock::time_point Start;
  };

  int Burn() {
    if (!Line.BurnDrive) {
      Error(LoadResString(SBurnNeedsDrive));
      return 2;
    }
    const auto drive = ParseDriveAddress(*Line.BurnDrive);
    if (!drive) {
      Error(LoadResString(SBadDriveAddress).arg(EscapedText(*Line.BurnDrive)));
      return 2;
    }
    // "MAX" or N x the medium's 1x ("12x"); the drive's nearest speed at or below is used.
    const std::string speed = QString::fromStdString(Line.BurnSpeed).toLower().toStdString();
    const std::string item = speed == "max" ? std::string("MAX") : speed;
    if (BurnSpeedTenths(item) < 0) {
      Error(LoadResString(SBadSpeed).arg(EscapedText(Line.BurnSpeed), "MAX, 1x, 2x, 2.4x, 4x, ..."));
      return 2;
    }
    TCDROM cdrom;
    ConfigureForUse(cdrom);
    TBurnRequest request{Line.Value, *drive, item, Line.TestWrite, &Stop};
    TTerminalBurn parts(*this, Report.ShowsProgress());
    TBurnOutcome outcome;
    {
      // Signals ask the burn to stop at the next block, so that the disc is
      // left closed.
      const TSignalStop onSignal(Stop);
      try {
        outcome = WriteImage(cdrom, request, parts);
      } catch (...) {
        parts.ClearLine();
        throw;
      }
    }
    if (outcome == TBurnOutcome::NoImage) throw EHostFileError(Line.Value, ENOENT);
    if (outcome == TBurnOutcome::BadSpeed) return 2;
    if (outcome != TBurnOutcome::Written) return 1;
    if (!Line.Verify || Line.TestWrite) return 0;
    parts.Heading = SVerifyProgress;
    return VerifyImage(cdrom, request, parts) ? 0 : 1;
  }

  int Drives() {
    TCDROM cdrom;
    ConfigureForUse(cdrom);
    for (const auto& failure : cdrom.OpenFailures()) Tell(QString::fromStdString(failure), TMessageIcon::Warning);
    for (const TDevice& device : ListDrives(cdrom)) std::printf("%s\n", EscapedName(device.Name).c_str());
    return 0;
  }

  // The whole loaded tree into the "-f" folder.
  int ExtractInto(TVolumeSource& source, TTextId incompleteHeading) {
    if (!Line.Folder) {
      Warn(SIntroduceFolder);
      return 1;
    }
    const std::string destination = Destination();
    if (destination.empty()) {
      Warn(SIntroduceFolder);
      return 1;
    }
    const TTreeTotals totals = SubtreeTotals(LoadedImage, 0);
    auto progress = [&](const TExtractProgress& p) {
      Report.Progress(LoadResString(SExtractProgress)
                          .arg(p.EntriesDone)
                          .arg(totals.Entries)
                          .arg(double(p.BytesDone) / 1048576.0, 0, 'f', 1)
                          .arg(double(totals.Bytes) / 1048576.0, 0, 'f', 1),
                      p.EntriesDone == totals.Entries);
    };
    const TSignalStop onSignal(Stop);
    const TExtractReport report = ExtractTree(source, LoadedImage, destination, 0,
                                              Report.ShowsProgress() ? TExtractCallback(progress) : nullptr, &Stop);
    const TActionOutcome outcome = ExtractionOutcome(report, AppTexts());
    const int status = Report.Present(outcome, SSkippedEntries, incompleteHeading);
    if (outcome.Kind != TOutcomeKind::Stopped) Tell(SEndOfExtraction, TMessageIcon::Information);
    return status;
  }

  void EndProgressLine() { Report.EndProgressLine(); }

  // As the main window sets up its drive component; "-n" silences its boxes.
  void ConfigureForUse(TCDROM& cdrom) {
    InstallDriveMessageHook([this] {
      EndProgressLine();
      return Line.ShowActionMessages;
    });
    if (cdrom.ASPISupport()) UseProgramTimeOuts(cdrom);
  }

  int Make() {
    // Nothing is created for an image name that cannot be used.
    const std::string image = Line.Action == TAction::Make ? Line.Value : NamedImageFile(Line.Value);
    if (image.empty()) {
      const QString option = QString::fromStdString(Line.ActionOption);
      Error(Line.Action == TAction::Make ? LoadResString(SNoImageFile).arg(option)
                                         : LoadResString(SNoImageName).arg(EscapedText(Line.Value)));
      return 2;
    }
    if (!Line.Folder) {
      Warn(SIntroduceFolder);
      return 1;
    }
    // A missing source folder is refused by the build, with its reason.
    const TSignalStop onSignal(Stop);
    return ExitStatus(LaunchImageMaker(*Line.Folder, image, !Line.ShowActionMessages, nullptr, &Stop, Line.Split).Kind);
  }

  // The one-argument forms the desktop's file managers run: -x IMAGE -f
  // IMAGE, and -m FOLDER.zarn -f FOLDER with the image beside the folder.
  int Beside() {
    TCommandLine beside = Line;
    beside.Folder = Line.Value;
    if (Line.Action == TAction::ExtractBeside) {
      beside.Action = TAction::ExtractNamed;
    } else {
      beside.Action = TAction::Make;
      beside.Value = ImageBesideFolder(Line.Value);
      if (beside.Value.empty()) {
        Error(LoadResString(SNoImageName).arg(EscapedText(Line.Value)));
        return 1;
      }
    }
    return TActionRun(beside).Dispatch();
  }

  int Mount() {
    QString error;
    const int status =
        Line.Action == TAction::Unmount
            ? RunUnmount(Line.Value, error)
            : RunMount({Line.Value, Line.Action == TAction::MountDisc, Line.SecondValue, Line.Foreground}, error);
    if (!error.isEmpty()) Error(error);
    return status;
  }

  const TCommandLine& Line;
  // The image or disc tree this run works on.
  TLoadedImage LoadedImage;
  TTerminalReport Report;
  // Set by the terminal's signals while a long action runs.
  TStopToken Stop;
};

}  // namespace

int RunAction(const TCommandLine& line) { return TActionRun(line).Run(); }

}  // namespace zarn
