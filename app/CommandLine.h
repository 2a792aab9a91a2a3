// The command line: the single-letter options read by their first two
// characters (never from the last argument), and long options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drive/ScsiTransport.h"

namespace zarn {

enum class TAction {
  None,
  Extract,
  ExtractNamed,
  Make,
  MakeNamed,
  List,
  AddIso9660,
  Drives,
  ExtractDisc,
  FileList,
  PatchXbe,
  Rewrite,
  Burn,
  Help,
  Version,
  Mount,
  MountDisc,
  Unmount,
  ExtractBeside,
  MakeBeside,
  Convert,
  Info,
  Checksum,
  Compare
};

struct TCommandLine {
  bool ShowActionMessages = true;
  std::optional<std::string> Folder;  // the last "-f"
  TAction Action = TAction::None;     // the first action given
  std::string ActionOption;           // the action's argument as typed
  std::string Value;                  // the action's value
  std::string SecondValue;            // the second value of --file-list, --rewrite, --convert, --compare, --mount
  bool Foreground = false;            // --foreground
  // --burn's writer, speed item and read-back.
  std::optional<std::string> BurnDrive;
  std::string BurnSpeed = "MAX";
  bool Verify = false;
  // --split (parts for --convert, --rewrite and -m), --json (--info),
  // --files (--checksum).
  bool Split = false;
  bool Json = false;
  bool Files = false;
  bool TestWrite = false;
  // A long option that cannot be carried out (unknown, value missing).
  std::string Error;
};

// `args` includes the program path at position 0.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The folder "-x" extracts into: the folder part of `folderValue`, then the
// image's name without its extension, then "/". Empty when the image's name
// leaves no folder name.
std::string NamedExtractionFolder(const std::string& folderValue, const std::string& image);

// The image "-d" builds: the last real name of `folderPath` (".", ".." and
// trailing "/" resolved against the current folder) with ".zarn", in the
// current folder. Empty when the path has no such name ("/").
std::string NamedImageFile(const std::string& folderPath);

// The image --make-beside builds: FOLDER.zarn beside FOLDER, named after
// the folder's last real name. Empty when it has none ("/").
std::string ImageBesideFolder(const std::string& folder);

// "HA:TARGET:LUN", each 0-7.
std::optional<TDeviceAddress> ParseDriveAddress(const std::string& text);

// Carries out the action; returns the exit status.
int RunAction(const TCommandLine& line);

}  // namespace zarn
