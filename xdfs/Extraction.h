// Copying entries of the loaded tree out to host folders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xdfs/ActionOutcome.h"
#include "xdfs/ImageReader.h"
#include "xdfs/StopToken.h"
#include "xdfs/VolumeSource.h"

namespace zarn {

// True when an entry name can be joined to a host folder as one path
// component: not empty, not "." or "..", no "\", "/" or ":".
bool IsUsableName(std::string_view name);

struct TExtractProgress {
  int64_t EntriesDone = 0;
  int64_t FilesDone = 0;
  int64_t BytesDone = 0;
};
using TExtractCallback = std::function<void(const TExtractProgress&)>;

// The text that says why an output was refused.
TTextId RefusalText(TRefusal refusal);

struct TRefusedEntry {
  std::string Path;
  TRefusal Reason;
  // The host's reason (errno) when the destination refused the entry itself
  // (a name too long for it, a folder under a file's name); Reason is None.
  int Error = 0;
  bool operator==(const TRefusedEntry&) const = default;
};

struct TExtractReport {
  // Host paths of files that the medium ends inside of; they hold the part
  // of their data that exists.
  std::vector<std::string> IncompleteFiles;
  // Host paths the entries would have had, for names that cannot be used.
  std::vector<std::string> SkippedEntries;
  // Host folders made for folders whose table could not be read; they hold
  // only what could be read of it.
  std::vector<std::string> UnreadableFolders;
  // Entries not written because of what the destination holds under their
  // names (a link, a FIFO or device, the image itself, an earlier entry of
  // the same name: Repeated) or because it refused them (Error); for a
  // folder, its contents were not written either.
  std::vector<TRefusedEntry> RefusedEntries;
  // The extraction was stopped on request; a file cut short by the stop was
  // removed, and the entries after it were not written.
  bool Stopped = false;
  // Bytes of the files reached that are not on the host: what the medium
  // did not hold of incomplete files, and the whole of one a stop removed.
  int64_t MissingBytes = 0;
  // True when every entry reached was written whole.
  bool Complete() const {
    return !Stopped && IncompleteFiles.empty() && RefusedEntries.empty() && UnreadableFolders.empty();
  }
  void Append(TExtractReport&& other);
};

struct TTreeTotals {
  int64_t Entries = 0;
  int64_t Bytes = 0;
};

// Entries and file bytes below folder `node` that ExtractTree will visit.
TTreeTotals SubtreeTotals(const TLoadedImage& image, int32_t node);

// Calls `visit` with every host path that ExtractTree would create below
// `destination` for folder `node`, in its order, and whether it is a folder.
void ForEachExtractionTarget(const TLoadedImage& image, const std::string& destination, int32_t node,
                             const std::function<void(const std::string& path, bool folder)>& visit);

// Creates the host file `outputPath` (truncating one that exists) and copies
// into it the `size` bytes of file data at volume sector `sector` of the
// source. False when the data could not all be read; the file then holds
// what was. Throws EHostFileError, also when `outputPath` is no regular file
// or is the image itself.
bool ExtractFile(TVolumeSource& source, const std::string& outputPath, int64_t size, int64_t sector);

// Extracts the file entry `entry` into the open host folder `folderFd` under
// its host name, `path` naming it in the report and in errors. Never follows
// a link there; a name that cannot be used, a refused output and a short
// copy go into `report`. `stop` is looked at every 8 MiB: a file it cuts
// is removed and the report says stopped. Throws EHostFileError.
void ExtractEntryFile(TVolumeSource& source, int folderFd, const TImageEntry& entry, const std::string& path,
                      TExtractReport& report, const TStopToken* stop = nullptr);

// Copies `size` bytes of the file data at volume sector `sector` of the
// image file, whose volume descriptor lies at `baseSector`, into a new host
// file `outputPath` (truncating one that exists). False when the image ends
// inside the data; the file then holds what exists. Throws EHostFileError.
bool ExtractImageFile(const std::string& imagePath, const std::string& outputPath, int64_t size, int64_t sector,
                      int64_t baseSector = ImageBaseSector);

// What ExtractTree visits, for work that must take exactly the entries an
// extraction takes. Paths are `destination` followed by the host names.
struct TTreeVisitor {
  // A usable folder, before its contents.
  std::function<void(const TImageEntry&, const std::string& path)> FolderStart;
  // After the contents of the folder last started.
  std::function<void()> FolderDone;
  std::function<void(const TImageEntry&, const std::string& path)> File;
  // An entry left out (and, for a folder, everything below it).
  std::function<void(const std::string& path)> Skip;
  // An entry left out because an earlier one of its folder has its host
  // name; to Skip when not set.
  std::function<void(const std::string& path)> Repeated;
};
void VisitExtractedTree(const TLoadedImage& image, const std::string& destination, int32_t node,
                        const TTreeVisitor& visitor);

// Extracts the contents of folder `node` (0 = the root) of `image`, read
// from `source`, into the existing host folder `destination`, recursively.
// Everything is created through descriptors of the folders made, so no
// link below the destination is followed, not even one made meanwhile.
// `onEntry` runs after each entry, for a folder after its contents. A host
// error about one entry refuses it and the rest goes on; one about the
// destination as a whole (no space, an input/output error, a read-only file
// system) or not about that entry (the image could not be read) ends it
// with EHostFileError; what was extracted stays.
// `stop` is looked at between entries and every 8 MiB of a file.
TExtractReport ExtractTree(TVolumeSource& source, const TLoadedImage& image, const std::string& destination,
                           int32_t node, const TExtractCallback& onEntry = {}, const TStopToken* stop = nullptr);

// An extraction's report as the outcome every front-end presents: failed
// when an entry was refused or written short or a folder could not be
// read, stopped when it was stopped (with the text that says so).
TActionOutcome ExtractionOutcome(const TExtractReport& report, const TTextSource& texts);

}  // namespace zarn
