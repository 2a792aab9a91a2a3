// The studio "Zarn Studio": composes a new image from host files and folders
// in a source tree (folders on the left, the current folder's entries on
// the right) and saves it with the creation job while the window paints.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <unordered_map>

#include "builder/CreacionISO.h"

class QProgressBar;
class QLabel;
class QPushButton;
class QMenu;
class QStandardItem;

namespace Ui {
class TForm5;
}

namespace zarn {

class TProgresoCreacionISO;
class TStudioListModel;
class TStudioTreeModel;

class TForm5 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm5(QWidget* owner = nullptr);
  ~TForm5() override;

  // Fills the list with the entries of the current folder.
  void UpdateList();
  // Rebuilds the folder tree, keeping the selected node.
  void UpdateFolders();
  // The label on the tree's root node.
  const QString& Etiqueta() const { return FEtiqueta; }
  // True from the start of a creation job to its end.
  bool Creating() const { return FJob != nullptr; }

  // Made at the first showing, over the status bar's second panel.
  QProgressBar* ProgressBar1 = nullptr;
  std::unique_ptr<TFileManager> Manager;

  // The handlers, named after the components that raise them.
  void TreeViewDirectoriosClick();
  // Whether a drag from `source` may end on the tree.
  bool TreeViewDirectoriosDragOver(const QObject* source) const;
  // Moves what is dragged from `source` (the list's selection or the tree's
  // selected node) into the folder of `node`.
  void TreeViewDirectoriosDragDrop(const QObject* source, const QModelIndex& node);
  // The name typed for `node`; false when it is refused.
  bool TreeViewDirectoriosEdited(const QModelIndex& node, const QString& text);
  // Renames a file or folder; false, after saying why, when the name is refused.
  bool RenameEntry(PEntry entry, const QString& text);
  void ListviewFicherosDblClick();
  void ToolButton1Click();  // up one folder
  void ToolButton3Click();  // a new, empty tree
  void Aadirficheros1Click();
  void Aadircarpeta1Click();
  void Eliminar1Click();
  void Nuevacarpeta1Click();
  // Files and folders dropped from the desktop, as local paths.
  void WMDropFiles(const QStringList& paths);
  void MenuItemSaveClick();
  void MenuItemExitClick();

  // For the creation job, on the UI thread.
  QString AskImageName();
  void ShowProgress(int steps);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void AddFolderNodes(QStandardItem* node, const TListContents* list, const QIcon& icon);
  // Adds each path as a file or a folder; a host error ends the batch.
  void AddHostPaths(const QStringList& paths);
  void CreationFinished();
  // Everything but the status bar takes input or not.
  void SetInputEnabled(bool enabled);
  void SelectNode(const QModelIndex& node);
  QStandardItem* NodeOf(int32_t id) const;
  void UpdateBackgrounds();
  // Asks, then stops the save.
  void AskToStop();
  // The commands on the toolbar and in the File menu, the total in the
  // status bar, renaming in the list (StudioCommands.cpp).
  void SetUpComposing();
  void ShowTotal();
  // True when nothing composed would be lost, or the user lets it go.
  bool MayDiscardComposition();
  QLabel* FTotal = nullptr;
  // Something was composed since the window opened, New or the last save.
  bool FComposed = false;

  std::unique_ptr<Ui::TForm5> ui;
  TStudioListModel* FListModel;
  TStudioTreeModel* FTreeModel;
  QMenu* PopupMenu1;
  QLabel* FStatusText;
  QLabel* FStatusEnd;
  // "Stop" beside the bar while an image is saved.
  QPushButton* FStopButton = nullptr;
  QString FEtiqueta;
  TProgresoCreacionISO* FJob = nullptr;
  // The tree's nodes by the Id of their entry.
  std::unordered_map<int32_t, QStandardItem*> FNodes;
  bool FSelectingNode = false;
  bool FShown = false;
};

}  // namespace zarn
