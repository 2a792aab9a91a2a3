#include "app/ufrm_Main.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "app/FormCreacionISO.h"
#include "app/Grabacion.h"
#include "app/ImageModels.h"
#include "app/TextConsts.h"
#include "app/WindowIcons.h"
#include "app/reinit.h"
#include "app/ufrm_Language.h"
#include "drive/DriveMessages.h"
#include "ui_Tfrm_Main.h"
#include "xdfs/DiscReader.h"
#include "xdfs/ImageReader.h"

namespace zarn {

namespace {

// Swallows the tooltips of the widget it watches.
class TNoToolTip : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

}  // namespace

Tfrm_Main::Tfrm_Main(const std::vector<std::string>& args, std::unique_ptr<TCDROM> cdrom, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Tfrm_Main>()) {
  ui->setupUi(this);

  ui->Open1->setIcon(ImageList2(tp_Open));
  ui->ToolButton4Action->setIcon(ImageList2(tp_ReadDisc));
  ui->ToolButton2Action->setIcon(ImageList2(tp_ExtractSelected));
  ui->ToolButton1Action->setIcon(ImageList2(tp_ExtractAll));
  ui->ToolButton9Action->setIcon(ImageList2(tp_Replace));
  ui->Crea1->setIcon(ImageList2(tp_MakeImage));
  ui->ToolButton10Action->setIcon(ImageList2(tp_FileList));
  ui->ToolButton13Action->setIcon(StudioCommandIcon());
  ui->GrabarISO1->setIcon(ImageList2(tp_BurnImage));
  cLectores = new QComboBox(ui->ToolBar3);
  cLectores->setObjectName("cLectores");
  cLectores->setEditable(false);
  cLectores->setMinimumWidth(254);
  cLectores->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  ui->ToolBar3->insertWidget(ui->ToolButton4Action, cLectores);
  NameButton(ui->ToolBar3, ui->Open1, "ToolButton5");
  NameButton(ui->ToolBar3, ui->ToolButton4Action, "ToolButton4");
  NameButton(ui->ToolBar2, ui->ToolButton2Action, "ToolButton2");
  NameButton(ui->ToolBar2, ui->ToolButton1Action, "ToolButton1");
  NameButton(ui->ToolBar2, ui->ToolButton13Action, "ToolButton13");
  // The studio's button has no tooltip.
  if (QWidget* studio = ui->ToolBar2->widgetForAction(ui->ToolButton13Action))
    studio->installEventFilter(new TNoToolTip(studio));
  NameButton(ui->ToolBar2, ui->GrabarISO1, "ToolButton7");

  // "Replace file" and its tool button follow the selection; they are
  // placed in the pop-up and the tool row with their command.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  PopupMenu1->addAction(ui->ExtraerFichero1);
  PopupMenu1->addAction(ui->Introducirfichero1);
  PopupMenu1->addAction(ui->ExtraerFicheroyEjecutar1);
  PopupMenu1->setDefaultAction(ui->ExtraerFichero1);
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  PopupMenu2->addAction(ui->Extraercarpeta1);

  FTreeModel = new TFolderTreeModel(this);
  FListModel = new TFolderListModel(this);
  ui->TreeView1->setModel(FTreeModel);
  ui->ListView1->setModel(FListModel);
  ui->Splitter1->setStretchFactor(1, 1);
  ui->Splitter1->setSizes({177, width() - 177});
  QHeaderView* header = ui->ListView1->header();
  header->setStretchLastSection(true);
  header->setSectionsMovable(false);
  const int widths[] = {190, 75, 80, 55};
  for (int column = 0; column < 4; ++column) header->resizeSection(column, widths[column]);
  FitColumnTitles(header);
  // Stored order until a header is clicked.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  header->setSortIndicatorShown(true);
  ui->ListView1->setSortingEnabled(true);
  ui->ListView1->installEventFilter(this);

  const int panelWidths[] = {90, 110, 150, 100, 50};
  for (int i : {0, 1, 2, 4}) {
    FPanels[i] = new QLabel(ui->StatusBar1);
    FPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    FPanels[i]->setMinimumWidth(panelWidths[i]);
    ui->StatusBar1->addWidget(FPanels[i], i == 4 ? 1 : 0);
  }
  FTitlePanel = new QLabel(ui->StatusBar1);
  FTitlePanel->setObjectName(QStringLiteral("StatusTitle"));
  ui->StatusBar1->addPermanentWidget(FTitlePanel);

  connect(ui->Open1, &QAction::triggered, this, &Tfrm_Main::ToolButton5Click);
  connect(ui->Salir1, &QAction::triggered, this, &Tfrm_Main::Salir1Click);
  connect(ui->ToolButton4Action, &QAction::triggered, this, &Tfrm_Main::ToolButton4Click);
  connect(ui->ToolButton2Action, &QAction::triggered, this, &Tfrm_Main::ToolButton2Click);
  connect(ui->ExtraerSeleccion1, &QAction::triggered, this, &Tfrm_Main::ToolButton2Click);
  connect(ui->ExtraerTodo1, &QAction::triggered, this, &Tfrm_Main::ToolButton1Click);
  connect(ui->ExtraerFichero1, &QAction::triggered, this, &Tfrm_Main::ToolButton2Click);
  connect(ui->ToolButton1Action, &QAction::triggered, this, &Tfrm_Main::ToolButton1Click);
  connect(ui->Extraercarpeta1, &QAction::triggered, this, &Tfrm_Main::Extraercarpeta1Click);
  connect(ui->ExtraerFicheroyEjecutar1, &QAction::triggered, this, &Tfrm_Main::ExtraerFicheroyEjecutar1Click);
  connect(ui->Introducirfichero1, &QAction::triggered, this, &Tfrm_Main::Introducirfichero1Click);
  connect(ui->ToolButton9Action, &QAction::triggered, this, &Tfrm_Main::Introducirfichero1Click);
  connect(ui->XBEDevKitRetail1, &QAction::triggered, this, &Tfrm_Main::XBEDevKitRetail1Click);
  connect(ui->ToolButton10Action, &QAction::triggered, this, &Tfrm_Main::ToolButton10Click);
  connect(ui->AadirsoporteISO96601, &QAction::triggered, this, &Tfrm_Main::AadirsoporteISO96601Click);
  connect(ui->Crea1, &QAction::triggered, this, &Tfrm_Main::Crea1Click);
  connect(ui->Opciones1, &QAction::triggered, this, &Tfrm_Main::Opciones1Click);
  connect(ui->ToolButton13Action, &QAction::triggered, this, &Tfrm_Main::ToolButton13Click);
  connect(ui->ExtensionesShell1, &QAction::triggered, this, &Tfrm_Main::ExtensionesShell1Click);
  connect(ui->Sitiooficial1, &QAction::triggered, this, &Tfrm_Main::Sitiooficial1Click);
  connect(ui->AcercadeZarn2, &QAction::triggered, this, &Tfrm_Main::AcercadeZarn2Click);
  connect(ui->RewriteCompact1, &QAction::triggered, this, &Tfrm_Main::RewriteCompact1Click);
  connect(ui->Convert1, &QAction::triggered, this, &Tfrm_Main::Convert1Click);
  connect(ui->Properties1, &QAction::triggered, this, &Tfrm_Main::Properties1Click);
  connect(ui->GrabarISO1, &QAction::triggered, this, &Tfrm_Main::GrabarISO1Click);
  // The list follows the tree's current node, whether clicked or reached by keys.
  connect(ui->TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this, &Tfrm_Main::TreeView1Click);
  connect(ui->TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex node = ui->TreeView1->indexAt(at);
    if (node.isValid()) ui->TreeView1->setCurrentIndex(node);
    PopupMenu2->popup(ui->TreeView1->viewport()->mapToGlobal(at));
  });
  connect(ui->ListView1, &QAbstractItemView::doubleClicked, this, &Tfrm_Main::ListView1DblClick);
  connect(ui->ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this, &Tfrm_Main::ListView1Change);
  connect(FListModel, &QAbstractItemModel::modelReset, this, &Tfrm_Main::ListView1Change);
  connect(ui->ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenu1Popup();
    PopupMenu1->popup(ui->ListView1->viewport()->mapToGlobal(at));
  });
  FEntriesHold.OnChange = [this](bool held) {
    if (!held) {
      FStop.Reset();
      FClosing = false;
      if (FStopButton) FStopButton->hide();
    }
    UpdateCommands();
  };

  SetUpBrowsing();
  ui->Splitter1->setStretchFactor(1, 1);
  RestoreLayout();
  RestoreBrowsing();
  FormCreate(args, std::move(cdrom));
  UpdateCommands();
}

Tfrm_Main::~Tfrm_Main() {
  ForgetViewedCopies(false);
  RemoveDragFolders();
  // A studio still open goes with the window, which no longer follows it.
  if (Form5) disconnect(Form5, nullptr, this, nullptr);
  // The views and their selections are deleted after LoadedImage: what
  // they signal then must not reach the window's handlers.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
}

void Tfrm_Main::FormCreate(const std::vector<std::string>& args, std::unique_ptr<TCDROM> cdrom) {
  // Drive boxes (sense texts, read errors) have no owner window.
  InstallDriveMessageHook();
  Guarded([&] { SetUpDrives(std::move(cdrom)); });
  // An "-o" in the last position is not examined. The images open once
  // the window is on screen, so that a failure shows over it.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i].compare(0, 2, "-o") == 0) FOpenOnShow << QFile::decodeName(QByteArray::fromStdString(args[i + 1]));
}

void Tfrm_Main::SetUpDrives(std::unique_ptr<TCDROM> cdrom) {
  FCDROM = cdrom ? std::move(cdrom) : std::make_unique<TCDROM>();
  if (!FCDROM->ASPISupport()) {
    Dialogs().Message(LoadResString(SNoPassThrough), QString(), TMessageIcon::Warning, this);
    return;
  }
  UseProgramTimeOuts(*FCDROM);
  // A drive the user may not open is named once; the others are still listed.
  if (!FCDROM->OpenFailures().empty()) {
    QString text = LoadResString(SDrivesNotOpened);
    for (const std::string& failure : FCDROM->OpenFailures()) text += "\n  " + QString::fromStdString(failure);
    Dialogs().Message(text, LoadResString(SMessageCaption), TMessageIcon::Warning, this);
  }
  FDevices = ListDrives(*FCDROM);
  FillDriveCombo();
}

void Tfrm_Main::FillDriveCombo() {
  for (const TDevice& device : FDevices) cLectores->addItem(QString::fromStdString(device.Name));
  if (!FDevices.empty()) cLectores->setCurrentIndex(0);
}

std::optional<TDeviceAddress> Tfrm_Main::SelectedDrive() const {
  const int item = cLectores->currentIndex();
  if (item < 0 || size_t(item) >= FDevices.size()) return std::nullopt;
  const TDevice& device = FDevices[size_t(item)];
  return TDeviceAddress{device.HA, device.SCSI, device.LUN};
}

bool Tfrm_Main::BrowseForFolder(const QString& title, QString& path, const char* dialog) {
  path.clear();
  QString chosen = Dialogs().PickFolderIn(this, title, DialogFolder(dialog));
  if (chosen.isEmpty()) return false;
  RememberDialogFolder(dialog, chosen);
  // A root such as "/" already ends in its separator.
  if (!chosen.endsWith(u'/')) chosen += u'/';
  path = chosen;
  return true;
}

void Tfrm_Main::OpenImage(const QString& path) {
  if (FEntriesHold.IsHeld()) return;
  Guarded([&] {
    const std::string name = QFile::encodeName(path).toStdString();
    if (!LoadImageTree(name, LoadedImage)) {
      Tell(SNotAnImage, EscapedText(path), TMessageIcon::Warning);
      return;
    }
    LoadedImage.ImagePath = name;
    LoadedImage.SourceKind = sk_ImageFile;
    FShownIdentity = IdentityOf(name);
    RememberRecentImage(path);
    ShowLoadedTree(QFileInfo(path).completeBaseName(), ImageList1(lp_DiskDrive));
    // As --list says it: the tree shows these folders empty.
    const auto unreadable = UnreadableFolderPaths(LoadedImage);
    if (!unreadable.empty())
      Dialogs().Message(ListText(SUnreadableImageFolders, PathLines(unreadable), 20), LoadResString(SMessageCaption),
                        TMessageIcon::Warning, this);
  });
}

bool Tfrm_Main::ReloadShownImage() {
  const std::string path = LoadedImage.ImagePath;
  FShownIdentity = IdentityOf(path);
  bool loaded = false;
  try {
    loaded = LoadImageTree(path, LoadedImage);
  } catch (...) {
    ShowNothing();
    throw;
  }
  if (!loaded) {
    ShowNothing();
    return false;
  }
  ShowLoadedTree(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).completeBaseName(),
                 ImageList1(lp_DiskDrive));
  return true;
}

void Tfrm_Main::FollowShownImage() {
  if (!LoadedImage.EntriesCreated || LoadedImage.SourceKind != sk_ImageFile ||
      IdentityOf(LoadedImage.ImagePath) == FShownIdentity)
    return;
  Guarded([&] {
    if (!ReloadShownImage()) Tell(SNotAnImage, EscapedText(LoadedImage.ImagePath), TMessageIcon::Warning);
  });
}

void Tfrm_Main::ShowNothing() {
  LoadedImage.Entries.clear();
  LoadedImage.EntriesCreated = false;
  LoadedImage.FileCount = LoadedImage.FolderCount = 0;
  LoadedImage.TotalSize = 0;
  FListModel->SetImage(LoadedImage);
  FTreeModel->Clear();
  for (QLabel* panel : FPanels)
    if (panel) panel->clear();
  FShownInfo.reset();
  if (FTitlePanel) FTitlePanel->clear();
  UpdateCommands();
}

void Tfrm_Main::ShowLoadedTree(const QString& rootText, const QIcon& rootIcon) {
  FListModel->SetImage(LoadedImage);
  ui->TreeView1->setUpdatesEnabled(false);
  FTreeModel->Rebuild(LoadedImage, rootText, rootIcon);
  ui->TreeView1->expandAll();
  FSelectingNode = true;
  ui->TreeView1->setCurrentIndex(FTreeModel->NodeAt(0));
  FSelectingNode = false;
  ui->TreeView1->setUpdatesEnabled(true);
  ShowFolderContents(0);
  ShowStatusPanels();
  ShowImageTitle();
  UpdateCommands();
}

void Tfrm_Main::ShowStatusPanels() {
  if (!LoadedImage.EntriesCreated) return;
  FPanels[0]->setText(QStringLiteral("%1: %2").arg(LoadResString(SFiles)).arg(LoadedImage.FileCount));
  FPanels[1]->setText(QStringLiteral("%1: %2").arg(LoadResString(SFolders)).arg(LoadedImage.FolderCount));
  FPanels[2]->setText(
      QStringLiteral("%1: %2 KB").arg(LoadResString(SIsoSize)).arg(qlonglong(LoadedImage.TotalSize / 1024)));
}

void Tfrm_Main::ShowFolderContents(int32_t folder) {
  FListModel->ShowFolder(folder);
  ui->ListView1->scrollToTop();
}

void Tfrm_Main::TreeView1Click() {
  if (FSelectingNode) return;
  const int32_t position = FTreeModel->PositionOf(ui->TreeView1->currentIndex());
  if (position < 0) return;
  ShowFolderContents(position == 0 ? 0 : FTreeModel->FolderOf(position));
}

std::vector<int> Tfrm_Main::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : ui->ListView1->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void Tfrm_Main::ListView1DblClick() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const TImageEntry& entry = FListModel->EntryAt(rows.front());
  if (!entry.IsFolder()) {
    ToolButton2Click();
    return;
  }
  // Empty folders all share the node number -1, so the name must match too.
  const int32_t node = entry.NodeId;
  const std::string name = HostName(entry);
  int32_t match = -1;
  for (int32_t p = 1; p < FTreeModel->NodeCount(); ++p)
    if (FTreeModel->FolderOf(p) == node && FTreeModel->NameOf(p) == name) match = p;
  if (match > 0) {
    FSelectingNode = true;
    ui->TreeView1->setCurrentIndex(FTreeModel->NodeAt(match));
    FSelectingNode = false;
    ui->TreeView1->scrollTo(FTreeModel->NodeAt(match));
  }
  ShowFolderContents(node);
}

void Tfrm_Main::ListView1Change() { UpdateCommands(); }

// While an extraction or the file list walks the entries, nothing that
// walks or replaces them may start.
void Tfrm_Main::UpdateCommands() {
  const bool idle = !FEntriesHold.IsHeld();
  const bool open = LoadedImage.EntriesCreated && !LoadedImage.Entries.empty();
  const size_t selected = SelectedRows().size();
  for (QAction* action :
       {ui->Open1, ui->ToolButton4Action, ui->Crea1, ui->ToolButton13Action, ui->AadirsoporteISO96601})
    action->setEnabled(idle);
  ui->ToolButton2Action->setEnabled(idle && selected >= 1);
  ui->ExtraerSeleccion1->setEnabled(idle && selected >= 1);
  ui->ToolButton9Action->setEnabled(idle && selected == 1);
  for (QAction* action : {ui->ToolButton1Action, ui->ExtraerTodo1, ui->Extraercarpeta1, ui->ToolButton10Action})
    action->setEnabled(idle && open);
  // Only an image file can be rewritten.
  ui->RewriteCompact1->setEnabled(idle && open && LoadedImage.SourceKind == sk_ImageFile);
  ui->Convert1->setEnabled(idle && open && LoadedImage.SourceKind == sk_ImageFile);
  ui->Properties1->setEnabled(FShownInfo.has_value());
}

void Tfrm_Main::PopupMenu1Popup() {
  const std::vector<int> rows = SelectedRows();
  const bool idle = !FEntriesHold.IsHeld();
  const bool fileRow = !rows.empty() && !FListModel->EntryAt(rows.front()).IsFolder();
  const bool oneFile = idle && fileRow && rows.size() == 1;
  ui->ExtraerFichero1->setEnabled(idle && !rows.empty());
  ui->ExtraerFicheroyEjecutar1->setEnabled(oneFile);
  ui->Introducirfichero1->setEnabled(oneFile && LoadedImage.SourceKind == sk_ImageFile);
}

void Tfrm_Main::ShowStatus(const QString& text) { FPanels[4]->setText(text); }

QString Tfrm_Main::ShownImageName() const {
  if (LoadedImage.SourceKind == sk_Disc) return QStringLiteral("XDVD");
  return QFileInfo(QFile::decodeName(QByteArray::fromStdString(LoadedImage.ImagePath))).completeBaseName();
}

QString Tfrm_Main::DialogFolder(const char* dialog) const {
  const QString folder = Settings().value(QStringLiteral("Folders/") + QLatin1String(dialog)).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// `chosen`: a folder, or a file whose folder is meant.
void Tfrm_Main::RememberDialogFolder(const char* dialog, const QString& chosen) {
  if (chosen.isEmpty()) return;
  const QFileInfo info(chosen);
  Settings().setValue(QStringLiteral("Folders/") + QLatin1String(dialog),
                      QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
}

void Tfrm_Main::RestoreLayout() {
  QSettings settings = Settings();
  settings.beginGroup(QStringLiteral("MainWindow"));
  if (settings.contains(QStringLiteral("Geometry"))) {
    restoreGeometry(settings.value(QStringLiteral("Geometry")).toByteArray());
    FShown = true;  // placed where it was, not centred
  } else {
    resize(FirstStartSize());
  }
  ui->Splitter1->restoreState(settings.value(QStringLiteral("Splitter")).toByteArray());
  QHeaderView* header = ui->ListView1->header();
  const QVariantList widths = settings.value(QStringLiteral("Columns")).toList();
  for (int column = 0; column < widths.size() && column < header->count() - 1; ++column)
    if (widths[column].toInt() > 0) header->resizeSection(column, widths[column].toInt());
}

// Wide enough for every column beside the tree, within the screen.
QSize Tfrm_Main::FirstStartSize() const {
  const QHeaderView* header = ui->ListView1->header();
  int columns = 0;
  for (int column = 0; column < header->count(); ++column)
    columns += std::max(header->sectionSize(column), header->sectionSizeHint(column));
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QSize wanted(std::max(900, 177 + columns + scrollBar + 48), 600);
  if (const QScreen* shown = screen()) wanted = wanted.boundedTo(shown->availableGeometry().size() * 0.95);
  return wanted;
}

void Tfrm_Main::SaveLayout() const {
  QSettings settings = Settings();
  settings.beginGroup(QStringLiteral("MainWindow"));
  settings.setValue(QStringLiteral("Geometry"), saveGeometry());
  settings.setValue(QStringLiteral("Splitter"), ui->Splitter1->saveState());
  QVariantList widths;
  const QHeaderView* header = ui->ListView1->header();
  for (int column = 0; column < header->count() - 1; ++column) widths << header->sectionSize(column);
  settings.setValue(QStringLiteral("Columns"), widths);
}

void Tfrm_Main::ToolButton5Click() {
  if (FEntriesHold.IsHeld()) return;
  const QString path =
      Dialogs().OpenFileName(this, LoadResString(SOpenImageTitle),
                             QStringLiteral("ISO XBOX (*.iso *.zarn *.bin *.cso *.cci)"), DialogFolder("OpenDialog1"));
  RememberDialogFolder("OpenDialog1", path);
  if (!path.isEmpty()) OpenImage(path);
}

void Tfrm_Main::ToolButton4Click() {
  if (!FCDROM || !FCDROM->ASPISupport() || FEntriesHold.IsHeld()) return;
  const std::optional<TDeviceAddress> drive = SelectedDrive();
  if (!drive) {
    Tell(SNoDrive);
    return;
  }
  Guarded([&] {
    TCDROMSectorReader reader(*FCDROM, *drive);
    // Only a disc that was read becomes the source: after a failure the
    // window still shows, and extracts from, what was open before.
    if (!OpenDisc(reader, LoadedImage)) {
      // A drive that refused the reads is not shown as holding a foreign disc without saying so.
      QString text = LoadResString(SNotXboxDisc);
      if (!reader.LastRefusal().empty()) text += "\n" + QString::fromStdString(reader.LastRefusal());
      Dialogs().Message(text, LoadResString(SMessageCaption), TMessageIcon::Information, this);
      return;
    }
    LoadedImage.SourceKind = sk_Disc;
    FDiscDrive = drive;
    ShowLoadedTree(QStringLiteral("XDVD"), ImageList1(lp_OpticalDisc));
  });
}

void Tfrm_Main::GrabarISO1Click() {
  // No owner; made, shown and destroyed here, so every opening starts afresh.
  TForm4 form(MakeBurnDriveComponent ? MakeBurnDriveComponent() : nullptr);
  form.exec();
}

void Tfrm_Main::Salir1Click() { close(); }

void Tfrm_Main::Opciones1Click() {
  if (frmLanguage) frmLanguage->exec();
}

void Tfrm_Main::Tell(TTextId text, TMessageIcon icon) {
  Dialogs().Message(LoadResString(text), LoadResString(SMessageCaption), icon, this);
}

void Tfrm_Main::Tell(TTextId text, const QString& about, TMessageIcon icon) {
  Dialogs().Message(LoadResString(text) + "\n" + about, LoadResString(SMessageCaption), icon, this);
}

void Tfrm_Main::ShowError(const QString& text) {
  Dialogs().Message(text, LoadResString(SErrorCaption), TMessageIcon::Error, this);
}

void Tfrm_Main::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  ProgressBar1();
  if (!FShown) {
    FShown = true;
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  }
  if (!FOpenOnShow.isEmpty()) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          const QStringList images = std::exchange(FOpenOnShow, {});
          for (const QString& image : images) OpenImage(image);
        },
        Qt::QueuedConnection);
  }
}

void Tfrm_Main::closeEvent(QCloseEvent* event) {
  // An extraction that is running stops after its current piece.
  if (FEntriesHold.IsHeld()) {
    FClosing = true;
    FStop.Request();
  }
  SaveLayout();
  if (!FEntriesHold.IsHeld()) ForgetViewedCopies(true);
  QMainWindow::closeEvent(event);
}

void Tfrm_Main::keyPressEvent(QKeyEvent* event) {
  // Escape asks, as closing the studio while it saves does.
  if (event->key() == Qt::Key_Escape && FStopButton && FStopButton->isVisible() && !FStop.Requested()) {
    if (Dialogs().Ask(this, LoadResString(SStopExtractionQuestion), LoadResString(SMessageCaption))) FStop.Request();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void Tfrm_Main::ForgetViewedCopies(bool tell) {
  if (FViewFolder.empty()) return;
  const std::vector<std::string> kept = FViewedCopies.RemoveUnchanged(FViewFolder);
  FViewFolder.clear();
  if (tell && !kept.empty())
    Dialogs().Message(ListText(SViewedCopiesKept, PathLines(kept), 20), LoadResString(SMessageCaption),
                      TMessageIcon::Information, this);
}

bool Tfrm_Main::eventFilter(QObject* watched, QEvent* event) {
  // Return on a row does what a double click does.
  if (watched == ui->ListView1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ListView1DblClick();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void Tfrm_Main::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    RetranslateBrowsing();
    ShowStatusPanels();
    emit FListModel->headerDataChanged(Qt::Horizontal, 0, TFolderListModel::ColumnCount - 1);
    FitColumnTitles(ui->ListView1->header());
  }
  QMainWindow::changeEvent(event);
}

namespace {

// The first dropped file when it is an image by its name; empty otherwise.
QString DroppedImage(const QMimeData* data) {
  const QList<QUrl> urls = data->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) return {};
  const QString path = urls.front().toLocalFile();
  const QString extension = QFileInfo(path).suffix().toLower();
  return extension == "iso" || extension == "zarn" || extension == "bin" || extension == "cso" || extension == "cci"
             ? path
             : QString();
}

// Dropped images are read, never moved: the source keeps its file.
template <class TEvent>
bool AcceptAsCopy(TEvent* event) {
  // Rows dragged from the window's own list would be extracted just to be looked at.
  if (event->source() || DroppedImage(event->mimeData()).isEmpty() || !(event->possibleActions() & Qt::CopyAction)) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

void Tfrm_Main::dragEnterEvent(QDragEnterEvent* event) { AcceptAsCopy(event); }

void Tfrm_Main::dragMoveEvent(QDragMoveEvent* event) { AcceptAsCopy(event); }

void Tfrm_Main::dropEvent(QDropEvent* event) {
  // Only the first file counts; other kinds of files are ignored silently.
  if (AcceptAsCopy(event)) OpenImage(DroppedImage(event->mimeData()));
}

}  // namespace zarn
