// The main window "Zarn - Vorm Edition": the folder tree and the file list
// of the image or disc that is open, the drive list, and the commands that
// open, read and extract. The extraction commands live in
// ExtractionCommands.cpp.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/EntriesHold.h"
#include "app/ShownImage.h"
#include "app/TextConsts.h"
#include "app/UserDialogs.h"
#include "app/ViewedCopies.h"
#include "drive/DiscSource.h"
#include "xdfs/HostFile.h"
#include "xdfs/ImageInfo.h"
#include "xdfs/ImageReader.h"
#include "xdfs/StopToken.h"
#include "xdfs/TextIds.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace Ui {
class Tfrm_Main;
}

namespace zarn {

class TForm5;
class TfrmLanguage;

class TFolderListModel;
class TFolderTreeModel;
class TVolumeSource;
struct TExtractReport;

class Tfrm_Main : public QMainWindow {
  Q_OBJECT

 public:
  // `args`: the command line with the program path first, for "-o".
  // `cdrom`: the drive component; the machine's drives when none is given.
  explicit Tfrm_Main(const std::vector<std::string>& args = {}, std::unique_ptr<TCDROM> cdrom = {},
                     QWidget* parent = nullptr);
  ~Tfrm_Main() override;

  // Loads an image file and shows it; a file that is no image leaves the
  // window, LoadedImage's entries and ImagePath as they were.
  void OpenImage(const QString& path);
  // The drive selected in the drive list; none when the list is empty.
  std::optional<TDeviceAddress> SelectedDrive() const;
  // The folder the user picks, ending in "/"; false when cancelled.
  // `dialog` names the picker whose last folder it starts in.
  bool BrowseForFolder(const QString& title, QString& path, const char* dialog = "BrowseForFolder");
  // Fills the list with the entries of folder `folder` (0: the root).
  void ShowFolderContents(int32_t folder);
  const std::vector<TDevice>& Devices() const { return FDevices; }
  // Held while an extraction walks the entries; later commands hold it too.
  TEntriesHold& EntriesHold() { return FEntriesHold; }

  // The commands, named after the components that run them.
  void ToolButton5Click();  // "Open"
  void ToolButton4Click();  // "Read XDVD"
  void ToolButton2Click();  // extract the selected rows
  void ToolButton1Click();  // extract everything
  // The tree the window shows, of an image file or a disc.
  TLoadedImage LoadedImage;
  // The studio while it is open; empty otherwise.
  QPointer<TForm5> Form5;
  // The language dialog, made once at start-up.
  QPointer<TfrmLanguage> frmLanguage;
  // How the last extraction ended, as it was presented.
  const TActionOutcome& LastExtraction() const { return FLastExtraction; }
  void Extraercarpeta1Click();
  void ExtraerFicheroyEjecutar1Click();
  void Salir1Click();
  // The tools (ToolCommands.cpp).
  void Introducirfichero1Click();  // "Replace file"
  void XBEDevKitRetail1Click();
  void ToolButton10Click();  // the file list
  void AadirsoporteISO96601Click();
  void Crea1Click();         // "Make ISO File"
  void Opciones1Click();     // "Language"
  void ToolButton13Click();  // "Zarn Studio"
  // The desktop and the credits (DesktopCommands.cpp).
  void ExtensionesShell1Click();  // "Shell Extensions"
  void Sitiooficial1Click();      // "Site"
  void AcercadeZarn2Click();      // "About Zarn"
  void RewriteCompact1Click();    // "Rewrite as Compact Image..."
  void Convert1Click();           // "Convert...": the shown image in another form
  void Properties1Click();        // "Properties...": title and form of the shown image
  void GrabarISO1Click();         // "Save ISO": the disc writing window
  // Makes the drive component of each disc writing window (tests give
  // their own drives); the machine's drives when empty.
  std::function<std::unique_ptr<TCDROM>()> MakeBurnDriveComponent;
  void ListView1DblClick();
  // Enables the list pop-up's items for the selection, before it opens.
  void PopupMenu1Popup();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate(const std::vector<std::string>& args, std::unique_ptr<TCDROM> cdrom);
  void SetUpDrives(std::unique_ptr<TCDROM> cdrom);
  void FillDriveCombo();
  // Steps 3 to 6 of an open: the tree, the list and the status panels.
  void ShowLoadedTree(const QString& rootText, const QIcon& rootIcon);
  void ShowStatusPanels();
  void TreeView1Click();
  void ListView1Change();
  // Enables exactly the commands that can act now.
  void UpdateCommands();
  // What the last command did, in the status bar.
  void ShowStatus(const QString& text);
  // The shown image's name without its folder and extension ("XDVD" for a disc).
  QString ShownImageName() const;
  // The folder a dialog starts in: where it was last used, else home.
  QString DialogFolder(const char* dialog) const;
  void RememberDialogFolder(const char* dialog, const QString& chosen);
  void RestoreLayout();
  void SaveLayout() const;
  QSize FirstStartSize() const;
  // The selected rows of the list, in list order.
  std::vector<int> SelectedRows() const;
  // Runs a command; host, drive and other errors end it in an "Error" box.
  template <class F>
  void Guarded(F&& command);
  void Tell(TTextId text, TMessageIcon icon = TMessageIcon::Information);
  // The text, then what it is about on a line of its own.
  void Tell(TTextId text, const QString& about, TMessageIcon icon = TMessageIcon::Information);
  void ShowError(const QString& text);

  // Extraction (ExtractionCommands.cpp).
  struct TSource;
  // The source of what is shown, after checking that it still holds what
  // is shown; none (the user told why) when it does not.
  std::unique_ptr<TSource> OpenSource();
  // False, after reloading the shown image file and telling the user, when
  // another program changed it since the window read it.
  bool ShownImageUnchanged();
  // Reads the shown image file again, after a change of the window's own
  // (a build over it); nothing when it did not change.
  void FollowShownImage();
  // Shows the shown image file as it is now; empties the window when it is
  // no image any more. True when it could be shown.
  bool ReloadShownImage();
  void ShowNothing();
  // Before extracting these entries into one folder: false when two of
  // them would write the same host path and the user does not go on.
  bool AcceptSharedTargets(const std::vector<size_t>& entries, const std::string& folder);
  // On the worker thread (RunOnWorker).
  TExtractReport ExtractFolder(TSource& source, const std::string& folder, int32_t node);
  // Shows what a stopped extraction met and ends the command as stopped.
  void EndIfStopped(const TExtractReport& report, bool fromDisc);
  // Runs `work` on a thread of its own while the window keeps painting and
  // answering; rethrows what it throws. One at a time.
  void RunOnWorker(const std::function<void()>& work);
  // One step of the bar, from the worker.
  void WorkerStep();
  // RunOnWorker for work that counts no steps: the bar shows it busy.
  void RunBusy(const std::function<void()>& work);
  // "Extract All" (`all`) and "Extract folder": folder `node` into a folder
  // the user picks.
  void ExtractNodeToChosenFolder(int32_t node, bool all);
  // A folder that rows are extracted into, open once for all of them.
  struct TDestination {
    explicit TDestination(std::string path) : Path(std::move(path)), Fd(OpenDestinationFolder(Path)) {}
    std::string Path;  // with its trailing "/"
    TFileDescriptor Fd;
  };
  bool ExtractRowFile(TSource& source, const TDestination& folder, size_t entry, TExtractReport& report,
                      std::string* path = nullptr);
  void ReportProblems(const TExtractReport& report, bool fromDisc);
  void ShowExtracted(const TSource& source, const QString& folder, const TExtractReport& report);
  QProgressBar* ProgressBar1();
  void ProgressStart(int64_t maximum);
  void ProgressStep();
  void StepAndProcessEvents();
  void StopIfClosing();
  // "Stop" beside the bar while an extraction runs.
  QPushButton* StopButton();
  std::string ViewFolder();
  // Thrown between entries once an extraction is stopped.
  struct TStopped {};

  std::unique_ptr<Ui::Tfrm_Main> ui;
  TFolderTreeModel* FTreeModel;
  TFolderListModel* FListModel;
  QComboBox* cLectores;
  QMenu* PopupMenu1;
  QMenu* PopupMenu2;
  // Status panels 0 to 2 and 4; panel 3 holds the progress bar.
  QLabel* FPanels[5] = {};
  QProgressBar* FProgressBar1 = nullptr;
  QPushButton* FStopButton = nullptr;
  std::unique_ptr<TCDROM> FCDROM;
  std::vector<TDevice> FDevices;
  // The shown image file as it was read, and the drive a shown disc was read from.
  std::optional<TFileIdentity> FShownIdentity;
  // What --info says of the image shown, for the status bar and Properties.
  std::optional<TImageInfo> FShownInfo;
  QLabel* FTitlePanel = nullptr;
  void ShowImageTitle();
  std::optional<TDeviceAddress> FDiscDrive;
  TEntriesHold FEntriesHold;
  bool FSelectingNode = false;
  bool FShown = false;
  // The "-o" images, opened once the window is on screen.
  QStringList FOpenOnShow;
  // Set by "Stop", Escape or closing the window while an extraction runs.
  TStopToken FStop;
  bool FClosing = false;
  TActionOutcome FLastExtraction;
  QElapsedTimer FEventsProcessed;
  // Made on first use: a private folder for "Extract file and view".
  std::string FViewFolder;
  TViewedCopies FViewedCopies;

  // Recent images, the filter, the header's menu, keys and drags (BrowsingCommands.cpp).
  void SetUpBrowsing();
  void RetranslateBrowsing();
  void RestoreBrowsing();
  void SaveBrowsing() const;
  QMenu* ColumnsMenu();
  QStringList RecentImages() const;
  void RememberRecentImage(const QString& path);
  void FillRecentMenu();
  void GoToParentFolder();
  // Extracts the entries into a new private folder; their URLs, none after a failure.
  QList<QUrl> ExtractForDrag(const std::vector<size_t>& entries);
  // The drag folders go when the window does: a file manager may still be
  // copying from them until then.
  void RemoveDragFolders();
  QMenu* FRecentMenu = nullptr;
  QAction* FFilterAction = nullptr;
  class QLineEdit* FFilterEdit = nullptr;
  std::vector<std::string> FDragFolders;
  // Removes the viewed copies left unchanged; names the others when `tell`.
  void ForgetViewedCopies(bool tell);
};

template <class F>
void Tfrm_Main::Guarded(F&& command) {
  try {
    command();
  } catch (const TStopped&) {
    if (!FClosing) Tell(SProcessAborted);
  } catch (...) {
    ShowError(ExceptionText(std::current_exception()));
  }
}

}  // namespace zarn
