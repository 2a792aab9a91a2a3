// The source tree of an image still to be built: folders and files whose
// data lies on the host, browsed with a cursor on the current folder.
//
// Every list holds a header entry at position 0 that links it to the list
// one level up; the real entries follow from position 1. Every walk visits
// the real entries only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zarn {

class TListContents;

// Host attribute bits of a source entry.
inline constexpr uint32_t faReadOnly = 0x01;
inline constexpr uint32_t faHidden = 0x02;
inline constexpr uint32_t faSysFile = 0x04;
inline constexpr uint32_t faDirectory = 0x10;
inline constexpr uint32_t faArchive = 0x20;

struct TEntry {
  int32_t Id = 0;
  std::string Name;      // the name inside the image (UTF-8)
  std::string FullPath;  // the host path of the data; a read folder ends in "/"
  // Bytes of a file; wider than the format's field so that a file of 4 GiB or
  // more can be recognised and refused instead of wrapping.
  int64_t Size = 0;
  double DateTime = 0;  // days since 1899-12-30, local time
  uint32_t Attributes = 0;
  TListContents* Contents = nullptr;       // a folder's children
  TListContents* PreviousLevel = nullptr;  // the list holding the entry
  // For a rewrite: the volume sector of a file's data in the image being
  // rewritten, instead of a host file; -1 otherwise.
  int64_t VolumeSector = -1;
};
using PEntry = TEntry*;

class TListContents {
 public:
  // Positions: 0 is the header, real entries from 1.
  int Count() const { return int(Items.size()); }
  PEntry Header() const { return Items.front(); }
  // Real entry i (0-based).
  PEntry GetEntry(int i) const { return Items[size_t(i) + 1]; }
  int RealCount() const { return int(Items.size()) - 1; }

  // False, and nothing added, when the name is already present.
  bool Append(PEntry entry);
  void Remove(int i);
  void Remove(PEntry entry);
  void Remove(const std::string& name);
  bool Exists(const std::string& name) const;
  // Another real entry than `entry` has a matching name.
  bool ExistsOther(const std::string& name, const TEntry* entry) const;
  // The real entry whose name matches `name` (letter case aside), or null.
  PEntry Named(const std::string& name) const;

 private:
  friend class TFileManager;
  void AddHeader(PEntry header);
  static std::string Lowered(std::string_view name);

  std::vector<PEntry> Items;
  // Lowered names of the real entries, so that big folders stay fast.
  std::unordered_multiset<std::string> Names;
};

// A host path that was not taken into the tree, and why.
struct TSkippedPath {
  std::string Path;
  std::string Reason;
};

// Two host paths read into one folder whose names differ only in letter
// case; an image cannot hold both.
struct TNameClash {
  std::string First;
  std::string Second;
};

class TFileManager {
 public:
  TFileManager();
  TFileManager(const TFileManager&) = delete;
  TFileManager& operator=(const TFileManager&) = delete;

  void Restart();
  // False when `aFile` is not an existing file. Throws EHostFileError when
  // it exists but cannot be opened.
  bool AddFile(const std::string& aFile);
  bool AddFolder(const std::string& folder);
  // Reads the contents of a host folder straight into the current list,
  // without an entry for the folder itself.
  bool AddFolderContents(const std::string& folder);
  bool AddNewFolder(const std::string& folder);
  bool DeleteFile(const std::string& aFile);
  // Gives an entry a new name in its list; false, and nothing changed, when
  // another entry of that list has a matching name.
  bool Rename(PEntry entry, const std::string& name);
  // The file entry whose data is the host file `path` (the same file, by
  // device and inode), or none.
  const TEntry* FindHostFile(const std::string& path) const;
  TListContents* Find(int32_t id, TListContents* list) const;
  TListContents* Find(int32_t id) const { return Find(id, Root()); }
  bool Move(PEntry source, PEntry destination);
  bool IsInside(PEntry source, PEntry destination) const;
  bool Enter(int32_t id);
  bool Enter(TListContents* newList);
  bool Back();
  int Count() const;
  // Files only, at every level.
  int CountFiles() const;
  TListContents* Root() const { return List; }
  static bool IsDirectory(uint32_t attributes) { return (attributes & faDirectory) != 0; }
  static bool IsDirectory(const TEntry* entry) { return IsDirectory(entry->Attributes); }

  // Appends to `target` an entry whose data lies in an image (a rewrite): a
  // file of `size` bytes at volume sector `volumeSector`, or, when
  // `attributes` has faDirectory, an empty folder to fill. nullptr, nothing
  // added, when `target` already holds the name (letter case aside).
  PEntry AddImageEntry(TListContents* target, const std::string& name, uint32_t attributes, int64_t size,
                       int64_t volumeSector);

  // The image to be made at `path`, when it may lie inside the folders read:
  // folder reading leaves that file out when it is an XDFS image (it is
  // being replaced), and records where it met it otherwise.
  void ExcludeHostFile(const std::string& path);

  TListContents* CurrentList = nullptr;
  // What folder reading left out: names that are neither files nor folders,
  // links that would loop, folders that could not be read.
  std::vector<TSkippedPath> Skipped;
  // Names folder reading met that differ from one already in their folder
  // only in letter case; the later one was left out with all below it.
  std::vector<TNameClash> NameClashes;
  // Where folder reading met the file of ExcludeHostFile that is no XDFS
  // image (directly or through a link); empty when it did not.
  std::vector<std::string> ExcludedFileFound;

 private:
  int32_t NextID() { return ++LastID; }
  PEntry NewEntry();
  TListContents* NewList(TListContents* previousLevel);
  // Reads host folder `path` into `target`; `ancestors` are the folders
  // being read above it, as "device:inode", so that links cannot loop.
  void ScanFolder(const std::string& path, TListContents* target, std::vector<std::string>& ancestors);
  void ScanContents(const std::string& path, TListContents* target, std::vector<std::string>& ancestors);
  // Appends `entry`, read from the host, to `target`; records a clash when a
  // name that differs only in letter case is there.
  bool AppendRead(TListContents* target, PEntry entry);

  TListContents* List = nullptr;
  TListContents* PreviousList = nullptr;
  int32_t LastID = 0;
  std::string Excluded;  // "device:inode"
  bool ExcludedIsImage = false;
  // The manager owns every entry and list; deleting or moving only unlinks.
  std::deque<TEntry> EntryPool;
  std::deque<TListContents> ListPool;
};

// A folder an image is to be built from: throws EHostFileError with the
// path and the reason when it does not exist or is no folder, since an
// image of it would replace the earlier one with an empty one.
void RequireSourceFolder(const std::string& folder);

// Today's date at midnight, in the day-count form of TEntry::DateTime.
double TodayDate();
// A host time (seconds since 1970, UTC) as a local day count.
double ToDateTime(int64_t unixSeconds);

}  // namespace zarn
