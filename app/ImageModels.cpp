#include "app/ImageModels.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <unordered_map>

#include "app/TextConsts.h"
#include "app/WindowIcons.h"
#include "builder/zarnmakerv2.h"

namespace zarn {

QString AttributeLetters(uint8_t attributes) {
  static constexpr std::pair<uint8_t, char> kLetters[] = {{0x01, 'R'}, {0x02, 'O'}, {0x04, 'S'},
                                                          {0x10, 'D'}, {0x20, 'F'}, {0x80, 'N'}};
  QString letters;
  for (const auto& [bit, letter] : kLetters)
    if (attributes & bit) letters += QChar::fromLatin1(letter);
  return letters;
}

int NaturalCompare(const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      // Runs of digits by value: without their leading zeros, the longer is larger.
      while (i < a.size() && a[i] == u'0') ++i;
      while (j < b.size() && b[j] == u'0') ++j;
      const qsizetype startA = i, startB = j;
      while (i < a.size() && a[i].isDigit()) ++i;
      while (j < b.size() && b[j].isDigit()) ++j;
      if (i - startA != j - startB) return i - startA < j - startB ? -1 : 1;
      const int order = QStringView(a).mid(startA, i - startA).compare(QStringView(b).mid(startB, j - startB));
      if (order != 0) return order;
      continue;
    }
    const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  return (i < a.size()) - (j < b.size());
}

// Internal ids are node positions plus one, so that 0 stays "no node".
void TFolderTreeModel::Rebuild(const TLoadedImage& image, const QString& rootText, const QIcon& rootIcon) {
  beginResetModel();
  Image = &image;
  RootText = rootText;
  RootIcon = rootIcon;
  if (FolderIcon.isNull()) FolderIcon = FolderNodeIcon();
  Nodes.assign(1, TNode{-1, 0, 0});
  for (size_t i = 0; i < image.Entries.size(); ++i) {
    const TImageEntry& entry = image.Entries[i];
    if (!entry.IsFolder()) continue;
    // The reader numbers a folder's contents after the folder itself; a
    // parent that is not an earlier node cannot come from it.
    const int32_t position = int32_t(Nodes.size());
    const int32_t parent = entry.ParentNode >= 0 && entry.ParentNode < position ? entry.ParentNode : 0;
    Nodes.push_back(TNode{parent, 0, i});
  }
  ChildStart.assign(Nodes.size() + 1, 0);
  for (size_t p = 1; p < Nodes.size(); ++p) ++ChildStart[size_t(Nodes[p].Parent) + 1];
  for (size_t p = 1; p < ChildStart.size(); ++p) ChildStart[p] += ChildStart[p - 1];
  ChildList.assign(Nodes.size() - 1, 0);
  std::vector<int32_t> filled(ChildStart.begin(), ChildStart.end() - 1);
  for (size_t p = 1; p < Nodes.size(); ++p) {
    TNode& node = Nodes[p];
    node.Row = filled[size_t(node.Parent)] - ChildStart[size_t(node.Parent)];
    ChildList[size_t(filled[size_t(node.Parent)]++)] = int32_t(p);
  }
  endResetModel();
}

void TFolderTreeModel::Clear() {
  beginResetModel();
  Nodes.clear();
  ChildStart.assign(1, 0);
  ChildList.clear();
  endResetModel();
}

QModelIndex TFolderTreeModel::NodeAt(int32_t position) const {
  if (position < 0 || size_t(position) >= Nodes.size()) return {};
  return createIndex(Nodes[size_t(position)].Row, 0, quintptr(position) + 1);
}

int32_t TFolderTreeModel::PositionOf(const QModelIndex& index) const {
  return index.isValid() && index.model() == this ? int32_t(index.internalId() - 1) : -1;
}

int32_t TFolderTreeModel::FolderOf(int32_t position) const {
  if (position <= 0 || size_t(position) >= Nodes.size()) return 0;
  return Image->Entries[Nodes[size_t(position)].Entry].NodeId;
}

std::string TFolderTreeModel::NameOf(int32_t position) const {
  if (position == 0) return RootText.toStdString();
  return HostName(Image->Entries[Nodes[size_t(position)].Entry]);
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid()) return row == 0 && !Nodes.empty() ? NodeAt(0) : QModelIndex();
  const int32_t p = PositionOf(parent);
  if (row >= ChildStart[size_t(p) + 1] - ChildStart[size_t(p)]) return {};
  return NodeAt(ChildList[size_t(ChildStart[size_t(p)] + row)]);
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const {
  const int32_t p = PositionOf(child);
  return p > 0 ? NodeAt(Nodes[size_t(p)].Parent) : QModelIndex();
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return Nodes.empty() ? 0 : 1;
  if (parent.column() != 0) return 0;
  const int32_t p = PositionOf(parent);
  return ChildStart[size_t(p) + 1] - ChildStart[size_t(p)];
}

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

int TFolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const {
  const int32_t p = PositionOf(index);
  if (p < 0) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return p == 0 ? RootText : QString::fromStdString(NameOf(p));
    case Qt::DecorationRole:
      return p == 0 ? RootIcon : FolderIcon;
    case kNodeDataRole:
      return FolderOf(p);
    default:
      return {};
  }
}

void TFolderListModel::SetImage(const TLoadedImage& image) {
  beginResetModel();
  Image = &image;
  if (FolderIcon.isNull()) FolderIcon = ImageList1(lp_Folder);
  Children = std::make_unique<TChildIndex>(image);
  Rows.clear();
  endResetModel();
}

void TFolderListModel::ShowFolder(int32_t folder) {
  beginResetModel();
  Folder = folder;
  Rows.clear();
  if (Children) {
    const auto [begin, end] = Children->Children(folder);
    Rows.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
      const size_t entry = Children->At(i);
      if (FilterText.isEmpty() ||
          QString::fromStdString(HostName(Image->Entries[entry])).contains(FilterText, Qt::CaseInsensitive))
        Rows.push_back(entry);
    }
  }
  SortRows();
  endResetModel();
}

void TFolderListModel::SetFilter(const QString& text) {
  if (text == FilterText) return;
  FilterText = text;
  if (Image) ShowFolder(Folder);
}

void TFolderListModel::SetReadableSizes(bool readable) {
  if (readable == Readable) return;
  Readable = readable;
  if (!Rows.empty()) emit dataChanged(index(0, ColSize), index(int(Rows.size()) - 1, ColSize));
}

Qt::ItemFlags TFolderListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && MakeDragData) flags |= Qt::ItemIsDragEnabled;
  return flags;
}

QStringList TFolderListModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* TFolderListModel::mimeData(const QModelIndexList& indexes) const {
  return MakeDragData ? MakeDragData(indexes) : nullptr;
}

void TFolderListModel::SortRows() {
  std::sort(Rows.begin(), Rows.end());  // stored order
  if (SortColumn < 0 || !Image) return;
  const auto& entries = Image->Entries;
  std::unordered_map<size_t, QString> names;
  if (SortColumn == ColName)
    for (size_t row : Rows) names.emplace(row, QString::fromStdString(HostName(entries[row])));
  auto before = [&](size_t x, size_t y) {
    const TImageEntry& a = entries[x];
    const TImageEntry& b = entries[y];
    switch (SortColumn) {
      case ColName: {
        const int order = NaturalCompare(names[x], names[y]);
        return order != 0 ? order < 0 : TAdminZARN::CompareNames(std::string(a.NameView()), std::string(b.NameView()));
      }
      case ColSector:
        return a.SectorIn < b.SectorIn;
      case ColSize:
        return a.Size < b.Size;
      case ColAttribs:
        return AttributeLetters(a.Attributes) < AttributeLetters(b.Attributes);
      default:
        return a.RightNode < b.RightNode;
    }
  };
  const bool descending = SortOrder == Qt::DescendingOrder;
  std::stable_sort(Rows.begin(), Rows.end(), [&](size_t x, size_t y) {
    const TImageEntry& a = entries[x];
    const TImageEntry& b = entries[y];
    if (a.IsFolder() != b.IsFolder()) return a.IsFolder();
    return descending ? before(y, x) : before(x, y);
  });
}

void TFolderListModel::sort(int column, Qt::SortOrder order) {
  if (column == SortColumn && order == SortOrder) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Selected rows stay selected where their entries move.
  const QModelIndexList before = persistentIndexList();
  std::vector<size_t> entriesBefore;
  for (const QModelIndex& index : before) entriesBefore.push_back(Rows[size_t(index.row())]);
  SortColumn = column;
  SortOrder = order;
  SortRows();
  std::unordered_map<size_t, int> rowOf;
  for (size_t row = 0; row < Rows.size(); ++row) rowOf[Rows[row]] = int(row);
  QModelIndexList after;
  for (qsizetype i = 0; i < before.size(); ++i)
    after << createIndex(rowOf[entriesBefore[size_t(i)]], before[i].column());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TFolderListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(Rows.size()); }

int TFolderListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TFolderListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || size_t(index.row()) >= Rows.size()) return {};
  const TImageEntry& entry = EntryAt(index.row());
  switch (role) {
    case Qt::ToolTipRole:
      // Long names show whole; shortened sizes show their bytes.
      if (index.column() == ColSize && Readable)
        return LoadResString(SExactBytes).arg(QLocale().toString(qulonglong(entry.Size)));
      return index.column() == ColName ? QVariant(QString::fromStdString(HostName(entry))) : QVariant();
    case kHeldTextRole:
      if (index.column() == ColSector) return QString::number(entry.SectorIn);
      if (index.column() == ColSize) return QString::number(entry.Size);
      return {};
    case Qt::DisplayRole:
      switch (index.column()) {
        case ColName:
          return QString::fromStdString(HostName(entry));
        // As the reader holds them: the sector signed, the size unsigned.
        case ColSector:
          return QString::number(entry.SectorIn);
        case ColSize:
          return Readable ? QLocale().formattedDataSize(qint64(entry.Size), 1, QLocale::DataSizeTraditionalFormat)
                          : QString::number(entry.Size);
        case ColAttribs:
          return AttributeLetters(entry.Attributes);
        case ColRightNode:
          return QString::number(entry.RightNode);
      }
      return {};
    case Qt::DecorationRole:
      if (index.column() != ColName) return {};
      // Folder rows alone show picture 0.
      if (entry.IsFolder()) return FolderIcon;
      return FileTypeIcon(QString::fromStdString(HostName(entry)));
    case Qt::TextAlignmentRole:
      return index.column() == ColSector || index.column() == ColSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                      : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case kNodeDataRole:
      return entry.NodeId;
    default:
      return {};
  }
}

QVariant TFolderListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole)
    return section == ColSector || section == ColSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                      : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  static const char* const kTitles[ColumnCount] = {
      QT_TRANSLATE_NOOP("Tfrm_Main", "Name"), QT_TRANSLATE_NOOP("Tfrm_Main", "Sector"),
      QT_TRANSLATE_NOOP("Tfrm_Main", "Size"), QT_TRANSLATE_NOOP("Tfrm_Main", "Atribbs"),
      QT_TRANSLATE_NOOP("Tfrm_Main", "Nodo Derecho")};
  return section >= 0 && section < ColumnCount ? QCoreApplication::translate("Tfrm_Main", kTitles[section])
                                               : QVariant();
}

}  // namespace zarn
