#include "app/WindowIcons.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QToolBar>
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

namespace {

// What a tool button does, painted over the picture of what it works on,
// so that each says its command in every session, themed or not, and an
// enabled one keeps its colour (only the disabled state is grey).
enum class TBadge { Down, Plus, Swap, Read, Lines };

void PaintBadge(QPainter& painter, TBadge badge, const QRectF& r) {
  auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
  QPainterPath path;
  QColor fill;
  switch (badge) {
    case TBadge::Down:  // into the host folder
      path.addPolygon(QPolygonF{at(0.3, 0.02), at(0.7, 0.02), at(0.7, 0.45), at(0.96, 0.45), at(0.5, 0.98),
                                at(0.04, 0.45), at(0.3, 0.45), at(0.3, 0.02)});
      fill = QColor(0x2e, 0x9e, 0x3e);
      break;
    case TBadge::Plus:  // a new image
      path.addRect(QRectF(at(0.34, 0.04), at(0.66, 0.96)));
      path.addRect(QRectF(at(0.04, 0.34), at(0.96, 0.66)));
      path = path.simplified();
      fill = QColor(0x2e, 0x9e, 0x3e);
      break;
    case TBadge::Swap:  // one file for another
      path.addPolygon(QPolygonF{at(0.02, 0.18), at(0.6, 0.18), at(0.6, 0.02), at(0.98, 0.3), at(0.6, 0.58),
                                at(0.6, 0.42), at(0.02, 0.42), at(0.02, 0.18)});
      path.addPolygon(QPolygonF{at(0.98, 0.62), at(0.4, 0.62), at(0.4, 0.46), at(0.02, 0.74), at(0.4, 0.98),
                                at(0.4, 0.86), at(0.98, 0.86), at(0.98, 0.62)});
      fill = QColor(0xe0, 0x7a, 0x10);
      break;
    case TBadge::Read:  // from the drive into the window
      path.addPolygon(QPolygonF{at(0.12, 0.04), at(0.96, 0.5), at(0.12, 0.96), at(0.12, 0.04)});
      fill = QColor(0x2a, 0x6f, 0xd6);
      break;
    case TBadge::Lines: {  // a list of names
      const QRectF sheet(at(0.04, 0.04), at(0.96, 0.96));
      painter.setPen(QPen(QColor(0x55, 0x55, 0x55), qMax(1.0, r.width() / 12)));
      painter.setBrush(Qt::white);
      painter.drawRect(sheet);
      painter.setPen(Qt::NoPen);
      for (const qreal y : {0.2, 0.44, 0.68}) {
        painter.setBrush(QColor(0x2a, 0x6f, 0xd6));
        painter.drawRect(QRectF(at(0.16, y), at(0.34, y + 0.14)));
        painter.setBrush(QColor(0x33, 0x33, 0x33));
        painter.drawRect(QRectF(at(0.42, y + 0.02), at(0.86, y + 0.12)));
      }
      return;
    }
  }
  // A light rim keeps the badge apart from any picture below it.
  painter.setPen(
      QPen(QColor(255, 255, 255, 230), qMax(1.5, r.width() / 6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.setPen(QPen(fill.darker(150), qMax(1.0, r.width() / 14)));
  painter.setBrush(fill);
  painter.drawPath(path);
}

QIcon WithBadge(const QIcon& base, TBadge badge) {
  QIcon icon;
  // Up to the sizes of a toolbar at double scale.
  for (const int size : {16, 22, 24, 32, 48, 64, 96}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn over the whole square: QIcon::paint never enlarges, and a
    // picture left small would vanish under the badge.
    if (!base.isNull()) painter.drawPixmap(QRect(0, 0, size, size), base.pixmap(QSize(size, size)));
    // Without a picture below, the badge is the whole picture.
    const qreal side = base.isNull() ? size * 0.84 : size * 0.62;
    const qreal from = base.isNull() ? (size - side) / 2 : size - side;
    PaintBadge(painter, badge, QRectF(from, from, side, side));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QIcon DiscPicture() { return Themed({"media-optical", "drive-optical"}, QStyle::SP_DriveDVDIcon); }
QIcon FilePicture() { return Themed({"text-x-generic"}, QStyle::SP_FileIcon); }

}  // namespace

QIcon ImageList2(TToolPicture picture) {
  switch (picture) {
    case tp_Open:
      return Themed({"document-open"}, QStyle::SP_DialogOpenButton);
    case tp_ReadDisc:
      return WithBadge(DiscPicture(), TBadge::Read);
    case tp_ExtractSelected:
      return WithBadge(FilePicture(), TBadge::Down);
    case tp_ExtractAll:
      return WithBadge(ImageList1(lp_Folder), TBadge::Down);
    case tp_Replace:
      return WithBadge(FilePicture(), TBadge::Swap);
    case tp_MakeImage:
      return WithBadge(DiscPicture(), TBadge::Plus);
    case tp_FileList:
      return WithBadge(QIcon(), TBadge::Lines);
    case tp_BurnImage:
      // The image going onto a disc.
      return WithBadge(DiscPicture(), TBadge::Down);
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
    case sp_AddFiles:
      return WithBadge(FilePicture(), TBadge::Plus);
    case sp_AddFolder:
      return WithBadge(ImageList1(lp_Folder), TBadge::Plus);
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

namespace {

// Without a theme: a colour for each broad kind of file.
QColor KindColour(const QMimeType& type, const QString& extension) {
  static const QStringList executables = {".xbe", ".xex", ".exe", ".dll", ".so"};
  if (executables.contains(extension.toLower()) || type.inherits("application/x-executable"))
    return QColor(0xe0, 0x7a, 0x10);
  const QString name = type.name();
  if (name.startsWith("text/")) return QColor(0x4a, 0x6a, 0x8a);
  if (name.startsWith("image/")) return QColor(0x2e, 0x9e, 0x3e);
  if (name.startsWith("audio/")) return QColor(0x8e, 0x44, 0xad);
  if (name.startsWith("video/")) return QColor(0xc0, 0x30, 0x30);
  if (type.genericIconName() == "package-x-generic") return QColor(0x8b, 0x5a, 0x2b);
  return {};
}

// The style's file picture with a band of the kind's colour.
QIcon PlainFileIcon(const QColor& colour) {
  const QIcon file = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  if (!colour.isValid()) return file;
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    file.paint(&painter, QRect(0, 0, size, size));
    painter.setPen(QPen(colour.darker(150), 1));
    painter.setBrush(colour);
    painter.drawRect(QRectF(size * 0.12, size * 0.55, size * 0.76 - 1, size * 0.32));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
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
  if (icon.isNull()) icon = PlainFileIcon(KindColour(type, extension));
  byExtension.insert(extension, icon);
  return icon;
}

void NameButton(QToolBar* bar, QAction* action, const char* name) {
  if (QWidget* button = bar->widgetForAction(action)) button->setObjectName(QString::fromLatin1(name));
}

}  // namespace zarn
