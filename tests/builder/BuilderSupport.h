// Helpers for the image writer's tests: source trees made from host files
// through the manager, a run of the writer that keeps what it reported, and
// the written image read back table by table.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "builder/CreacionISO.h"
#include "builder/zarnmakerv2.h"
#include "support/Fixtures.h"
#include "xdfs/Cp1252.h"
#include "xdfs/XdfsFormat.h"

namespace zarn::test {

namespace fs = std::filesystem;

inline constexpr int64_t kTailBytes = 1024 * 1024;

inline void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Texts with the placeholders of the program's own, so that the arguments
// of a message show; every other id stays its number.
inline std::string TestText(TTextId id) {
  switch (id) {
    case STreeRefused:
      return "refused %1: %2";
    case SSourceUnreadable:
      return "unreadable %1: %2";
    case SFileChangedSize:
      return "changed %1 to %2";
    default:
      return std::to_string(int(id));
  }
}

// FILETIME of now: 100 ns units since 1601, UTC.
inline uint64_t FileTimeNow() {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return uint64_t(ns / 100) + 116444736000000000ull;
}

// A source tree built through the manager; every host file lives in its own
// folder below Work so that equal names can be used at several levels.
class TSourceTree {
 public:
  TTempDir Work;
  TFileManager Manager;

  std::string ImagePath() const { return Work / "image.iso"; }

  // A new host file `name` holding `bytes`; returns its path.
  std::string MakeHostFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path folder = Work.Path / "src" / std::to_string(++HostFiles);
    fs::create_directories(folder);
    const std::string path = (folder / name).string();
    WriteHostFile(path, bytes);
    return path;
  }
  // Makes a host file and adds it to the current list.
  PEntry AddFile(const std::string& name, const std::vector<uint8_t>& bytes = {}) {
    const std::string path = MakeHostFile(name, bytes);
    EXPECT_TRUE(Manager.AddFile(path)) << path;
    return Entry(name);
  }
  PEntry NewFolder(const std::string& name) {
    Manager.AddNewFolder(name);
    return Entry(name);
  }
  // The entry of the current list with exactly this name.
  PEntry Entry(const std::string& name) const { return EntryIn(Manager.CurrentList, name); }
  static PEntry EntryIn(const TListContents* list, const std::string& name) {
    for (int i = 0; i < list->RealCount(); ++i)
      if (list->GetEntry(i)->Name == name) return list->GetEntry(i);
    return nullptr;
  }
  void Enter(const std::string& name) {
    const PEntry entry = Entry(name);
    ASSERT_NE(entry, nullptr) << name;
    ASSERT_TRUE(Manager.Enter(entry->Id)) << name;
  }
  void Back() { ASSERT_TRUE(Manager.Back()); }

 private:
  int HostFiles = 0;
};

// What one run of the writer returned and reported.
struct TWriteRun {
  bool Result = false;
  std::vector<std::string> Messages;
  std::vector<std::string> Progress;
  std::vector<std::string> Errors;
};

// `texts`: TestText as the text source; `errors`: failures told apart from
// the other messages.
inline TWriteRun WriteImage(TFileManager& manager, const std::string& image, bool texts = false, bool errors = false) {
  TAdminZARN writer(manager);
  TWriteRun run;
  writer.MensajesZarn = [&](const std::string& m) { run.Messages.push_back(m); };
  writer.ProgresoZarn = [&](const std::string& p) { run.Progress.push_back(p); };
  if (errors) writer.ErroresZarn = [&](const std::string& m) { run.Errors.push_back(m); };
  if (texts) writer.TextSource = TestText;
  run.Result = writer.CrearZARN(image);
  return run;
}

// One entry of a written table and where it lies in it.
struct TTableRecord {
  size_t Offset = 0;
  std::string Name;  // Windows-1252 bytes
  uint16_t Left = 0;
  uint16_t Right = 0;
  uint32_t SectorIn = 0;
  uint32_t Size = 0;
  uint8_t Attributes = 0;
  bool IsFolder() const { return (Attributes & kAttrDirectory) != 0; }
};

// A written image, read whole.
class TWrittenImage {
 public:
  explicit TWrittenImage(const std::string& path) : Bytes(ReadWholeFile(path)) {}

  int64_t Sectors() const { return int64_t(Bytes.size()) / kSector; }
  // Sectors before the zero tail.
  int64_t DataSectors() const { return (int64_t(Bytes.size()) - kTailBytes) / kSector; }
  const uint8_t* At(int64_t sector) const { return Bytes.data() + sector * kSector; }
  std::vector<uint8_t> Range(int64_t position, int64_t size) const {
    return std::vector<uint8_t>(Bytes.begin() + position, Bytes.begin() + position + size);
  }
  TVolumeDescriptor Descriptor() const {
    const auto vd = ParseVolumeDescriptor(std::span<const uint8_t>(At(32), size_t(kSector)));
    EXPECT_TRUE(vd.has_value());
    return vd.value_or(TVolumeDescriptor{});
  }
  std::vector<uint8_t> TableBytes(uint32_t sector, uint32_t size) const {
    return Range(int64_t(sector) * kSector, size);
  }
  std::vector<TTableRecord> Table(uint32_t sector, uint32_t size) const {
    const auto bytes = TableBytes(sector, size);
    TTableCursor cursor(bytes, size);
    std::vector<TTableRecord> out;
    TRawEntry raw;
    while (cursor.Next(raw)) {
      TTableRecord& r = out.emplace_back();
      r.Offset = size_t(raw.Name.data() - bytes.data()) - kEntryNameOffset;
      r.Name.assign(raw.Name.begin(), raw.Name.end());
      r.Left = raw.LeftNode;
      r.Right = raw.RightNode;
      r.SectorIn = raw.SectorIn;
      r.Size = raw.Size;
      r.Attributes = raw.Attributes;
    }
    return out;
  }
  std::vector<TTableRecord> Root() const {
    const auto vd = Descriptor();
    return Table(vd.RootSector, vd.RootSize);
  }
  // The record at `path` ("Red/red.txt", UTF-8 names), found table by table.
  TTableRecord Find(const std::string& path) const {
    const auto vd = Descriptor();
    TTableRecord folder{0, "", 0, 0, vd.RootSector, vd.RootSize, kAttrDirectory};
    size_t from = 0;
    while (true) {
      const size_t slash = path.find('/', from);
      const std::string name = *Utf8ToCp1252(path.substr(from, slash == std::string::npos ? slash : slash - from));
      std::optional<TTableRecord> found;
      for (const auto& r : Table(folder.SectorIn, folder.Size))
        if (r.Name == name) found = r;
      if (!found) throw std::runtime_error("no entry " + path);
      if (slash == std::string::npos) return *found;
      folder = *found;
      from = slash + 1;
    }
  }
  std::vector<uint8_t> Data(const TTableRecord& r) const { return Range(int64_t(r.SectorIn) * kSector, r.Size); }

  std::vector<uint8_t> Bytes;
};

inline std::vector<std::string> Names(const std::vector<TTableRecord>& table) {
  std::vector<std::string> out;
  for (const auto& r : table) out.push_back(Cp1252ToUtf8(r.Name));
  return out;
}

}  // namespace zarn::test
