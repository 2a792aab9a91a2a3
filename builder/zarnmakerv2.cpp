#include "builder/zarnmakerv2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "builder/Iso9660.h"
#include "xdfs/Cp1252.h"
#include "xdfs/HostFile.h"
#include "xdfs/ReplacingFile.h"
#include "xdfs/Workers.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {

namespace {

constexpr int64_t kZeroBlock = 32768;
constexpr int64_t kMaxFileSize = 0xFFFFFFFFll;
constexpr int64_t kRootTableSector = 33;
// The piece in which file data is copied, and between two looks at Stop.
constexpr int64_t kCopyPiece = 1024 * 1024;
// What is copied between two reports of how far a file is.
constexpr int64_t kTellEvery = 8 * 1024 * 1024;
// A file of at least this size is copied on several threads, each taking
// the next stretch. A stretch is as long as the steps of the progress, so
// that the steps told are those of one thread.
constexpr int64_t kSpreadStretch = kTellEvery;
constexpr int64_t kSpreadFrom = 2 * kSpreadStretch;
// A file's blocks are allocated before its data is copied from this size on.
constexpr int64_t kPreallocateFrom = kCopyPiece;

int64_t RoundUp(int64_t n, int64_t unit) { return (n + unit - 1) / unit * unit; }

// Where an entry of `nameLength` bytes goes when the previous one ended at
// `position`: no entry spans two sectors.
int64_t PlaceEntry(int64_t position, size_t nameLength) {
  const int64_t length = int64_t(kEntryFixedSize + nameLength);
  const int64_t room = kSectorSize - position % kSectorSize;
  return length > room ? position + room : position;
}

int64_t AfterEntry(int64_t start, size_t nameLength) {
  return RoundUp(start + int64_t(kEntryFixedSize + nameLength), 4);
}

std::string ImageName(const std::string& name) { return Utf8ToCp1252(name).value_or(name); }

// The creation time: now, or SOURCE_DATE_EPOCH (seconds since 1970) for a
// reproducible build.
uint64_t FileTimeNow() {
  using namespace std::chrono;
  constexpr uint64_t k1970 = 116444736000000000ull;  // in 100 ns units since 1601
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long seconds = std::strtoull(epoch, &end, 10);
    if (errno == 0 && *end == '\0' && *epoch != '-' && seconds < (UINT64_MAX - k1970) / 10000000ull)
      return seconds * 10000000ull + k1970;
  }
  const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return uint64_t(since1970 / 100) + k1970;
}

}  // namespace

std::optional<TTextId> EntryNameProblem(const std::string& name) {
  if (name.empty()) return SNameEmpty;
  if (name == "." || name == "..") return SNameReserved;
  if (name.find_first_of("\\/:") != std::string::npos) return SNameForbiddenChar;
  const auto bytes = Utf8ToCp1252(name);
  if (!bytes) return SNameNotWindows1252;
  if (bytes->size() > kMaxNameLength) return SNameTooLong;
  return std::nullopt;
}

std::optional<TTextId> ConsoleNameProblem(const std::string& name) {
  if (name.find_first_of("*?<>|\"") != std::string::npos) return SNameConsoleChar;
  if (std::any_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7F; }))
    return SNameControlChar;
  if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) return SNameEdgeSpace;
  if (!name.empty() && name.back() == '.') return SNameTrailingDot;
  return std::nullopt;
}

namespace {

// Visits every entry of the source tree depth first, on a stack of its own,
// a folder's contents after the folder. `visit(entry, pathOf)` returns false
// to end the walk; `pathOf()` makes the entry's path from "/" only when
// asked, so that a deep tree costs no path per level.
template <typename Visit>
void WalkSourceTree(const TFileManager& manager, Visit visit) {
  struct TLevel {
    const TListContents* List;
    const TEntry* Folder;
    int Next;
  };
  std::vector<TLevel> stack{{manager.Root(), nullptr, 0}};
  while (!stack.empty()) {
    TLevel& level = stack.back();
    if (level.Next == level.List->RealCount()) {
      stack.pop_back();
      continue;
    }
    const TEntry* entry = level.List->GetEntry(level.Next++);
    auto pathOf = [&] {
      std::string path;
      for (const TLevel& l : stack)
        if (l.Folder) path += "/" + l.Folder->Name;
      return path + "/" + entry->Name;
    };
    if (!visit(entry, pathOf)) return;
    if (TFileManager::IsDirectory(entry) && entry->Contents) stack.push_back({entry->Contents, entry, 0});
  }
}

}  // namespace

std::vector<TTreeProblem> ConsoleNameProblems(const TFileManager& manager) {
  std::vector<TTreeProblem> found;
  WalkSourceTree(manager, [&](const TEntry* entry, const auto& pathOf) {
    if (auto reason = ConsoleNameProblem(entry->Name)) found.push_back({pathOf(), *reason});
    return true;
  });
  return found;
}

std::optional<TTreeProblem> CheckSourceTree(const TFileManager& manager) {
  if (TAdminZARN::DirectorySize(manager.Root()) > kMaxLinkableTableSize) return TTreeProblem{"/", SFolderTooLarge};
  std::optional<TTreeProblem> problem;
  WalkSourceTree(manager, [&](const TEntry* entry, const auto& pathOf) {
    if (auto reason = EntryNameProblem(entry->Name)) {
      problem = TTreeProblem{pathOf(), *reason};
    } else if (TFileManager::IsDirectory(entry)) {
      if (entry->Contents && TAdminZARN::DirectorySize(entry->Contents) > kMaxLinkableTableSize)
        problem = TTreeProblem{pathOf(), SFolderTooLarge};
    } else if (entry->Size > kMaxFileSize) {
      problem = TTreeProblem{pathOf(), SFileTooLarge};
    }
    return !problem;
  });
  return problem;
}

// Starts writing back what the image holds so far, on a thread of its own
// while the copy goes on. An image that replaces an earlier one is on the
// disk before the rename (TReplacingFile::Commit); started early, that
// write-back overlaps the copying and the last sync finds little left. The
// earlier image's cached pages are let go here too, rather than at the rename.
class TWriteBehind {
 public:
  explicit TWriteBehind(const TReplacingFile& file) : File(file), Fd(file.Get()), Thread([this] { Run(); }) {}
  TWriteBehind(const TWriteBehind&) = delete;
  TWriteBehind& operator=(const TWriteBehind&) = delete;
  ~TWriteBehind() {
    {
      std::lock_guard hold(Lock);
      Closing = true;
    }
    Wake.notify_one();
    Thread.join();
  }
  // The image is complete up to `end`.
  void Reached(int64_t end) {
    {
      std::lock_guard hold(Lock);
      if (end < Target + kStep) return;
      Target = end;
    }
    Wake.notify_one();
  }

 private:
  static constexpr int64_t kStep = 32 * 1024 * 1024;
  void Run() {
    File.DropPreviousCache();
    int64_t started = 0;
    std::unique_lock hold(Lock);
    for (;;) {
      Wake.wait(hold, [&] { return Closing || Target > started; });
      if (Closing) return;
      const int64_t target = Target;
      hold.unlock();
      // Only a hint: write errors come from the sync before the rename.
      (void)::sync_file_range(Fd, started, target - started, SYNC_FILE_RANGE_WRITE);
      started = target;
      hold.lock();
    }
  }
  const TReplacingFile& File;
  int Fd;
  std::mutex Lock;
  std::condition_variable Wake;
  int64_t Target = 0;
  bool Closing = false;
  std::thread Thread;
};

// The image file being written and where its end is. What is appended
// gathers in one buffer written out in pieces of about 1 MiB: an image of
// small files is otherwise one write a file.
struct TAdminZARN::TOutput {
  explicit TOutput(TReplacingFile& file) : File(file), Pending(kPendingSize) {
    if (File.Replaces()) Behind = std::make_unique<TWriteBehind>(File);
  }
  TReplacingFile& File;
  // The name given, for messages.
  const std::string& Path() const { return File.Path(); }
  int64_t End = 0;
  // Only while an earlier image is to be replaced.
  std::unique_ptr<TWriteBehind> Behind;
  void Reached(int64_t end) {
    if (Behind) Behind->Reached(end);
  }
  // Allocates the `size` bytes from `position` before they are written: ext4
  // then writes them into blocks it has, instead of taking each page through
  // delayed allocation (large files build in about 0.6 times the time,
  // bench/peer). A disk too full for the file is told here, before its data
  // is copied. File systems without it write as before.
  void Preallocate(int64_t position, int64_t size) {
    if (size < kPreallocateFrom) return;
    if (::fallocate(File.Get(), FALLOC_FL_KEEP_SIZE, off_t(position), off_t(size)) == 0) return;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO) throw EHostFileError(Path(), errno);
  }

  static constexpr int64_t kPendingSize = kCopyPiece + 2 * kSectorSize;

  void WriteAt(int64_t position, const void* data, int64_t size) {
    if (position + size > Written()) Flush();
    WriteAllAt(File.Get(), Path(), data, size, position);
    End = std::max(End, position + size);
  }
  // Room for `size` (at most kPendingSize) more bytes at the end, valid
  // until the next call; they count once Advance says how many were put
  // there.
  char* Room(int64_t size) {
    if (Used + size > kPendingSize) Flush();
    return Pending.Data() + Used;
  }
  void Advance(int64_t size) {
    Used += size;
    End += size;
  }
  // `size` bytes were written at the end by other means; nothing pending.
  void WroteAtEnd(int64_t size) {
    End += size;
    Reached(End);
  }
  void Append(const void* data, int64_t size) {
    while (size > 0) {
      const int64_t n = std::min(size, kPendingSize);
      std::memcpy(Room(n), data, size_t(n));
      Advance(n);
      data = static_cast<const char*>(data) + n;
      size -= n;
    }
  }
  void AppendZeros(int64_t size) {
    while (size > 0) {
      const int64_t n = std::min(size, kPendingSize);
      std::memset(Room(n), 0, size_t(n));
      Advance(n);
      size -= n;
    }
  }
  void Flush() {
    if (Used == 0) return;
    WriteAllAt(File.Get(), Path(), Pending.Data(), Used, Written());
    Used = 0;
    Reached(End);
  }

 private:
  // Bytes of the image in the file; the pending ones follow.
  int64_t Written() const { return End - Used; }
  TPageBuffer Pending;
  int64_t Used = 0;
};

TAdminZARN::TAdminZARN(TFileManager& aFileManager) : FileManager(aFileManager) {}

bool TAdminZARN::CompareNames(const std::string& a, const std::string& b) {
  auto upper = [](char c) { return uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return upper(x) < upper(y); });
}

int64_t TAdminZARN::DirectorySize(const TListContents* list) {
  std::vector<std::string> names;
  names.reserve(size_t(list->RealCount()));
  for (int i = 0; i < list->RealCount(); ++i) names.push_back(ImageName(list->GetEntry(i)->Name));
  std::sort(names.begin(), names.end(), CompareNames);
  int64_t position = 0;
  for (const auto& name : names) position = AfterEntry(PlaceEntry(position, name.size()), name.size());
  return RoundUp(position, kSectorSize);
}

std::vector<TDirectoryEntry> TAdminZARN::Records(const TListContents* list) {
  std::vector<TDirectoryEntry> records;
  records.reserve(size_t(list->RealCount()));
  for (int i = 0; i < list->RealCount(); ++i) {
    const TEntry* entry = list->GetEntry(i);
    TDirectoryEntry& r = records.emplace_back();
    r.Name = ImageName(entry->Name);
    r.FullPath = entry->FullPath;
    r.Directory = TFileManager::IsDirectory(entry);
    r.Attributes = entry->Attributes;
    r.Contents = entry->Contents;
    r.VolumeSector = entry->VolumeSector;
    r.Size = r.Directory ? (entry->Contents ? DirectorySize(entry->Contents) : 0) : entry->Size;
    r.Sectores = SectorCount(r.Size);
  }
  return records;
}

void TAdminZARN::LinkEntries(std::vector<TDirectoryEntry>& records) {
  int64_t position = 0;
  std::vector<int64_t> offsets;
  offsets.reserve(records.size());
  for (const auto& r : records) {
    const int64_t start = PlaceEntry(position, r.Name.size());
    offsets.push_back(start);
    position = AfterEntry(start, r.Name.size());
  }
  for (size_t k = 0; k < records.size(); ++k) {
    records[k].LeftNode = 0;
    records[k].RightNode = k + 1 < records.size() ? uint16_t(offsets[k + 1] / 4) : 0;
  }
}

int64_t TAdminZARN::SerializeEntries(const std::vector<TDirectoryEntry>& records, int64_t position,
                                     std::vector<uint8_t>& buffer) {
  for (const auto& r : records) {
    const int64_t start = PlaceEntry(position, r.Name.size());
    uint8_t* p = buffer.data() + start;
    PutLE16(p + kEntryLeftNodeOffset, r.LeftNode);
    PutLE16(p + kEntryRightNodeOffset, r.RightNode);
    PutLE32(p + kEntrySectorInOffset, uint32_t(r.SectorIn));
    PutLE32(p + kEntrySizeOffset, uint32_t(r.Size));
    p[kEntryAttributesOffset] = uint8_t((r.Directory ? kAttrDirectory : kAttrArchive) |
                                        (r.Attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem)));
    p[kEntryNameLengthOffset] = uint8_t(r.Name.size());
    std::memcpy(p + kEntryNameOffset, r.Name.data(), r.Name.size());
    position = AfterEntry(start, r.Name.size());
  }
  return position;
}

std::string TAdminZARN::Text(TTextId id) const { return TextOf(TextSource, id); }

std::string TAdminZARN::Format(TTextId id, const std::string& arg1, const std::string& arg2) const {
  return FilledText(Text(id), arg1, arg2);
}

void TAdminZARN::Message(TTextId id, const std::string& arg1, const std::string& arg2) {
  if (MensajesZarn) MensajesZarn(Format(id, arg1, arg2));
}

void TAdminZARN::Failure(TTextId id, const std::string& path, const std::string& detail) {
  FailureText(Format(id, EscapedName(path), detail));
}

void TAdminZARN::FailureText(const std::string& text) {
  if (const TZarnMensaje& to = ErroresZarn ? ErroresZarn : MensajesZarn) to(text);
}

// How far a file is, every 8 MiB and once it is complete.
void TAdminZARN::TellAdvance(int64_t& told, int64_t done, int64_t size, bool ended) {
  if (done - told < kTellEvery && !(ended && done == size && size > 0)) return;
  told = done;
  if (AvanceZarn) AvanceZarn(done, size);
}

int TAdminZARN::DefaultCopyThreads() {
  // Two: one thread's read overlaps the other's write, while writes to the
  // one image file still take its lock in turn (bench/peer).
  return TWorkers::Available(2);
}

std::optional<TAdminZARN::TAppended> TAdminZARN::AppendFrom(TOutput& out, int fd, const std::string& path,
                                                            int64_t position, int64_t size, TImageBytes* form) {
  out.Preallocate(out.End, RoundUp(size, kSectorSize));
  // A form's bytes come through its own reader, on this thread.
  if (!form && CopyThreads > 1 && size >= kSpreadFrom) return CopySpread(out, fd, path, position, size);
  // Plain reads of 1 MiB straight into the output's buffer: for host files
  // faster here than copy_file_range between two files of one file system
  // (bench/peer), and a stop is seen after every piece. The last piece
  // asks for one byte more, to tell a file that grew, and the zeros up to
  // the end of its sector follow it: a small file costs one read.
  TAppended appended;
  int64_t told = 0;
  for (;;) {
    if (Stopping()) return std::nullopt;
    const int64_t left = size - appended.Bytes;
    const bool last = left < kCopyPiece;
    const int64_t want = last ? left + 1 : kCopyPiece;
    char* room = out.Room(want + kSectorSize);
    int64_t got = form ? form->Read(room, want, position + appended.Bytes)
                       : ReadAtLeast(fd, path, room, want, last ? left : want, position + appended.Bytes);
    if (last && got == want) {
      appended.More = true;
      --got;
    }
    const bool ended = last || got < want;
    const int64_t zeros = ended ? (kSectorSize - (out.End + got) % kSectorSize) % kSectorSize : 0;
    std::memset(room + got, 0, size_t(zeros));
    out.Advance(got + zeros);
    appended.Bytes += got;
    TellAdvance(told, appended.Bytes, size, ended);
    if (ended) return appended;
  }
}

// The layout is fixed before any data is written, so the stretches of a
// large file can go to their places in any order. The image comes out as
// AppendFrom would write it: a file that ends early reads as zeros from
// where the first stretch came up short, and progress is told in order,
// on the calling thread, as far as the stretches are complete.
std::optional<TAdminZARN::TAppended> TAdminZARN::CopySpread(TOutput& out, int fd, const std::string& path,
                                                            int64_t position, int64_t size) {
  out.Flush();
  const int64_t start = out.End;
  // One byte more at the end, to tell a file that grew.
  const int64_t stretches = size / kSpreadStretch + 1;
  struct TStretch {
    int64_t Got = 0;     // bytes of the file, without the byte past its end
    bool Done = false;   // copied to its end, or to where the file ended
    bool Short = false;  // the file ended in it
    bool Grew = false;   // the last stretch read the byte past the end
    std::exception_ptr Error;
  };
  std::vector<TStretch> parts(static_cast<size_t>(stretches));
  std::mutex lock;
  int64_t next = 0;
  bool halt = false;  // a stretch failed or ended the file: take no more

  auto copyStretch = [&](int64_t k, TPageBuffer& buffer) {
    TStretch result;
    try {
      const int64_t from = k * kSpreadStretch;
      const int64_t length = std::min(kSpreadStretch, size - from);
      const bool last = k == stretches - 1;
      for (;;) {
        if (Stopping()) return result;
        const int64_t left = length - result.Got;
        const bool final = last && left < kCopyPiece;
        if (!final && left == 0) break;
        const int64_t want = final ? left + 1 : std::min(kCopyPiece, left);
        int64_t got = ReadAtLeast(fd, path, buffer.Data(), want, final ? left : want, position + from + result.Got);
        if (final && got == want) {
          result.Grew = true;
          --got;
        }
        if (got > 0) WriteAllAt(out.File.Get(), out.Path(), buffer.Data(), got, start + from + result.Got);
        result.Got += got;
        if (got < want && !result.Grew) result.Short = !final || got < left;
        if (final || result.Short) break;
      }
      result.Done = true;
    } catch (...) {
      result.Error = std::current_exception();
    }
    return result;
  };
  // Progress as AppendFrom tells it: after every full piece, and once more
  // where the data ends, each only while no stop was asked for, as the
  // piece after a stop is never copied there. False once stopped.
  int64_t told = 0, toldUpTo = 0;
  auto tell = [&](int64_t upTo, bool ended) {
    for (; toldUpTo + kCopyPiece <= upTo; toldUpTo += kCopyPiece) {
      if (Stopping()) return false;
      TellAdvance(told, toldUpTo + kCopyPiece, size, false);
    }
    if (!ended) return true;
    if (Stopping()) return false;
    TellAdvance(told, upTo, size, true);
    return true;
  };
  auto work = [&](bool caller) {
    TPageBuffer buffer(kCopyPiece + kSectorSize);
    for (;;) {
      int64_t k;
      {
        std::lock_guard hold(lock);
        if (halt || Stopping() || next == stretches) return;
        k = next++;
      }
      TStretch result = copyStretch(k, buffer);
      int64_t complete = 0;
      {
        std::lock_guard hold(lock);
        if (result.Error || result.Short || !result.Done) halt = true;
        parts[size_t(k)] = std::move(result);
        for (const TStretch& part : parts) {
          if (!part.Done || part.Short || part.Got < kSpreadStretch) break;
          complete += part.Got;
        }
      }
      out.Reached(start + complete);
      // Only the calling thread tells the progress, between its stretches.
      if (caller) tell(complete, false);
    }
  };

  std::vector<std::thread> helpers;
  try {
    for (int i = 1; i < CopyThreads; ++i) helpers.emplace_back(work, false);
  } catch (const std::system_error&) {
    // No more threads to be had: those there are do the copy.
  }
  work(true);
  for (auto& helper : helpers) helper.join();

  // The first stretch, in file order, that failed, ended the file or was
  // not copied decides, as the first piece would on one thread.
  TAppended appended;
  for (const TStretch& part : parts) {
    if (part.Error) {
      if (!tell(appended.Bytes, false)) return std::nullopt;
      std::rethrow_exception(part.Error);
    }
    if (!part.Done) return std::nullopt;  // stopped
    appended.Bytes += part.Got;
    if (part.Short) break;
    appended.More = part.Grew;
  }
  if (!tell(appended.Bytes - appended.Bytes % kCopyPiece, false)) return std::nullopt;
  const bool cut = appended.Bytes < size;
  if (cut) {
    // Later stretches may have found data again in a file that changed
    // meanwhile; the image holds zeros from where it first ended. Nothing
    // lies past this file yet.
    if (::ftruncate(out.File.Get(), off_t(start + appended.Bytes)) != 0) throw EHostFileError(out.Path(), errno);
  }
  if (!tell(appended.Bytes, true)) return std::nullopt;
  out.WroteAtEnd(appended.Bytes);
  out.AppendZeros((kSectorSize - out.End % kSectorSize) % kSectorSize);
  return appended;
}

bool TAdminZARN::CopyFromVolume(TOutput& out, const TDirectoryEntry& record) {
  const int64_t start = out.End;
  const int64_t base = DataSource ? DataSource->BaseSector() : FormDataSource ? FormDataSource->BaseSector() : 0;
  const int64_t position = SectorPosition(record.VolumeSector, base);
  // Through the buffer rather than copy_file_range: between two ext4
  // files the kernel copies page by page through the whole delayed-allocation
  // write path (two thirds of a rewrite's time by perf), where 1 MiB writes
  // take many pages at once.
  std::optional<TAppended> copied = TAppended{};
  if (DataSource)
    copied = AppendFrom(out, DataSource->Fd(), DataSource->Path(), position, record.Size);
  else if (FormDataSource)
    copied =
        AppendFrom(out, -1, FormDataSource->Bytes().Parts().front(), position, record.Size, &FormDataSource->Bytes());
  if (!copied) return false;
  if (copied->Bytes < record.Size) {
    Stop = true;
    Failure(SRewriteFileCut, record.FullPath, {});
    return false;
  }
  out.AppendZeros(start + record.Sectores * kSectorSize - out.End);
  return true;
}

void TAdminZARN::Notice(TTextId id, const std::string& path, const std::string& detail) {
  const std::string text = Format(id, EscapedName(path), detail);
  Differences.push_back({path, text});
  Warn(text);
}

void TAdminZARN::Warn(const std::string& text) {
  if (const TZarnMensaje& to = AvisosZarn ? AvisosZarn : MensajesZarn) to(text);
}

bool TAdminZARN::CopyFile(TOutput& out, const TDirectoryEntry& record) {
  if (record.VolumeSector >= 0) return CopyFromVolume(out, record);
  const int fd = ::open(record.FullPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // Deleted since it was read: as a file that shrank to nothing.
    Notice(SFileChangedSize, record.FullPath, "0");
    out.AppendZeros(record.Sectores * kSectorSize);
    return true;
  }
  if (fd < 0) {
    Stop = true;
    Failure(SSourceUnreadable, record.FullPath, std::strerror(errno));
    return false;
  }
  TFileDescriptor source(fd);
  // Exactly the recorded bytes, so that every sector counted for the tree
  // stays where it was counted even when the file changed meanwhile.
  const int64_t start = out.End;
  std::optional<TAppended> copied;
  try {
    copied = AppendFrom(out, fd, record.FullPath, 0, record.Size);
  } catch (const EHostFileError& e) {
    if (e.Path() != record.FullPath) throw;  // the image could not be written
    Stop = true;
    Failure(SSourceUnreadable, record.FullPath, e.code().message());
    return false;
  }
  if (!copied) return false;
  if (copied->Bytes < record.Size || copied->More)
    Notice(SFileChangedSize, record.FullPath, std::to_string(copied->Bytes));
  // A file that became shorter is filled up with zero bytes.
  out.AppendZeros(start + record.Sectores * kSectorSize - out.End);
  source.Close(record.FullPath);
  return true;
}

bool TAdminZARN::WriteDirectory(TOutput& out, const TListContents* list, int64_t tableSector, int64_t tableSize,
                                int64_t& sector) {
  // One level per folder being written, innermost last: a loop rather than
  // a call per level, so that any depth the reader accepts fits the stack.
  struct TLevel {
    std::vector<TDirectoryEntry> Records;
    std::vector<size_t> Order;    // by name, for the table and the files
    std::vector<size_t> Folders;  // the non-empty folders, by name
    size_t NextFolder = 0;
    int64_t TableSector = 0;
    int64_t TableSize = 0;
  };
  auto serialize = [](const TLevel& level) {
    std::vector<TDirectoryEntry> sorted;
    sorted.reserve(level.Order.size());
    for (size_t i : level.Order) sorted.push_back(level.Records[i]);
    LinkEntries(sorted);
    std::vector<uint8_t> buffer(size_t(level.TableSize), 0xFF);
    SerializeEntries(sorted, 0, buffer);
    return buffer;
  };
  // Lays out the table of `contents` with its files' data; its folders
  // follow one by one from the loop below.
  auto enter = [&](std::vector<TLevel>& levels, const TListContents* contents, int64_t at, int64_t size) {
    TLevel& level = levels.emplace_back();
    level.TableSector = at;
    level.TableSize = size;
    level.Records = Records(contents);
    std::vector<TDirectoryEntry>& records = level.Records;
    level.Order.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) level.Order[i] = i;
    std::stable_sort(level.Order.begin(), level.Order.end(),
                     [&](size_t a, size_t b) { return CompareNames(records[a].Name, records[b].Name); });
    // Sub-folders in name order too: the layout is the same whatever order
    // the host lists a folder in.
    for (size_t i : level.Order)
      if (records[i].Directory && records[i].Size != 0) level.Folders.push_back(i);
    for (size_t i : level.Order) {
      if (records[i].Directory) continue;
      records[i].SectorIn = int32_t(uint32_t(sector));
      sector += records[i].Sectores;
    }
    Message(SGeneratingTree);
    out.Append(serialize(level).data(), size);
    for (size_t i : level.Order) {
      if (records[i].Directory) continue;
      if (Stopping() || !CopyFile(out, records[i])) return false;
      if (ProgresoZarn) ProgresoZarn(Text(SAddingFile) + EscapedName(Cp1252ToUtf8(records[i].Name)));
    }
    return true;
  };

  if (Stopping()) return false;
  std::vector<TLevel> levels;
  if (!enter(levels, list, tableSector, tableSize)) return false;
  while (!levels.empty()) {
    if (Stopping()) return false;
    TLevel& level = levels.back();
    if (level.NextFolder == level.Folders.size()) {
      // Every folder below has its sector now: the table is complete.
      out.WriteAt(level.TableSector * kSectorSize, serialize(level).data(), level.TableSize);
      levels.pop_back();
      continue;
    }
    TDirectoryEntry& folder = level.Records[level.Folders[level.NextFolder++]];
    folder.SectorIn = int32_t(uint32_t(sector));
    sector += folder.Sectores;
    // `level` may move once another level is added.
    const TListContents* contents = folder.Contents;
    const int64_t at = folder.SectorIn, size = folder.Size;
    if (!enter(levels, contents, at, size)) return false;
  }
  return true;
}

bool TAdminZARN::CrearZARN(const std::string& imageName) { return Create(imageName, nullptr); }

bool TAdminZARN::CrearZARN(TReplacingFile& file) { return Create(file.Path(), &file); }

bool TAdminZARN::Create(const std::string& imageName, TReplacingFile* into) {
  if (const auto problem = CheckSourceTree(FileManager)) {
    Failure(STreeRefused, problem->Path, Text(problem->Reason));
    return false;
  }
  if (const auto unusable = ConsoleNameProblems(FileManager); !unusable.empty()) {
    std::string list;
    for (const auto& p : unusable) list += "\n  " + EscapedName(p.Path) + ": " + Text(p.Reason);
    if (!DataSource && !FormDataSource) {  // a build from folders, not a rewrite
      FailureText(Format(SConsoleNamesRefused, list, {}));
      return false;
    }
    Warn(Format(SConsoleNamesKept, list, {}));
  }
  struct stat earlier {};
  const bool replaces = ::stat(imageName.c_str(), &earlier) == 0;
  const std::string shown = EscapedName(imageName);
  try {
    std::optional<TReplacingFile> own;
    // A new file beside the old one; it replaces it only when complete.
    if (!into) into = &own.emplace(imageName);
    if (!WriteImage(*into)) {
      Warn(Format(replaces ? SNoImageKept : SNoImageMade, shown, {}));
      return false;
    }
  } catch (const EHostFileError& e) {
    // The earlier image stays until the new one is complete: both need room.
    const int error = e.code().value();
    if (replaces && e.Path() == imageName && (error == ENOSPC || error == EDQUOT))
      throw EHostFileError(imageName, error, SNoRoomBeside);
    throw;
  }
  return true;
}

bool TAdminZARN::WriteImage(TReplacingFile& file) {
  TOutput out(file);

  out.AppendZeros(kZeroBlock);
  Message(SPvdWritten);
  out.AppendZeros(kZeroBlock);

  const int64_t rootSize = DirectorySize(FileManager.Root());
  std::array<uint8_t, kSectorSize> vd{};
  std::memcpy(vd.data() + kVdMagicOffset, kXdfsMagic.data(), kXdfsMagic.size());
  std::memcpy(vd.data() + kVdMagic2Offset, kXdfsMagic.data(), kXdfsMagic.size());
  PutLE32(vd.data() + kVdRootSectorOffset, uint32_t(kRootTableSector));
  PutLE32(vd.data() + kVdRootSizeOffset, uint32_t(rootSize));
  PutLE64(vd.data() + kVdCreationTimeOffset, FileTimeNow());
  out.Append(vd.data(), kSectorSize);
  Message(SXdfsPvdWritten);

  int64_t sector = kRootTableSector + rootSize / kSectorSize;
  Message(SBeginningCreation);
  bool result = WriteDirectory(out, FileManager.Root(), kRootTableSector, rootSize, sector);
  if (Stopping()) result = false;
  if (!result) {
    out.Behind.reset();
    out.File.Discard();
    Message(SProcessAborted);
    return false;
  }

  std::array<uint8_t, kSectorSize> pvd{};
  FillPrimaryDescriptor(pvd.data(), uint32_t(out.End / kSectorSize));
  std::array<uint8_t, kSectorSize> terminator{};
  FillTerminator(terminator.data());
  const int64_t end = out.End;
  out.WriteAt(kIsoPvdSector * kSectorSize, pvd.data(), kSectorSize);
  out.WriteAt(kIsoTerminatorSector * kSectorSize, terminator.data(), kSectorSize);
  out.End = end;

  out.AppendZeros(32 * kZeroBlock);
  out.Flush();
  out.Behind.reset();
  // The sync may take a while on a slow disk: say what it waits for.
  if (out.File.Replaces()) Message(SWritingImageToDisk);
  out.File.Commit();
  if (out.End > DiscCapacity) Warn(Format(SLargerThanDisc, std::to_string(out.End), std::to_string(DiscCapacity)));
  // Only once the image has taken its place.
  Message(SEndOfImageCreation);
  return true;
}

}  // namespace zarn
