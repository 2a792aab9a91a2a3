// The XDFS image writer: turns a source tree into an image file.
//
// Layout of a written image:
//   sectors 0-31   zero, except a minimal ISO 9660 primary volume descriptor
//                  at 16 and the descriptor set terminator at 17
//   sector 32      the XDFS volume descriptor; the root table is at 33
//   then, depth first: a folder's table, its files in name order, then each
//   non-empty sub-folder (in the order it was added) the same way
//   1 MiB of zero bytes at the end
//
// Everything is appended in one forward pass, except that each table is
// written twice: first when its sub-folders have no sectors yet, and again
// over itself once they have.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder/CreacionISO.h"
#include "xdfs/ActionOutcome.h"
#include "xdfs/ImageForms.h"
#include "xdfs/StopToken.h"
#include "xdfs/TextIds.h"
#include "xdfs/VolumeSource.h"

namespace zarn {

class TReplacingFile;

// Progress after each file, and milestone messages; both get a ready text.
using TZarnProgreso = std::function<void(const std::string& aFile)>;
using TZarnMensaje = std::function<void(const std::string& aMessage)>;
// Bytes of the file being copied so far, of its size; at least every 8 MiB.
using TZarnAvance = std::function<void(int64_t done, int64_t size)>;

// One entry of the folder being written.
struct TDirectoryEntry {
  std::string Name;  // Windows-1252 bytes, as written to the table
  std::string FullPath;
  int64_t Size = 0;  // file bytes, or the folder's table size
  int32_t SectorIn = 0;
  int64_t Sectores = 0;
  bool Directory = false;
  uint16_t RightNode = 0;
  uint16_t LeftNode = 0;
  uint32_t Attributes = 0;
  TListContents* Contents = nullptr;
  int64_t VolumeSector = -1;  // data in the writer's DataSource, for a rewrite
};

// An entry of a source tree that an image cannot hold.
struct TTreeProblem {
  std::string Path;  // inside the image, from "/"
  TTextId Reason;
};

// Why an image cannot hold an entry of this name, or none.
std::optional<TTextId> EntryNameProblem(const std::string& name);

// The first entry, in walk order, that the format cannot hold or that could
// not be extracted again under its name.
std::optional<TTreeProblem> CheckSourceTree(const TFileManager& manager);

// Why the console cannot use a name that the format holds (* ? < > | ",
// a space at either end, a final full stop, a control character), or none.
std::optional<TTextId> ConsoleNameProblem(const std::string& name);
// Every entry, in walk order, whose name the console cannot use.
std::vector<TTreeProblem> ConsoleNameProblems(const TFileManager& manager);

// OtherForm: a split or compressed image, which must be converted first.
enum class TBridgeOutcome { Done, NotAnImage, Refused, InternalFailure, FullDiscDump, AlreadyThere, OtherForm };

// Gives the XDFS image `aFile` an ISO 9660 view in place. Refused (nothing
// written) when ECMA-119 cannot hold the tree: `problems` gets every entry
// it cannot carry, in walk order, and `problem` the first;
// FullDiscDump (nothing written) for a dump, whose sector 16 belongs to the
// file system of the disc's video partition; AlreadyThere (nothing written)
// when sector 16 already describes a view. Throws EHostFileError when the
// file cannot be read or written; a failed write first puts sectors 16 and
// 17 back and cuts the file to its earlier length.
TBridgeOutcome AddIso9660View(const std::string& aFile, std::optional<TTreeProblem>* problem = nullptr,
                              std::vector<TTreeProblem>* problems = nullptr);
// For tests: runs after each write of the view's tail and descriptors, with
// the position written; what it throws fails the run as a write would.
// Never destroyed, so that the end of every run touches no writer code.
std::function<void(int64_t position)>& IsoViewWriteHook();

class TAdminZARN {
 public:
  explicit TAdminZARN(TFileManager& aFileManager);

  // Builds the image file `imageName`. True when every folder was written;
  // false when the run was stopped, a source file failed, or the tree was
  // refused. The image is written under a temporary name beside the final
  // target of `imageName` and takes its place only when complete: otherwise
  // a previous file of that name stays as it was. Throws EHostFileError when
  // the image file cannot be created or written, or `imageName` names
  // anything but a regular file or a new name.
  bool CrearZARN(const std::string& imageName);
  // The same, built into `file`, which the caller holds: a scratch image
  // that is worked on further. Messages name file.Path().
  bool CrearZARN(TReplacingFile& file);
  // AddIso9660View; a refusal is told through MensajesZarn.
  bool XDFS2ISO9660(const std::string& aFile);

  TZarnProgreso ProgresoZarn;
  TZarnAvance AvanceZarn;
  TZarnMensaje MensajesZarn;
  // Messages of failures that end the run (a refused tree, an unreadable
  // source file); they go to MensajesZarn when this is not set.
  TZarnMensaje ErroresZarn;
  // Notices: that the image differs from its source (a file whose size
  // changed), and warnings that keep the run a success (names kept that the
  // console cannot use, an image larger than a disc); they go to
  // MensajesZarn when this is not set.
  TZarnMensaje AvisosZarn;
  // What one disc holds, a DVD+R DL's 4,173,824 blocks: a larger image is
  // built and said as a notice (AvisosZarn) with both sizes: it is no
  // failure, and the image is the same as its source.
  int64_t DiscCapacity = 4173824ll * 2048;
  TTextSource TextSource;
  // Set from any thread (or a signal handler) to stop the run; it is looked
  // at between pieces of a file too. The writer sets it itself when a source
  // file cannot be read.
  std::atomic<bool> Stop{false};
  // A stop requested from outside (the window's Stop, a signal); not owned.
  const TStopToken* StopToken = nullptr;
  bool Stopping() const { return Stop || (StopToken && StopToken->Requested()); }
  // What the run met that makes the image differ from its source: a file
  // whose size changed, with the notice about it.
  std::vector<TListedEntry> Differences;
  // The image that entries with a VolumeSector take their data from (a
  // rewrite); not owned. A build from host folders (none set) refuses names
  // the console cannot use; a rewrite keeps them from its image and says so.
  TImageFileSource* DataSource = nullptr;
  // The same for an image kept in a split or compressed form.
  TFormSource* FormDataSource = nullptr;
  // Threads that copy the data of one large file, each its own stretches at
  // their places in the image; 1 copies on the calling thread alone. The
  // image, the progress and the messages are the same whatever the number.
  int CopyThreads = DefaultCopyThreads();
  static int DefaultCopyThreads();

  // Byte size of a folder's table.
  static int64_t DirectorySize(const TListContents* list);
  // Orders names as the format's search tree needs: bytes, ASCII letters
  // folded to upper case, a prefix first.
  static bool CompareNames(const std::string& a, const std::string& b);

 private:
  struct TOutput;
  static std::vector<TDirectoryEntry> Records(const TListContents* list);
  static void LinkEntries(std::vector<TDirectoryEntry>& records);
  static int64_t SerializeEntries(const std::vector<TDirectoryEntry>& records, int64_t position,
                                  std::vector<uint8_t>& buffer);
  // Writes the checked tree; false when it stopped or a source failed.
  bool Create(const std::string& imageName, TReplacingFile* into);
  bool WriteImage(TReplacingFile& file);
  bool WriteDirectory(TOutput& out, const TListContents* list, int64_t tableSector, int64_t tableSize, int64_t& sector);
  bool CopyFile(TOutput& out, const TDirectoryEntry& record);
  bool CopyFromVolume(TOutput& out, const TDirectoryEntry& record);
  struct TAppended {
    int64_t Bytes = 0;  // of data; fewer than asked when the file ended first
    bool More = false;  // the file holds data past the bytes asked for
  };
  // Appends up to `size` bytes of the open file `fd` (`path` in errors) from
  // byte `position` to the image, and zeros up to the end of the sector;
  // none when stopped. With `form`, the bytes come from the plain image it
  // holds instead. Throws EHostFileError.
  std::optional<TAppended> AppendFrom(TOutput& out, int fd, const std::string& path, int64_t position, int64_t size,
                                      TImageBytes* form = nullptr);
  void TellAdvance(int64_t& told, int64_t done, int64_t size, bool ended);
  // AppendFrom for a large file, on CopyThreads threads.
  std::optional<TAppended> CopySpread(TOutput& out, int fd, const std::string& path, int64_t position, int64_t size);
  void Message(TTextId id, const std::string& arg1 = {}, const std::string& arg2 = {});
  // `path` is escaped for the message.
  void Failure(TTextId id, const std::string& path, const std::string& detail);
  void FailureText(const std::string& text);
  // A difference from the source, listed in Differences.
  void Notice(TTextId id, const std::string& path, const std::string& detail);
  // To AvisosZarn, as notices go, but no difference from the source.
  void Warn(const std::string& text);
  std::string Format(TTextId id, const std::string& arg1, const std::string& arg2) const;
  std::string Text(TTextId id) const;

  TFileManager& FileManager;
};

}  // namespace zarn
