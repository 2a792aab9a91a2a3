// The main window's views of LoadedImage: the folder tree, one node per
// folder at its pre-order position, and the contents of one folder. Both
// index into the entries instead of copying them, so that an image of
// 100,000 entries opens at once; names are converted only when shown.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QIcon>
#include <QMimeData>
#include <functional>
#include <memory>
#include <vector>

#include "xdfs/ImageReader.h"

namespace zarn {

// The attribute letters of the "Atribbs" column: R O S D F N for the bits
// 0x01, 0x02, 0x04, 0x10, 0x20 and 0x80, in that order.
QString AttributeLetters(uint8_t attributes);

// Names as people read them: runs of digits by their value (f2 before
// f10), other characters letter case aside; 0 for names that read alike.
int NaturalCompare(const QString& a, const QString& b);

// Tree nodes: the folder number the node stands for. List rows: the entry's NodeId.
inline constexpr int kNodeDataRole = Qt::UserRole;
// List rows: the Sector and Size columns as the reader holds them, whatever
// the column shows.
inline constexpr int kHeldTextRole = Qt::UserRole + 1;

class TFolderTreeModel : public QAbstractItemModel {
 public:
  using QAbstractItemModel::QAbstractItemModel;

  // The root node and one node per folder entry of `image`, each below the
  // node at the pre-order position of its ParentNode.
  void Rebuild(const TLoadedImage& image, const QString& rootText, const QIcon& rootIcon);
  // No nodes at all, not even the root.
  void Clear();
  // The node at pre-order position `position` (0: the root), or an invalid index.
  QModelIndex NodeAt(int32_t position) const;
  int32_t PositionOf(const QModelIndex& index) const;
  int32_t NodeCount() const { return int32_t(Nodes.size()); }
  // 0 for the root, the folder's NodeId for the others.
  int32_t FolderOf(int32_t position) const;
  // The name shown for a node, as UTF-8.
  std::string NameOf(int32_t position) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;

 private:
  struct TNode {
    int32_t Parent;  // position
    int32_t Row;     // among the parent's children
    size_t Entry;    // in Entries; unused for the root
  };
  const TLoadedImage* Image = nullptr;
  QString RootText;
  QIcon RootIcon, FolderIcon;
  std::vector<TNode> Nodes;
  // The children of node p are ChildList[ChildStart[p] .. ChildStart[p + 1]).
  std::vector<int32_t> ChildStart, ChildList;
};

class TFolderListModel : public QAbstractTableModel {
 public:
  enum TColumn { ColName, ColSector, ColSize, ColAttribs, ColRightNode, ColumnCount };

  using QAbstractTableModel::QAbstractTableModel;

  // After each load, before the first ShowFolder.
  void SetImage(const TLoadedImage& image);
  // The entries whose ParentNode is `folder`, in stored order or the
  // order last asked for by sort().
  void ShowFolder(int32_t folder);
  // Folders first, then by the column: names in natural order (digits as
  // numbers, letter case aside), numbers as numbers; equal rows keep their
  // stored order. Column -1: stored order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // Only the names that contain `text`, letter case aside; all when empty.
  void SetFilter(const QString& text);
  const QString& Filter() const { return FilterText; }
  // Sizes as "50.0 MB" with the bytes in a tooltip, instead of bytes.
  void SetReadableSizes(bool readable);
  bool ReadableSizes() const { return Readable; }
  // Makes the data of a drag out of the list.
  std::function<QMimeData*(const QModelIndexList&)> MakeDragData;

  const TImageEntry& EntryAt(int row) const { return Image->Entries[Rows[size_t(row)]]; }
  // The index in Entries of a row's entry.
  size_t EntryIndex(int row) const { return Rows[size_t(row)]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

 private:
  const TLoadedImage* Image = nullptr;
  int32_t Folder = 0;
  QString FilterText;
  bool Readable = false;
  std::unique_ptr<TChildIndex> Children;
  void SortRows();
  std::vector<size_t> Rows;
  QIcon FolderIcon;
  int SortColumn = -1;
  Qt::SortOrder SortOrder = Qt::AscendingOrder;
};

}  // namespace zarn
