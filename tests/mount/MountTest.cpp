// zarn --mount and --mount-disc through the real program and the kernel's
// FUSE: the mounted folder is read with ordinary file calls and tools.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Fixtures.h"
#include "support/FormEncoder.h"
#include "support/TreeImage.h"

namespace {

namespace fs = std::filesystem;
using namespace zarn::test;

struct TRun {
  int Status = -1;  // -1: killed, or stopped for taking too long
  std::string Err;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program with standard output and error in files, so that a server
// left in the background holds no pipe of ours.
TRun RunProgram(const std::vector<std::string>& args, const TTempDir& scratch,
                const std::vector<std::string>& env = {}) {
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "ZARN_BUILTIN_TEXTS=1"};
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string err = scratch / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  TRun run;
  if (spawned != 0) return run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Err = ReadText(err);
  return run;
}

bool IsMounted(const fs::path& folder) {
  std::ifstream mounts("/proc/self/mounts");
  std::string device, where, rest;
  while (mounts >> device >> where && std::getline(mounts, rest))
    if (where == folder.string()) return true;
  return false;
}

std::vector<uint8_t> ReadAll(const fs::path& path) { return ReadWholeFile(path.string()); }

class MountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse on this machine";
    fs::create_directory(Mnt);
  }
  // Whatever happened in the test, nothing stays mounted.
  void TearDown() override {
    if (IsMounted(Mnt)) RunProgram({"fusermount3", "-u", "-z", Mnt.string()}, Dir);
  }

  TRun Zarn(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), ZARN_BINARY);
    return RunProgram(args, Dir, env);
  }
  void Mount(const std::string& image) {
    const TRun run = Zarn({"--mount", image, Mnt.string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    ASSERT_TRUE(IsMounted(Mnt));
  }

  TTempDir Dir;
  fs::path Mnt = Dir.Path / "mnt";
};

// A tree of the kinds that images hold, built by the writer from host files.
void WriteSourceTree(const fs::path& src) {
  fs::create_directories(src / "media" / "movies");
  fs::create_directories(src / "empty folder");
  fs::create_directories(src / "caf\xC3\xA9 y ni\xC3\xB1o");
  auto file = [](const fs::path& path, size_t size, uint8_t seed) {
    const auto bytes = Pattern(size, seed);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  };
  file(src / "default.xbe", 300001, 1);
  file(src / "media" / "movies" / "intro.vid", 2 * 1024 * 1024 + 5, 2);
  file(src / "media" / "zero", 0, 3);
  file(src / "caf\xC3\xA9 y ni\xC3\xB1o" /
           "se\xC3\xB1"
           "al.txt",
       2048, 4);
  for (int i = 0; i < 300; ++i) file(src / "media" / ("f" + std::to_string(i)), size_t(i * 37), uint8_t(i));
}

TEST_F(MountTest, ShowsTheImagesTreeAndBytesAsAReadOnlyFolder) {
  const fs::path src = Dir.Path / "src";
  WriteSourceTree(src);
  const std::string image = Dir / "game.zarn";
  ASSERT_EQ(Zarn({"-n", "-m", image, "-f", src.string()}).Status, 0);
  Mount(image);

  const TRun diff = RunProgram({"diff", "-r", src.string(), Mnt.string()}, Dir);
  EXPECT_EQ(diff.Status, 0) << diff.Err;

  struct stat st {
  }, imageSt{};
  ASSERT_EQ(::stat((Mnt / "media").c_str(), &st), 0);
  ASSERT_EQ(::stat(image.c_str(), &imageSt), 0);
  EXPECT_EQ(st.st_mode, S_IFDIR | 0555);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mtim.tv_sec, imageSt.st_mtim.tv_sec);
  ASSERT_EQ(::stat((Mnt / "default.xbe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode, S_IFREG | 0444);
  EXPECT_EQ(st.st_size, 300001);
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(Mnt.c_str(), &vfs), 0);
  EXPECT_EQ(int64_t(vfs.f_blocks) * int64_t(vfs.f_frsize), (imageSt.st_size + 2047) / 2048 * 2048);
  EXPECT_TRUE(vfs.f_flag & ST_RDONLY);

  // Several readers at once each get their own file's bytes.
  std::vector<std::future<bool>> readers;
  for (int i = 0; i < 300; i += 10)
    readers.push_back(std::async(std::launch::async, [&, i] {
      const std::string name = "f" + std::to_string(i);
      return ReadAll(Mnt / "media" / name) == ReadAll(src / "media" / name);
    }));
  for (auto& r : readers) EXPECT_TRUE(r.get());

  ASSERT_EQ(Zarn({"--unmount", Mnt.string()}).Status, 0);
  EXPECT_FALSE(IsMounted(Mnt));
  EXPECT_TRUE(fs::is_empty(Mnt));
}

TEST_F(MountTest, RefusesEveryChangeWithEROFS) {
  const std::string image = Dir / "game.zarn";
  {
    TImageFile file(image);
    TTreeWriter(file).Write({File("a.txt", Pattern(100)), Folder("d", {File("b", Pattern(10))})});
  }
  Mount(image);
  const std::string a = (Mnt / "a.txt").string(), d = (Mnt / "d").string();
  struct TCase {
    const char* What;
    std::function<int()> Call;
  };
  const TCase cases[] = {
      {"create", [&] { return ::open((Mnt / "new").c_str(), O_WRONLY | O_CREAT, 0644); }},
      {"open for writing", [&] { return ::open(a.c_str(), O_WRONLY); }},
      {"open for reading and writing", [&] { return ::open(a.c_str(), O_RDWR); }},
      {"truncate", [&] { return ::truncate(a.c_str(), 0); }},
      {"mkdir", [&] { return ::mkdir((Mnt / "nd").c_str(), 0755); }},
      {"unlink", [&] { return ::unlink(a.c_str()); }},
      {"rmdir", [&] { return ::rmdir(d.c_str()); }},
      {"rename", [&] { return ::rename(a.c_str(), (Mnt / "z").c_str()); }},
      {"chmod", [&] { return ::chmod(a.c_str(), 0777); }},
      {"symlink", [&] { return ::symlink("a.txt", (Mnt / "l").c_str()); }},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(c.Call(), -1) << c.What;
    EXPECT_EQ(errno, EROFS) << c.What;
  }
  EXPECT_EQ(ReadAll(a), Pattern(100));
}

// Data at byte positions that need 64-bit arithmetic all the way: a 3 GiB
// file whose data crosses 2 GiB of the image, and one beyond 6 GiB.
TEST_F(MountTest, ReadsDataBeyondTwoAndFourGiB) {
  constexpr uint32_t kBigSize = 3u << 30;
  constexpr uint32_t kFarSector = 3u << 20;  // byte 6 GiB
  const std::string image = Dir / "large.zarn";
  const auto marks = std::vector<int64_t>{0, (int64_t(1) << 31) - 3, int64_t(kBigSize) - 16};
  {
    TImageFile file(image);
    file.WriteRootTable({{"big", 34, kBigSize}, {"far", kFarSector, 5000}});
    for (size_t i = 0; i < marks.size(); ++i) file.WriteAt(34 * kSector + marks[i], Pattern(16, uint8_t(10 + i)));
    file.WriteSector(kFarSector, Pattern(5000, 7));
  }
  Mount(image);
  struct stat st {};
  ASSERT_EQ(::stat((Mnt / "big").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, int64_t(kBigSize));
  const int fd = ::open((Mnt / "big").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (size_t i = 0; i < marks.size(); ++i) {
    std::vector<uint8_t> got(16);
    ASSERT_EQ(::pread(fd, got.data(), 16, marks[i]), 16) << marks[i];
    EXPECT_EQ(got, Pattern(16, uint8_t(10 + i))) << marks[i];
  }
  ::close(fd);
  EXPECT_EQ(ReadAll(Mnt / "far"), Pattern(5000, 7));
}

TEST_F(MountTest, ACutImageReadsWhatExistsThenFailsWithEIO) {
  const std::string image = Dir / "cut.zarn";
  {
    TImageFile file(image);
    file.WriteRootTable({{"whole", 34, 100}, {"cut", 35, 10000}});
    file.WriteSector(34, Pattern(100, 1));
    file.WriteSector(35, Pattern(10000, 2));
    file.SetLength(35 * kSector + 3000);
  }
  Mount(image);
  EXPECT_EQ(ReadAll(Mnt / "whole"), Pattern(100, 1));
  const int fd = ::open((Mnt / "cut").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> got(65536);
  ASSERT_EQ(::read(fd, got.data(), got.size()), 3000);
  got.resize(3000);
  auto expected = Pattern(10000, 2);
  expected.resize(3000);
  EXPECT_EQ(got, expected);
  errno = 0;
  EXPECT_EQ(::read(fd, got.data(), got.size()), -1);
  EXPECT_EQ(errno, EIO);
  ::close(fd);
}

// A table that holds itself and a chain of nested folders deeper than any
// sound image: the mount comes up and a full listing ends.
TEST_F(MountTest, HostileTablesMountAndListInBoundedTime) {
  struct TCase {
    const char* Name;
    std::function<void(TImageFile&)> Write;
    size_t MinimumEntries;
  };
  const TCase cases[] = {
      {"a table that holds itself",
       [](TImageFile& file) {
         TTable root;
         root.Add({"loop", 33, 0, kFolder});
         root.Add({"x", 0, 0});
         TTable::Put32(root.Bytes.data() + 8, root.Size());
         file.WriteDescriptor(33, root.Size());
         file.WriteTable(33, root);
       },
       2},
      {"a chain of 1,500 folders",
       [](TImageFile& file) {
         WriteChain(file, 1500, {"leaf", 0, 0});
       },
       1501},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string image = Dir / "hostile.zarn";
    {
      TImageFile file(image);
      c.Write(file);
    }
    Mount(image);
    size_t entries = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(Mnt, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      ++entries;
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_GE(entries, c.MinimumEntries);
    ASSERT_EQ(Zarn({"--unmount", Mnt.string()}).Status, 0);
  }
}

TEST_F(MountTest, ADiscInASimulatedDriveMountsLikeItsImage) {
  const fs::path src = Dir.Path / "src";
  WriteSourceTree(src);
  const std::string image = Dir / "disc.iso";
  ASSERT_EQ(Zarn({"-n", "-m", image, "-f", src.string()}).Status, 0);
  const TRun run = Zarn({"--mount-disc", "7:0:0", Mnt.string()}, {"ZARN_SIMULATED_DRIVES=rom:" + image});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const TRun diff = RunProgram({"diff", "-r", src.string(), Mnt.string()}, Dir);
  EXPECT_EQ(diff.Status, 0) << diff.Err;
}

// A read error of the disc names the file in the active language, and the
// read fails with EIO.
TEST_F(MountTest, ADiscReadErrorNamesTheFile) {
  TTempDir Scratch;  // for the unmount's own output
  const std::string image = Dir / "disc.iso";
  {
    TImageFile file(image);
    TTable folder;
    folder.Add({"bad.bin", 36, 100});
    TTable root;
    root.Add({"good", 35, 100});
    root.Add({"d8", 34, folder.Size(), kFolder});
    file.WriteDescriptor(33, root.Size());
    file.WriteTable(33, root);
    file.WriteTable(34, folder);
    file.WriteSector(35, Pattern(100, 1));
    file.WriteSector(36, Pattern(100, 2));
    file.SetLength(40 * kSector);
  }
  // In the foreground, where the server's standard error stays the run's.
  auto server = std::async(std::launch::async, [&] {
    return Zarn({"--mount-disc", "7:0:0", Mnt.string(), "--foreground"},
                {"ZARN_SIMULATED_DRIVES=rom,fail-lba=36/3/11/00*always:" + image});
  });
  for (int i = 0; i < 500 && !IsMounted(Mnt); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(IsMounted(Mnt));
  EXPECT_EQ(ReadAll(Mnt / "good"), Pattern(100, 1));
  const int fd = ::open((Mnt / "d8/bad.bin").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char byte;
  errno = 0;
  EXPECT_EQ(::read(fd, &byte, 1), -1);
  EXPECT_EQ(errno, EIO);
  ::close(fd);
  ASSERT_EQ(RunProgram({"fusermount3", "-u", Mnt.string()}, Scratch).Status, 0);
  const std::string err = server.get().Err;
  EXPECT_NE(err.find("zarn: Read error in /d8/bad.bin."), std::string::npos) << err;
  EXPECT_EQ(err.find("Error de lectura"), std::string::npos) << err;
}

// A full-disc dump: the image behind the 0x02080000 bytes of other sectors
// that the console's smallest disc format keeps ahead of the game partition.
TEST_F(MountTest, AFullDiscDumpMountsLikeItsImage) {
  const fs::path src = Dir.Path / "src";
  WriteSourceTree(src);
  const std::string image = Dir / "game.zarn", dump = Dir / "dump.iso";
  ASSERT_EQ(Zarn({"-n", "-m", image, "-f", src.string()}).Status, 0);
  {
    TImageFile file(dump);
    file.WriteAt(0, Pattern(64 * kSector, 5));
    file.WriteAt(0x02080000, ReadWholeFile(image));
  }
  Mount(dump);
  const TRun diff = RunProgram({"diff", "-r", src.string(), Mnt.string()}, Dir);
  EXPECT_EQ(diff.Status, 0) << diff.Err;
}

// Split, CSO and CCI images, opened by any part's name, serve the plain
// image they hold; a damaged block fails the reads of its file only.
TEST_F(MountTest, SplitAndCompressedImagesMountAsThePlainImageTheyHold) {
  const fs::path src = Dir.Path / "src";
  WriteSourceTree(src);
  const std::string image = Dir / "game.zarn";
  ASSERT_EQ(Zarn({"-n", "-m", image, "-f", src.string()}).Status, 0);
  const auto plain = ReadWholeFile(image);
  const size_t sectors = plain.size() / kSector;
  const auto cso = EncodeCso(plain, plain.size() / 2);
  ASSERT_EQ(cso.size(), 2u);
  for (size_t i = 0; i < 2; ++i) WriteBytes(Dir / ("Game." + std::to_string(i + 1) + ".cso"), cso[i]);
  const auto cci = EncodeCci(plain, sectors / 3 + 1);
  ASSERT_EQ(cci.size(), 3u);
  for (size_t i = 0; i < 3; ++i) WriteBytes(Dir / ("Game." + std::to_string(i + 1) + ".cci"), cci[i]);
  const auto cut = std::ptrdiff_t(sectors / 2 * kSector);
  WriteBytes(Dir / "Game.1.iso", std::vector<uint8_t>(plain.begin(), plain.begin() + cut));
  WriteBytes(Dir / "Game.2.iso", std::vector<uint8_t>(plain.begin() + cut, plain.end()));
  for (const char* name : {"Game.2.cso", "Game.3.cci", "Game.1.iso"}) {
    Mount(Dir / name);
    const TRun diff = RunProgram({"diff", "-r", src.string(), Mnt.string()}, Dir);
    EXPECT_EQ(diff.Status, 0) << name << "\n" << diff.Err;
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(Mnt.c_str(), &vfs), 0);
    EXPECT_EQ(int64_t(vfs.f_blocks) * int64_t(vfs.f_frsize), int64_t(plain.size())) << name;
    ASSERT_EQ(Zarn({"--unmount", Mnt.string()}).Status, 0) << name;
  }

  // zeros.bin's first block (sector 34) decodes too long.
  {
    TImageFile file(Dir / "small.iso");
    TTreeWriter(file).Write({File("zeros.bin", std::vector<uint8_t>(3 * kSector, 0)), File("b.txt", Pattern(100))});
  }
  WriteBytes(Dir / "Small.1.cso", EncodeCso(ReadWholeFile(Dir / "small.iso"), 0xFFBF6000, {34, 9})[0]);
  Mount(Dir / "Small.1.cso");
  EXPECT_EQ(ReadAll(Mnt / "b.txt"), Pattern(100));
  const int fd = ::open((Mnt / "zeros.bin").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> got(kSector);
  errno = 0;
  EXPECT_EQ(::read(fd, got.data(), got.size()), -1);
  EXPECT_EQ(errno, EIO);
  ::close(fd);
}

TEST_F(MountTest, RefusalsNameWhatIsWrong) {
  const std::string image = Dir / "game.zarn";
  {
    TImageFile file(image);
    TTreeWriter(file).Write({File("a", Pattern(10))});
  }
  const std::string notImage = Dir / "notes.txt";
  std::ofstream(notImage) << "not an image";
  fs::create_directory(Dir.Path / "full");
  std::ofstream(Dir / "full/x") << "x";
  struct TCase {
    std::vector<std::string> Args;
    int Status;
    std::string Says;
  };
  const TCase cases[] = {
      {{"--mount", image, Dir / "missing"}, 1, Dir / "missing" + ": No such file or directory"},
      {{"--mount", image, Dir / "full"}, 1, Dir / "full" + " is not empty"},
      {{"--mount", image, notImage}, 1, notImage + " is not a folder"},
      {{"--mount", notImage, Mnt.string()}, 1, "does not correspond"},
      {{"--mount", Dir / "nothing.iso", Mnt.string()}, 1, Dir / "nothing.iso" + ": No such file or directory"},
      {{"--mount-disc", "9:0:0", Mnt.string()}, 2, "9:0:0 is no drive address"},
      {{"--mount", image}, 2, "needs a value"},
      {{"--unmount", Mnt.string()}, 1, Mnt.string() + " is not mounted"},
  };
  for (const auto& c : cases) {
    const TRun run = Zarn(c.Args);
    EXPECT_EQ(run.Status, c.Status) << c.Args[0] << " " << c.Args[1];
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    EXPECT_FALSE(IsMounted(Mnt));
  }
}

// Ctrl+C, SIGTERM and SIGHUP end a mount made on a relative folder: the
// server unmounts the folder it mounted, not that name from "/".
TEST_F(MountTest, ASignalEndsAMountOnARelativeFolderAndUnmountsIt) {
  const std::string image = Dir / "game.zarn";
  {
    TImageFile file(image);
    TTreeWriter(file).Write({File("a", Pattern(10))});
  }
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      if (::chdir(Dir.Path.c_str()) != 0) ::_exit(126);
      ::execl(ZARN_BINARY, ZARN_BINARY, "--mount", "game.zarn", "mnt", "--foreground", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 500 && !IsMounted(Mnt); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(IsMounted(Mnt));
    EXPECT_EQ(ReadAll(Mnt / "a"), Pattern(10));
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(IsMounted(Mnt)) << "a dead mount stayed";
    struct stat st {};
    EXPECT_EQ(::stat(Mnt.c_str(), &st), 0) << std::strerror(errno);
  }
}

// An image cut while mounted: a file that now ends early fails with EIO,
// never reads short as if it were whole; in the foreground it is named.
TEST_F(MountTest, AFileOfAnImageCutWhileMountedFailsWithEIO) {
  const std::string image = Dir / "game.zarn";
  {
    TImageFile file(image);
    file.WriteRootTable({{"big", 34, 300000}});
    file.WriteSector(34, Pattern(300000, 2));
  }
  TTempDir serverScratch;
  auto server = std::async(std::launch::async, [&] {
    return RunProgram({ZARN_BINARY, "--mount", image, Mnt.string(), "--foreground"}, serverScratch);
  });
  for (int i = 0; i < 500 && !IsMounted(Mnt); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(IsMounted(Mnt));
  ASSERT_EQ(::truncate(image.c_str(), 34 * kSector + 100000), 0);
  const int fd = ::open((Mnt / "big").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> buffer(65536);
  int64_t total = 0;
  ssize_t n;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += n;
  const int error = errno;
  ::close(fd);
  EXPECT_EQ(n, -1) << "read " << total << " bytes and then an end of file";
  EXPECT_EQ(error, EIO);
  EXPECT_LT(total, 300000);
  ASSERT_EQ(Zarn({"--unmount", Mnt.string()}).Status, 0);
  const TRun served = server.get();
  EXPECT_NE(served.Err.find("zarn: /big: Input/output error"), std::string::npos) << served.Err;
}

// Folders whose tables cannot be read are said at mount time, and so are
// entries a repeated name hides.
TEST_F(MountTest, UnreadableFoldersAndRepeatedNamesAreSaidWhenMounting) {
  const std::string image = Dir / "game.zarn";
  {
    TImageFile file(image);
    file.WriteRootTable({{"lost", 900, 2048, kFolder}, {"twice", 34, 5}, {"twice", 34, 5}});
    file.WriteSector(34, Pattern(5, 1));
  }
  const TRun run = Zarn({"--mount", image, Mnt.string()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("could not be read whole; the mount shows what could be read of them:\n  /lost"),
            std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("an earlier entry of the same folder has their name:\n  /twice"), std::string::npos)
      << run.Err;
}

// Only Zarn's own mounts are ended, also as root, also through the link
// they were made through; one folder takes one mount.
TEST_F(MountTest, UnmountEndsOnlyOurMountsAlsoThroughALinkAndAFolderTakesOneMount) {
  const std::string image = Dir / "empty.zarn";
  {
    TImageFile file(image);
    TTreeWriter(file).Write({});
  }
  fs::create_directory(Dir.Path / "real");
  fs::create_symlink("real", Dir.Path / "link");
  const TRun first = Zarn({"--mount", image, Dir / "link"});
  ASSERT_EQ(first.Status, 0) << first.Err;
  ASSERT_TRUE(IsMounted(Dir.Path / "real"));
  const TRun second = Zarn({"--mount", image, Dir / "real"});
  EXPECT_EQ(second.Status, 1);
  EXPECT_NE(second.Err.find("is already a mount point (of a fuse.zarn file system)"), std::string::npos) << second.Err;
  const TRun end = Zarn({"--unmount", Dir / "link"});
  EXPECT_EQ(end.Status, 0) << end.Err;
  EXPECT_FALSE(IsMounted(Dir.Path / "real"));

  if (::geteuid() != 0) return;  // without root nothing else could be unmounted
  const std::string other = Dir / "tfs";
  fs::create_directory(other);
  if (const std::string why = MountSmallTmpfs(other, 1024 * 1024); !why.empty()) GTEST_SKIP() << why;
  const TRun refused = Zarn({"--unmount", other});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_NE(refused.Err.find(other + " holds a tmpfs file system, not a mount of Zarn"), std::string::npos)
      << refused.Err;
  EXPECT_TRUE(IsMounted(other));
}

TEST_F(MountTest, ServesInTheForegroundUntilUnmounted) {
  const std::string image = Dir / "game.zarn";
  {
    TImageFile file(image);
    TTreeWriter(file).Write({File("a", Pattern(10))});
  }
  // A display that cannot be reached, as over ssh: a mount never starts the window system.
  auto server = std::async(std::launch::async, [&] {
    return Zarn({"--mount", image, Mnt.string(), "--foreground"}, {"DISPLAY=:987", "QT_QPA_PLATFORM=xcb"});
  });
  for (int i = 0; i < 500 && !IsMounted(Mnt); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(IsMounted(Mnt));
  EXPECT_EQ(ReadAll(Mnt / "a"), Pattern(10));
  ASSERT_EQ(Zarn({"--unmount", Mnt.string()}).Status, 0);
  EXPECT_EQ(server.get().Status, 0);
}

}  // namespace

namespace {

// Run as root, the tests above mount as root; these act as a user without
// any rights, as most users are.
class MountAsUserTest : public MountTest {
 protected:
  void SetUp() override {
    MountTest::SetUp();
    if (IsSkipped()) return;
    if (::geteuid() != 0) GTEST_SKIP() << "every other test already mounts without root";
    Image = Dir / "game.zarn";
    {
      TImageFile file(Image);
      TTreeWriter(file).Write({Folder("d", {File("a", Pattern(10))})});
    }
    ::chmod(Dir.Path.c_str(), 0755);
    ::chmod(Image.c_str(), 0644);
    ASSERT_EQ(::chown(Mnt.c_str(), 65534, 65534), 0);
  }
  TRun AsNobody(std::vector<std::string> args) {
    const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    args.insert(args.begin(), nobody.begin(), nobody.end());
    return RunProgram(args, Dir);
  }
  // Where no udev runs, the kernel leaves /dev/fuse 0600: only root may open
  // it, and root's access(2) cannot tell.
  bool NobodyMayOpenFuse() { return AsNobody({"test", "-r", "/dev/fuse", "-a", "-w", "/dev/fuse"}).Status == 0; }
  std::string Image;
};

TEST_F(MountAsUserTest, MountsWithoutRoot) {
  if (!NobodyMayOpenFuse())
    GTEST_SKIP() << "uid 65534 may not open /dev/fuse for reading and writing (its mode keeps users out; udev "
                    "normally makes it 0666)";
  const TRun mount = AsNobody({ZARN_BINARY, "--mount", Image, Mnt.string()});
  ASSERT_EQ(mount.Status, 0) << mount.Err;
  {
    TImageFile expected(Dir / "expected");
    expected.WriteAt(0, Pattern(10));
  }
  ::chmod((Dir / "expected").c_str(), 0644);
  const TRun cmp = AsNobody({"cmp", (Mnt / "d/a").string(), Dir / "expected"});
  EXPECT_EQ(cmp.Status, 0) << cmp.Err;
  EXPECT_EQ(AsNobody({ZARN_BINARY, "--unmount", Mnt.string()}).Status, 0);
  EXPECT_FALSE(IsMounted(Mnt));

  // Without the fuse3 package's helper a user cannot mount, and is told how to get it.
  const TRun noHelper = AsNobody({"env", "PATH=/nonexistent", ZARN_BINARY, "--mount", Image, Mnt.string()});
  EXPECT_EQ(noHelper.Status, 1);
  EXPECT_NE(noHelper.Err.find("apt-get install fuse3"), std::string::npos) << noHelper.Err;
  EXPECT_FALSE(IsMounted(Mnt));
}

// Where the device keeps users out, the message says so rather than asking
// for a package that is already there.
TEST_F(MountAsUserTest, SaysWhenTheDevicePermissionsKeepTheUserOut) {
  if (NobodyMayOpenFuse()) GTEST_SKIP() << "uid 65534 may open /dev/fuse here, so no user is kept out";
  const TRun run = AsNobody({ZARN_BINARY, "--mount", Image, Mnt.string()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("/dev/fuse: Permission denied"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("permissions keep this user out"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("apt-get install fuse3"), std::string::npos) << run.Err;
  EXPECT_FALSE(IsMounted(Mnt));
}

}  // namespace
