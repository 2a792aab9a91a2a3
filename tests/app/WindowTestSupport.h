// The main window on Qt's offscreen platform, with scripted dialogs, no
// drives of the machine and images laid out by the tests.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QSettings>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "app/FormCreacionISO.h"
#include "app/Grabacion.h"
#include "app/ImageModels.h"
#include "app/ScriptedDialogs.h"
#include "app/reinit.h"
#include "app/ufrm_Main.h"
#include "drive/SimulatedDrive.h"
#include "support/Fixtures.h"
#include "support/TreeImage.h"
#include "xdfs/ImageReader.h"

namespace zarn::test {

// The windows' commands under English names. The windows keep the names of
// their buttons and menu items (ARCHITECTURE.md lists them); tests call
// them through these.
inline void ExtractAll(Tfrm_Main& w) { w.ToolButton1Click(); }       // Extract All
inline void ExtractSelected(Tfrm_Main& w) { w.ToolButton2Click(); }  // Extract Selected
inline void ReadDisc(Tfrm_Main& w) { w.ToolButton4Click(); }         // Read XDVD: the disc in the chosen drive
inline void OpenFromDialog(Tfrm_Main& w) { w.ToolButton5Click(); }   // Open
inline void WriteFileList(Tfrm_Main& w) { w.ToolButton10Click(); }   // FileList
inline void OpenStudio(Tfrm_Main& w) { w.ToolButton13Click(); }      // Zarn Studio
inline void ReplaceFileInImage(Tfrm_Main& w) {
  w.Introducirfichero1Click();
}  // File Sustitute: replace the selected file
inline void ExtractAndView(Tfrm_Main& w) { w.ExtraerFicheroyEjecutar1Click(); }  // Extract file and view
inline void AddIsoView(Tfrm_Main& w) { w.AadirsoporteISO96601Click(); }          // Add the ISO 9660 view
inline void PatchXbeForRetail(Tfrm_Main& w) { w.XBEDevKitRetail1Click(); }       // Patches > XBE
inline void ExtractTreeFolder(Tfrm_Main& w) { w.Extraercarpeta1Click(); }  // Extract folder (the tree's pop-up menu)
inline void MakeIsoFile(Tfrm_Main& w) { w.Crea1Click(); }                  // Make ISO File
inline void ShellExtensions(Tfrm_Main& w) { w.ExtensionesShell1Click(); }  // Shell Extensions
inline void OpenSite(Tfrm_Main& w) { w.Sitiooficial1Click(); }             // Site
inline void ShowAbout(Tfrm_Main& w) { w.AcercadeZarn2Click(); }            // About Zarn
inline void NewEmptyTree(TForm5& w) { w.ToolButton3Click(); }              // the studio's New: an empty tree
inline void PickImageFile(TForm4& w) {
  w.SpeedButton1Click();
}  // the disc writing window's button that picks the image file

// Writes an image of `root` at `path`; returns the path.
inline std::string WriteTreeImage(const std::string& path, const std::vector<TTreeNode>& root) {
  TImageFile image(path);
  TTreeWriter(image).Write(root);
  return path;
}

// The volume of an image file as a disc in the console's layout: its
// descriptor at LBA 198176 (a sparse file).
inline std::string WriteConsoleDisc(const std::string& imagePath, const std::string& discPath) {
  TImageFile disc(discPath);
  disc.WriteAt((198176 - 32) * kSector, ReadWholeFile(imagePath));
  return discPath;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    Dialogs_ = dialogs.get();
    SetDialogs(std::move(dialogs));
    Settings().clear();
  }
  void TearDown() override {
    Window.reset();
    SetDialogs(std::make_unique<TTerminalDialogs>());
  }

  // A shown window with exactly these drives (none of the machine's).
  Tfrm_Main& MakeWindow(const std::vector<std::string>& args = {"zarn"},
                        std::vector<std::unique_ptr<TScsiTransport>> drives = {}) {
    Window = std::make_unique<Tfrm_Main>(args, std::make_unique<TCDROM>(std::move(drives)));
    Window->show();
    // What the window does once it is on screen ("-o").
    QCoreApplication::processEvents();
    return *Window;
  }
  // A rom drive holding `disc`, at 7:`target`:0; `drive` gets a pointer to it.
  static std::unique_ptr<TScsiTransport> RomDrive(const std::string& disc, uint8_t target = 0,
                                                  TSimulatedDrive** drive = nullptr) {
    auto rom = std::make_unique<TSimulatedDrive>(TSimulatedDriveKind::Rom, disc,
                                                 TDeviceAddress{TSimulatedDrive::kAdapter, target, 0});
    if (drive) *drive = rom.get();
    return rom;
  }

  QTreeView* Tree() const { return Window->findChild<QTreeView*>("TreeView1"); }
  QTreeView* List() const { return Window->findChild<QTreeView*>("ListView1"); }
  TFolderTreeModel* TreeModel() const { return dynamic_cast<TFolderTreeModel*>(Tree()->model()); }
  QAction* Action(const char* name) const { return Window->findChild<QAction*>(name); }
  QProgressBar* Bar() const { return Window->findChild<QProgressBar*>("ProgressBar1"); }
  QComboBox* Drives() const { return Window->findChild<QComboBox*>("cLectores"); }

  QString RootText() const {
    const QModelIndex root = Tree()->model()->index(0, 0);
    return root.isValid() ? root.data().toString() : QString();
  }
  QString CurrentNodeText() const { return Tree()->currentIndex().data().toString(); }
  // The names in the list, in list order.
  QStringList ListNames() const {
    QStringList names;
    for (int row = 0; row < List()->model()->rowCount(); ++row)
      names << List()->model()->index(row, 0).data().toString();
    return names;
  }
  QString Cell(int row, int column) const { return List()->model()->index(row, column).data().toString(); }
  int RowOf(const QString& name) const { return int(ListNames().indexOf(name)); }
  // Selects exactly the rows of these names.
  void SelectRows(const QStringList& names) const {
    List()->clearSelection();
    for (const QString& name : names) {
      const int row = RowOf(name);
      ASSERT_GE(row, 0) << name.toStdString();
      List()->selectionModel()->select(List()->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  // Makes the tree node of this pre-order position current, as a click does.
  void ClickNode(int32_t position) const { Tree()->setCurrentIndex(TreeModel()->NodeAt(position)); }
  QStringList MessageTexts() const {
    QStringList texts;
    for (const auto& shown : Dialogs_->Shown) texts << shown.Text;
    return texts;
  }

  TTempDir Dir;
  TScriptedDialogs* Dialogs_ = nullptr;
  std::unique_ptr<Tfrm_Main> Window;
};

}  // namespace zarn::test
