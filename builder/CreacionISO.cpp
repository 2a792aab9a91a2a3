#include "builder/CreacionISO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "xdfs/HostFile.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {

namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 in days since 1899-12-30

std::string NamePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint32_t HostAttributes(const struct stat& st, const std::string& name) {
  uint32_t attributes = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= faReadOnly;
  if (!name.empty() && name[0] == '.') attributes |= faHidden;
  return attributes;
}

std::string Identity(const struct stat& st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); }

// The root of a mounted file system: on another device than its parent,
// or its own parent ("/").
bool IsMountRoot(const std::string& path, const struct stat& st) {
  struct stat parent {};
  if (::stat((path + "/..").c_str(), &parent) != 0) return false;
  return parent.st_dev != st.st_dev || parent.st_ino == st.st_ino;
}

}  // namespace

double ToDateTime(int64_t unixSeconds) {
  const time_t t = time_t(unixSeconds);
  struct tm local {};
  localtime_r(&t, &local);
  return double(unixSeconds + local.tm_gmtoff) / 86400.0 + kUnixEpochDays;
}

double TodayDate() { return std::floor(ToDateTime(int64_t(std::time(nullptr)))); }

std::string TListContents::Lowered(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

void TListContents::AddHeader(PEntry header) { Items.insert(Items.begin(), header); }

bool TListContents::Exists(const std::string& name) const { return Names.count(Lowered(name)) != 0; }

bool TListContents::ExistsOther(const std::string& name, const TEntry* entry) const {
  const std::string lowered = Lowered(name);
  for (int i = 0; i < RealCount(); ++i)
    if (GetEntry(i) != entry && Lowered(GetEntry(i)->Name) == lowered) return true;
  return false;
}

PEntry TListContents::Named(const std::string& name) const {
  if (!Exists(name)) return nullptr;
  const std::string lowered = Lowered(name);
  for (int i = 0; i < RealCount(); ++i)
    if (Lowered(GetEntry(i)->Name) == lowered) return GetEntry(i);
  return nullptr;
}

bool TListContents::Append(PEntry entry) {
  if (Exists(entry->Name)) return false;
  Items.push_back(entry);
  Names.insert(Lowered(entry->Name));
  return true;
}

void TListContents::Remove(int i) {
  if (i < 0 || i >= RealCount()) return;
  const auto it = Items.begin() + i + 1;
  if (auto name = Names.find(Lowered((*it)->Name)); name != Names.end()) Names.erase(name);
  Items.erase(it);
}

void TListContents::Remove(PEntry entry) {
  const auto it = std::find(Items.begin() + 1, Items.end(), entry);
  if (it != Items.end()) Remove(int(it - Items.begin()) - 1);
}

void TListContents::Remove(const std::string& name) {
  const std::string lowered = Lowered(name);
  for (int i = 0; i < RealCount(); ++i)
    if (Lowered(GetEntry(i)->Name) == lowered) return Remove(i);
}

TFileManager::TFileManager() {
  List = NewList(nullptr);
  CurrentList = List;
  LastID = 0;
}

PEntry TFileManager::NewEntry() {
  PEntry entry = &EntryPool.emplace_back();
  entry->Id = NextID();
  return entry;
}

TListContents* TFileManager::NewList(TListContents* previousLevel) {
  TListContents* list = &ListPool.emplace_back();
  PEntry header = NewEntry();
  header->DateTime = TodayDate();
  header->PreviousLevel = previousLevel;
  list->AddHeader(header);
  return list;
}

void TFileManager::Restart() { Enter(Root()); }

bool TFileManager::AddFile(const std::string& aFile) {
  struct stat st {};
  if (::stat(aFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The size is taken from the opened file, so that an unreadable one is
  // reported now rather than when the image is written.
  TFileDescriptor file = OpenHostFile(aFile, O_RDONLY);
  const int64_t size = FileLength(file.Get(), aFile);
  PEntry entry = NewEntry();
  entry->Name = NamePart(aFile);
  entry->FullPath = aFile;
  entry->Attributes = HostAttributes(st, entry->Name);
  entry->DateTime = ToDateTime(st.st_mtim.tv_sec);
  entry->Size = size;
  entry->PreviousLevel = CurrentList;
  CurrentList->Append(entry);
  return true;
}

PEntry TFileManager::AddImageEntry(TListContents* target, const std::string& name, uint32_t attributes, int64_t size,
                                   int64_t volumeSector) {
  if (target->Exists(name)) return nullptr;
  PEntry entry = NewEntry();
  entry->Name = name;
  entry->Attributes = attributes;
  entry->DateTime = TodayDate();
  entry->PreviousLevel = target;
  if (IsDirectory(attributes)) {
    entry->Contents = NewList(target);
  } else {
    entry->Size = size;
    entry->VolumeSector = volumeSector;
  }
  target->Append(entry);
  return entry;
}

namespace {
// The folder a user named: without its trailing "/" and surrounding blanks.
std::string TrimmedFolder(const std::string& folder) {
  std::string path = folder;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto first = std::find_if(path.begin(), path.end(), [](unsigned char c) { return c > ' '; });
  const auto last = std::find_if(path.rbegin(), path.rend(), [](unsigned char c) { return c > ' '; }).base();
  return first < last ? std::string(first, last) : std::string();
}
}  // namespace

void RequireSourceFolder(const std::string& folder) {
  const std::string path = TrimmedFolder(folder);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw EHostFileError(folder, errno);
  if (!S_ISDIR(st.st_mode)) throw EHostFileError(folder, ENOTDIR);
}

bool TFileManager::AddFolderContents(const std::string& folder) {
  const std::string path = TrimmedFolder(folder);
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::vector<std::string> ancestors{Identity(st)};
  ScanContents(path == "/" ? std::string() : path, CurrentList, ancestors);
  return true;
}

bool TFileManager::AddFolder(const std::string& folder) {
  const std::string path = TrimmedFolder(folder);
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
  std::vector<std::string> ancestors{Identity(st)};
  if (IsMountRoot(path, st))
    AddFolderContents(path);
  else
    ScanFolder(path, CurrentList, ancestors);
  return true;
}

void TFileManager::ScanFolder(const std::string& path, TListContents* target, std::vector<std::string>& ancestors) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  PEntry folder = NewEntry();
  folder->Name = NamePart(path);
  folder->FullPath = path + "/";
  folder->Attributes = HostAttributes(st, folder->Name);
  // As its files: folder listings give times to 2 seconds.
  folder->DateTime = ToDateTime(st.st_mtim.tv_sec & ~int64_t(1));
  folder->Contents = NewList(target);
  folder->PreviousLevel = target;
  if (!AppendRead(target, folder)) return;
  ScanContents(path, folder->Contents, ancestors);
}

bool TFileManager::AppendRead(TListContents* target, PEntry entry) {
  if (const PEntry there = target->Named(entry->Name)) {
    std::string first = there->FullPath, second = entry->FullPath;
    for (std::string* p : {&first, &second})
      if (p->size() > 1 && p->back() == '/') p->pop_back();
    // In name order, so that the message does not depend on the host's listing order.
    if (second < first) std::swap(first, second);
    NameClashes.push_back({first, second});
    return false;
  }
  return target->Append(entry);
}

// `path` is "" for the root folder "/".
void TFileManager::ScanContents(const std::string& path, TListContents* target, std::vector<std::string>& ancestors) {
  const std::string shown = path.empty() ? "/" : path;
  DIR* dir = ::opendir(shown.c_str());
  if (!dir) {
    // The folder itself is in the image already, with nothing in it.
    Skipped.push_back({shown, std::string(std::strerror(errno)) + "; it is in the image as an empty folder"});
    return;
  }
  while (dirent* found = ::readdir(dir)) {
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    const std::string child = path + "/" + name;
    // Hidden by the host's convention: left out, and said.
    if (name[0] == '.') {
      Skipped.push_back({child, "the name begins with a full stop, as hidden files' names do"});
      continue;
    }
    struct stat st {};
    // Relative to the open folder: no walk of the whole path for each entry.
    if (::fstatat(::dirfd(dir), found->d_name, &st, 0) != 0) {
      Skipped.push_back({child, std::strerror(errno)});
    } else if (S_ISDIR(st.st_mode)) {
      const std::string id = Identity(st);
      if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
        Skipped.push_back({child, "a link to a folder that contains it"});
        continue;
      }
      ancestors.push_back(id);
      ScanFolder(child, target, ancestors);
      ancestors.pop_back();
    } else if (S_ISREG(st.st_mode)) {
      if (!Excluded.empty() && Identity(st) == Excluded) {
        if (!ExcludedIsImage) ExcludedFileFound.push_back(child);
        continue;
      }
      PEntry entry = NewEntry();
      entry->Name = name;
      entry->FullPath = child;
      entry->Attributes = HostAttributes(st, name);
      // Folder listings give times to 2 seconds.
      entry->DateTime = ToDateTime(st.st_mtim.tv_sec & ~int64_t(1));
      entry->Size = st.st_size;
      entry->PreviousLevel = target;
      AppendRead(target, entry);
    } else {
      Skipped.push_back({child, "neither a file nor a folder"});
    }
  }
  ::closedir(dir);
}

namespace {
// Both magic fields of the XDFS volume descriptor are in place.
bool IsXdfsImageFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  TFileDescriptor file(fd);
  std::vector<uint8_t> sector(static_cast<size_t>(kSectorSize));
  try {
    if (ReadAt(fd, path, sector.data(), kSectorSize, kVolumeDescriptorSector * kSectorSize) != kSectorSize)
      return false;
  } catch (const EHostFileError&) {
    return false;
  }
  return ParseVolumeDescriptor(sector).has_value();
}
}  // namespace

void TFileManager::ExcludeHostFile(const std::string& path) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  Excluded = exists ? Identity(st) : std::string();
  ExcludedIsImage = exists && IsXdfsImageFile(path);
}

bool TFileManager::AddNewFolder(const std::string& folder) {
  PEntry entry = NewEntry();
  entry->Name = NamePart(folder);
  entry->FullPath = folder;
  entry->Attributes = faDirectory;
  entry->DateTime = TodayDate();
  entry->Contents = NewList(CurrentList);
  entry->PreviousLevel = CurrentList;
  CurrentList->Append(entry);
  return true;
}

bool TFileManager::DeleteFile(const std::string& aFile) {
  CurrentList->Remove(aFile);
  return true;
}

bool TFileManager::Rename(PEntry entry, const std::string& name) {
  TListContents* list = entry->PreviousLevel;
  if (!list) return false;
  if (list->ExistsOther(name, entry)) return false;
  const auto old = list->Names.find(TListContents::Lowered(entry->Name));
  if (old != list->Names.end()) list->Names.erase(old);
  entry->Name = name;
  list->Names.insert(TListContents::Lowered(name));
  return true;
}

const TEntry* TFileManager::FindHostFile(const std::string& path) const {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return nullptr;
  std::vector<const TListContents*> lists{List};
  while (!lists.empty()) {
    const TListContents* list = lists.back();
    lists.pop_back();
    for (int i = 0; i < list->RealCount(); ++i) {
      const TEntry* entry = list->GetEntry(i);
      if (entry->Contents) {
        lists.push_back(entry->Contents);
        continue;
      }
      struct stat st {};
      if (!IsDirectory(entry) && ::stat(entry->FullPath.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
          st.st_ino == target.st_ino)
        return entry;
    }
  }
  return nullptr;
}

TListContents* TFileManager::Find(int32_t id, TListContents* list) const {
  if (!list) return nullptr;
  for (int i = 0; i < list->RealCount(); ++i) {
    PEntry entry = list->GetEntry(i);
    if (entry->Id == id) return list;
    if (entry->Contents)
      if (TListContents* found = Find(id, entry->Contents)) return found;
  }
  return nullptr;
}

bool TFileManager::IsInside(PEntry source, PEntry destination) const {
  if (!source->Contents) return false;
  const int32_t target = source->Contents->Header()->Id;
  for (PEntry x = destination; x; x = x->PreviousLevel ? x->PreviousLevel->Header() : nullptr)
    if (x->Id == target) return true;
  return false;
}

bool TFileManager::Move(PEntry source, PEntry destination) {
  if (source == destination) return false;
  if (IsDirectory(source) && IsInside(source, destination)) return false;
  TListContents* from = Find(source->Id);
  // Ids are not unique (the root's header shares the first entry's), and a
  // header is never moved: the list found must hold this very entry.
  if (!from || std::find(from->Items.begin() + 1, from->Items.end(), source) == from->Items.end()) return false;
  TListContents* to = destination == List->Header() ? List : destination->Contents;
  if (!to) return false;
  if (!to->Append(source)) return false;
  from->Remove(source);
  source->PreviousLevel = to;
  if (IsDirectory(source) && source->Contents) source->Contents->Header()->PreviousLevel = to;
  return true;
}

bool TFileManager::Enter(int32_t id) {
  for (int i = 0; i < CurrentList->RealCount(); ++i) {
    PEntry entry = CurrentList->GetEntry(i);
    if (entry->Id != id) continue;
    if (!entry->Contents) return false;
    PreviousList = CurrentList;
    CurrentList = entry->Contents;
    return true;
  }
  return false;
}

bool TFileManager::Enter(TListContents* newList) {
  CurrentList = newList;
  PreviousList = newList->Header()->PreviousLevel;
  return true;
}

bool TFileManager::Back() {
  if (!PreviousList) return false;
  TListContents* p = CurrentList->Header()->PreviousLevel;
  if (!p) return false;
  PreviousList = p->Header()->PreviousLevel;
  CurrentList = p;
  return true;
}

namespace {
void CountEntries(const TListContents* list, int& counter) {
  for (int i = 0; i < list->RealCount(); ++i) {
    ++counter;
    if (list->GetEntry(i)->Contents) CountEntries(list->GetEntry(i)->Contents, counter);
  }
}
}  // namespace

int TFileManager::Count() const {
  int counter = 0;
  CountEntries(List, counter);
  return counter;
}

namespace {
void CountFileEntries(const TListContents* list, int& counter) {
  for (int i = 0; i < list->RealCount(); ++i) {
    const TEntry* entry = list->GetEntry(i);
    if (entry->Contents)
      CountFileEntries(entry->Contents, counter);
    else if (!TFileManager::IsDirectory(entry))
      ++counter;
  }
}
}  // namespace

int TFileManager::CountFiles() const {
  int counter = 0;
  CountFileEntries(List, counter);
  return counter;
}

}  // namespace zarn
