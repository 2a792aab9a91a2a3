// The command line's actions on split and compressed images: the program
// itself, run on images the tests write from the forms' rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/Fixtures.h"
#include "support/FormEncoder.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;
using namespace test;

struct TRun {
  int Status = -1;
  std::string Out, Err;
};

// The program with no display, the built-in texts and a UTF-8 locale;
// standard output and error go to files.
TRun RunZarn(const std::vector<std::string>& args, const fs::path& cwd) {
  const std::string out = (cwd / ".out").string(), err = (cwd / ".err").string();
  std::vector<std::string> argv{ZARN_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env{"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "ZARN_BUILTIN_TEXTS=1"};
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  auto argp = pointers(argv), envp = pointers(env);
  const std::string dir = cwd.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.c_str()) != 0)
      ::_exit(126);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  TRun run;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto text = [](const std::string& path) {
    const auto bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
  };
  run.Out = text(out);
  run.Err = text(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

// Every form of one image, beside its plain file "plain.iso".
struct TForms {
  TTempDir Dir;
  std::vector<uint8_t> Plain;
  TForms() {
    Plain = MakePlainImage(Dir / "plain.iso");
    const auto cso = EncodeCso(Plain, 6000);
    WriteBytes(Dir / "Game.1.cso", cso[0]);
    WriteBytes(Dir / "Game.2.cso", cso[1]);
    const auto cci = EncodeCci(Plain, 20);
    for (size_t i = 0; i < cci.size(); ++i) WriteBytes(Dir / ("Game." + std::to_string(i + 1) + ".cci"), cci[i]);
    WriteBytes(Dir / "Game.1.iso", std::vector<uint8_t>(Plain.begin(), Plain.begin() + 40 * 2048));
    WriteBytes(Dir / "Game.2.iso", std::vector<uint8_t>(Plain.begin() + 40 * 2048, Plain.end()));
  }
};

const std::vector<std::string> kPartNames{"Game.2.cso", "Game.1.cso", "Game.3.cci", "Game.1.iso", "Game.2.iso"};

TEST(FormsOnTheCommandLine, ListFileListExtractAndRewriteTakeAnyPartAsThePlainImage) {
  TForms forms;
  const fs::path dir = forms.Dir.Path;
  const TRun plainList = RunZarn({"--list", "plain.iso"}, dir);
  ASSERT_EQ(plainList.Status, 0) << plainList.Err;
  ASSERT_EQ(RunZarn({"-n", "--file-list", "plain.iso", "plain.txt"}, dir).Status, 0);
  ASSERT_EQ(RunZarn({"-n", "-e", "plain.iso", "-f", "out-plain"}, dir).Status, 0);
  ASSERT_EQ(RunZarn({"-n", "--rewrite", "plain.iso", "rewritten-plain.iso"}, dir).Status, 0);
  for (const std::string& name : kPartNames) {
    SCOPED_TRACE(name);
    const TRun list = RunZarn({"--list", name}, dir);
    EXPECT_EQ(list.Status, 0) << list.Err;
    EXPECT_EQ(list.Out, plainList.Out);
    ASSERT_EQ(RunZarn({"-n", "--file-list", name, "form.txt"}, dir).Status, 0);
    EXPECT_EQ(ReadWholeFile(dir / "form.txt"), ReadWholeFile(dir / "plain.txt"));
    fs::remove_all(dir / "out-form");
    const TRun extract = RunZarn({"-n", "-e", name, "-f", "out-form"}, dir);
    EXPECT_EQ(extract.Status, 0) << extract.Err;
    for (const auto& e : fs::recursive_directory_iterator(dir / "out-plain")) {
      const fs::path other = dir / "out-form" / fs::relative(e.path(), dir / "out-plain");
      ASSERT_TRUE(fs::exists(other)) << other;
      if (e.is_regular_file()) EXPECT_EQ(ReadWholeFile(other), ReadWholeFile(e.path())) << other;
    }
    const TRun rewrite = RunZarn({"-n", "--rewrite", name, "rewritten.iso"}, dir);
    EXPECT_EQ(rewrite.Status, 0) << rewrite.Err;
    EXPECT_EQ(RunZarn({"--list", "rewritten.iso"}, dir).Out, RunZarn({"--list", "rewritten-plain.iso"}, dir).Out);
  }
}

TEST(FormsOnTheCommandLine, TheIso9660ViewIsRefusedForPartsAndCompressedImagesEvenWithNoMessages) {
  TForms forms;
  for (const std::string& name : kPartNames) {
    const auto before = ReadWholeFile(forms.Dir / name);
    const TRun run = RunZarn({"-n", "--add-iso9660", name}, forms.Dir.Path);
    EXPECT_EQ(run.Status, 1) << name;
    EXPECT_NE(run.Err.find(name + " is a split or compressed image"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Convert it first"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadWholeFile(forms.Dir / name), before) << name;
  }
}

TEST(FormsOnTheCommandLine, DamageAndMissingPartsAreNamed) {
  TForms forms;
  const fs::path dir = forms.Dir.Path;
  auto bad = EncodeCso(forms.Plain, 0xFFBF6000)[0];
  SetLe(bad, 24 + 40 * 4, 0x7FFFFFF0, 4);
  WriteBytes(dir / "Bad.1.cso", bad);
  WriteBytes(dir / "Long.cci", EncodeCci(forms.Plain, 1 << 20, {34, 9})[0]);
  fs::remove(dir / "Game.2.cci");
  struct TCase {
    std::vector<std::string> Args;
    std::string Said;
  };
  for (const TCase& c : std::vector<TCase>{
           {{"-n", "--list", "Bad.1.cso"}, "Bad.1.cso: the image's index is damaged at block 40"},
           {{"-n", "-e", "Long.cci", "-f", "out"}, "Long.cci: block 34 of the image is damaged"},
           {{"-n", "--list", "Game.1.cci"}, "Game.2.cci: this part of the image is missing"},
       }) {
    const TRun run = RunZarn(c.Args, dir);
    EXPECT_EQ(run.Status, 1) << c.Args[2];
    EXPECT_NE(run.Err.find(c.Said), std::string::npos) << run.Err;
  }
}

}  // namespace
}  // namespace zarn
