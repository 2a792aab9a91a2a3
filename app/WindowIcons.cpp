#include "app/WindowIcons.h"

#include <QApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QStyle>
#include <initializer_list>

namespace zarn {

namespace {

// The first theme icon that exists, else the style's picture.
QIcon Themed(std::initializer_list<const char*> names, QStyle::StandardPixmap fallback) {
  for (const char* name : names) {
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (!icon.isNull()) return icon;
  }
  return QApplication::style()->standardIcon(fallback);
}

}  // namespace

QIcon ImageList1(TListPicture picture) {
  switch (picture) {
    case lp_Folder:
      return Themed({"folder"}, QStyle::SP_DirClosedIcon);
    case lp_OpenFolder:
      return Themed({"folder-open"}, QStyle::SP_DirOpenIcon);
    case lp_Device:
      return Themed({"computer"}, QStyle::SP_ComputerIcon);
    case lp_DiskDrive:
      return Themed({"drive-harddisk"}, QStyle::SP_DriveHDIcon);
    case lp_OpticalDisc:
      return Themed({"media-optical", "drive-optical"}, QStyle::SP_DriveDVDIcon);
    case lp_HighlightedFolder:
      return Themed({"folder-drag-accept", "folder"}, QStyle::SP_DirLinkIcon);
  }
  return {};
}

QIcon FolderNodeIcon() {
  const QIcon closed = ImageList1(lp_Folder), open = ImageList1(lp_OpenFolder);
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48}) {
    icon.addPixmap(closed.pixmap(size), QIcon::Normal);
    icon.addPixmap(open.pixmap(size), QIcon::Selected);
  }
  return icon;
}

QIcon ImageList2(TToolPicture picture) {
  switch (picture) {
    case tp_Open:
      return Themed({"document-open"}, QStyle::SP_DialogOpenButton);
    case tp_ReadDisc:
      return Themed({"media-optical", "drive-optical"}, QStyle::SP_DriveDVDIcon);
    case tp_ExtractSelected:
      return Themed({"document-save"}, QStyle::SP_DialogSaveButton);
    case tp_ExtractAll:
      return Themed({"archive-extract", "folder-download", "go-down"}, QStyle::SP_ArrowDown);
    case tp_Replace:
      return Themed({"document-import", "edit-paste"}, QStyle::SP_BrowserReload);
    case tp_MakeImage:
      return Themed({"media-optical-burn", "document-new"}, QStyle::SP_FileDialogNewFolder);
    case tp_FileList:
      return Themed({"view-list-text", "text-x-generic"}, QStyle::SP_FileDialogDetailedView);
  }
  return {};
}

QIcon StudioImageList(TStudioPicture picture) {
  switch (picture) {
    case sp_Folder:
      return ImageList1(lp_Folder);
    case sp_OpenFolder:
      return ImageList1(lp_OpenFolder);
    case sp_Label:
      return ImageList1(lp_OpticalDisc);
    case sp_File:
      return Themed({"text-x-generic", "application-x-generic"}, QStyle::SP_FileIcon);
    case sp_Up:
      return Themed({"go-up"}, QStyle::SP_FileDialogToParent);
    case sp_NewFolder:
      return Themed({"folder-new"}, QStyle::SP_FileDialogNewFolder);
    case sp_New:
      return Themed({"document-new"}, QStyle::SP_FileIcon);
    case sp_Save:
      return Themed({"document-save"}, QStyle::SP_DialogSaveButton);
  }
  return {};
}

QIcon StudioCommandIcon() { return Themed({"document-edit", "folder-new"}, QStyle::SP_DriveCDIcon); }

namespace {
QHash<QString, QIcon>& IconsByExtension() {
  static QHash<QString, QIcon> icons;
  static const bool cleared = [] {
    // Pixmaps must go before the application object does.
    qAddPostRoutine([] { IconsByExtension().clear(); });
    return true;
  }();
  (void)cleared;
  return icons;
}
}  // namespace

QIcon FileTypeIcon(const QString& name) {
  QHash<QString, QIcon>& byExtension = IconsByExtension();
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString extension = dot < 0 ? QString() : name.mid(dot);
  const auto known = byExtension.constFind(extension);
  if (known != byExtension.constEnd()) return *known;
  static const QMimeDatabase types;
  // A made-up name with only this extension: the type depends on nothing else.
  const QMimeType type = types.mimeTypeForFile(QStringLiteral("x") + extension, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  byExtension.insert(extension, icon);
  return icon;
}

}  // namespace zarn
