// Rewriting an image file into a compact image: the tree of a compact
// image, a full-disc dump or another writer's image, written anew by the
// image writer, each file's bytes read straight from the source image.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "builder/CreacionISO.h"
#include "builder/zarnmakerv2.h"
#include "xdfs/ImageForms.h"
#include "xdfs/ImageReader.h"
#include "xdfs/VolumeSource.h"

namespace zarn {

enum class TRewriteOutcome { Ready, NotAnImage, SameFile, Incomplete };

class TImageRewrite {
 public:
  TImageRewrite(std::string source, std::string imageName);

  // Loads the source and fills `manager` (its current folder) with the
  // entries an extraction would take; nothing is written. Ready: the writer
  // may now make the image, its DataSource set to DataSource(). SameFile:
  // the new image would replace the source. Incomplete: the source does not
  // hold the whole of the folders' tables and files' data that Incomplete()
  // names. Throws EHostFileError when the source cannot be read.
  TRewriteOutcome Prepare(TFileManager& manager);

  // Entries left out, with why: names that cannot be used, names that the
  // folder already holds (letter case aside). Paths inside the image.
  const std::vector<TTreeProblem>& LeftOut() const { return FLeftOut; }
  const std::vector<std::string>& Incomplete() const { return FIncomplete; }
  // The source the writer reads: a plain image file, or one in a form.
  TImageFileSource* DataSource() const { return dynamic_cast<TImageFileSource*>(FSource.get()); }
  TFormSource* FormDataSource() const { return dynamic_cast<TFormSource*>(FSource.get()); }

 private:
  void AddTree(TFileManager& manager, const TLoadedImage& image);

  std::string FSourcePath;
  std::string FImageName;
  std::unique_ptr<TVolumeSource> FSource;
  std::vector<TTreeProblem> FLeftOut;
  std::vector<std::string> FIncomplete;
};

// True when both paths name the same existing file, by device and inode,
// also through symbolic and hard links.
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace zarn
