// What users of other archive tools expect of the main window: recent
// images, a filter over the names, columns shown and hidden from the
// header, sizes in KB/MB/GB, keys for the parent folder and the pop-up
// menu, and rows dragged out to the file manager.
#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSettings>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "app/ImageModels.h"
#include "app/TextConsts.h"
#include "app/reinit.h"
#include "app/ufrm_Main.h"
#include "ui_Tfrm_Main.h"
#include "xdfs/Extraction.h"

namespace zarn {

namespace {

constexpr int kRecentImages = 10;
const QString kRecentKey = QStringLiteral("Recent/Images");

// The keys of the list and the tree that Qt's views do not know.
class TBrowseKeys : public QObject {
 public:
  TBrowseKeys(QObject* parent, std::function<bool(QObject*, QKeyEvent*)> handle)
      : QObject(parent), Handle(std::move(handle)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    return event->type() == QEvent::KeyPress && Handle(watched, static_cast<QKeyEvent*>(event));
  }

 private:
  std::function<bool(QObject*, QKeyEvent*)> Handle;
};

// A drag's data: the rows are extracted only when a drop target first asks
// for them, which a drag that is given up never does.
class TDragData : public QMimeData {
 public:
  explicit TDragData(std::function<QList<QUrl>()> extract) : Extract(std::move(extract)) {}
  QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
  bool hasFormat(const QString& type) const override { return type == QLatin1String("text/uri-list"); }

 protected:
  QVariant retrieveData(const QString& type, QMetaType) const override {
    if (type != QLatin1String("text/uri-list")) return {};
    if (!Extracted) {
      Extracted = true;
      Urls = Extract();
    }
    QByteArray list;
    for (const QUrl& url : Urls) list += url.toEncoded() + "\r\n";
    return list;
  }

 private:
  std::function<QList<QUrl>()> Extract;
  mutable bool Extracted = false;
  mutable QList<QUrl> Urls;
};

// `text` shown in a menu as it is, "&" included.
QString MenuText(QString text) { return text.replace('&', QStringLiteral("&&")); }

}  // namespace

void Tfrm_Main::SetUpBrowsing() {
  FRecentMenu = new QMenu(this);
  FRecentMenu->setObjectName("RecentMenu");
  ui->Archivo1->insertMenu(ui->ExtraerSeleccion1, FRecentMenu);
  FRecentMenu->menuAction()->setObjectName("OpenRecent1");
  connect(FRecentMenu, &QMenu::aboutToShow, this, &Tfrm_Main::FillRecentMenu);

  // The filter sits above the list and shows on Ctrl+F.
  FFilterEdit = new QLineEdit;
  FFilterEdit->setObjectName("FilterEdit");
  FFilterEdit->setClearButtonEnabled(true);
  FFilterEdit->hide();
  auto* pane = new QWidget;
  pane->setObjectName("ListPane");
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  const int at = ui->Splitter1->indexOf(ui->ListView1);
  layout->addWidget(FFilterEdit);
  layout->addWidget(ui->ListView1);
  ui->Splitter1->insertWidget(at, pane);
  FFilterAction = new QAction(this);
  FFilterAction->setObjectName("FilterAction");
  FFilterAction->setShortcut(QKeySequence::Find);
  ui->Archivo1->insertAction(ui->ExtraerSeleccion1, FFilterAction);
  ui->Archivo1->insertSeparator(ui->ExtraerSeleccion1);
  connect(FFilterAction, &QAction::triggered, this, [this] {
    FFilterEdit->show();
    FFilterEdit->setFocus(Qt::ShortcutFocusReason);
    FFilterEdit->selectAll();
  });
  connect(FFilterEdit, &QLineEdit::textChanged, this, [this](const QString& text) { FListModel->SetFilter(text); });
  FFilterEdit->installEventFilter(new TBrowseKeys(FFilterEdit, [this](QObject*, QKeyEvent* key) {
    if (key->key() == Qt::Key_Escape) {
      FFilterEdit->clear();
      FFilterEdit->hide();
      ui->ListView1->setFocus();
      return true;
    }
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ui->ListView1->setFocus();
      if (!ui->ListView1->currentIndex().isValid() && FListModel->rowCount() > 0)
        ui->ListView1->setCurrentIndex(FListModel->index(0, 0));
      return true;
    }
    return false;
  }));
  setTabOrder(cLectores, ui->TreeView1);
  setTabOrder(ui->TreeView1, FFilterEdit);
  setTabOrder(FFilterEdit, ui->ListView1);

  QHeaderView* header = ui->ListView1->header();
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this,
          [this, header](const QPoint& at) { ColumnsMenu()->popup(header->mapToGlobal(at)); });

  auto* keys = new TBrowseKeys(this, [this](QObject* watched, QKeyEvent* key) {
    QAbstractItemView* view = watched == ui->TreeView1 ? static_cast<QAbstractItemView*>(ui->TreeView1)
                                                       : static_cast<QAbstractItemView*>(ui->ListView1);
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
      const QRect row = view->visualRect(view->currentIndex());
      const QPoint point = row.isValid() ? row.center() : QPoint(0, 0);
      QContextMenuEvent menu(QContextMenuEvent::Keyboard, point, view->viewport()->mapToGlobal(point));
      QCoreApplication::sendEvent(view->viewport(), &menu);
      return true;
    }
    if (watched == ui->ListView1 &&
        (key->key() == Qt::Key_Backspace || (key->key() == Qt::Key_Up && key->modifiers() == Qt::AltModifier))) {
      GoToParentFolder();
      return true;
    }
    return false;
  });
  ui->ListView1->installEventFilter(keys);
  ui->TreeView1->installEventFilter(keys);

  ui->ListView1->setDragEnabled(true);
  ui->ListView1->setDragDropMode(QAbstractItemView::DragOnly);
  ui->ListView1->setDefaultDropAction(Qt::CopyAction);
  FListModel->MakeDragData = [this](const QModelIndexList& indexes) -> QMimeData* {
    std::vector<size_t> entries;
    for (const QModelIndex& index : indexes)
      if (index.column() == 0) entries.push_back(FListModel->EntryIndex(index.row()));
    if (entries.empty()) return nullptr;
    return new TDragData([this, entries] { return ExtractForDrag(entries); });
  };
  RetranslateBrowsing();
}

void Tfrm_Main::RetranslateBrowsing() {
  FRecentMenu->setTitle(LoadResString(SOpenRecent));
  FFilterAction->setText(LoadResString(SFilterTitle));
  FFilterEdit->setPlaceholderText(LoadResString(SFilterPlaceholder));
  FillRecentMenu();
}

void Tfrm_Main::RestoreBrowsing() {
  QSettings settings = Settings();
  settings.beginGroup(QStringLiteral("MainWindow"));
  for (const QVariant& column : settings.value(QStringLiteral("HiddenColumns")).toList())
    if (column.toInt() > 0 && column.toInt() < TFolderListModel::ColumnCount)
      ui->ListView1->header()->setSectionHidden(column.toInt(), true);
  FListModel->SetReadableSizes(settings.value(QStringLiteral("ReadableSizes"), false).toBool());
}

void Tfrm_Main::SaveBrowsing() const {
  QSettings settings = Settings();
  settings.beginGroup(QStringLiteral("MainWindow"));
  QVariantList hidden;
  for (int column = 1; column < TFolderListModel::ColumnCount; ++column)
    if (ui->ListView1->header()->isSectionHidden(column)) hidden << column;
  settings.setValue(QStringLiteral("HiddenColumns"), hidden);
  settings.setValue(QStringLiteral("ReadableSizes"), FListModel->ReadableSizes());
}

QMenu* Tfrm_Main::ColumnsMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName("ColumnsMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QHeaderView* header = ui->ListView1->header();
  // The name stays: without it no row could be told from another.
  for (int column = 1; column < TFolderListModel::ColumnCount; ++column) {
    QAction* shown =
        menu->addAction(MenuText(FListModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
    shown->setCheckable(true);
    shown->setChecked(!header->isSectionHidden(column));
    connect(shown, &QAction::toggled, this, [this, header, column](bool on) {
      header->setSectionHidden(column, !on);
      if (on && header->sectionSize(column) < header->sectionSizeHint(column))
        header->resizeSection(column, header->sectionSizeHint(column));
      SaveBrowsing();
    });
  }
  menu->addSeparator();
  QAction* readable = menu->addAction(LoadResString(SReadableSizes));
  readable->setCheckable(true);
  readable->setChecked(FListModel->ReadableSizes());
  connect(readable, &QAction::toggled, this, [this](bool on) {
    FListModel->SetReadableSizes(on);
    SaveBrowsing();
  });
  return menu;
}

QStringList Tfrm_Main::RecentImages() const {
  QStringList images = Settings().value(kRecentKey).toStringList();
  images.removeAll(QString());
  return images.mid(0, kRecentImages);
}

void Tfrm_Main::RememberRecentImage(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList images = RecentImages();
  images.removeAll(absolute);
  images.prepend(absolute);
  Settings().setValue(kRecentKey, images.mid(0, kRecentImages));
}

void Tfrm_Main::FillRecentMenu() {
  FRecentMenu->clear();
  const QStringList images = RecentImages();
  for (int i = 0; i < images.size(); ++i) {
    const QString image = images[i];
    // The first nine have their digit as access key.
    const QString key = i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QString();
    QAction* open = FRecentMenu->addAction(key + MenuText(QFileInfo(image).fileName()));
    open->setToolTip(image);
    open->setStatusTip(image);
    open->setEnabled(!FEntriesHold.IsHeld());
    connect(open, &QAction::triggered, this, [this, image] { OpenImage(image); });
  }
  if (!images.isEmpty()) FRecentMenu->addSeparator();
  QAction* clear = FRecentMenu->addAction(LoadResString(SClearRecent));
  clear->setObjectName("ClearRecent");
  clear->setEnabled(!images.isEmpty());
  connect(clear, &QAction::triggered, this, [] { Settings().remove(kRecentKey); });
  FRecentMenu->setEnabled(!images.isEmpty());
}

void Tfrm_Main::GoToParentFolder() {
  const QModelIndex current = ui->TreeView1->currentIndex();
  const QModelIndex parent = current.parent();
  if (!parent.isValid()) return;
  const std::string left = FTreeModel->NameOf(FTreeModel->PositionOf(current));
  ui->TreeView1->setCurrentIndex(parent);
  // The folder just left is the row selected, as file managers do.
  for (int row = 0; row < FListModel->rowCount(); ++row) {
    const TImageEntry& entry = FListModel->EntryAt(row);
    if (entry.IsFolder() && HostName(entry) == left) {
      ui->ListView1->setCurrentIndex(FListModel->index(row, 0));
      break;
    }
  }
}

void Tfrm_Main::RemoveDragFolders() {
  for (const std::string& folder : FDragFolders) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  FDragFolders.clear();
}

}  // namespace zarn
