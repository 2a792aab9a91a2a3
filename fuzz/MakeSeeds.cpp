// Writes the seed inputs of fuzz/corpus/: small images and tables, each
// reaching a different path of the reader, and scripted drive answers. Usage: fuzz_make_seeds CORPUS_DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Fixtures.h"
#include "support/FormEncoder.h"

namespace {

using namespace zarn::test;

constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04;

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

// Answers of a scripted drive, in the input form of FuzzDrive.cpp.
struct TDriveSeed {
  enum : uint8_t { Delivered = 0, TimedOut = 1, Refused = 2, Lost = 3 };
  void Answer(uint8_t kind, uint8_t status = 0, const std::vector<uint8_t>& sense = {}, uint16_t residual = 0,
              const std::vector<uint8_t>& data = {}) {
    Bytes.insert(Bytes.end(), {kind, status, uint8_t(sense.size())});
    Bytes.insert(Bytes.end(), sense.begin(), sense.end());
    Bytes.insert(Bytes.end(),
                 {uint8_t(residual), uint8_t(residual >> 8), uint8_t(data.size()), uint8_t(data.size() >> 8)});
    Bytes.insert(Bytes.end(), data.begin(), data.end());
  }
  void Good(const std::vector<uint8_t>& data = {}, uint16_t residual = 0) { Answer(Delivered, 0, {}, residual, data); }
  void Check(uint8_t key, uint8_t asc) {
    std::vector<uint8_t> sense(18, 0);
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = 10;
    sense[12] = asc;
    Answer(Delivered, 2, sense);
  }
  void Write(const std::string& path) const {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  }
  std::vector<uint8_t> Bytes;
};

std::vector<uint8_t> Capacity(uint32_t lastLba) {
  std::vector<uint8_t> data(8, 0);
  for (int i = 0; i < 4; ++i) data[i] = uint8_t(lastLba >> (24 - 8 * i));
  data[6] = 0x08;  // 2048-byte blocks
  return data;
}

std::vector<uint8_t> Descriptor(uint32_t rootSector, uint32_t rootSize) {
  std::vector<uint8_t> vd(kSector, 0);
  const std::string magic = "MICROSOFT*XBOX*MEDIA";
  std::copy(magic.begin(), magic.end(), vd.begin());
  std::copy(magic.begin(), magic.end(), vd.begin() + 2028);
  TTable::Put32(vd.data() + 20, rootSector);
  TTable::Put32(vd.data() + 24, rootSize);
  return vd;
}

// A disc written from an image: nothing at LBA 198176, the volume at 32
// with a file and a folder, then answers for the members.
TDriveSeed DiscAt32(uint16_t folderResidual, bool refusedData) {
  TDriveSeed s;
  s.Good(Capacity(1000));
  s.Check(5, 0x21);  // LBA 198176 is past the end
  s.Good(Capacity(1000));
  s.Good(Descriptor(33, kSector));
  const TTable sub = MakeTable({{"inner.bin", 40, 4096, kFile}});
  s.Good(MakeTable({{"file.bin", 36, 40000, kFile}, {"folder", 34, sub.Size(), kFolder}}).Sectors());
  s.Good(sub.Sectors(), folderResidual);
  if (refusedData) {
    s.Answer(TDriveSeed::Refused, 22);
  } else {
    s.Good(Pattern(16 * 2048, 5), 0);
    s.Good(Pattern(4 * 2048, 6), 2048);  // the last chunk comes short
  }
  s.Good(Pattern(2 * 2048, 7));
  return s;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_DIR\n");
    return 2;
  }
  const std::filesystem::path corpus = argv[1];
  std::filesystem::create_directories(corpus / "image");
  std::filesystem::create_directories(corpus / "table");
  std::filesystem::create_directories(corpus / "drive");
  auto drive = [&](const char* name) { return (corpus / "drive" / name).string(); };
  DiscAt32(0, false).Write(drive("seed-disc-at-32"));
  DiscAt32(1024, false).Write(drive("seed-folder-table-short"));
  DiscAt32(0, true).Write(drive("seed-refused-data"));
  {  // Members: answers of every kind, then nothing.
    TDriveSeed s;
    s.Good(Pattern(2 * 2048, 1), 100);                       // READ(12) of one block, short
    s.Answer(TDriveSeed::Delivered, 2);                      // a check condition without sense...
    s.Good({0x70, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0});  // ...and REQUEST SENSE says no sense
    s.Answer(TDriveSeed::Refused, 1);
    s.Answer(TDriveSeed::TimedOut);
    s.Good({0x05, 0x80, 0x05, 0x32, 0x1F, 0, 0, 0, 'Q', 'E', 'M', 'U'}, 24);
    s.Good({0x00, 0x1C, 0, 0, 0, 0, 0, 0, 0x2A, 0x14, 0x3B, 0x00, 0x71, 0x60, 0x29, 0x00, 0x02, 0xC0});
    s.Good({0x00, 0x20, 0x0E, 1, 1, 1, 1, 0x20});
    s.Check(5, 0x20);
    s.Good(Capacity(999));
    s.Good({0x00, 0x12, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0, 0, 0x16, 0xAA, 0, 0, 0, 0x03, 0xE8});
    s.Good({0x00, 0xFF, 1, 1});  // a length that claims more than came
    s.Answer(TDriveSeed::Lost);
    s.Write(drive("seed-members"));
  }
  {  // Everything refused.
    TDriveSeed s;
    for (int i = 0; i < 60; ++i) s.Answer(TDriveSeed::Refused, uint8_t(i % 2 ? 5 : 12));
    s.Write(drive("seed-all-refused"));
  }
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

  {  // Names the rewrite leaves out: the same name in other letter case (a
     // file, and a folder with its contents), unusable names; attributes it
     // keeps; an empty file; a folder without a table. Valid ISO 9660
     // identifiers otherwise, so the view is made.
    TSeedImage s(image("seed-names-left-out"));
    const TTable docs = MakeTable({{"a.txt", 45, 10, kFile}, {"A.TXT", 46, 20, kFile}});
    const TTable other = MakeTable({{"b.txt", 45, 10, kFile}});
    const TTable root = MakeTable({{"Readme.txt", 40, 300, kFile | kReadOnly | kHidden},
                                   {"README.TXT", 41, 200, kFile},
                                   {"Docs", 34, docs.Size(), kFolder | kSystem},
                                   {"DOCS", 35, other.Size(), kFolder},
                                   {"..", 34, docs.Size(), kFolder},
                                   {"x:y", 40, 10, kFile},
                                   {"empty.bin", 0, 0, kFile},
                                   {"none", 0, 0, kFolder},
                                   {"last.bin", 47, 1500, kFile | kSystem}});
    s.Image.WriteDescriptor(33, root.Size());
    s.Table(33, root);
    s.Table(34, docs);
    s.Table(35, other);
    s.Data(40, 300, 9);
    s.Data(41, 200, 10);
    s.Data(45, 10, 11);
    s.Data(46, 20, 12);
    s.Data(47, 1500, 13);  // the image ends inside the last sector
  }
  {  // A descriptor set terminator already at sector 17, which the view
     // keeps; the image ends mid-sector.
    TSeedImage s(image("seed-own-terminator"));
    std::vector<uint8_t> terminator(kSector, 0);
    terminator[0] = 255;
    for (int i = 0; i < 5; ++i) terminator[size_t(i) + 1] = uint8_t("CD001"[i]);
    terminator[6] = 1;
    s.Image.WriteSector(17, terminator);
    const TTable root = MakeTable({{"f", 40, 1000, kFile}});
    s.Image.WriteDescriptor(33, root.Size());
    s.Table(33, root);
    s.Data(40, 1000, 14);
  }

  // What works on a loaded image starts from the same images; a dump's
  // input is its offset's number and a filler byte before the volume.
  std::vector<std::filesystem::path> images;
  for (const auto& seed : std::filesystem::directory_iterator(corpus / "image")) images.push_back(seed.path());
  std::sort(images.begin(), images.end());
  int n = 0;
  for (const auto& path : images) {
    const auto name = path.filename();
    for (const char* target : {"isoview", "rewrite", "mount"}) {
      std::filesystem::create_directories(corpus / target);
      std::filesystem::copy_file(path, corpus / target / name, std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::create_directories(corpus / "dump");
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{char(n % 3), char(n * 37)};
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::ofstream((corpus / "dump" / name).string(), std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
    ++n;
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

  // Compressed forms of a small tree: sound, a CSO whose index starts
  // again (a part 2 that is not there), and blocks that decode long.
  auto forms = [&](const char* name) { return (corpus / "forms" / name).string(); };
  std::filesystem::create_directories(corpus / "forms");
  const auto tree = ReadWholeFile(image("seed-small-tree"));
  WriteBytes(forms("seed-cso"), EncodeCso(tree, 0xFFBF6000)[0]);
  WriteBytes(forms("seed-cso-two-parts"), EncodeCso(tree, 4000)[0]);
  WriteBytes(forms("seed-cso-long-block"), EncodeCso(tree, 0xFFBF6000, {20, 9})[0]);
  WriteBytes(forms("seed-cci"), EncodeCci(tree, 1 << 20)[0]);
  WriteBytes(forms("seed-cci-short-block"), EncodeCci(tree, 1 << 20, {5, -9})[0]);
  WriteBytes(forms("seed-cci-padding-plus-one"), EncodeCci(tree, 1 << 20, {}, true)[0]);
  // The whole-image targets read a form as the image it decodes to.
  for (const char* target : {"image", "isoview", "rewrite", "mount"})
    for (const char* name : {"seed-cso", "seed-cci"})
      std::filesystem::copy_file(forms(name), corpus / target / name,
                                 std::filesystem::copy_options::overwrite_existing);
  return 0;
}
