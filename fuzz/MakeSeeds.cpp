// Writes the seed inputs of fuzz/corpus/: small images and tables, each
// reaching a different path of the reader. Usage: fuzz_make_seeds CORPUS_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Fixtures.h"

namespace {

using namespace zarn::test;

// Every image ends at the last sector written, so seeds stay small.
struct TSeedImage {
  explicit TSeedImage(const std::string& path) : Image(path) {}
  void Table(int64_t sector, const TTable& table) { Image.WriteTable(sector, table); }
  void Data(int64_t sector, size_t size, uint8_t seed) { Image.WriteSector(sector, Pattern(size, seed)); }
  TImageFile Image;
};

TTable MakeTable(const std::vector<TFixtureEntry>& entries) {
  TTable table;
  for (const auto& e : entries) table.Add(e);
  return table;
}

// The name of the last entry of the first sector runs 22 bytes into the next sector, whose
// first two bytes (inside that name) read as an end-of-sector marker; an
// entry follows the name, which a reader restarting the sector skips.
TTable SpanningTable() {
  TTable table;
  for (int i = 0; i < 72; ++i) {  // 28 bytes each: the sector is full up to 2016
    char name[15];
    std::snprintf(name, sizeof name, "entry-%08d", i);
    table.AddAt(size_t(i) * 28, {name, 40, 1, kFile});
  }
  std::string name(40, 'n');
  name[18] = name[19] = '\xFF';  // bytes 2048 and 2049
  table.AddAt(2016, {name, 40, 1, kFile});
  table.AddAt(2072, {"after-the-name", 40, 1, kFile});
  return table;
}

void WriteTableSeed(const std::string& path, int64_t claimed, const std::vector<uint8_t>& table) {
  std::vector<uint8_t> bytes(8);
  for (int i = 0; i < 8; ++i) bytes[size_t(i)] = uint8_t(uint64_t(claimed) >> (8 * i));
  bytes.insert(bytes.end(), table.begin(), table.end());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_DIR\n");
    return 2;
  }
  const std::filesystem::path corpus = argv[1];
  std::filesystem::create_directories(corpus / "image");
  std::filesystem::create_directories(corpus / "table");
  auto image = [&](const char* name) { return (corpus / "image" / name).string(); };
  auto table = [&](const char* name) { return (corpus / "table" / name).string(); };

  {  // An empty volume.
    TSeedImage s(image("seed-empty-root"));
    s.Image.WriteDescriptor(33, 0);
  }
  {  // A small tree: files, nested folders, an 8-bit name, tree links.
    TSeedImage s(image("seed-small-tree"));
    const TTable sub = MakeTable({{"deep.txt", 40, 100, kFile}});
    const TTable media = MakeTable({{"\x80uro.wav", 41, 3000, kFile, 0, 6}, {"sub", 35, sub.Size(), kFolder}});
    const TTable root = MakeTable({{"default.xbe", 43, 5000, kFile, 0, 7}, {"media", 34, media.Size(), kFolder}});
    s.Image.WriteDescriptor(33, root.Size());
    s.Table(33, root);
    s.Table(34, media);
    s.Table(35, sub);
    s.Data(40, 100, 1);
    s.Data(41, 3000, 2);
    s.Data(43, 5000, 3);
  }
  {  // Hostile links: a folder back to the root, no table, a sector of all
     // ones, a negative sector, unusable names, a zero byte in a name.
    TSeedImage s(image("seed-hostile-links"));
    const TTable root = MakeTable({{"loop", 33, 2048, kFolder},
                                   {"nothing", 0, 0, kFolder},
                                   {"ones", 0xFFFFFFFFu, 2048, kFolder},
                                   {"negative", 0x80000000u, 4096, kFolder},
                                   {"..", 34, 2048, kFolder},
                                   {"a/b", 40, 10, kFile},
                                   {"c:d", 40, 10, kFile},
                                   {std::string("z\0z", 3), 40, 10, kFile},
                                   {"huge", 40, 0xFFFFFFFFu, kFile}});
    s.Image.WriteDescriptor(33, root.Size());
    s.Table(33, root);
    s.Table(34, MakeTable({{"inside", 40, 10, kFile}}));
    s.Data(40, 10, 4);
  }
  {  // An entry whose name runs across a sector end.
    TSeedImage s(image("seed-spanning-entry"));
    const TTable root = SpanningTable();
    s.Image.WriteDescriptor(33, root.Size());
    s.Table(33, root);
    s.Data(40, 1, 5);
  }
  {  // Sixteen folders whose tables claim 4 GiB each and so overlap: only
     // the read budget keeps the bytes read below the image's size.
    TSeedImage s(image("seed-overlapping-tables"));
    std::vector<TFixtureEntry> folders;
    for (int i = 0; i < 16; ++i) {
      folders.push_back({std::string("f").append(std::to_string(i)), uint32_t(34 + i), 0xFFFFFFFFu, kFolder});
      s.Table(34 + i, MakeTable({{std::string("file").append(std::to_string(i)), 60, 1, kFile}}));
    }
    const TTable root = MakeTable(folders);
    s.Image.WriteDescriptor(33, root.Size());
    s.Table(33, root);
    s.Data(60, 1, 8);
  }
  {  // Long names: a table of several sectors, each ended by 0xFF fill.
    TSeedImage s(image("seed-multi-sector"));
    std::vector<TFixtureEntry> entries;
    for (int i = 0; i < 24; ++i) entries.push_back({std::string(200, char('a' + i)), 50, 7, kFile});
    const TTable root = MakeTable(entries);
    s.Image.WriteDescriptor(33, root.Size());
    s.Table(33, root);
    s.Data(50, 7, 6);
  }
  {  // The medium ends inside the root table and inside file data.
    TSeedImage s(image("seed-truncated"));
    std::vector<TFixtureEntry> entries;
    for (int i = 0; i < 150; ++i) entries.push_back({std::string("entry").append(std::to_string(i)), 37, 4000, kFile});
    const TTable root = MakeTable(entries);
    s.Image.WriteDescriptor(33, root.Size());
    s.Table(33, root);
    s.Image.SetLength(33 * kSector + 3000);
  }
  {  // Folders nested 24 deep, one table each.
    TSeedImage s(image("seed-deep-nesting"));
    s.Image.WriteDescriptor(33, kSector);
    for (int level = 0; level < 24; ++level)
      s.Table(
          33 + level,
          MakeTable({{std::string("d").append(std::to_string(level)), uint32_t(34 + level), uint32_t(kSector), kFolder},
                     {"f", 60, 1, kFile}}));
    s.Data(60, 1, 7);
  }
  {  // Only the first magic: no volume.
    TSeedImage s(image("seed-one-magic"));
    s.Image.WriteDescriptor(33, kSector, false);
    s.Table(33, MakeTable({{"x", 40, 1, kFile}}));
  }

  const TTable plain = MakeTable({{"default.xbe", 43, 5000, kFile, 0, 7}, {"media", 34, 2048, kFolder}});
  WriteTableSeed(table("seed-plain"), plain.Size(), plain.Sectors());
  std::vector<TFixtureEntry> longNames;
  for (int i = 0; i < 12; ++i) longNames.push_back({std::string(250, char('A' + i)), 50, 7, kFile});
  const TTable multi = MakeTable(longNames);
  WriteTableSeed(table("seed-multi-sector"), multi.Size(), multi.Sectors());
  WriteTableSeed(table("seed-size-below-data"), 100, multi.Sectors());
  WriteTableSeed(table("seed-size-negative"), -2048, plain.Sectors());
  WriteTableSeed(table("seed-size-huge"), INT64_MAX, multi.Sectors());
  const TTable spanning = SpanningTable();
  WriteTableSeed(table("seed-spanning-entry"), spanning.Size(), spanning.Sectors());
  auto cut = plain.Sectors();
  cut.resize(30);  // the data ends inside the second entry's name
  WriteTableSeed(table("seed-cut-in-name"), 2048, cut);
  return 0;
}
