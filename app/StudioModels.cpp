#include "app/StudioModels.h"

#include <QCoreApplication>
#include <QDate>
#include <QMimeData>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "app/WindowIcons.h"

namespace zarn {

namespace {

constexpr uint32_t kNormal = 0x80;
constexpr uint32_t kCompressed = 0x800;

char Folded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The locale's long time without the time zone, which the clock of a file
// does not have.
QString LongTimeFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  static const QRegularExpression zone(QStringLiteral("\\s*\\(?\\bt+\\b\\)?"));
  format.remove(zone);
  return format.trimmed();
}

}  // namespace

QString StudioDateText(double dateTime, const QLocale& locale) {
  const double days = std::floor(dateTime);
  const qint64 ms = qint64(std::llround((dateTime - days) * 86400000.0));
  const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
  QString text = locale.toString(date, QLocale::ShortFormat);
  if (ms > 0 && ms < 86400000)
    text += u' ' + locale.toString(QTime::fromMSecsSinceStartOfDay(int(ms)), LongTimeFormat(locale));
  return text;
}

bool ShowsAsFile(uint32_t attributes) {
  return (attributes & (faArchive | kNormal)) != 0 || (attributes & faDirectory) == 0;
}

QString StudioAttributeText(uint32_t attributes) {
  QString text = ShowsAsFile(attributes) ? QStringLiteral("F") : QStringLiteral("D");
  if (attributes & faHidden) text += u'H';
  if (attributes & faReadOnly) text += u'R';
  if (attributes & faSysFile) text += u'S';
  if (attributes & kCompressed) text += u'C';
  return text;
}

bool StudioNameLess(const std::string& a, const std::string& b) {
  const auto folded =
      std::mismatch(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Folded(x) == Folded(y); });
  if (folded.first == a.end() || folded.second == b.end()) return a.size() != b.size() ? a.size() < b.size() : a < b;
  return uint8_t(Folded(*folded.first)) < uint8_t(Folded(*folded.second));
}

void TStudioListModel::SetList(const TListContents* list) {
  beginResetModel();
  Rows.clear();
  if (list) {
    Rows.reserve(size_t(list->RealCount()));
    for (int i = 0; i < list->RealCount(); ++i) Rows.push_back(list->GetEntry(i));
    std::sort(Rows.begin(), Rows.end(),
              [](const TEntry* a, const TEntry* b) { return StudioNameLess(a->Name, b->Name); });
  }
  if (FolderIcon.isNull()) {
    FolderIcon = StudioImageList(sp_Folder);
    FileIcon = StudioImageList(sp_File);
  }
  Locale = QLocale();
  endResetModel();
}

int TStudioListModel::RowOf(const TEntry* entry) const {
  const auto it = std::find(Rows.begin(), Rows.end(), entry);
  return it == Rows.end() ? -1 : int(it - Rows.begin());
}

void TStudioListModel::SetBackgrounds(const QColor& item, const QColor& subItem) {
  ItemBackground = item;
  SubItemBackground = subItem;
  if (!Rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::BackgroundRole});
}

int TStudioListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(Rows.size()); }

int TStudioListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TStudioListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || size_t(index.row()) >= Rows.size()) return {};
  const TEntry& entry = *Rows[size_t(index.row())];
  switch (role) {
    case Qt::EditRole:
      return index.column() == ColName ? QVariant(QString::fromStdString(entry.Name)) : QVariant();
    case Qt::DisplayRole:
      switch (index.column()) {
        case ColName:
          return QString::fromStdString(entry.Name);
        case ColSize:
          return QString::number(entry.Size);
        case ColDate:
          return StudioDateText(entry.DateTime, Locale);
        case ColAttribs:
          return StudioAttributeText(entry.Attributes);
      }
      return {};
    case Qt::DecorationRole:
      if (index.column() == ColName) return ShowsAsFile(entry.Attributes) ? FileIcon : FolderIcon;
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == ColSize) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::BackgroundRole: {
      const QColor& color = index.column() == ColName ? ItemBackground : SubItemBackground;
      return color.isValid() ? QVariant(color) : QVariant();
    }
    case kStudioEntryRole:
      return QVariant::fromValue(static_cast<void*>(Rows[size_t(index.row())]));
  }
  return {};
}

QVariant TStudioListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole && section == ColSize) return int(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case ColName:
      return QCoreApplication::translate("TForm5", "Name");
    case ColSize:
      return QCoreApplication::translate("TForm5", "Size");
    case ColDate:
      return QCoreApplication::translate("TForm5", "Last modify date");
    case ColAttribs:
      return QCoreApplication::translate("TForm5", "Atribbs");
  }
  return {};
}

Qt::ItemFlags TStudioListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
  if (index.column() == ColName && OnRenamed) flags |= Qt::ItemIsEditable;
  return flags;
}

bool TStudioListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != ColName || size_t(index.row()) >= Rows.size() || !OnRenamed)
    return false;
  if (value.toString() == QString::fromStdString(Rows[size_t(index.row())]->Name)) return true;
  // The window shows the list again, in name order, when it takes the name.
  return OnRenamed(Rows[size_t(index.row())], value.toString());
}

QStringList TStudioListModel::mimeTypes() const { return {QString::fromLatin1(kStudioEntriesMime)}; }

QMimeData* TStudioListModel::mimeData(const QModelIndexList&) const {
  // The window reads what is dragged from the list's selection.
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kStudioEntriesMime), QByteArray());
  return data;
}

bool TStudioTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role == Qt::EditRole && OnEdited && !OnEdited(index, value.toString())) return false;
  return QStandardItemModel::setData(index, value, role);
}

}  // namespace zarn
