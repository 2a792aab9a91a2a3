// The ISO 9660 view of an image read back byte by byte, independent of the
// bridge's code, with the checks that every bridged image must pass.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "xdfs/ImageReader.h"

namespace zarn::test {

inline constexpr int64_t kIsoSector = 2048;
inline constexpr int64_t kViewTail = 2 * 1024 * 1024;
inline constexpr size_t kPathTableIdLimit = 30;

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// `size` bytes of a file from `position` (64-bit: views lie beyond 4 GiB);
// fewer at its end.
inline std::vector<uint8_t> ReadRange(const std::string& path, int64_t position, int64_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> out(static_cast<size_t>(size));
  int64_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size_t(size - done), off_t(position + done));
    if (n <= 0) break;
    done += n;
  }
  ::close(fd);
  out.resize(size_t(done));
  return out;
}

inline int64_t LengthOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  const off_t end = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  return int64_t(end);
}

inline int64_t RoundUpToSector(int64_t n) { return (n + kIsoSector - 1) / kIsoSector * kIsoSector; }

inline bool AllZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

struct TIsoRecord {
  int64_t Position = 0;  // in the image file
  uint8_t Length = 0;
  uint32_t Extent = 0;
  uint32_t Size = 0;
  uint8_t Flags = 0;
  std::string Id;  // the raw identifier bytes
};

struct TPathRecord {
  uint8_t ExtAttr = 0;
  uint32_t Extent = 0;
  uint16_t Parent = 0;
  std::string Id;
};

struct TIsoDirectory {
  std::string Path;  // raw bytes; "" for the root
  uint16_t Number = 0;
  uint16_t Parent = 0;
  uint32_t Extent = 0;
  uint32_t Size = 0;
  std::vector<TIsoRecord> Records;  // without "." and ".."
};

struct TIsoEntry {
  std::string Path;  // raw bytes, from "/"
  TIsoRecord Record;
};

struct TIsoView {
  std::vector<uint8_t> Descriptor;
  uint32_t VolumeSpace = 0;
  uint32_t PathTableSize = 0;
  uint32_t LTable = 0;
  uint32_t MTable = 0;
  TIsoRecord Root;
  std::vector<TPathRecord> L, M;
  std::vector<TIsoDirectory> Directories;  // root first, then pre-order
  std::vector<TIsoEntry> Entries;          // pre-order, records in their order

  const TIsoEntry* Find(const std::string& path) const {
    for (const auto& e : Entries)
      if (e.Path == path) return &e;
    return nullptr;
  }
  const TIsoDirectory* Directory(const std::string& path) const {
    for (const auto& d : Directories)
      if (d.Path == path) return &d;
    return nullptr;
  }
};

namespace detail {

inline TIsoRecord ParseRecord(const uint8_t* r, int64_t position, const std::string& where) {
  TIsoRecord rec;
  rec.Position = position;
  rec.Length = r[0];
  rec.Extent = Le32(r + 2);
  rec.Size = Le32(r + 10);
  rec.Flags = r[25];
  const uint8_t n = r[32];
  rec.Id.assign(reinterpret_cast<const char*>(r + 33), n);
  EXPECT_EQ(Be32(r + 6), rec.Extent) << where << ": the two halves of the extent differ";
  EXPECT_EQ(Be32(r + 14), rec.Size) << where << ": the two halves of the data length differ";
  EXPECT_EQ(r[1], 0) << where << ": extended attribute length";
  EXPECT_EQ(int(rec.Length), 33 + n + (n % 2 == 0 ? 1 : 0))
      << where << ": record length for a " << int(n) << "-byte identifier";
  if (n % 2 == 0) {
    EXPECT_EQ(r[33 + n], 0) << where << ": padding byte";
  }
  return rec;
}

// A path table of `bytes`: records up to the first zero length byte, the
// rest zero.
inline std::vector<TPathRecord> ParsePathTable(const std::vector<uint8_t>& bytes, bool bigEndian, const char* which) {
  std::vector<TPathRecord> out;
  size_t at = 0;
  while (at < bytes.size() && bytes[at] != 0) {
    const uint8_t n = bytes[at];
    const size_t length = 8 + n + n % 2;
    if (at + length > bytes.size()) {
      ADD_FAILURE() << which << " path table record " << out.size() << " runs past the table";
      break;
    }
    const uint8_t* r = bytes.data() + at;
    TPathRecord rec;
    rec.ExtAttr = r[1];
    rec.Extent = bigEndian ? Be32(r + 2) : Le32(r + 2);
    rec.Parent = bigEndian ? Be16(r + 6) : Le16(r + 6);
    rec.Id.assign(reinterpret_cast<const char*>(r + 8), n);
    if (n % 2 == 1) {
      EXPECT_EQ(r[8 + n], 0) << which << " path table record " << out.size() << ": padding byte";
    }
    out.push_back(rec);
    at += length;
  }
  EXPECT_TRUE(AllZero(bytes.data() + at, bytes.size() - at)) << which << " path table: bytes after its records";
  return out;
}

struct TWalk {
  const std::string& Image;
  TIsoView& View;
  std::set<uint32_t> Seen;

  // Reads the directory that `self` points at, `parentDot` being its
  // parent's "." record and `parent` its number, then its
  // sub-directories in record order.
  void Directory(const std::string& path, const TIsoRecord& self, const TIsoRecord& parentDot, uint16_t parent) {
    if (!Seen.insert(self.Extent).second) {
      ADD_FAILURE() << "directory extent " << self.Extent << " reached twice (at \"" << path << "\")";
      return;
    }
    const size_t index = View.Directories.size();
    if (index >= 65535) {
      ADD_FAILURE() << "more directories than path table numbers";
      return;
    }
    View.Directories.push_back({path, uint16_t(index + 1), parent, self.Extent, self.Size, {}});
    const std::string where = "directory \"" + path + "\"";
    EXPECT_EQ(self.Size % kIsoSector, 0u) << where << ": data length is no whole number of sectors";
    const auto bytes = ReadRange(Image, int64_t(self.Extent) * kIsoSector, self.Size);
    if (bytes.size() != self.Size || self.Size < 68) {
      ADD_FAILURE() << where << ": extent missing or too short";
      return;
    }
    // "." and "..": the directory itself and its parent.
    const auto dot = ParseRecord(bytes.data(), 0, where + " \".\"");
    const auto dotdot = ParseRecord(bytes.data() + 34, 34, where + " \"..\"");
    EXPECT_EQ(dot.Length, 34);
    EXPECT_EQ(dot.Id, std::string(1, '\0'));
    EXPECT_EQ(dot.Flags, 2);
    EXPECT_EQ(dot.Extent, self.Extent) << where;
    EXPECT_EQ(dot.Size, self.Size) << where;
    EXPECT_EQ(dotdot.Length, 34);
    EXPECT_EQ(dotdot.Id, std::string(1, '\1'));
    EXPECT_EQ(dotdot.Flags, 2);
    EXPECT_EQ(dotdot.Extent, parentDot.Extent) << where << ": \"..\" is not the parent";
    EXPECT_EQ(dotdot.Size, parentDot.Size) << where << ": \"..\" is not the parent";

    std::vector<TIsoRecord> children;
    int64_t at = 68;
    int64_t previousEnd = 68;  // where the last record ended
    while (at < int64_t(bytes.size())) {
      const uint8_t length = bytes[size_t(at)];
      const int64_t sectorEnd = (at / kIsoSector + 1) * kIsoSector;
      if (length == 0) {
        EXPECT_TRUE(AllZero(bytes.data() + at, size_t(sectorEnd - at))) << where << ": bytes after the last record";
        at = sectorEnd;
        continue;
      }
      if (at + length > sectorEnd) {
        ADD_FAILURE() << where << ": record at " << at << " crosses a sector";
        return;
      }
      if (length < 34 || 33 + bytes[size_t(at) + 32] > length) {
        ADD_FAILURE() << where << ": record at " << at << " too short";
        return;
      }
      const std::string name = where + " record " + std::to_string(children.size());
      auto rec = ParseRecord(bytes.data() + at, int64_t(self.Extent) * kIsoSector + at, name);
      EXPECT_FALSE(rec.Id.size() == 1 && uint8_t(rec.Id[0]) <= 1) << name << " reads as \".\" or \"..\"";
      // A record moves to the next sector only when it does not fit, and
      // no sector is left empty between records.
      if (at != previousEnd) {
        EXPECT_EQ(at / kIsoSector, previousEnd / kIsoSector + 1) << name << ": a sector was skipped";
        EXPECT_GT(int64_t(length), kIsoSector - previousEnd % kIsoSector) << name << ": moved though it fitted";
      }
      children.push_back(rec);
      at += length;
      previousEnd = at;
    }
    EXPECT_EQ(RoundUpToSector(previousEnd), int64_t(self.Size)) << where << ": sectors after the last record";
    View.Directories[index].Records = children;
    for (const auto& c : children) {
      const std::string childPath = path + "/" + c.Id;
      View.Entries.push_back({childPath, c});
      if (c.Flags & 2) Directory(childPath, c, dot, uint16_t(index + 1));
    }
  }
};

}  // namespace detail

// The view that sector 16 describes, with the checks every bridged image
// must pass added to the running test as failures.
inline TIsoView ReadIsoView(const std::string& image) {
  TIsoView view;
  view.Descriptor = ReadRange(image, 16 * kIsoSector, kIsoSector);
  if (view.Descriptor.size() != size_t(kIsoSector)) {
    ADD_FAILURE() << "no sector 16";
    return view;
  }
  const uint8_t* d = view.Descriptor.data();
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 1), 5), "CD001");
  EXPECT_EQ(d[6], 1);
  view.VolumeSpace = Le32(d + 80);
  EXPECT_EQ(Be32(d + 84), view.VolumeSpace) << "volume space size halves";
  EXPECT_EQ(Le16(d + 120), 1);
  EXPECT_EQ(Be16(d + 122), 1);
  EXPECT_EQ(Le16(d + 124), 1);
  EXPECT_EQ(Be16(d + 126), 1);
  EXPECT_EQ(Le16(d + 128), kIsoSector);
  EXPECT_EQ(Be16(d + 130), kIsoSector);
  view.PathTableSize = Le32(d + 132);
  EXPECT_EQ(Be32(d + 136), view.PathTableSize) << "path table size halves";
  EXPECT_EQ(view.PathTableSize % kIsoSector, 0u) << "path table size is no whole number of sectors";
  view.LTable = Le32(d + 140);
  view.MTable = Be32(d + 148);
  EXPECT_EQ(Le32(d + 144), 0u) << "optional L table";
  EXPECT_EQ(Le32(d + 152), 0u) << "optional M table";
  view.Root = detail::ParseRecord(d + 156, 16 * kIsoSector + 156, "root record");
  EXPECT_EQ(view.Root.Length, 34);
  EXPECT_EQ(view.Root.Flags, 2);
  EXPECT_EQ(view.Root.Id, std::string(1, '\0'));

  view.L = detail::ParsePathTable(ReadRange(image, int64_t(view.LTable) * kIsoSector, view.PathTableSize), false, "L");
  view.M = detail::ParsePathTable(ReadRange(image, int64_t(view.MTable) * kIsoSector, view.PathTableSize), true, "M");

  detail::TWalk walk{image, view, {}};
  walk.Directory("", view.Root, view.Root, 1);

  // Path tables: one record per directory, root first, in directory order.
  EXPECT_EQ(view.L.size(), view.Directories.size()) << "L path table records";
  EXPECT_EQ(view.M.size(), view.Directories.size()) << "M path table records";
  for (size_t k = 0; k < view.Directories.size(); ++k) {
    const auto& dir = view.Directories[k];
    const std::string name = k == 0 ? std::string(1, '\0') : dir.Path.substr(dir.Path.rfind('/') + 1);
    const std::string expected = name.substr(0, kPathTableIdLimit);
    for (const auto* table : {&view.L, &view.M}) {
      if (k >= table->size()) break;
      const auto& rec = (*table)[k];
      const char* which = table == &view.L ? "L" : "M";
      EXPECT_EQ(rec.Extent, dir.Extent) << which << " path table record " << k << " (\"" << dir.Path << "\")";
      EXPECT_EQ(rec.Parent, dir.Parent) << which << " path table record " << k << " (\"" << dir.Path << "\")";
      EXPECT_EQ(rec.Id, expected) << which << " path table record " << k;
      EXPECT_EQ(rec.ExtAttr, 0);
    }
  }

  // The volume ends with the last structure of the view; 2 MiB of zero follow.
  int64_t end = std::max<int64_t>(view.LTable, view.MTable) * kIsoSector + view.PathTableSize;
  for (const auto& dir : view.Directories) end = std::max<int64_t>(end, int64_t(dir.Extent) * kIsoSector + dir.Size);
  EXPECT_EQ(int64_t(view.VolumeSpace) * kIsoSector, end) << "volume space size";
  const auto tail = ReadRange(image, int64_t(view.VolumeSpace) * kIsoSector, kViewTail);
  EXPECT_EQ(int64_t(tail.size()), kViewTail) << "the zero tail is short";
  EXPECT_TRUE(AllZero(tail.data(), tail.size())) << "the tail is not zero";
  return view;
}

// The raw path of every entry of a loaded XDFS tree, in walk order.
inline std::vector<std::string> RawPaths(const TLoadedImage& image) {
  std::unordered_map<int32_t, std::string> folders{{0, ""}};
  std::vector<std::string> out;
  for (const auto& e : image.Entries) {
    std::string name = e.Name;  // the identifier's bytes, zeros after a zero in the name
    name.resize(e.NameLength, '\0');
    out.push_back(folders[e.ParentNode] + "/" + name);
    if (e.IsFolder() && e.NodeId > 0) folders[e.NodeId] = out.back();
  }
  return out;
}

// The view holds the XDFS tree: the same entries in walk order, files at
// their XDFS data, the hidden attribute as the hidden flag.
inline void ExpectViewHoldsTree(const TIsoView& view, const TLoadedImage& image) {
  const auto paths = RawPaths(image);
  ASSERT_EQ(view.Entries.size(), image.Entries.size()) << "entries of the view and of the XDFS tree";
  for (size_t i = 0; i < paths.size(); ++i) {
    const auto& e = image.Entries[i];
    const auto& iso = view.Entries[i];
    ASSERT_EQ(iso.Path, paths[i]) << "entry " << i;
    EXPECT_EQ(iso.Record.Flags, (e.IsFolder() ? 2 : 0) | ((e.Attributes & kAttrHidden) ? 1 : 0)) << paths[i];
    if (!e.IsFolder()) {
      EXPECT_EQ(iso.Record.Extent, uint32_t(e.SectorIn)) << paths[i];
      EXPECT_EQ(iso.Record.Size, uint32_t(e.Size)) << paths[i];
    }
  }
}

}  // namespace zarn::test
