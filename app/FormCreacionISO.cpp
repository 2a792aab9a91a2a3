#include "app/FormCreacionISO.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardItem>
#include <QToolBar>
#include <QUrl>
#include <algorithm>

#include "app/ImageMaker.h"
#include "app/ProgresoCreacionISO.h"
#include "app/StudioModels.h"
#include "app/TextConsts.h"
#include "app/UserDialogs.h"
#include "app/WindowIcons.h"
#include "app/reinit.h"
#include "builder/zarnmakerv2.h"
#include "ui_TForm5.h"
#include "xdfs/HostFile.h"

namespace zarn {

namespace {

// The Id of a node's entry, kept apart from the pointer so that it can be
// read after the tree it came from has gone.
constexpr int kStudioIdRole = Qt::UserRole + 2;
constexpr size_t kListedPaths = 20;

PEntry EntryOf(const QModelIndex& index) { return static_cast<PEntry>(index.data(kStudioEntryRole).value<void*>()); }

}  // namespace

TForm5::TForm5(QWidget* owner) : QMainWindow(owner, Qt::Window), ui(std::make_unique<Ui::TForm5>()) {
  ui->setupUi(this);
  ui->Options1->menuAction()->setVisible(false);
  ui->MenuItemSave->setIcon(StudioImageList(sp_Save));
  ui->ToolButton3Action->setIcon(StudioImageList(sp_New));
  ui->ToolButton1Action->setIcon(StudioImageList(sp_Up));
  ui->Nuevacarpeta1->setIcon(StudioImageList(sp_NewFolder));
  NameButton(ui->ToolBar1, ui->ToolButton3Action, "ToolButton3");
  NameButton(ui->ToolBar1, ui->MenuItemSave, "ToolButton4");
  NameButton(ui->ToolBar1, ui->ToolButton1Action, "ToolButton1");
  NameButton(ui->ToolBar1, ui->Nuevacarpeta1, "ToolButton2");
  NameButton(ui->ToolBar1, ui->ToolButton6Action, "ToolButton6");

  FListModel = new TStudioListModel(this);
  FTreeModel = new TStudioTreeModel(this);
  FTreeModel->OnEdited = [this](const QModelIndex& node, const QString& text) {
    return TreeViewDirectoriosEdited(node, text);
  };
  ui->TreeViewDirectorios->setModel(FTreeModel);
  ui->ListviewFicheros->setModel(FListModel);
  ui->TreeViewDirectorios->viewport()->installEventFilter(this);
  ui->Splitter1->setStretchFactor(1, 1);
  ui->Splitter1->setSizes({185, width() - 185});
  QHeaderView* header = ui->ListviewFicheros->header();
  header->setSectionsMovable(false);
  header->setStretchLastSection(true);
  // The date column is as wide as a date and time of this locale.
  const int dateWidth =
      fontMetrics().horizontalAdvance(StudioDateText(46000.5 + 11.0 / 24 + 59.0 / 1440 + 59.0 / 86400)) + 16;
  const int widths[] = {150, 80, std::max(80, dateWidth), 80};
  for (int column = 0; column < TStudioListModel::ColumnCount; ++column) header->resizeSection(column, widths[column]);
  FitColumnTitles(header);

  FStatusText = new QLabel(ui->StatusBar1);
  FStatusText->setObjectName("StatusPanel0");
  FStatusEnd = new QLabel(ui->StatusBar1);
  FStatusEnd->setObjectName("StatusPanel2");
  FStatusEnd->setMinimumWidth(50);
  ui->StatusBar1->addWidget(FStatusText, 1);
  ui->StatusBar1->addPermanentWidget(FStatusEnd);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  PopupMenu1->addAction(ui->Aadirficheros1);
  PopupMenu1->addAction(ui->Aadircarpeta1);
  PopupMenu1->addAction(ui->Eliminar1);
  PopupMenu1->addAction(ui->Nuevacarpeta1);
  // The Delete key on the list.
  ui->ListviewFicheros->addAction(ui->Eliminar1);

  connect(ui->MenuItemSave, &QAction::triggered, this, &TForm5::MenuItemSaveClick);
  connect(ui->MenuItemExit, &QAction::triggered, this, &TForm5::MenuItemExitClick);
  connect(ui->ToolButton3Action, &QAction::triggered, this, &TForm5::ToolButton3Click);
  connect(ui->ToolButton1Action, &QAction::triggered, this, &TForm5::ToolButton1Click);
  connect(ui->Nuevacarpeta1, &QAction::triggered, this, &TForm5::Nuevacarpeta1Click);
  connect(ui->Aadirficheros1, &QAction::triggered, this, &TForm5::Aadirficheros1Click);
  connect(ui->Aadircarpeta1, &QAction::triggered, this, &TForm5::Aadircarpeta1Click);
  connect(ui->Eliminar1, &QAction::triggered, this, &TForm5::Eliminar1Click);
  // Clicks and keys alike make a node's folder current.
  connect(ui->TreeViewDirectorios->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TForm5::TreeViewDirectoriosClick);
  connect(ui->TreeViewDirectorios, &QAbstractItemView::clicked, this, &TForm5::TreeViewDirectoriosClick);
  connect(ui->ListviewFicheros, &QAbstractItemView::doubleClicked, this, &TForm5::ListviewFicherosDblClick);
  connect(ui->ListviewFicheros, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!Creating()) PopupMenu1->popup(ui->ListviewFicheros->viewport()->mapToGlobal(at));
  });

  SetUpComposing();
  // FormCreate
  Manager = std::make_unique<TFileManager>();
  FEtiqueta = LoadResString(SDefaultLabel);
  UpdateBackgrounds();
  resize(584, 360 + ui->MainMenu1->sizeHint().height());
}

TForm5::~TForm5() {
  // A job still running (the window is going with its owner) stops first:
  // it reads the tree.
  delete FJob;
  FJob = nullptr;
  // The views let go of the entries before the tree goes.
  FListModel->Clear();
  FTreeModel->clear();
}

void TForm5::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShown) return;
  FShown = true;
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  FormShow();
}

void TForm5::FormShow() {
  if (!ProgressBar1) {
    ProgressBar1 = new QProgressBar(ui->StatusBar1);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setFixedWidth(140);
    ProgressBar1->setMaximumHeight(ui->StatusBar1->fontMetrics().height() + 4);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ui->StatusBar1->insertPermanentWidget(1, ProgressBar1);
    FStopButton = new QPushButton(LoadResString(SStopButton), ui->StatusBar1);
    FStopButton->setObjectName("StopButton");
    FStopButton->hide();
    ui->StatusBar1->insertPermanentWidget(2, FStopButton);
    connect(FStopButton, &QPushButton::clicked, this, [this] {
      if (FJob) FJob->RequestStop();
    });
  }
  UpdateList();
  UpdateFolders();
}

void TForm5::UpdateBackgrounds() {
  // A light grey name cell; on a dark theme a shade as subtle from its own base.
  const QPalette palette = ui->ListviewFicheros->palette();
  const QColor base = palette.color(QPalette::Base);
  if (base.lightness() < 128) {
    const QColor text = palette.color(QPalette::Text);
    auto mix = [&](int a, int b) { return (a * 94 + b * 6) / 100; };
    FListModel->SetBackgrounds(
        QColor(mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue())), base);
  } else {
    FListModel->SetBackgrounds(QColor(247, 247, 247), QColor(Qt::white));
  }
}

void TForm5::UpdateList() {
  FListModel->SetList(Manager ? Manager->CurrentList : nullptr);
  ShowTotal();
}

void TForm5::AddFolderNodes(QStandardItem* node, const TListContents* list, const QIcon& icon) {
  std::vector<PEntry> folders;
  for (int i = 0; i < list->RealCount(); ++i)
    if (TFileManager::IsDirectory(list->GetEntry(i))) folders.push_back(list->GetEntry(i));
  std::sort(folders.begin(), folders.end(),
            [](const TEntry* a, const TEntry* b) { return StudioNameLess(a->Name, b->Name); });
  QList<QStandardItem*> children;
  children.reserve(qsizetype(folders.size()));
  for (PEntry entry : folders) {
    auto* child = new QStandardItem(icon, QString::fromStdString(entry->Name));
    child->setData(QVariant::fromValue(static_cast<void*>(entry)), kStudioEntryRole);
    child->setData(entry->Id, kStudioIdRole);
    FNodes[entry->Id] = child;
    if (entry->Contents) AddFolderNodes(child, entry->Contents, icon);
    children.push_back(child);
  }
  if (!children.isEmpty()) node->appendRows(children);
}

void TForm5::UpdateFolders() {
  QTreeView* tree = ui->TreeViewDirectorios;
  const QModelIndex selected = tree->currentIndex();
  const QVariant rememberedId = selected.isValid() ? selected.data(kStudioIdRole) : QVariant();
  tree->setUpdatesEnabled(false);
  FSelectingNode = true;
  FTreeModel->clear();
  FNodes.clear();
  auto* root = new QStandardItem(StudioImageList(sp_Label), FEtiqueta);
  root->setDragEnabled(false);
  if (Manager) AddFolderNodes(root, Manager->Root(), FolderNodeIcon());
  // Filled while detached, so the view hears of one row only.
  FTreeModel->appendRow(root);
  tree->expandAll();
  QStandardItem* reselect = rememberedId.isValid() ? NodeOf(rememberedId.toInt()) : nullptr;
  tree->setCurrentIndex((reselect ? reselect : root)->index());
  FSelectingNode = false;
  tree->setUpdatesEnabled(true);
}

QStandardItem* TForm5::NodeOf(int32_t id) const {
  const auto found = FNodes.find(id);
  return found == FNodes.end() ? nullptr : found->second;
}

void TForm5::SelectNode(const QModelIndex& node) {
  if (!node.isValid()) return;
  FSelectingNode = true;
  ui->TreeViewDirectorios->setCurrentIndex(node);
  ui->TreeViewDirectorios->scrollTo(node);
  FSelectingNode = false;
}

void TForm5::TreeViewDirectoriosClick() {
  if (FSelectingNode || Creating()) return;
  const QModelIndex node = ui->TreeViewDirectorios->currentIndex();
  if (!node.isValid()) return;
  const PEntry entry = EntryOf(node);
  TListContents* list = entry ? entry->Contents : Manager->Root();
  if (!list) return;
  // A click on the node already shown changes nothing.
  if (list == Manager->CurrentList && FListModel->rowCount() == list->RealCount()) return;
  Manager->Enter(list);
  UpdateList();
}

bool TForm5::TreeViewDirectoriosDragOver(const QObject* source) const {
  // Only the window's own views carry entries of this tree.
  return !Creating() && source && (source == ui->ListviewFicheros || source == ui->TreeViewDirectorios);
}

void TForm5::TreeViewDirectoriosDragDrop(const QObject* source, const QModelIndex& node) {
  if (!TreeViewDirectoriosDragOver(source) || !node.isValid()) return;
  const PEntry target = EntryOf(node);
  const PEntry destination = target ? target : Manager->Root()->Header();
  if (source == ui->ListviewFicheros) {
    std::vector<int> rows;
    for (const QModelIndex& index : ui->ListviewFicheros->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty()) return;
    if (rows.size() == 1) {
      if (!Manager->Move(FListModel->EntryAt(rows.front()), destination)) return;
    } else {
      std::vector<PEntry> entries;
      for (int row : rows) entries.push_back(FListModel->EntryAt(row));
      for (PEntry entry : entries) Manager->Move(entry, destination);
    }
  } else {
    const PEntry dragged = EntryOf(ui->TreeViewDirectorios->currentIndex());
    if (!dragged || !Manager->Move(dragged, destination)) return;
  }
  FComposed = true;
  UpdateList();
  UpdateFolders();
}

bool TForm5::TreeViewDirectoriosEdited(const QModelIndex& node, const QString& text) {
  const PEntry entry = EntryOf(node);
  if (!entry) {
    // The root node shows the label, which is no entry's name.
    FEtiqueta = text;
    return true;
  }
  return RenameEntry(entry, text);
}

bool TForm5::RenameEntry(PEntry entry, const QString& text) {
  const std::string name = text.toStdString();
  std::optional<TTextId> problem = EntryNameProblem(name);
  if (!problem && entry->PreviousLevel && entry->PreviousLevel->ExistsOther(name, entry)) problem = SNameInUse;
  if (problem || !Manager->Rename(entry, name)) {
    Dialogs().Message(LoadResString(SNameRefused).arg(text, LoadResString(problem ? *problem : SNameInUse)),
                      LoadResString(SCaptionZarn), TMessageIcon::Warning, this);
    return false;
  }
  FComposed = true;
  // The list may show the entry under its old name, or out of name order.
  if (entry->PreviousLevel == Manager->CurrentList)
    QMetaObject::invokeMethod(this, &TForm5::UpdateList, Qt::QueuedConnection);
  if (QStandardItem* node = NodeOf(entry->Id)) {
    const QSignalBlocker quiet(FTreeModel);
    node->setText(text);
  }
  return true;
}

void TForm5::ListviewFicherosDblClick() {
  if (Creating()) return;
  const QModelIndex current = ui->ListviewFicheros->currentIndex();
  if (!current.isValid()) return;
  const PEntry entry = FListModel->EntryAt(current.row());
  if (!TFileManager::IsDirectory(entry) || !Manager->Enter(entry->Id)) return;
  UpdateList();
  if (QStandardItem* node = NodeOf(entry->Id)) SelectNode(node->index());
}

void TForm5::ToolButton1Click() {
  Manager->Back();
  UpdateList();
  const QModelIndex node = ui->TreeViewDirectorios->currentIndex();
  if (node.parent().isValid()) SelectNode(node.parent());
}

void TForm5::ToolButton3Click() {
  // The views let go of the old tree's entries before it goes.
  FListModel->Clear();
  FTreeModel->clear();
  FNodes.clear();
  Manager = std::make_unique<TFileManager>();
  FEtiqueta = LoadResString(SDefaultLabel);
  FComposed = false;
  UpdateList();
  UpdateFolders();
}

void TForm5::AddHostPaths(const QStringList& paths) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString error;
  for (const QString& path : paths) {
    const std::string name = QFile::encodeName(path).toStdString();
    // Whichever does not apply does nothing.
    try {
      Manager->AddFile(name);
      Manager->AddFolder(name);
    } catch (const EHostFileError& e) {
      error = HostErrorText(e);
      break;
    }
  }
  QApplication::restoreOverrideCursor();
  FComposed = true;
  UpdateList();
  UpdateFolders();
  if (!error.isEmpty()) Dialogs().Message(error, LoadResString(SErrorCaption), TMessageIcon::Error, this);
  if (!Manager->Skipped.empty()) {
    Dialogs().Message(SkippedText(Manager->Skipped, Dialogs().ShowsLongLists() ? SIZE_MAX : kListedPaths),
                      LoadResString(SCaptionZarn), TMessageIcon::Warning, this);
    Manager->Skipped.clear();
  }
}

void TForm5::Aadirficheros1Click() {
  const QStringList files = Dialogs().OpenFileNames(this, ui->Aadirficheros1->text(), QString(), QString());
  if (!files.isEmpty()) AddHostPaths(files);
}

void TForm5::Aadircarpeta1Click() {
  const QString folder = Dialogs().PickFolder(this, LoadResString(SSelectAddFolder));
  if (!folder.isEmpty()) AddHostPaths({folder});
}

void TForm5::Eliminar1Click() {
  std::vector<int> rows;
  for (const QModelIndex& index : ui->ListviewFicheros->selectionModel()->selectedRows()) rows.push_back(index.row());
  if (rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> names;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) names.push_back(FListModel->EntryAt(*row)->Name);
  const QString question = names.size() == 1 ? LoadResString(SDeleteOneQuestion).arg(QString::fromStdString(names[0]))
                                             : LoadResString(SDeleteManyQuestion).arg(names.size());
  if (!Dialogs().Ask(this, question, LoadResString(SCaptionZarn))) return;
  FComposed = true;
  for (const std::string& name : names) Manager->DeleteFile(name);
  UpdateList();
  UpdateFolders();
}

void TForm5::Nuevacarpeta1Click() {
  QString name;
  if (!Dialogs().AskText(this, LoadResString(SNewFolderCaption), LoadResString(SNewFolderPrompt), name)) return;
  for (const QChar forbidden : QStringLiteral("*/:<>?\\|"))
    if (name.contains(forbidden)) return;
  Manager->AddNewFolder(name.toStdString());
  FComposed = true;
  UpdateList();
  UpdateFolders();
}

void TForm5::WMDropFiles(const QStringList& paths) {
  if (Creating() || paths.isEmpty()) return;
  AddHostPaths(paths);
}

void TForm5::MenuItemSaveClick() {
  if (Creating()) return;
  if (ProgressBar1) {
    // An empty range would make the bar a busy indicator.
    ProgressBar1->setRange(0, std::max(Manager->Count(), 1));
    ProgressBar1->setValue(0);
  }
  FJob = new TProgresoCreacionISO(*this);
  connect(FJob, &QThread::finished, this, &TForm5::CreationFinished);
  SetInputEnabled(false);
  if (FStopButton) {
    FStopButton->setText(LoadResString(SStopButton));
    FStopButton->show();
  }
  FJob->start();
}

QString TForm5::AskImageName() {
  // Named after the composition's label, which no slash may turn into a path.
  QString proposed = FEtiqueta.trimmed();
  proposed.replace(u'/', u'_');
  if (proposed.isEmpty() || proposed == QStringLiteral(".") || proposed == QStringLiteral("..")) proposed = "zarn";
  const QString name = Dialogs().SaveFileNameIn(this, LoadResString(SSaveNewImageTitle).arg(FEtiqueta),
                                                QStringLiteral("XBOX ISO (*.zarn)"), QStringLiteral("zarn"),
                                                QDir(QDir::homePath()).filePath(proposed + ".zarn"));
  if (!name.isEmpty()) FStatusText->setText(LoadResString(SStudioSaving).arg(name));
  return name;
}

void TForm5::ShowProgress(int steps) {
  if (ProgressBar1 && Creating()) ProgressBar1->setValue(std::min(steps, ProgressBar1->maximum()));
}

void TForm5::CreationFinished() {
  TProgresoCreacionISO* job = FJob;
  if (!job) return;
  FJob = nullptr;
  job->wait();
  Dialogs().EndQuestions(this);
  if (const std::optional<TActionOutcome>& outcome = job->Outcome()) {
    // What the image leaves out or took differently, as the terminal lists it.
    for (const TOutcomeList& list : OutcomeLists(*outcome))
      Dialogs().Message(ListText(list.Heading, list.Lines, 20), LoadResString(SCaptionZarn), TMessageIcon::Warning,
                        this);
    const QString problem = QString::fromStdString(outcome->Problem);
    switch (outcome->Kind) {
      case TOutcomeKind::Done:
      case TOutcomeKind::DoneWithDifferences:
        FComposed = false;
        Dialogs().Message(LoadResString(SEndOfImageCreation), LoadResString(SCaptionZarn), TMessageIcon::Information,
                          this);
        break;
      case TOutcomeKind::Stopped:
        Dialogs().Message(LoadResString(SImageNotWritten), LoadResString(SCaptionZarn), TMessageIcon::Information,
                          this);
        break;
      case TOutcomeKind::Refused:
        Dialogs().Message(problem, LoadResString(SCaptionZarn), TMessageIcon::Warning, this);
        break;
      case TOutcomeKind::Failed:
        Dialogs().Message(job->SourceFailed()
                              ? LoadResString(SProcessAborted) + "\n" + problem + "\n" + LoadResString(SImageNotWritten)
                              : problem,
                          LoadResString(SErrorCaption), TMessageIcon::Error, this);
        break;
    }
  }
  job->deleteLater();
  FStatusText->clear();
  if (FStopButton) FStopButton->hide();
  SetInputEnabled(true);
  if (ProgressBar1) ProgressBar1->setValue(0);
}

void TForm5::SetInputEnabled(bool enabled) {
  // The status bar stays live: it shows how to stop and the bar moving.
  ui->Panel1->setEnabled(enabled);
  ui->MainMenu1->setEnabled(enabled);
  ui->ToolBar1->setEnabled(enabled);
  for (QAction* action : findChildren<QAction*>()) {
    if (action != ui->ToolButton6Action && !action->isSeparator() && !action->menu()) action->setEnabled(enabled);
  }
  setAcceptDrops(enabled);
}

void TForm5::MenuItemExitClick() { close(); }

void TForm5::closeEvent(QCloseEvent* event) {
  if (Creating()) {
    // The window stays while the writer runs; asked, it stops the writer.
    AskToStop();
    event->ignore();
    return;
  }
  if (!MayDiscardComposition()) return event->ignore();
  QMainWindow::closeEvent(event);
}

void TForm5::AskToStop() {
  if (Dialogs().Ask(this, LoadResString(SStopSavingQuestion), LoadResString(SCaptionZarn)) && FJob) FJob->RequestStop();
}

void TForm5::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && Creating()) {
    AskToStop();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TForm5::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::LanguageChange:
      ui->retranslateUi(this);
      emit FListModel->headerDataChanged(Qt::Horizontal, 0, TStudioListModel::ColumnCount - 1);
      FitColumnTitles(ui->ListviewFicheros->header());
      ShowTotal();
      break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
      UpdateBackgrounds();
      break;
    default:
      break;
  }
  QMainWindow::changeEvent(event);
}

namespace {
QStringList LocalFiles(const QMimeData* data) {
  QStringList paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}
}  // namespace

void TForm5::dragEnterEvent(QDragEnterEvent* event) {
  if (!Creating() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm5::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  WMDropFiles(LocalFiles(event->mimeData()));
}

bool TForm5::eventFilter(QObject* watched, QEvent* event) {
  if (watched != ui->TreeViewDirectorios->viewport()) return QMainWindow::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const bool ours = TreeViewDirectoriosDragOver(drag->source());
      const bool desktop = !Creating() && !drag->source() && drag->mimeData()->hasUrls();
      if (ours && event->type() == QEvent::DragMove &&
          !ui->TreeViewDirectorios->indexAt(drag->position().toPoint()).isValid())
        drag->ignore();
      else if (ours || desktop)
        drag->acceptProposedAction();
      else
        drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // Copy as the answer: the view that started the drag must not remove
      // anything of its own once the drop is done.
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      if (TreeViewDirectoriosDragOver(drop->source()))
        TreeViewDirectoriosDragDrop(drop->source(), ui->TreeViewDirectorios->indexAt(drop->position().toPoint()));
      else if (!drop->source())
        WMDropFiles(LocalFiles(drop->mimeData()));
      return true;
    }
    default:
      return QMainWindow::eventFilter(watched, event);
  }
}

}  // namespace zarn
