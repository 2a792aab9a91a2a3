// The rewrite of a fuzzed image, checked against its source (FuzzSupport.h).
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "builder/ImageRewrite.h"
#include "fuzz/FuzzSupport.h"

namespace zarn::fuzz {

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                      : base                        ? base
                                                                    : "/tmp") +
                          "/zarn-fuzz-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr);
    static const std::string removed = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed, ignored);
    });
    return pattern;
  }();
  return folder;
}

namespace {

std::string Lowered(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return name;
}

struct TKept {
  bool Folder;
  uint8_t Attributes;  // read-only, hidden, system
  std::vector<uint8_t> Bytes;
  bool operator==(const TKept&) const = default;
};

}  // namespace

void CheckRewrite(const std::string& path, const TLoadedImage& source, int64_t maxBytes) {
  const std::string output = ScratchFolder() + "/out.iso";
  TFileManager manager;
  TImageRewrite rewrite(path, output);
  const TRewriteOutcome outcome = rewrite.Prepare(manager);
  Check(outcome == TRewriteOutcome::Ready || outcome == TRewriteOutcome::Incomplete);
  TImageFileSource& data = *rewrite.DataSource();
  Check(data.BaseSector() == source.FileBaseSector);

  // Which entries the rewrite must keep, from extraction's walk.
  const auto events = Extracted(source, "/");
  const auto& leftOut = rewrite.LeftOut();
  size_t next = 0;  // in leftOut
  auto leftOutHere = [&](const std::string& at, TTextId reason) {
    Check(next < leftOut.size() && leftOut[next].Path == at && leftOut[next].Reason == reason);
    ++next;
  };
  struct TLevel {
    bool Kept;
    std::set<std::string> Names;  // lowered
  };
  std::vector<TLevel> levels{{true, {}}};
  std::vector<const TExtracted*> kept;
  std::vector<std::string> incomplete = UnreadableFolderPaths(source);
  for (const TExtracted& e : events) {
    if (e.Kind == TExtracted::FolderEnd) {
      levels.pop_back();
      Check(!levels.empty());
      continue;
    }
    TLevel& level = levels.back();
    if (!level.Kept) {
      if (e.Kind == TExtracted::Folder) levels.push_back({false, {}});
      continue;
    }
    if (e.Kind == TExtracted::Skipped || e.Kind == TExtracted::Repeated) {
      leftOutHere(e.Path, e.Kind == TExtracted::Skipped ? SRewriteNameUnusable : SRewriteNameRepeated);
      continue;
    }
    const bool repeated = !level.Names.insert(Lowered(e.Name)).second;
    if (repeated) leftOutHere(e.Path, SRewriteNameRepeated);
    if (e.Kind == TExtracted::Folder) {
      levels.push_back({!repeated, {}});
    } else if (e.Size > 0 &&
               (e.SectorIn < 0 || SectorPosition(e.SectorIn, data.BaseSector()) + e.Size > data.Length())) {
      // The rewrite checks a file's range before its name.
      incomplete.push_back(e.Path);
    }
    if (!repeated) kept.push_back(&e);
  }
  Check(levels.size() == 1 && next == leftOut.size());
  Check(rewrite.Incomplete() == incomplete);
  Check((outcome == TRewriteOutcome::Ready) == incomplete.empty());
  if (outcome != TRewriteOutcome::Ready) return;

  int64_t bytes = 0;
  for (const TExtracted* e : kept) bytes += e->Size;
  if (bytes > maxBytes) return;
  std::map<std::string, TKept> expected;
  for (const TExtracted* e : kept) {
    TKept& k = expected[e->Path];
    k.Folder = e->Kind == TExtracted::Folder;
    k.Attributes = e->Attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem);
    if (!k.Folder) k.Bytes = DataOf(data, e->SectorIn, e->Size);
  }
  Check(expected.size() == kept.size());

  TAdminZARN writer(manager);
  writer.DataSource = rewrite.DataSource();
  std::vector<std::string> errors;
  writer.ErroresZarn = [&](const std::string& m) { errors.push_back(m); };
  writer.MensajesZarn = [](const std::string&) {};
  writer.TextSource = [](TTextId id) { return std::to_string(int(id)); };
  if (!writer.CrearZARN(output)) {
    // Only a tree the format cannot hold may be refused.
    Check(CheckSourceTree(manager).has_value() && !errors.empty());
    Check(!std::filesystem::exists(output));
    return;
  }
  Check(errors.empty());

  TLoadedImage written;
  Check(LoadImageTree(output, written));
  Check(written.FileBaseSector == ImageBaseSector && written.UnreadableFolders.empty());
  TImageFileSource writtenData(output);
  std::map<std::string, TKept> got;
  for (const TExtracted& e : Extracted(written, "/")) {
    Check(e.Kind != TExtracted::Skipped && e.Kind != TExtracted::Repeated);
    if (e.Kind == TExtracted::FolderEnd) continue;
    TKept k{e.Kind == TExtracted::Folder, uint8_t(e.Attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem)), {}};
    if (!k.Folder) {
      k.Bytes = DataOf(writtenData, e.SectorIn, e.Size);
      Check(int64_t(k.Bytes.size()) == e.Size);
    }
    Check(got.emplace(e.Path, std::move(k)).second);
  }
  Check(got == expected);
  std::remove(output.c_str());
}

}  // namespace zarn::fuzz
