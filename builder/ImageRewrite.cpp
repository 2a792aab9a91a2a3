#include "builder/ImageRewrite.h"

#include <sys/stat.h>

#include "xdfs/Extraction.h"

namespace zarn {

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TImageRewrite::TImageRewrite(std::string source, std::string imageName)
    : FSourcePath(std::move(source)), FImageName(std::move(imageName)) {}

TRewriteOutcome TImageRewrite::Prepare(TFileManager& manager) {
  if (IsSameFile(FSourcePath, FImageName)) return TRewriteOutcome::SameFile;
  TLoadedImage image;
  if (!LoadImageTree(FSourcePath, image)) return TRewriteOutcome::NotAnImage;
  FSource = OpenImageSource(FSourcePath, image.FileBaseSector);
  // A folder whose table could not be read whole would come out short.
  FIncomplete = UnreadableFolderPaths(image);
  AddTree(manager, image);
  return FIncomplete.empty() ? TRewriteOutcome::Ready : TRewriteOutcome::Incomplete;
}

void TImageRewrite::AddTree(TFileManager& manager, const TLoadedImage& image) {
  auto attributes = [](const TImageEntry& e) {
    return uint32_t(e.Attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem)) |
           (e.IsFolder() ? faDirectory : faArchive);
  };
  // The lists being filled, innermost last; nullptr below a folder that was
  // left out, whose contents go with it.
  std::vector<TListContents*> lists{manager.CurrentList};
  TTreeVisitor visitor;
  visitor.FolderStart = [&](const TImageEntry& e, const std::string& path) {
    TListContents* into = lists.back();
    PEntry folder = into ? manager.AddImageEntry(into, HostName(e), attributes(e), 0, -1) : nullptr;
    if (into && !folder) FLeftOut.push_back({path, SRewriteNameRepeated});
    lists.push_back(folder ? folder->Contents : nullptr);
  };
  visitor.FolderDone = [&] { lists.pop_back(); };
  visitor.File = [&](const TImageEntry& e, const std::string& path) {
    TListContents* into = lists.back();
    if (!into) return;
    // The data must lie inside the file, from the volume's first sector on.
    const int64_t start = SectorPosition(e.SectorIn, FSource->BaseSector());
    if (e.Size > 0 && (e.SectorIn < 0 || start + e.Size > FSource->Length())) FIncomplete.push_back(path);
    PEntry file = manager.AddImageEntry(into, HostName(e), attributes(e), e.Size, e.Size > 0 ? e.SectorIn : 0);
    if (!file) {
      FLeftOut.push_back({path, SRewriteNameRepeated});
      return;
    }
    file->FullPath = path;
  };
  visitor.Skip = [&](const std::string& path) {
    if (lists.back()) FLeftOut.push_back({path, SRewriteNameUnusable});
  };
  visitor.Repeated = [&](const std::string& path) {
    if (lists.back()) FLeftOut.push_back({path, SRewriteNameRepeated});
  };
  VisitExtractedTree(image, "/", 0, visitor);
}

}  // namespace zarn
