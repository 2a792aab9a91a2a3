// "Shell Extensions" on a freedesktop desktop: a MIME type for ".zarn"
// images, desktop entries that open, extract and build with this program,
// the file managers' context-menu actions, the program's icon, and the
// associations of ".zarn" and ".iso" files, all in the user's own folders.
#pragma once

#include <QString>
#include <QStringList>

namespace zarn {

struct TShellFailure {
  QString Path;
  QString Reason;
};

// What a registration did, for the box that tells the user.
struct TShellRegistration {
  bool IsoOpensWithZarn = false;  // ".iso" files open with Zarn by default
  QString DataFolder;
  QString AssociationsFile;
};

// Writes every file for the program at `programPath` (its full path) below
// $XDG_DATA_HOME and $XDG_CONFIG_HOME. A file that cannot be written ends
// it: false with that file and the system's reason; what was written stays.
bool RegisterShellExtensions(const QString& programPath, TShellFailure& failure, TShellRegistration* done = nullptr);

// What was registered and how to undo it, in the active language.
QString RegistrationText(const TShellRegistration& done);

// `path` as one argument of a desktop entry's Exec key.
QString DesktopExecArgument(const QString& path);

// The files "Shell Extensions" writes, relative to the data folder.
QStringList ShellExtensionDataFiles();

// Makes the program's own files (icons, desktop templates) readable from
// ":/"; they live in this library, which no code would otherwise pull in.
void LoadProgramResources();

// Gives every window of the program its own icon.
void UseProgramIcon();

// The text of the About box.
QString AboutText();

}  // namespace zarn
