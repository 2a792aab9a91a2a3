#include "builder/zarnmakerv2.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "builder/Iso9660.h"
#include "xdfs/Cp1252.h"
#include "xdfs/HostFile.h"
#include "xdfs/ReplacingFile.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {

namespace {

constexpr int64_t kZeroBlock = 32768;
// Links are 16-bit offsets in 4-byte units.
constexpr int64_t kMaxTableSize = 262143;
constexpr int64_t kMaxFileSize = 0xFFFFFFFFll;
constexpr int64_t kRootTableSector = 33;
// The piece in which file data is copied, and between two looks at Stop.
constexpr int64_t kCopyPiece = 1024 * 1024;
// What is copied between two reports of how far a file is.
constexpr int64_t kTellEvery = 8 * 1024 * 1024;
// What the kernel copies in one call for a rewrite, between two looks at Stop.
constexpr int64_t kKernelPiece = 8 * 1024 * 1024;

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

uint64_t FileTimeNow() {
  using namespace std::chrono;
  const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return uint64_t(since1970 / 100) + 116444736000000000ull;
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

std::optional<TTreeProblem> CheckSourceTree(const TFileManager& manager) {
  struct TLevel {
    const TListContents* List;
    std::string Path;
    int Next;
  };
  if (TAdminZARN::DirectorySize(manager.Root()) > kMaxTableSize) return TTreeProblem{"/", SFolderTooLarge};
  std::vector<TLevel> stack{{manager.Root(), "", 0}};
  while (!stack.empty()) {
    TLevel& level = stack.back();
    if (level.Next == level.List->RealCount()) {
      stack.pop_back();
      continue;
    }
    const TEntry* entry = level.List->GetEntry(level.Next++);
    const std::string path = level.Path + "/" + entry->Name;
    if (auto reason = EntryNameProblem(entry->Name)) return TTreeProblem{path, *reason};
    if (TFileManager::IsDirectory(entry)) {
      if (entry->Contents) {
        if (TAdminZARN::DirectorySize(entry->Contents) > kMaxTableSize) return TTreeProblem{path, SFolderTooLarge};
        stack.push_back({entry->Contents, path, 0});
      }
    } else if (entry->Size > kMaxFileSize) {
      return TTreeProblem{path, SFileTooLarge};
    }
  }
  return std::nullopt;
}

// The image file being written and where its end is. What is appended
// gathers in one buffer written out in pieces of about 1 MiB: an image of
// small files is otherwise one write a file.
struct TAdminZARN::TOutput {
  explicit TOutput(const std::string& path) : Path(path), File(path), Pending(kPendingSize) {}
  std::string Path;
  TReplacingFile File;
  int64_t End = 0;

  static constexpr int64_t kPendingSize = kCopyPiece + 2 * kSectorSize;

  void WriteAt(int64_t position, const void* data, int64_t size) {
    if (position + size > Written()) Flush();
    WriteAllAt(File.Get(), Path, data, size, position);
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
  void WroteAtEnd(int64_t size) { End += size; }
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
    WriteAllAt(File.Get(), Path, Pending.Data(), Used, Written());
    Used = 0;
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

std::string TAdminZARN::Text(TTextId id) const { return TextSource ? TextSource(id) : std::to_string(int(id)); }

std::string TAdminZARN::Format(TTextId id, const std::string& arg1, const std::string& arg2) const {
  return FilledText(Text(id), arg1, arg2);
}

void TAdminZARN::Message(TTextId id, const std::string& arg1, const std::string& arg2) {
  if (MensajesZarn) MensajesZarn(Format(id, arg1, arg2));
}

void TAdminZARN::Failure(TTextId id, const std::string& path, const std::string& detail) {
  if (const TZarnMensaje& to = ErroresZarn ? ErroresZarn : MensajesZarn) to(Format(id, EscapedName(path), detail));
}

// How far a file is, every 8 MiB and once it is complete.
void TAdminZARN::TellAdvance(int64_t& told, int64_t done, int64_t size, bool ended) {
  if (done - told < kTellEvery && !(ended && done == size && size > 0)) return;
  told = done;
  if (AvanceZarn) AvanceZarn(done, size);
}

std::optional<TAdminZARN::TAppended> TAdminZARN::AppendFrom(TOutput& out, int fd, const std::string& path,
                                                            int64_t position, int64_t size) {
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
    int64_t got = ReadAtLeast(fd, path, room, want, last ? left : want, position + appended.Bytes);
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

// Copies within the kernel, from one page cache to the other with one copy
// of the bytes; a read and a write through a buffer copy them twice. Where
// the kernel cannot copy between these files, this file and the later ones
// go through the buffer.
std::optional<TAdminZARN::TAppended> TAdminZARN::CopyInKernel(TOutput& out, int fd, const std::string& path,
                                                              int64_t position, int64_t size) {
  out.Flush();
  TAppended appended;
  int64_t told = 0;
  loff_t from = position;
  while (appended.Bytes < size) {
    if (Stopping()) return std::nullopt;
    // Every call but the first starts on a piece boundary of the image: the
    // kernel copies in 64 KiB steps from where a call starts, and steps
    // that straddle its page-cache blocks made the copy about 1.4 times
    // slower (bench/rewrite).
    loff_t to = out.End;
    const int64_t piece = std::min(kKernelPiece - to % kKernelPiece, size - appended.Bytes);
    const ssize_t n = ::copy_file_range(fd, &from, out.File.Get(), &to, size_t(piece), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (appended.Bytes == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        KernelCopies = false;
        return AppendFrom(out, fd, path, position, size);
      }
      const int error = errno;
      const bool image = error == ENOSPC || error == EFBIG || error == EDQUOT;
      throw EHostFileError(image ? out.Path : path, error);
    }
    if (n == 0) break;
    out.WroteAtEnd(n);
    appended.Bytes += n;
    TellAdvance(told, appended.Bytes, size, true);
  }
  return appended;
}

bool TAdminZARN::CopyFromVolume(TOutput& out, const TDirectoryEntry& record) {
  const int64_t start = out.End;
  const int64_t position = SectorPosition(record.VolumeSector, DataSource ? DataSource->BaseSector() : 0);
  std::optional<TAppended> copied = TAppended{};
  if (DataSource && KernelCopies)
    copied = CopyInKernel(out, DataSource->Fd(), DataSource->Path(), position, record.Size);
  else if (DataSource)
    copied = AppendFrom(out, DataSource->Fd(), DataSource->Path(), position, record.Size);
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
  if (const TZarnMensaje& to = AvisosZarn ? AvisosZarn : MensajesZarn) to(text);
}

bool TAdminZARN::CopyFile(TOutput& out, const TDirectoryEntry& record) {
  if (record.VolumeSector >= 0) return CopyFromVolume(out, record);
  const int fd = ::open(record.FullPath.c_str(), O_RDONLY | O_CLOEXEC);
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
  if (Stopping()) return false;
  std::vector<TDirectoryEntry> records = Records(list);
  std::vector<size_t> folders;  // the non-empty folders, in list order
  std::vector<size_t> order(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    order[i] = i;
    if (records[i].Directory && records[i].Size != 0) folders.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return CompareNames(records[a].Name, records[b].Name); });
  std::vector<TDirectoryEntry> sorted;
  auto serialize = [&] {
    sorted.clear();
    for (size_t i : order) sorted.push_back(records[i]);
    LinkEntries(sorted);
    std::vector<uint8_t> buffer(size_t(tableSize), 0xFF);
    SerializeEntries(sorted, 0, buffer);
    return buffer;
  };

  for (size_t i : order) {
    if (records[i].Directory) continue;
    records[i].SectorIn = int32_t(uint32_t(sector));
    sector += records[i].Sectores;
  }
  Message(SGeneratingTree);
  out.Append(serialize().data(), tableSize);

  for (size_t i : order) {
    if (records[i].Directory) continue;
    if (Stopping() || !CopyFile(out, records[i])) return false;
    if (ProgresoZarn) ProgresoZarn(Text(SAddingFile) + EscapedName(Cp1252ToUtf8(records[i].Name)));
  }
  for (size_t i : folders) {
    if (Stopping()) return false;
    records[i].SectorIn = int32_t(uint32_t(sector));
    sector += records[i].Sectores;
    const int64_t start = records[i].SectorIn;
    if (!WriteDirectory(out, records[i].Contents, start, records[i].Size, sector)) return false;
  }
  out.WriteAt(tableSector * kSectorSize, serialize().data(), tableSize);
  return true;
}

bool TAdminZARN::CrearZARN(const std::string& imageName) {
  if (const auto problem = CheckSourceTree(FileManager)) {
    Failure(STreeRefused, problem->Path, Text(problem->Reason));
    return false;
  }
  // A new file beside the old one; it replaces it only when complete.
  TOutput out(imageName);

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
  out.File.Commit();
  // Only once the image has taken its place.
  Message(SEndOfImageCreation);
  return true;
}

}  // namespace zarn
