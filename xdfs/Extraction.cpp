#include "xdfs/Extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <exception>
#include <memory>
#include <system_error>
#include <unordered_set>

#include "xdfs/Workers.h"

namespace zarn {

bool IsUsableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string_view::npos;
}

namespace {

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Pre-order numbering gives every folder a number above its parent's;
// refusing anything else keeps a malformed tree from looping.
bool HasContents(const TImageEntry& folder, int32_t parent) { return folder.NodeId > parent; }

struct TLevel {
  int32_t Node;
  size_t PathLength;  // of the folder's host path, with its "/"
  size_t Next, End;
  // Host names met in the folder: of two entries with one name the first
  // is taken, as the mount shows it.
  std::unordered_set<std::string> Names = {};
};

// Visits the usable entries below `node` in extraction order. `folderStart`
// says whether a folder's contents are to be visited; `folderDone` runs for
// each folder after them (or at once when they are not), `file` for each
// file, `skip` for each entry left out, with whether it only repeats the
// host name of an earlier entry of its folder. One path string serves every level, so deep trees cost memory by
// depth, not by depth squared.
template <class OnFolderStart, class OnFolderDone, class OnFile, class OnSkip>
void WalkTree(const TLoadedImage& image, const std::string& destination, int32_t node, OnFolderStart folderStart,
              OnFolderDone folderDone, OnFile file, OnSkip skip) {
  if (!image.EntriesCreated) return;
  const TChildIndex index(image);
  std::vector<TLevel> stack;
  std::string path = WithSeparator(destination);
  auto [b, e] = index.Children(node);
  stack.push_back({node, path.size(), b, e});
  while (!stack.empty()) {
    TLevel& level = stack.back();
    if (level.Next == level.End) {
      stack.pop_back();
      if (!stack.empty()) folderDone(true);  // the folder whose contents ended
      continue;
    }
    const TImageEntry& entry = image.Entries[index.At(level.Next++)];
    path.resize(level.PathLength);
    path += HostName(entry);
    if (!IsUsableName(entry.NameView())) {
      skip(path, false);
      continue;
    }
    const std::string_view name = std::string_view(path).substr(level.PathLength);
    if (!level.Names.emplace(name).second) {
      skip(path, true);
      continue;
    }
    if (entry.IsFolder()) {
      if (!folderStart(entry, name, path)) {
        folderDone(false);
        continue;
      }
      auto [cb, ce] = HasContents(entry, level.Node) ? index.Children(entry.NodeId) : std::pair<size_t, size_t>{0, 0};
      path += '/';
      stack.push_back({entry.NodeId, path.size(), cb, ce});
    } else {
      file(entry, name, path);
    }
  }
}

// Descriptors could create deeper paths than the host can name; such a
// tree could be neither opened nor removed by path, so it ends here as a
// path that is too long would have.
void RefuseUnnamablePath(const std::string& path) {
  if (path.size() >= PATH_MAX) throw EHostFileError(path, ENAMETOOLONG);
}

// The open folder that entries are created in, one level at a time. Only
// the innermost level is held open here, so any depth costs one descriptor
// (files still being written hold theirs); on the way back up, ".." must
// lead to the very folder left, or the tree was moved meanwhile and the
// extraction stops.
class TOpenLevels {
 public:
  using TFolder = std::shared_ptr<const TFileDescriptor>;
  explicit TOpenLevels(const std::string& destination)
      : Current(std::make_shared<TFileDescriptor>(OpenDestinationFolder(destination))), Destination(destination) {
    Inodes.push_back(InodeOf(Current->Get(), destination));
  }
  const TFolder& Folder() const { return Current; }
  // Enters the folder `name`; the refusal when it was refused.
  TRefusal Enter(std::string_view name, const std::string& path) {
    RefuseUnnamablePath(path);
    TOutputFolder folder = CreateOutputFolder(Current->Get(), std::string(name), path);
    if (folder.Refusal != TRefusal::None) return folder.Refusal;
    Inodes.push_back(InodeOf(folder.Folder.Get(), path));
    Current = std::make_shared<TFileDescriptor>(std::move(folder.Folder));
    return TRefusal::None;
  }
  void Leave() {
    Inodes.pop_back();
    int fd;
    do {
      fd = ::openat(Current->Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw EHostFileError(Destination, errno);
    TFileDescriptor up(fd);
    if (InodeOf(up.Get(), Destination) != Inodes.back()) throw EHostFileError(Destination, ENOENT);
    Current = std::make_shared<TFileDescriptor>(std::move(up));
  }

 private:
  TFolder Current;
  std::string Destination;
  std::vector<TInode> Inodes;  // of every level entered
};

}  // namespace

void TExtractReport::Append(TExtractReport&& other) {
  auto move = [](auto& to, auto& from) { to.insert(to.end(), from.begin(), from.end()); };
  move(IncompleteFiles, other.IncompleteFiles);
  move(SkippedEntries, other.SkippedEntries);
  move(RefusedEntries, other.RefusedEntries);
  move(UnreadableFolders, other.UnreadableFolders);
  Stopped = Stopped || other.Stopped;
  MissingBytes += other.MissingBytes;
}

TTreeTotals SubtreeTotals(const TLoadedImage& image, int32_t node) {
  TTreeTotals totals;
  WalkTree(
      image, std::string(), node, [](const TImageEntry&, std::string_view, const std::string&) { return true; },
      [&](bool) { ++totals.Entries; },
      [&](const TImageEntry& entry, std::string_view, const std::string&) {
        ++totals.Entries;
        totals.Bytes += entry.Size;
      },
      [](const std::string&, bool) {});
  return totals;
}

void ForEachExtractionTarget(const TLoadedImage& image, const std::string& destination, int32_t node,
                             const std::function<void(const std::string& path, bool folder)>& visit) {
  WalkTree(
      image, destination, node,
      [&](const TImageEntry&, std::string_view, const std::string& path) {
        visit(path, true);
        return true;
      },
      [](bool) {}, [&](const TImageEntry&, std::string_view, const std::string& path) { visit(path, false); },
      [](const std::string&, bool) {});
}

void VisitExtractedTree(const TLoadedImage& image, const std::string& destination, int32_t node,
                        const TTreeVisitor& visitor) {
  WalkTree(
      image, destination, node,
      [&](const TImageEntry& entry, std::string_view, const std::string& path) {
        visitor.FolderStart(entry, path);
        return true;
      },
      [&](bool) { visitor.FolderDone(); },
      [&](const TImageEntry& entry, std::string_view, const std::string& path) { visitor.File(entry, path); },
      [&](const std::string& path, bool repeated) {
        if (repeated && visitor.Repeated)
          visitor.Repeated(path);
        else
          visitor.Skip(path);
      });
}

namespace {

// Between two looks at the stop token.
constexpr int64_t kStopLookEvery = 8 * 1024 * 1024;

bool StopRequested(const TStopToken* stop) { return stop && stop->Requested(); }

// Copies the file's data into an output; false when the copy is short or
// was stopped.
// The bytes copied: `size` when the file was written whole.
int64_t CopyInto(TVolumeSource& source, TOutputFile& out, const std::string& path, int64_t size, int64_t sector,
                 const TStopToken* stop = nullptr) {
  int64_t copied = 0;
  if (!stop) {
    copied = source.CopyFileData(sector, size, out.File.Get(), path);
  } else {
    while (copied < size && !stop->Requested()) {
      const int64_t piece = std::min(kStopLookEvery, size - copied);
      const int64_t got = source.CopyFileData(sector + copied / kSectorSize, piece, out.File.Get(), path);
      copied += got;
      if (got < piece) break;
    }
  }
  out.File.Close(path);
  return copied;
}

// True for a host error that ends an extraction: the destination as a whole
// fails or the error is not about the entry at `path`. Any other error
// refuses that one entry.
bool EndsExtraction(const EHostFileError& error, const std::string& path) {
  if (error.Path() != path) return true;
  switch (error.code().value()) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EROFS:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return true;
    default:
      return false;
  }
}

}  // namespace

TTextId RefusalText(TRefusal refusal) {
  return refusal == TRefusal::Repeated    ? SRefusedRepeated
         : refusal == TRefusal::Link      ? SRefusedLink
         : refusal == TRefusal::TheSource ? SRefusedTheImage
                                          : SRefusedNotRegular;
}

bool ExtractFile(TVolumeSource& source, const std::string& outputPath, int64_t size, int64_t sector) {
  TOutputFile out = CreateOutputFile(AT_FDCWD, outputPath, outputPath, true, source.FileInode());
  if (out.Refusal != TRefusal::None) throw EHostFileError(outputPath, EEXIST, RefusalText(out.Refusal));
  return CopyInto(source, out, outputPath, size, sector) == size;
}

bool ExtractImageFile(const std::string& imagePath, const std::string& outputPath, int64_t size, int64_t sector,
                      int64_t baseSector) {
  TImageFileSource source(imagePath, baseSector);
  return ExtractFile(source, outputPath, size, sector);
}

namespace {

struct TFileOutcome {
  TRefusal Refusal = TRefusal::None;
  bool Stopped = false;  // cut short by a stop, and removed
  int Error = 0;         // the host refused this file
  int64_t Missing = 0;   // bytes of the entry not in the host file
  // Written, but not whole: the image ends inside it or could not be read.
  bool Incomplete() const { return Missing > 0 && !Stopped; }
};

TFileOutcome WriteEntryFile(TVolumeSource& source, int folderFd, std::string_view name, const std::string& path,
                            int64_t size, int64_t sector, const TStopToken* stop = nullptr) {
  RefuseUnnamablePath(path);
  TOutputFile out = CreateOutputFile(folderFd, std::string(name), path, false, source.FileInode());
  if (out.Refusal != TRefusal::None) return {out.Refusal};
  const int64_t copied = CopyInto(source, out, path, size, sector, stop);
  if (copied == size) return {};
  if (!StopRequested(stop)) return {TRefusal::None, false, 0, size - copied};
  // A part of a file would pass for the file.
  if (::unlinkat(folderFd, std::string(name).c_str(), 0) != 0) throw EHostFileError(path, errno);
  return {TRefusal::None, true, 0, size};
}

void Record(const TFileOutcome& outcome, const std::string& path, TExtractReport& report) {
  report.MissingBytes += outcome.Missing;
  if (outcome.Stopped)
    report.Stopped = true;
  else if (outcome.Error != 0)
    report.RefusedEntries.push_back({path, TRefusal::None, outcome.Error});
  else if (outcome.Refusal != TRefusal::None)
    report.RefusedEntries.push_back({path, outcome.Refusal});
  else if (outcome.Incomplete())
    report.IncompleteFiles.push_back(path);
}

// One file to write, and how it went.
struct TFileJob : TWorkers::TJob {
  TFileJob(TVolumeSource& source, const TStopToken* stop) : Source(source), Stop(stop) {}
  TVolumeSource& Source;
  const TStopToken* Stop;
  TOpenLevels::TFolder Folder;  // held open until the file is written
  std::string Name, Path;
  int64_t Size = 0, Sector = 0;
  TFileOutcome Outcome;
  std::exception_ptr Error;

  void Run() override {
    try {
      if (StopRequested(Stop)) {
        Outcome.Stopped = true;  // never started: nothing to remove
        Outcome.Missing = Size;
      } else {
        Outcome = WriteEntryFile(Source, Folder->Get(), Name, Path, Size, Sector, Stop);
      }
    } catch (const EHostFileError& e) {
      if (EndsExtraction(e, Path))
        Error = std::current_exception();
      else
        Outcome.Error = e.code().value();
    } catch (...) {
      Error = std::current_exception();
    }
  }
  // Nothing after a file the destination failed on is written: the error
  // ends the extraction once the walk reaches it.
  bool Failed() const override { return Error != nullptr; }
};

// Creating a small file is mostly the file system's own work, which
// overlaps well across threads as long as they work in different folders:
// the files of one folder all go to one thread. Writing a large file is
// mostly copying, which overlaps anywhere: files of kDealtOutSize and more
// are dealt out to the threads in turn. With one CPU, or a source read one
// request at a time (a drive), files are written on the walking thread as
// they come.
// An image of a few files is written on the walking thread too: starting
// the threads would cost more than they save.
int WriterThreads(const TVolumeSource& source, const TLoadedImage& image) {
  constexpr int32_t kFewFiles = 4;
  return source.CopiesConcurrently() && image.FileCount > kFewFiles ? TWorkers::Available(4) : 1;
}
constexpr int64_t kDealtOutSize = 1024 * 1024;

// What the walk met, in its order. Files are written meanwhile; the report
// and the progress are taken from the front once it is done, so that both,
// and the first error, are what a walk writing one file after another gives.
struct TWalkStep {
  std::shared_ptr<TFileJob> File;  // or a folder:
  std::string Path;
  TRefusal Refusal = TRefusal::None;
  int Error = 0;  // the host refused to make the folder
  bool Unreadable = false;
  bool Ended = false;  // its contents are done
};

}  // namespace

void ExtractEntryFile(TVolumeSource& source, int folderFd, const TImageEntry& entry, const std::string& path,
                      TExtractReport& report, const TStopToken* stop) {
  if (!IsUsableName(entry.NameView()))
    report.SkippedEntries.push_back(path);
  else
    Record(WriteEntryFile(source, folderFd, HostName(entry), path, entry.Size, entry.SectorIn, stop), path, report);
}

namespace {

// Ends the walk at the next entry once a stop is requested.
struct TWalkStopped {};

}  // namespace

TExtractReport ExtractTree(TVolumeSource& source, const TLoadedImage& image, const std::string& destination,
                           int32_t node, const TExtractCallback& onEntry, const TStopToken* stop) {
  TExtractReport report;
  if (!image.EntriesCreated) return report;
  TExtractProgress progress;
  const std::unordered_set<int32_t> unreadable(image.UnreadableFolders.begin(), image.UnreadableFolders.end());
  if (unreadable.count(node)) report.UnreadableFolders.push_back(destination);
  TOpenLevels levels(destination);
  TWorkers writers(WriterThreads(source, image));
  std::deque<TWalkStep> steps;
  // Files the walk may be ahead of the front by, and folders made or left:
  // each of those may hold a descriptor until its files are written.
  constexpr size_t kAhead = 1024, kFoldersAhead = 64;
  size_t filesAhead = 0, foldersAhead = 0;
  size_t folders = 0;                    // entered so far
  size_t largeFiles = 0;                 // dealt out so far
  std::vector<size_t> folderNumbers{0};  // of the levels open
  auto takeFront = [&] {
    TWalkStep step = std::move(steps.front());
    steps.pop_front();
    if (step.File) {
      --filesAhead;
      if (step.File->Error) std::rethrow_exception(step.File->Error);
      Record(step.File->Outcome, step.File->Path, report);
      if (!step.File->Outcome.Stopped) ++progress.FilesDone;  // a stopped file is not on the host
      progress.BytesDone += step.File->Size;
    } else {
      --foldersAhead;
      if (step.Refusal != TRefusal::None || step.Error != 0)
        report.RefusedEntries.push_back({step.Path, step.Refusal, step.Error});
      if (step.Unreadable) report.UnreadableFolders.push_back(step.Path);
      if (!step.Ended) return;
    }
    ++progress.EntriesDone;
    if (onEntry) onEntry(progress);
  };
  // Takes every step that is done; with `all`, waits for the rest too.
  auto takeDone = [&](bool all) {
    while (!steps.empty()) {
      const TFileJob* file = steps.front().File.get();
      if (file && !writers.IsDone(*file)) {
        if (!all && filesAhead < kAhead && foldersAhead < kFoldersAhead) return;
        writers.WaitFor(*file);
      }
      takeFront();
    }
  };
  // A folder that cannot be made or left ends the extraction, but a file
  // before it may have failed first.
  auto orFirstError = [&](auto&& folderWork) {
    try {
      return folderWork();
    } catch (...) {
      takeDone(true);
      throw;
    }
  };
  auto lookAtStop = [&] {
    if (StopRequested(stop)) throw TWalkStopped{};
  };
  try {
    WalkTree(
        image, destination, node,
        [&](const TImageEntry& entry, std::string_view name, const std::string& path) {
          lookAtStop();
          TRefusal refusal = TRefusal::None;
          int error = 0;
          try {
            refusal = orFirstError([&] { return levels.Enter(name, path); });
          } catch (const EHostFileError& e) {
            if (EndsExtraction(e, path)) throw;
            error = e.code().value();
          }
          TWalkStep& step = steps.emplace_back();
          ++foldersAhead;
          step.Path = path;
          step.Refusal = refusal;
          step.Error = error;
          if (refusal != TRefusal::None || error != 0) return false;
          folderNumbers.push_back(++folders);
          step.Unreadable = entry.NodeId > 0 && unreadable.count(entry.NodeId);
          return true;
        },
        [&](bool entered) {
          if (entered) {
            orFirstError([&] { levels.Leave(); });
            folderNumbers.pop_back();
          }
          steps.emplace_back().Ended = true;
          ++foldersAhead;
          takeDone(false);
        },
        [&](const TImageEntry& entry, std::string_view name, const std::string& path) {
          lookAtStop();
          auto job = std::make_shared<TFileJob>(source, stop);
          job->Folder = levels.Folder();
          job->Name = name;
          job->Path = path;
          job->Size = entry.Size;
          job->Sector = entry.SectorIn;
          steps.emplace_back().File = job;
          ++filesAhead;
          writers.Add(job, entry.Size >= kDealtOutSize ? ++largeFiles : folderNumbers.back());
          takeDone(false);
        },
        [&](const std::string& path, bool repeated) {
          if (!repeated) return report.SkippedEntries.push_back(path);
          // In the walk's order among the others; not counted as an entry done.
          steps.emplace_back().Path = path;
          steps.back().Refusal = TRefusal::Repeated;
          ++foldersAhead;
        });
  } catch (const TWalkStopped&) {
    report.Stopped = true;
  }
  takeDone(true);
  return report;
}

TActionOutcome ExtractionOutcome(const TExtractReport& report, const TTextSource& texts) {
  auto text = [&](TTextId id) { return TextOf(texts, id); };
  TActionOutcome outcome;
  for (const auto& p : report.SkippedEntries) outcome.Skipped.push_back({p, {}});
  for (const auto& p : report.UnreadableFolders) outcome.UnreadableFolders.push_back({p, {}});
  for (const auto& r : report.RefusedEntries)
    outcome.Refused.push_back(
        {r.Path, r.Error != 0 ? std::generic_category().message(r.Error) : text(RefusalText(r.Reason))});
  for (const auto& p : report.IncompleteFiles) outcome.Incomplete.push_back({p, {}});
  if (report.Stopped) {
    outcome.Kind = TOutcomeKind::Stopped;
    outcome.Problem = text(SProcessAborted);
  } else if (!report.Complete()) {
    outcome.Kind = TOutcomeKind::Failed;
  }
  return outcome;
}

}  // namespace zarn
