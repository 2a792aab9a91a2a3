// Images as users have them: a compact image made by the writer from a small
// host tree, and full-disc dumps of it, laid out sparse by the tests.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BuilderSupport.h"
#include "support/Fixtures.h"
#include "xdfs/Extraction.h"
#include "xdfs/ImageReader.h"

namespace zarn::test {

// Byte offsets of the game partition in the console's disc formats.
inline constexpr int64_t kConsoleOffset = 0x18300000;
inline constexpr int64_t kMiddleOffset = 0x0FD90000;
inline constexpr int64_t kSmallOffset = 0x02080000;

// default.xbe, media/intro.vid, media/sub/ (empty), café.txt, an empty file.
inline void MakeHostTree(const fs::path& root) {
  fs::create_directories(root / "media" / "sub");
  WriteHostFile((root / "default.xbe").string(), Pattern(5000, 1));
  WriteHostFile((root / "media" / "intro.vid").string(), Pattern(3 * 65536 + 4097, 2));
  WriteHostFile((root / "caf\xC3\xA9.txt").string(), Pattern(10, 3));
  WriteHostFile((root / "empty").string(), {});
}

// The host tree written by the image writer into `image`.
inline void MakeCompactImage(const fs::path& work, const std::string& image) {
  MakeHostTree(work / "tree");
  TFileManager manager;
  ASSERT_TRUE(manager.AddFolderContents((work / "tree").string()));
  ASSERT_TRUE(WriteImage(manager, image).Result);
}

#ifndef ZARN_PEER_XISO
#define ZARN_PEER_XISO ""
#endif

inline bool HavePeerTool() { return ::access(ZARN_PEER_XISO, X_OK) == 0; }

// An image of the test tree made by the peer tool.
inline void MakePeerImage(const fs::path& work, const std::string& image) {
  MakeHostTree(work / "tree");
  const std::string command =
      std::string("'") + ZARN_PEER_XISO + "' -Q -c '" + (work / "tree").string() + "' '" + image + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The peer tool's extraction of `image` into the folder `into`.
inline void PeerExtract(const std::string& image, const fs::path& into) {
  fs::create_directories(into);
  const std::string command =
      std::string("'") + ZARN_PEER_XISO + "' -Q -x '" + image + "' -d '" + into.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// `compact` placed at `offset` of a new file `dump`. Ahead of it a hole
// (zero bytes, no disk space), or `filler` bytes when `filler` is not 0.
inline void MakeDump(const std::string& compact, const std::string& dump, int64_t offset, uint8_t filler = 0) {
  TImageFile file(dump);
  if (filler != 0) {
    const std::vector<uint8_t> block(1 << 20, filler);
    for (int64_t at = 0; at < offset; at += int64_t(block.size()))
      file.WriteAt(at, std::vector<uint8_t>(block.begin(), block.begin() + std::min<int64_t>(offset - at, 1 << 20)));
  }
  file.WriteAt(offset, ReadWholeFile(compact));
}

// Every entry's fields as the reader loaded them, one line each.
inline std::vector<std::string> EntryLines(const TLoadedImage& image) {
  std::vector<std::string> out;
  for (const auto& e : image.Entries)
    out.push_back(std::string(e.NameView()) + " " + std::to_string(e.SectorIn) + " " + std::to_string(e.Size) + " " +
                  std::to_string(e.Attributes) + " " + std::to_string(e.ParentNode) + " " + std::to_string(e.NodeId));
  return out;
}

inline const TImageEntry& EntryNamed(const TLoadedImage& image, std::string_view name) {
  for (const auto& e : image.Entries)
    if (e.NameView() == name) return e;
  throw std::runtime_error("no entry " + std::string(name));
}

// Loads `image` and extracts all of it into `into`.
inline TExtractReport LoadAndExtract(const std::string& image, const fs::path& into, TLoadedImage* loaded = nullptr) {
  TLoadedImage local;
  TLoadedImage& tree = loaded ? *loaded : local;
  EXPECT_TRUE(LoadImageTree(image, tree)) << image;
  fs::create_directories(into);
  TImageFileSource source(image, tree.FileBaseSector);
  return ExtractTree(source, tree, into.string(), 0);
}

}  // namespace zarn::test
