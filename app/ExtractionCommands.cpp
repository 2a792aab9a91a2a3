// The main window's extraction commands: the selected rows, everything, the
// tree's folder, and one file into a private folder, opened with the
// desktop's program for its type.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <exception>
#include <thread>
#include <unordered_map>

#include "app/ImageMaker.h"
#include "app/ImageModels.h"
#include "app/TextConsts.h"
#include "app/ufrm_Main.h"
#include "ui_Tfrm_Main.h"
#include "xdfs/DiscReader.h"
#include "xdfs/Extraction.h"
#include "xdfs/ImageForms.h"

namespace zarn {

struct Tfrm_Main::TSource {
  std::unique_ptr<TCDROMSectorReader> Reader;
  std::unique_ptr<TVolumeSource> Volume;
  bool Disc = false;
  // What was extracted from it.
  int64_t Files = 0;
  int64_t Bytes = 0;
};

namespace {

// A box lists only the first paths of a long list.
constexpr size_t kListedPaths = 20;
constexpr qint64 kFrameMilliseconds = 16;

}  // namespace

// A disc tree is read from the drive it came from, whichever the list
// shows now, and only while that drive still holds the same volume.
std::unique_ptr<Tfrm_Main::TSource> Tfrm_Main::OpenSource() {
  auto source = std::make_unique<TSource>();
  if (LoadedImage.SourceKind == sk_Disc) {
    if (!FDiscDrive || !FCDROM) {
      Tell(SNoDrive);
      return nullptr;
    }
    source->Reader = std::make_unique<TCDROMSectorReader>(*FCDROM, *FDiscDrive);
    if (!DiscHoldsTree(*source->Reader, LoadedImage)) {
      QString drive = QStringLiteral("%1:%2:%3").arg(FDiscDrive->Ha).arg(FDiscDrive->Target).arg(FDiscDrive->Lun);
      for (const TDevice& device : FDevices)
        if (device.HA == FDiscDrive->Ha && device.SCSI == FDiscDrive->Target && device.LUN == FDiscDrive->Lun)
          drive = QString::fromStdString(device.Name).simplified();
      Dialogs().Message(LoadResString(SDiscChanged).arg(drive), LoadResString(SMessageCaption), TMessageIcon::Warning,
                        this);
      return nullptr;
    }
    source->Volume = std::make_unique<TDiscVolumeSource>(*source->Reader, LoadedImage.DiscBaseSector,
                                                         ReadErrorHandler(*source->Reader));
    source->Disc = true;
  } else {
    if (!ShownImageUnchanged()) return nullptr;
    source->Volume = OpenImageSource(LoadedImage.ImagePath, LoadedImage.FileBaseSector);
  }
  return source;
}

bool Tfrm_Main::ShownImageUnchanged() {
  if (IdentityOf(LoadedImage.ImagePath) == FShownIdentity) return true;
  const QString path = QFile::decodeName(QByteArray::fromStdString(LoadedImage.ImagePath));
  const bool shown = ReloadShownImage();
  Dialogs().Message(LoadResString(shown ? SImageChanged : SImageNoLongerAnImage).arg(EscapedText(path)),
                    LoadResString(SMessageCaption), TMessageIcon::Warning, this);
  return false;
}

bool Tfrm_Main::AcceptSharedTargets(const std::vector<size_t>& entries, const std::string& folder) {
  if (entries.size() < 2) return true;
  // Each host path with the first row that writes it and whether that is a file.
  std::unordered_map<std::string, std::pair<size_t, bool>> writers;
  std::vector<std::string> shared;
  auto add = [&](const std::string& path, bool folderPath, size_t row) {
    const auto [at, added] = writers.try_emplace(path, row, !folderPath);
    if (added || at->second.first == row) return;
    // Two folders are merged; a file over anything is lost.
    if (!folderPath || at->second.second) shared.push_back(path);
    at->second.second |= !folderPath;
    at->second.first = row;
  };
  for (size_t row = 0; row < entries.size(); ++row) {
    const TImageEntry& entry = LoadedImage.Entries[entries[row]];
    if (entry.IsFolder())
      ForEachExtractionTarget(LoadedImage, folder, entry.NodeId,
                              [&](const std::string& path, bool isFolder) { add(path, isFolder, row); });
    else if (IsUsableName(entry.NameView()))
      add(folder + HostName(entry), false, row);
  }
  if (shared.empty()) return true;
  std::sort(shared.begin(), shared.end());
  shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
  return Dialogs().Ask(this,
                       ListText(SSharedTargets, PathLines(shared), kListedPaths) + "\n" + LoadResString(SExtractAnyway),
                       LoadResString(SMessageCaption));
}

QProgressBar* Tfrm_Main::ProgressBar1() {
  if (!FProgressBar1) {
    FProgressBar1 = new QProgressBar(ui->StatusBar1);
    FProgressBar1->setObjectName("ProgressBar1");
    FProgressBar1->setTextVisible(false);
    FProgressBar1->setFixedWidth(100);
    FProgressBar1->setValue(0);
    ui->StatusBar1->insertWidget(3, FProgressBar1);
  }
  return FProgressBar1;
}

QPushButton* Tfrm_Main::StopButton() {
  if (!FStopButton) {
    FStopButton = new QPushButton(LoadResString(SStopButton), ui->StatusBar1);
    FStopButton->setObjectName("StopButton");
    FStopButton->hide();
    ui->StatusBar1->insertWidget(4, FStopButton);
    connect(FStopButton, &QPushButton::clicked, this, [this] { FStop.Request(); });
  }
  return FStopButton;
}

void Tfrm_Main::ProgressStart(int64_t maximum) {
  // Every long command starts its bar here, while the entries are held.
  if (FEntriesHold.IsHeld()) {
    StopButton()->setText(LoadResString(SStopButton));
    StopButton()->show();
  }
  QProgressBar* bar = ProgressBar1();
  bar->setRange(1, int(std::clamp<int64_t>(maximum, 1, INT_MAX)));
  bar->reset();
  FEventsProcessed.invalidate();
}

// One step; a bar that is full stays full.
void Tfrm_Main::ProgressStep() {
  QProgressBar* bar = ProgressBar1();
  bar->setValue(bar->value() < bar->minimum() ? bar->minimum() : std::min(bar->value() + 1, bar->maximum()));
}

void Tfrm_Main::StopIfClosing() {
  if (FStop.Requested()) throw TStopped{};
}

// Events are processed after the first entry and then once a frame: often
// enough for the window to repaint and answer, seldom enough to cost
// nothing next to the copies.
void Tfrm_Main::StepAndProcessEvents() {
  ProgressStep();
  if (!FEventsProcessed.isValid() || FEventsProcessed.elapsed() >= kFrameMilliseconds) {
    QCoreApplication::processEvents();
    FEventsProcessed.start();
  }
  StopIfClosing();
}

// Each step reaches the bar in order: one position per entry.
void Tfrm_Main::WorkerStep() {
  QMetaObject::invokeMethod(
      this, [this] { ProgressStep(); }, Qt::QueuedConnection);
}

// The window keeps painting and answering (Stop, Escape, closing) while
// `work` runs on its own thread; what it throws is thrown here.
void Tfrm_Main::RunOnWorker(const std::function<void()>& work) {
  struct TEnd {
    QPushButton*& Stop;
    // Nothing is left to stop while the end is told.
    ~TEnd() {
      if (Stop) Stop->hide();
    }
  } end{FStopButton};
  RunOnWorkerThread(this, work);
}

void Tfrm_Main::RunBusy(const std::function<void()>& work) {
  QProgressBar* bar = ProgressBar1();
  bar->setRange(0, 0);
  struct TEnd {
    QProgressBar* Bar;
    ~TEnd() {
      Bar->setRange(0, 1);
      Bar->reset();
    }
  } end{bar};
  RunOnWorker(work);
}

// On the worker: the entries stay held, so nothing changes the tree
// meanwhile.
TExtractReport Tfrm_Main::ExtractFolder(TSource& source, const std::string& folder, int32_t node) {
  const int64_t files = source.Files, bytes = source.Bytes;
  TExtractReport report = ExtractTree(
      *source.Volume, LoadedImage, folder, node,
      [&](const TExtractProgress& done) {
        source.Files = files + done.FilesDone;
        source.Bytes = bytes + done.BytesDone;
        WorkerStep();
      },
      &FStop);
  return report;
}

// After a run on the worker: a stopped one shows what it met and ends the
// command as stopped.
void Tfrm_Main::EndIfStopped(const TExtractReport& report, bool fromDisc) {
  if (!report.Stopped) return;
  ReportProblems(report, fromDisc);
  throw TStopped{};
}

// What was written: an extraction that ended short or was stopped says so.
void Tfrm_Main::ShowExtracted(const TSource& source, const QString& folder, const TExtractReport& report) {
  const QLocale locale;
  const QString size = locale.formattedDataSize(std::max<int64_t>(source.Bytes - report.MissingBytes, 0), 1,
                                                QLocale::DataSizeTraditionalFormat);
  QString shown = folder;
  if (shown.size() > 1 && shown.endsWith(u'/')) shown.chop(1);
  const QString done = source.Files == 1
                           ? LoadResString(SExtractedOneFile).arg(size, shown)
                           : LoadResString(SExtractedFiles).arg(locale.toString(source.Files), size, shown);
  ShowStatus(report.Stopped      ? LoadResString(SExtractedBeforeStop).arg(done)
             : report.Complete() ? done
                                 : LoadResString(SExtractedWithProblems).arg(done));
}

bool Tfrm_Main::ExtractRowFile(TSource& source, const TDestination& folder, size_t entryIndex, TExtractReport& report,
                               std::string* extracted) {
  const TImageEntry& entry = LoadedImage.Entries[entryIndex];
  const std::string path = folder.Path + HostName(entry);
  // A name that is no single path component would land elsewhere.
  if (!IsUsableName(entry.NameView())) {
    report.SkippedEntries.push_back(path);
    return false;
  }
  const size_t refused = report.RefusedEntries.size();
  ExtractEntryFile(*source.Volume, folder.Fd.Get(), entry, path, report, &FStop);
  // Counted whole: the report's missing bytes take off what is not on the host.
  if (report.Stopped || report.RefusedEntries.size() == refused) source.Bytes += entry.Size;
  if (report.Stopped) return false;
  if (report.RefusedEntries.size() != refused) return true;
  ++source.Files;
  if (extracted) *extracted = path;
  return true;
}

void Tfrm_Main::ReportProblems(const TExtractReport& report, bool fromDisc) {
  FLastExtraction = ExtractionOutcome(report, AppTexts());
  // The lists the terminal shows, one box each.
  for (const TOutcomeList& list :
       OutcomeLists(FLastExtraction, SSkippedEntries, fromDisc ? SIncompleteDiscFiles : SIncompleteFiles))
    Dialogs().Message(ListText(list.Heading, list.Lines, kListedPaths), LoadResString(SMessageCaption),
                      TMessageIcon::Warning, this);
}

void Tfrm_Main::ToolButton2Click() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || FEntriesHold.IsHeld()) return;
  QString chosen;
  if (!BrowseForFolder(LoadResString(SSelectExtractFolder), chosen)) return;
  // The entries, not the rows: the list may show another folder meanwhile.
  std::vector<size_t> entries;
  for (int row : rows) entries.push_back(FListModel->EntryIndex(row));
  const auto hold = FEntriesHold.Hold();
  Guarded([&] {
    const auto source = OpenSource();
    if (!source) return;
    const TDestination folder(QFile::encodeName(chosen).toStdString());
    if (!AcceptSharedTargets(entries, folder.Path)) return;
    ProgressStart(int64_t(entries.size()));
    TExtractReport report;
    RunOnWorker([&] {
      for (const size_t entry : entries) {
        if (FStop.Requested()) {
          report.Stopped = true;
          return;
        }
        if (LoadedImage.Entries[entry].IsFolder()) {
          // Its contents land in the chosen folder itself.
          report.Append(ExtractFolder(*source, folder.Path, LoadedImage.Entries[entry].NodeId));
          if (report.Stopped) return;
          continue;
        }
        if (ExtractRowFile(*source, folder, entry, report)) WorkerStep();
      }
    });
    ShowExtracted(*source, chosen, report);
    EndIfStopped(report, source->Disc);
    ProgressBar1()->setValue(1);
    ui->StatusBar1->repaint();
    ReportProblems(report, source->Disc);
    Tell(SEndOfExtraction);
  });
}

void Tfrm_Main::ToolButton1Click() {
  if (FEntriesHold.IsHeld() || !LoadedImage.EntriesCreated || LoadedImage.Entries.empty()) return;
  ExtractNodeToChosenFolder(0, true);
}

void Tfrm_Main::Extraercarpeta1Click() {
  const int32_t position = FTreeModel->PositionOf(ui->TreeView1->currentIndex());
  if (position < 0 || FEntriesHold.IsHeld()) return;
  ExtractNodeToChosenFolder(position == 0 ? 0 : FTreeModel->FolderOf(position), false);
}

void Tfrm_Main::ExtractNodeToChosenFolder(int32_t node, bool all) {
  const std::optional<TDeviceAddress> drive = SelectedDrive();
  QString chosen;
  if (!BrowseForFolder(LoadResString(SSelectExtractFolder), chosen)) return;
  const auto hold = FEntriesHold.Hold();
  Guarded([&] {
    const auto source = OpenSource();
    if (!source) return;
    // The whole tree's size, also for one folder: the bar then stays short of full.
    ProgressStart(int64_t(LoadedImage.Entries.size()));
    TExtractReport report;
    RunOnWorker([&] { report = ExtractFolder(*source, QFile::encodeName(chosen).toStdString(), node); });
    ShowExtracted(*source, chosen, report);
    EndIfStopped(report, source->Disc);
    if (all && drive && FCDROM) FCDROM->SetCDSpeed(drive->Ha, drive->Target, drive->Lun, 255, 255);
    ProgressBar1()->setValue(1);
    ui->StatusBar1->repaint();
    ReportProblems(report, source->Disc);
    Tell(SEndOfExtraction);
  });
}

// A folder of this user alone, with a name no one else can know beforehand.
std::string Tfrm_Main::ViewFolder() {
  struct stat info;
  if (!FViewFolder.empty() &&
      (::lstat(FViewFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()))
    FViewFolder.clear();
  if (FViewFolder.empty()) {
    std::string folder = QFile::encodeName(QDir::tempPath()).toStdString() + "/zarn-view-XXXXXX";
    if (!::mkdtemp(folder.data())) throw EHostFileError(folder, errno);
    FViewFolder = folder + "/";
  }
  return FViewFolder;
}

void Tfrm_Main::ExtraerFicheroyEjecutar1Click() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || FEntriesHold.IsHeld()) return;
  std::vector<size_t> entries;
  for (int row : rows) entries.push_back(FListModel->EntryIndex(row));
  const auto hold = FEntriesHold.Hold();
  Guarded([&] {
    const TDestination folder(ViewFolder());
    const auto source = OpenSource();
    if (!source) return;
    ProgressStart(int64_t(entries.size()));
    TExtractReport report;
    std::string last;
    RunOnWorker([&] {
      for (const size_t entry : entries) {
        if (FStop.Requested()) {
          report.Stopped = true;
          return;
        }
        if (LoadedImage.Entries[entry].IsFolder()) continue;
        if (ExtractRowFile(*source, folder, entry, report, &last)) WorkerStep();
      }
    });
    EndIfStopped(report, source->Disc);
    ProgressBar1()->reset();
    ReportProblems(report, source->Disc);
    if (last.empty()) return;
    FViewedCopies.Add(last);
    const QString file = QFile::decodeName(QByteArray::fromStdString(last));
    if (Dialogs().OpenWithDesktop(file)) return;
    const QString text = LoadResString(SViewNoProgram).arg(EscapedText(QFileInfo(file).fileName()), EscapedText(file));
    if (!Dialogs().HasProgramChooser())
      return Dialogs().Message(text, LoadResString(SMessageCaption), TMessageIcon::Warning, this);
    if (Dialogs().MessageWithChoice(text, LoadResString(SMessageCaption), TMessageIcon::Warning, this,
                                    LoadResString(SOpenWith)))
      Dialogs().ChooseProgramFor(file);
  });
}

// Rows dragged out of the list, when the drop target asks for them.
QList<QUrl> Tfrm_Main::ExtractForDrag(const std::vector<size_t>& entries) {
  QList<QUrl> urls;
  if (FEntriesHold.IsHeld()) return urls;
  const auto hold = FEntriesHold.Hold();
  Guarded([&] {
    const auto source = OpenSource();
    if (!source) return;
    // A private folder per drag, which the file manager copies from.
    std::string made = QFile::encodeName(QDir::tempPath()).toStdString() + "/zarn-drag-XXXXXX";
    if (!::mkdtemp(made.data())) throw EHostFileError(made, errno);
    FDragFolders.push_back(made);
    const TDestination folder(made + "/");
    ProgressStart(int64_t(entries.size()));
    TExtractReport report;
    for (const size_t index : entries) {
      const TImageEntry& entry = LoadedImage.Entries[index];
      if (entry.IsFolder()) {
        // The folder itself, not only what it holds.
        const std::string path = folder.Path + HostName(entry);
        if (!IsUsableName(entry.NameView())) {
          report.SkippedEntries.push_back(path);
          continue;
        }
        if (::mkdir(path.c_str(), 0700) != 0) throw EHostFileError(path, errno);
        report.Append(ExtractFolder(*source, path + "/", entry.NodeId));
        urls << QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
        continue;
      }
      std::string path;
      ExtractRowFile(*source, folder, index, report, &path);
      if (!path.empty()) urls << QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
      StepAndProcessEvents();
    }
    ProgressBar1()->reset();
    ReportProblems(report, source->Disc);
  });
  return urls;
}

}  // namespace zarn
