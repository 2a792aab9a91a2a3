// Images to bridge: written from a tree description by the fixture helpers,
// or by the image writer from a source tree.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/IsoView.h"
#include "builder/CreacionISO.h"
#include "builder/zarnmakerv2.h"
#include "support/Fixtures.h"
#include "support/TreeImage.h"
#include "xdfs/ImageReader.h"

namespace zarn::test {

// An image file in a folder of its own.
struct TBridgeImage {
  TTempDir Work;
  std::string Path = Work / "image.iso";

  void Tree(const std::vector<TTreeNode>& root) {
    TImageFile image(Path);
    TTreeWriter(image).Write(root);
  }
  TBridgeOutcome Bridge(std::optional<TTreeProblem>* problem = nullptr) { return AddIso9660View(Path, problem); }
  TLoadedImage Load() const {
    TLoadedImage loaded;
    EXPECT_TRUE(LoadImageTree(Path, loaded)) << "no longer an XDFS image";
    return loaded;
  }
};

// Bytes of `name` long, different at every position, so that a cut or a
// shifted copy shows.
inline std::string NameOf(size_t length, char first = 'a') {
  std::string out;
  for (size_t i = 0; i < length; ++i) out += char(first + i % 26);
  return out;
}

// One section ("changed" or "kept") of the names that a search through the
// ISO 9660 readers found: raw Windows-1252 bytes.
inline std::vector<std::string> SearchedNames(const std::string& section) {
  std::ifstream in(ZARN_READER_NAMES);
  if (!in) throw std::runtime_error("cannot read " + std::string(ZARN_READER_NAMES));
  std::vector<std::string> out;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "changed" || line == "kept") {
      inside = line == section;
      continue;
    }
    if (!inside) continue;
    std::string name;
    for (size_t i = 0; i + 1 < line.size(); i += 2) name += char(std::stoi(line.substr(i, 2), nullptr, 16));
    out.push_back(name);
  }
  return out;
}

// Writes `bytes` into an existing file at `position`.
inline void WriteBytesAt(const std::string& path, int64_t position, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), off_t(position));
  ::close(fd);
  if (n != ssize_t(bytes.size())) throw std::runtime_error("cannot write " + path);
}

// `after` holds `before` unchanged except in the sectors `changed`.
inline void ExpectSameOutside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                              const std::vector<int64_t>& changed) {
  ASSERT_GE(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const int64_t sector = int64_t(i) / kIsoSector;
    if (std::find(changed.begin(), changed.end(), sector) != changed.end()) continue;
    if (before[i] != after[i]) {
      ADD_FAILURE() << "byte " << i << " (sector " << sector << ") changed";
      return;
    }
  }
}

// A foreign writer's image with a file's data (/data.bin) in sector 16 and
// a folder's table (/folder) in sector 17, where the view's descriptors go.
inline void WriteDataInDescriptorSectors(TImageFile& file) {
  TTable inner;
  inner.Add({"inner.bin", 34, 10, kFile});
  TTable root;
  root.Add({"data.bin", 16, 2048, kFile});
  root.Add({"folder", 17, inner.Size(), kFolder});
  file.WriteDescriptor(33, root.Size());
  file.WriteTable(33, root);
  file.WriteSector(16, std::vector<uint8_t>(2048, 0xAB));
  file.WriteTable(17, inner);
  file.WriteSector(34, std::vector<uint8_t>(10, 0xCD));
}

}  // namespace zarn::test
