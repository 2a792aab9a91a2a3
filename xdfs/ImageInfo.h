// What an image holds and whether it is intact: the title information of
// its default.xbe, checksums of the plain image and of its files, and the
// comparison of two images by their trees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xdfs/ImageForms.h"
#include "xdfs/ImageReader.h"
#include "xdfs/StopToken.h"

namespace zarn {

// The fields of an XBE's certificate that say which game it is.
struct TXbeTitle {
  std::string Name;  // UTF-8, from the certificate's UTF-16
  uint32_t TitleId = 0;
  uint32_t Regions = 0;
  uint32_t Version = 0;
  uint32_t DiscNumber = 0;
  uint32_t AllowedMedia = 0;
};

// The certificate of the XBE whose first bytes are `head` (its headers, at
// least); none when it is no XBE or the certificate lies outside them.
std::optional<TXbeTitle> ParseXbeTitle(const std::vector<uint8_t>& head);

// "MS-064": the publisher's two letters and the number, from a title ID.
std::string TitleIdText(uint32_t titleId);
// The names of the region and media bits set (English, for the JSON and
// for the translations to start from).
std::vector<std::string> RegionNames(uint32_t regions);
std::vector<std::string> MediaNames(uint32_t media);

// The image's layout and sizes, and its title when it has a default.xbe.
struct TImageInfo {
  TImageForm Form = TImageForm::Plain;
  bool Dump = false;               // a full-disc dump, not a compact image
  int64_t ImageBytes = 0;          // of the plain image
  int64_t StoredBytes = 0;         // of its files on the host
  int64_t FileBytes = 0;           // of the files in the image
  bool HasXbe = false;             // a default.xbe at the root
  std::optional<TXbeTitle> Title;  // unset: no default.xbe, or a damaged one
};

// Throws EHostFileError. False when `path` is no image.
bool ReadImageInfo(const std::string& path, TImageInfo& info);
// The same for the image `path` whose tree `image` already holds.
void ReadImageInfo(const std::string& path, const TLoadedImage& image, TImageInfo& info);

struct TImageChecksums {
  uint32_t Crc32 = 0;
  std::string Md5, Sha1;  // lower-case hexadecimal
};

// Of the plain image `path` holds, in any form. Nothing when stopped.
// Throws EHostFileError.
std::optional<TImageChecksums> ImageChecksums(const std::string& path, const TStopToken& stop,
                                              const std::function<void(int64_t done, int64_t total)>& progress = {});

// The MD5 of every file of the loaded image, in Entries order, with its path
// inside the image. `source` (made by OpenImageSource) reads its data. A
// file the image ends inside is hashed as far as it goes and marked. Throws
// EHostFileError where a read fails or a block is damaged.
struct TFileDigest {
  std::string Path;
  std::string Md5;
  bool Complete = true;
};
std::vector<TFileDigest> FileDigests(TVolumeSource& source, const TLoadedImage& image, const TStopToken& stop);

// A difference between two images' trees.
struct TTreeDifference {
  enum TKind { OnlyInFirst, OnlyInSecond, KindDiffers, SizeDiffers, BytesDiffer } Kind;
  std::string Path;
};

// Compares two images by folders, files and bytes, whatever their layout
// or form; at most `most` differences. Throws EHostFileError, also where a
// read fails or a block is damaged; false in `loaded` for each that is no
// image.
std::vector<TTreeDifference> CompareImages(const std::string& first, const std::string& second, size_t most,
                                           bool loaded[2]);

}  // namespace zarn
