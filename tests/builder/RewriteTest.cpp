// Rewriting an image into a compact one: the tree and the bytes of every
// file as an extraction of the source gives them, laid out by the writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "DumpSupport.h"
#include "builder/ImageRewrite.h"
#include "support/FormEncoder.h"
#include "support/TreeImage.h"

namespace zarn {
namespace {

using namespace zarn::test;

struct TRewriteRun {
  TRewriteOutcome Outcome = TRewriteOutcome::NotAnImage;
  bool Completed = false;
  std::vector<TTreeProblem> LeftOut;
  std::vector<std::string> Incomplete;
  std::vector<std::string> Errors;
};

// As the program runs a rewrite: prepare, then the writer when ready.
// `between` runs after the preparation, before anything is written.
TRewriteRun Rewrite(const std::string& in, const std::string& out, const std::function<void()>& between = {},
                    const std::function<void(TAdminZARN&)>& setUp = {}) {
  TFileManager manager;
  TImageRewrite rewrite(in, out);
  TRewriteRun run;
  run.Outcome = rewrite.Prepare(manager);
  run.LeftOut = rewrite.LeftOut();
  run.Incomplete = rewrite.Incomplete();
  if (run.Outcome != TRewriteOutcome::Ready) return run;
  if (between) between();
  TAdminZARN writer(manager);
  writer.DataSource = rewrite.DataSource();
  writer.FormDataSource = rewrite.FormDataSource();
  writer.ErroresZarn = [&](const std::string& m) { run.Errors.push_back(m); };
  writer.TextSource = [](TTextId id) {
    return id == SRewriteFileCut ? std::string("cut %1") : std::to_string(int(id));
  };
  if (setUp) setUp(writer);
  run.Completed = writer.CrearZARN(out);
  return run;
}

// The bytes of an image with its creation time blanked.
std::vector<uint8_t> WithoutTime(std::vector<uint8_t> image) {
  std::fill_n(image.begin() + 32 * kSector + kVdCreationTimeOffset, 8, 0);
  return image;
}

std::vector<uint8_t> Prefix(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

struct TSourceCase {
  const char* Name;
  int64_t Offset;  // of the game partition; 0 for a compact image
  uint8_t Filler;
  bool Peer;  // made by the peer tool rather than by our writer
  // The source on a RAM disk: the kernel cannot copy between the two file
  // systems, so the data goes through the buffer.
  bool RamDisk = false;
};

class RewriteTest : public ::testing::TestWithParam<TSourceCase> {};

TEST_P(RewriteTest, EveryFileComesOutAsExtractingTheSourceGivesIt) {
  const TSourceCase& c = GetParam();
  if (c.Peer && !HavePeerTool()) GTEST_SKIP() << "the peer tool is not at " << ZARN_PEER_XISO;
  if (c.RamDisk && !HaveRamDisk()) GTEST_SKIP() << kNoRamDisk;
  TTempDir work;
  std::optional<TTempDir> ramDisk;
  if (c.RamDisk) ramDisk.emplace(kRamDisk);
  const std::string compact = work / "compact.iso", out = work / "out.iso";
  const std::string source = ramDisk ? *ramDisk / "source.iso" : work / "source.iso";
  if (c.Peer)
    MakePeerImage(work.Path, compact);
  else
    MakeCompactImage(work.Path, compact);
  if (c.Offset != 0)
    MakeDump(compact, source, c.Offset, c.Filler);
  else
    fs::copy_file(compact, source);

  const TRewriteRun run = Rewrite(source, out);
  ASSERT_EQ(run.Outcome, TRewriteOutcome::Ready);
  ASSERT_TRUE(run.Completed);
  EXPECT_TRUE(run.LeftOut.empty());
  EXPECT_TRUE(run.Errors.empty());

  TLoadedImage rewritten;
  const auto report = LoadAndExtract(out, work.Path / "from-out", &rewritten);
  EXPECT_EQ(rewritten.FileBaseSector, 32) << "a compact image";
  EXPECT_TRUE(report.IncompleteFiles.empty());
  LoadAndExtract(source, work.Path / "from-source");
  const auto extracted = Snapshot(work.Path / "from-out");
  EXPECT_EQ(extracted.size(), 6u);
  EXPECT_TRUE(extracted == Snapshot(work.Path / "from-source")) << "a file differs from extracting the source";
  // The peer tool stores the host's UTF-8 bytes as the name, which read back
  // as Windows-1252; everything else comes out as the host tree.
  if (!c.Peer) {
    EXPECT_TRUE(extracted == Snapshot(work.Path / "tree")) << "a file differs from the host tree";
  }

  // Laid out as the writer lays out the same tree: rewriting our own image
  // gives it back, and rewriting again changes nothing but the time.
  if (!c.Peer) {
    EXPECT_TRUE(WithoutTime(ReadWholeFile(out)) == WithoutTime(ReadWholeFile(compact)));
  }
  ASSERT_TRUE(Rewrite(out, work / "again.iso").Completed);
  EXPECT_TRUE(WithoutTime(ReadWholeFile(work / "again.iso")) == WithoutTime(ReadWholeFile(out)));
}

INSTANTIATE_TEST_SUITE_P(Sources, RewriteTest,
                         ::testing::Values(TSourceCase{"Compact", 0, 0, false},
                                           TSourceCase{"ConsoleDiscDump", kConsoleOffset, 0, false},
                                           TSourceCase{"DumpBehindFiller", kSmallOffset, 0xA5, false},
                                           TSourceCase{"PeerToolImage", 0, 0, true},
                                           TSourceCase{"PeerToolImageInADump", kMiddleOffset, 0, true},
                                           TSourceCase{"DumpOnAnotherFileSystem", kSmallOffset, 0, false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The data is copied in pieces; a file that starts in the middle of a page
// of the image and spans several pieces comes out whole and in place.
TEST(RewriteTree, AFileSpanningSeveralCopyPiecesComesOutWhole) {
  TTempDir work;
  const fs::path tree = work.Path / "tree";
  fs::create_directories(tree);
  WriteHostFile((tree / "a.bin").string(), Pattern(1000, 1));  // one sector: the next file starts mid-page
  WriteHostFile((tree / "big.bin").string(), Pattern(2 * 8 * 1024 * 1024 + 4097, 2));
  const std::string in = work / "in.iso", out = work / "out.iso";
  TFileManager manager;
  ASSERT_TRUE(manager.AddFolderContents(tree.string()));
  ASSERT_TRUE(WriteImage(manager, in).Result);
  ASSERT_NE(TWrittenImage(in).Find("big.bin").SectorIn % 2, 0u) << "the test wants a file starting mid-page";

  ASSERT_TRUE(Rewrite(in, out).Completed);
  EXPECT_TRUE(WithoutTime(ReadWholeFile(out)) == WithoutTime(ReadWholeFile(in)));
}

// Every depth the reader takes, the writer takes, on a small stack.
TEST(RewriteTree, AChainOf25000FoldersIsWrittenWhole) {
  constexpr int kDepth = 25000;
  TTempDir work;
  const std::string in = work / "in.iso", out = work / "out.iso";
  {
    TImageFile image(in);
    WriteChain(image, kDepth, {"leaf", 0, 0, kFile});
  }
  TRewriteRun run;
  RunOnSmallStack([&] { run = Rewrite(in, out); });
  ASSERT_EQ(run.Outcome, TRewriteOutcome::Ready);
  ASSERT_TRUE(run.Completed);
  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(out, image));
  ASSERT_EQ(image.Entries.size(), size_t(kDepth) + 1);
  EXPECT_EQ(image.Entries[kDepth].NameView(), "leaf");
  EXPECT_EQ(image.Entries[kDepth].ParentNode, kDepth);
}

// Entries an extraction would skip, and names a folder cannot hold twice,
// are left out and named; the attribute bits the writer keeps stay.
TEST(RewriteTree, LeavesOutWhatCannotBeExtractedAndKeepsTheAttributes) {
  TTempDir work;
  const std::string in = work / "in.iso";
  {
    TImageFile image(in);
    TTable dir, dupDir, root;
    dir.Add({"x.bin", 40, 100, kFile});
    dupDir.Add({"y.bin", 41, 100, kFile});
    root.Add({"keep.txt", 42, 3000, 0x20 | 0x07});
    root.Add({"a:b", 44, 10, kFile});
    root.Add({"..", 35, dir.Size(), kFolder});
    root.Add({"Same.txt", 45, 10, kFile});
    root.Add({"SAME.txt", 46, 10, kFile});
    root.Add({"Dir", 34, dir.Size(), kFolder | 0x02});
    root.Add({"DIR", 35, dupDir.Size(), kFolder});
    root.Add({"Empty", 0, 0, kFolder});
    image.WriteDescriptor(33, root.Size());
    image.WriteTable(33, root);
    image.WriteTable(34, dir);
    image.WriteTable(35, dupDir);
    for (uint32_t sector = 40; sector <= 46; ++sector) image.WriteSector(sector, Pattern(kSector, uint8_t(sector)));
    image.SetLength(50 * kSector);
  }
  const std::string out = work / "out.iso";
  const TRewriteRun run = Rewrite(in, out);
  ASSERT_TRUE(run.Completed);
  std::vector<std::pair<std::string, TTextId>> leftOut;
  for (const auto& p : run.LeftOut) leftOut.push_back({p.Path, p.Reason});
  EXPECT_EQ(leftOut, (std::vector<std::pair<std::string, TTextId>>{{"/a:b", SRewriteNameUnusable},
                                                                   {"/..", SRewriteNameUnusable},
                                                                   {"/SAME.txt", SRewriteNameRepeated},
                                                                   {"/DIR", SRewriteNameRepeated}}));

  const TWrittenImage image(out);
  std::map<std::string, uint8_t> attributes;
  for (const auto& r : image.Root()) attributes[r.Name] = r.Attributes;
  EXPECT_EQ(attributes,
            (std::map<std::string, uint8_t>{{"Dir", 0x12}, {"Empty", 0x10}, {"Same.txt", 0x20}, {"keep.txt", 0x27}}));
  EXPECT_EQ(image.Data(image.Find("keep.txt")), Prefix(Pattern(2 * kSector, 42), 3000));
  EXPECT_EQ(image.Data(image.Find("Dir/x.bin")), Prefix(Pattern(kSector, 40), 100));
  EXPECT_EQ(image.Find("Empty").SectorIn, 0u);
}

// Names the console cannot use may work where the image came from: a
// rewrite keeps them and names them, where a build from folders refuses;
// also from a compressed image.
TEST(RewriteTree, KeepsNamesTheConsoleCannotUseAndNamesThem) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "CSO" : "plain");
    TTempDir work;
    const std::string plain = work / "in.iso", out = work / "out.iso";
    {
      TImageFile image(plain);
      TTreeWriter(image).Write(
          {File("a*b", {1}), Folder("d", {File("q?x", {2}), File("fine", {3})}), File("trail.", {4})});
    }
    const std::string in = compressed ? work / "in.1.cso" : plain;
    if (compressed) WriteBytes(in, EncodeCso(ReadWholeFile(plain), 0xFFBF6000)[0]);
    std::vector<std::string> messages;
    const TRewriteRun run = Rewrite(in, out, {}, [&](TAdminZARN& writer) {
      writer.TextSource = [](TTextId id) {
        return id == SConsoleNamesKept ? std::string("kept:%1") : std::to_string(int(id));
      };
      // A notice, which a terminal shows also with -n.
      writer.AvisosZarn = [&](const std::string& m) {
        if (m.rfind("kept:", 0) == 0) messages.push_back(m);
      };
    });
    ASSERT_TRUE(run.Completed);
    const std::string console = std::to_string(int(SNameConsoleChar)), dot = std::to_string(int(SNameTrailingDot));
    EXPECT_EQ(messages,
              std::vector<std::string>{"kept:\n  /a*b: " + console + "\n  /d/q?x: " + console + "\n  /trail.: " + dot});
    const TWrittenImage image(out);
    EXPECT_EQ(image.Data(image.Find("d/q?x")), std::vector<uint8_t>{2});
    EXPECT_EQ(image.Data(image.Find("trail.")), std::vector<uint8_t>{4});
  }
}

TEST(RewriteTree, TheSourceItselfIsRefusedByPathAndThroughLinks) {
  TTempDir work;
  const std::string in = work / "in.iso";
  MakeCompactImage(work.Path, in);
  ASSERT_EQ(::symlink(in.c_str(), (work / "soft.iso").c_str()), 0);
  ASSERT_EQ(::link(in.c_str(), (work / "hard.iso").c_str()), 0);
  const auto before = ReadWholeFile(in);
  for (const std::string& out : {in, work / "soft.iso", work / "hard.iso", work / "./in.iso"}) {
    EXPECT_EQ(Rewrite(in, out).Outcome, TRewriteOutcome::SameFile) << out;
    EXPECT_TRUE(ReadWholeFile(in) == before) << out;
  }
  // Rewriting through a link to the source is fine when OUT is elsewhere.
  EXPECT_TRUE(Rewrite(work / "soft.iso", work / "new.iso").Completed);
}

TEST(RewriteTree, ASourceEndingInsideAFileIsRefusedWithItsName) {
  TTempDir work;
  const std::string in = work / "in.iso";
  MakeCompactImage(work.Path, in);
  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(in, image));
  ASSERT_EQ(::truncate(in.c_str(), int64_t(EntryNamed(image, "intro.vid").SectorIn) * kSector + 100), 0);
  const TRewriteRun run = Rewrite(in, work / "out.iso");
  EXPECT_EQ(run.Outcome, TRewriteOutcome::Incomplete);
  EXPECT_EQ(run.Incomplete, std::vector<std::string>{"/media/intro.vid"});
  EXPECT_FALSE(fs::exists(work / "out.iso"));
}

// A folder whose table the source cuts short would lose entries unseen.
TEST(RewriteTree, ASourceEndingInsideAFolderTableIsRefusedWithItsName) {
  TTempDir work;
  const std::string in = work / "in.iso";
  {
    TImageFile image(in);
    TTable media, root;
    media.Add({"a.bin", 0, 0, kFile});
    root.Add({"media", 34, 2 * kSector, kFolder});
    image.WriteDescriptor(33, root.Size());
    image.WriteTable(33, root);
    image.WriteTable(34, media);
    image.SetLength(35 * kSector);  // the second sector of media's table is missing
  }
  const TRewriteRun run = Rewrite(in, work / "out.iso");
  EXPECT_EQ(run.Outcome, TRewriteOutcome::Incomplete);
  EXPECT_EQ(run.Incomplete, std::vector<std::string>{"/media"});
}

// The source may change between the check and the copy: the copy stops
// where the data ends and the run fails naming the file.
TEST(RewriteTree, ASourceCutWhileBeingRewrittenFailsNamingTheFile) {
  TTempDir work;
  const std::string in = work / "in.iso";
  MakeCompactImage(work.Path, in);
  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(in, image));
  const int64_t cut = int64_t(EntryNamed(image, "intro.vid").SectorIn) * kSector + 100;
  const TRewriteRun run = Rewrite(in, work / "out.iso", [&] { ASSERT_EQ(::truncate(in.c_str(), cut), 0); });
  EXPECT_FALSE(run.Completed);
  EXPECT_EQ(run.Errors, std::vector<std::string>{"cut /media/intro.vid"});
}

// A stop, or a source cut while it is copied, leaves an image that was
// already there as it was and nothing of the new one.
TEST(RewriteTree, AFailedOrStoppedRunLeavesAnExistingImageAsItWas) {
  TTempDir work;
  const std::string in = work / "in.iso", out = work / "out.iso";
  MakeCompactImage(work.Path, in);
  WriteHostFile(out, Pattern(3000, 6));
  const auto entries = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(work.Path)) names.insert(e.path().filename().string());
    return names;
  };
  const auto before = entries();
  const TRewriteRun stopped = Rewrite(in, out, {}, [](TAdminZARN& writer) {
    writer.ProgresoZarn = [&writer](const std::string&) { writer.Stop = true; };
  });
  EXPECT_FALSE(stopped.Completed);
  EXPECT_EQ(ReadWholeFile(out), Pattern(3000, 6));
  EXPECT_EQ(entries(), before);

  TLoadedImage image;
  ASSERT_TRUE(LoadImageTree(in, image));
  const int64_t cut = int64_t(EntryNamed(image, "intro.vid").SectorIn) * kSector + 100;
  EXPECT_FALSE(Rewrite(in, out, [&] { ASSERT_EQ(::truncate(in.c_str(), cut), 0); }).Completed);
  EXPECT_EQ(ReadWholeFile(out), Pattern(3000, 6));
  EXPECT_EQ(entries(), before);
}

}  // namespace
}  // namespace zarn
