// The pictures of the main window: the desktop's theme icons where it has
// them, Qt's standard style icons otherwise, so no picture is ever blank.
#pragma once

#include <QIcon>
#include <QString>

class QAction;
class QToolBar;

namespace zarn {

// The pictures of the tree and the list, by their index: 0 closed folder,
// 1 open folder, 2 device, 3 disk drive, 4 optical drive with a disc,
// 5 highlighted folder.
enum TListPicture { lp_Folder, lp_OpenFolder, lp_Device, lp_DiskDrive, lp_OpticalDisc, lp_HighlightedFolder };
QIcon ImageList1(TListPicture picture);

// A folder node: the closed folder, the open one while selected.
QIcon FolderNodeIcon();

// The pictures of the tool buttons and menu items.
enum TToolPicture {
  tp_Open,
  tp_ReadDisc,
  tp_ExtractSelected,
  tp_ExtractAll,
  tp_Replace,
  tp_MakeImage,
  tp_FileList,
  tp_BurnImage,
};
QIcon ImageList2(TToolPicture picture);

// The studio's pictures: 0 folder, 1 open folder, 3 label (the tree's
// root), 6 file, 7 up, 8 new folder, 9 new, 10 save.
enum TStudioPicture {
  sp_Folder = 0,
  sp_OpenFolder = 1,
  sp_Label = 3,
  sp_File = 6,
  sp_Up = 7,
  sp_NewFolder = 8,
  sp_New = 9,
  sp_Save = 10,
  // Host files and folders put into the image.
  sp_AddFiles = 11,
  sp_AddFolder = 12
};
QIcon StudioImageList(TStudioPicture picture);
// The main window's "Zarn Studio" picture.
QIcon StudioCommandIcon();

// The icon of a file's type, from the extension of its name alone (the text
// from its last "." on; a name without one is of no known type). Never
// looks at a disk.
QIcon FileTypeIcon(const QString& name);

// Gives the tool button that shows `action` on `bar` the object name of the
// component it stands for, so tests and style sheets can find it.
void NameButton(QToolBar* bar, QAction* action, const char* name);

}  // namespace zarn
