// The studio's views of its source tree: the entries of the current folder
// (computed when shown, so that a folder of 100,000 files fills at once)
// and the folder tree, whose node names can be edited in place.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QLocale>
#include <QStandardItemModel>
#include <functional>
#include <vector>

#include "builder/CreacionISO.h"

namespace zarn {

// Tree nodes and list rows: the TEntry they show (none for the root node).
inline constexpr int kStudioEntryRole = Qt::UserRole + 1;
// The format the studio's own views drag with.
inline constexpr char kStudioEntriesMime[] = "application/x-zarn-studio-entries";

// A day count (days since 1899-12-30, fraction = time of day) in the
// user's locale: short date, then long time unless it is midnight.
QString StudioDateText(double dateTime, const QLocale& locale = QLocale());
// "F" or "D", then H R S C for hidden, read-only, system and compressed.
QString StudioAttributeText(uint32_t attributes);
// A list row shows a file's picture (not a folder's) for these attributes.
bool ShowsAsFile(uint32_t attributes);
// Name order of both views: without regard to letter case, then by case.
bool StudioNameLess(const std::string& a, const std::string& b);

class TStudioListModel : public QAbstractTableModel {
 public:
  enum TColumn { ColName, ColSize, ColDate, ColAttribs, ColumnCount };

  using QAbstractTableModel::QAbstractTableModel;

  // Shows the real entries of `list` sorted by name; none for no list.
  void SetList(const TListContents* list);
  // Forgets the entries (before the tree they belong to goes).
  void Clear() { SetList(nullptr); }
  PEntry EntryAt(int row) const { return Rows[size_t(row)]; }
  int RowOf(const TEntry* entry) const;
  // The backgrounds of the name cell and of the other cells.
  void SetBackgrounds(const QColor& item, const QColor& subItem);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  // A name typed in place: taken only when OnRenamed answers true.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  std::function<bool(PEntry entry, const QString& text)> OnRenamed;

 private:
  std::vector<PEntry> Rows;
  QIcon FolderIcon, FileIcon;
  QColor ItemBackground, SubItemBackground;
  QLocale Locale;
};

// Nodes carry their entry in kStudioEntryRole; an edited name goes to
// OnEdited first and is taken only when it answers true.
class TStudioTreeModel : public QStandardItemModel {
 public:
  using QStandardItemModel::QStandardItemModel;

  std::function<bool(const QModelIndex& node, const QString& text)> OnEdited;

  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  // Entries leave the tree only through the window's commands, never
  // because a view finished a drag.
  bool removeRows(int, int, const QModelIndex& = {}) override { return false; }
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
};

}  // namespace zarn
