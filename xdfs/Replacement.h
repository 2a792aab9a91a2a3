// Small tools over image and host files: replacing a file's data inside an
// image, the XBE development-kit to retail patch, and the file list export.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "xdfs/ImageReader.h"
#include "xdfs/StopToken.h"

namespace zarn {

enum class TReplaceResult { Replaced, SizesDiffer, OutsideData, CompressedImage, Stopped };

// Overwrites the `size` bytes of file data at volume sector `sector` of the
// image file, whose volume descriptor lies at `baseSector` (32, or further in
// for a full-disc dump), with the host file `replacement`, which must have
// exactly that size; nothing else of the image changes. A range that runs
// past the end of the image or into the volume's first 33 sectors (up to
// the volume descriptor; in a dump also anything ahead of the volume) is
// refused with OutsideData. A split image is written in the parts the range
// lies in; a compressed one (CSO, CCI) is refused with CompressedImage. The
// image's parts are locked against other writers meanwhile. The data is
// written in place, so the replacement is read through once before the
// first byte is written: one that cannot be read to its end is refused with
// the image unchanged. `stop` is looked at between the steps and every
// 8 MiB of that reading; a stop seen there ends with Stopped and the image
// byte for byte as it was. Once writing has begun the copy runs to its end:
// a file half replaced would be worse than either; `writing` is called
// then, once (a window takes its Stop away). Throws EHostFileError.
TReplaceResult ReplaceImageFile(const std::string& imagePath, const std::string& replacement, int64_t sector,
                                int64_t size, int64_t baseSector = ImageBaseSector, const TStopToken* stop = nullptr,
                                const std::function<void()>& writing = {});

// Re-encodes the two XOR-encoded header fields of a development-kit XBE
// (entry point at 0x128, kernel thunk address at 0x158) into the retail
// form. False, the file unchanged, when it cannot be opened for reading and
// writing or is too short to hold both fields. A file without the XBE
// signature, one already in the retail form, or one whose entry point fits
// neither form is refused unchanged with EHostFileError (SXbeNotAnXbe,
// SXbeAlreadyRetail, SXbeFormUnknown); a failed write throws too.
bool PatchXBE(const std::string& path);

// The decimal text of `value`, left-padded with "0" to 10 characters.
std::string ZeroPad10(int32_t value);

// Orders entries by the folder that holds them.
int CompareByParent(const TImageEntry& a, const TImageEntry& b);

// Writes the text list of every entry of `image` with its first sector,
// folder by folder (CRLF lines, "\" paths, names as stored), the entries of
// a folder in the walk's order. `onEntry` runs once per entry. Throws
// EHostFileError, also when `path` is the image file itself or no regular
// file.
bool SaveFileList(const std::string& path, const TLoadedImage& image, const std::function<void()>& onEntry = {});

}  // namespace zarn
