// Opening images of 100,000 entries in the main window (target: under 1 s
// from the call to OpenImage until the window has painted), showing the
// largest folder of each, and "Extract All" of the first through the window
// against ExtractTree alone, which shows what stepping the progress bar and
// processing events after every entry costs. Runs on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise.
//
//   window_bench [SCRATCH_FOLDER]
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "app/UserDialogs.h"
#include "app/ufrm_Main.h"
#include "bench/BenchImage.h"
#include "xdfs/Extraction.h"

namespace {

using namespace zarn;
using namespace zarn::bench;
using Clock = std::chrono::steady_clock;

double Milliseconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The root holds `count` files: one folder of that many rows.
void WriteFlatImage(const std::string& path, int count) {
  TImageFile image(path);
  TTable root;
  for (int i = 0; i < count; ++i) root.Add({Numbered("file", i, ".dat"), 0, uint32_t(i % 4096), kFile});
  image.WriteDescriptor(33, root.Size());
  image.WriteTable(33, root);
}

// `folders` folders in the root, each holding `inner` empty folders: a tree
// of folders * (inner + 1) nodes.
void WriteFolderImage(const std::string& path, int folders, int inner) {
  TImageFile image(path);
  TTable innerTable;
  for (int i = 0; i < inner; ++i) innerTable.Add({Numbered("sub", i), 0, 0, kFolder});
  const int64_t innerSectors = innerTable.Size() / kSector;
  TTable root;
  for (int d = 0; d < folders; ++d) root.Add({Numbered("dir", d), 0, innerTable.Size(), kFolder});
  const int64_t rootSectors = root.Size() / kSector;
  // Every folder gets a table of its own, after the root's.
  TTable placed;
  for (int d = 0; d < folders; ++d)
    placed.Add({Numbered("dir", d), uint32_t(33 + rootSectors + d * innerSectors), innerTable.Size(), kFolder});
  image.WriteDescriptor(33, placed.Size());
  image.WriteTable(33, placed);
  for (int d = 0; d < folders; ++d) image.WriteTable(33 + rootSectors + d * innerSectors, innerTable);
}

// Answers the folder picker with one folder and keeps quiet.
class TBenchDialogs : public TUserDialogs {
 public:
  void Message(const QString&, const QString&, TMessageIcon, QWidget*) override {}
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString PickFolder(QWidget*, const QString&) override { return Folder; }
  bool OpenWithDesktop(const QString&) override { return false; }
  QString Folder;
};

struct TCase {
  const char* Name;
  std::function<void(const std::string&)> Write;
  int32_t LargestFolder;  // node shown after the open
};

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto owned = std::make_unique<TBenchDialogs>();
  TBenchDialogs& dialogs = *owned;
  SetDialogs(std::move(owned));
  std::string scratch = argc > 1 ? argv[1] : "/tmp";
  std::string folder = scratch + "/zarn-window-bench.XXXXXX";
  if (!::mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 1;
  }

  const TCase cases[] = {
      {"1,000 folders of 99 files", [](const std::string& p) { WriteManyFileImage(p, 1000, 99); }, 1},
      {"100,000 files in the root", [](const std::string& p) { WriteFlatImage(p, 100000); }, 0},
      {"100,000 folders", [](const std::string& p) { WriteFolderImage(p, 1000, 99); }, 1},
  };
  std::printf("%-28s %10s %10s %12s %10s\n", "image", "entries", "open ms", "folder ms", "target");
  bool met = true;
  double extractWindow = 0, extractCore = 0;
  for (const TCase& c : cases) {
    const std::string path = folder + "/image.iso";
    c.Write(path);
    Tfrm_Main window({"zarn"}, std::make_unique<TCDROM>(std::vector<std::unique_ptr<TScsiTransport>>{}));
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    // Until the window has painted the tree and the list.
    const double open = Milliseconds([&] {
      window.OpenImage(QString::fromStdString(path));
      window.grab();
    });
    const double show = Milliseconds([&] {
      window.ShowFolderContents(c.LargestFolder);
      window.grab();
    });
    const bool ok = open < 1000;
    met &= ok;
    std::printf("%-28s %10zu %10.1f %12.1f %10s\n", c.Name, window.LoadedImage.Entries.size(), open, show,
                ok ? "met" : "MISSED");
    if (&c == &cases[0]) {
      const std::string byWindow = folder + "/window", byCore = folder + "/core";
      ::mkdir(byWindow.c_str(), 0700);
      ::mkdir(byCore.c_str(), 0700);
      dialogs.Folder = QString::fromStdString(byWindow);
      extractCore = Milliseconds([&] {
        TImageFileSource source(path);
        ExtractTree(source, window.LoadedImage, byCore, 0);
      });
      extractWindow = Milliseconds([&] { window.ToolButton1Click(); });
      std::system(("rm -rf '" + byWindow + "' '" + byCore + "'").c_str());
    }
    std::remove(path.c_str());
  }
  std::printf("\nExtract All of the first image: %.0f ms through the window, %.0f ms by ExtractTree alone\n",
              extractWindow, extractCore);
  ::rmdir(folder.c_str());
  return met ? 0 : 1;
}
