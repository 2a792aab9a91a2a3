// The main window's tools: replacing a file inside the image, the XBE
// patch, the file list, the ISO 9660 view and making an image of a folder.
#include <QDir>
#include <QFile>
#include <QProgressBar>

#include "app/FormCreacionISO.h"
#include "app/ImageMaker.h"
#include "app/ImageModels.h"
#include "app/TextConsts.h"
#include "app/ufrm_Main.h"
#include "builder/zarnmakerv2.h"
#include "ui_Tfrm_Main.h"
#include "xdfs/Replacement.h"

namespace zarn {

void Tfrm_Main::Introducirfichero1Click() {
  if (FEntriesHold.IsHeld()) return;
  Guarded([&] {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    const int row = rows.front();
    // The tool button reaches here for folder rows and discs too; say why
    // nothing happens instead of doing nothing silently.
    if (FListModel->EntryAt(row).IsFolder()) return Tell(SReplaceOnlyFiles);
    // Only an image file's own rows: ImagePath is the file they were loaded
    // from (the ISO 9660 view works on a list of its own).
    if (LoadedImage.SourceKind != sk_ImageFile) return Tell(SReplaceOnlyImageFiles);
    const QString replacement = Dialogs().OpenFileName(this, QString(), "Todos los ficheros (*)", QString());
    if (replacement.isEmpty()) return;
    // The row's sector and size may no longer be those of the file.
    if (!ShownImageUnchanged()) return;
    // Sector and size as the row shows them, read back the way they are held.
    auto column = [&](int c) {
      return FListModel->data(FListModel->index(row, c), Qt::DisplayRole).toString().toLongLong();
    };
    const TReplaceResult result =
        ReplaceImageFile(LoadedImage.ImagePath, replacement.toStdString(), column(TFolderListModel::ColSector),
                         column(TFolderListModel::ColSize), LoadedImage.FileBaseSector);
    FShownIdentity = IdentityOf(LoadedImage.ImagePath);
    Tell(result == TReplaceResult::Replaced      ? SFileAppended
         : result == TReplaceResult::SizesDiffer ? SFileSizesDiffer
                                                 : SReplaceOutsideData);
  });
}

void Tfrm_Main::XBEDevKitRetail1Click() {
  Guarded([&] {
    const QString file = Dialogs().OpenFileName(this, QString(), "XBE (*.xbe)", QString());
    if (file.isEmpty()) return;
    if (PatchXBE(file.toStdString()))
      Tell(SPatchedOk);
    else
      Dialogs().Message(LoadResString(SXbeOpenError), LoadResString(SErrorCaption), TMessageIcon::Error, this);
  });
}

void Tfrm_Main::ToolButton10Click() {
  if (FEntriesHold.IsHeld()) return;
  Guarded([&] {
    if (!LoadedImage.EntriesCreated || LoadedImage.Entries.empty()) return;
    const QString file = Dialogs().SaveFileName(this, QString(), "Lista de ficheros (*.txt)", "txt");
    if (file.isEmpty()) return;
    // Nothing may replace the entries while the export lets events through.
    const auto hold = FEntriesHold.Hold();
    ProgressStart(int64_t(LoadedImage.Entries.size()));
    SaveFileList(file.toStdString(), LoadedImage, [&] { StepAndProcessEvents(); });
    ProgressBar1()->reset();  // empty again
  });
}

void Tfrm_Main::AadirsoporteISO96601Click() {
  if (FEntriesHold.IsHeld()) return;
  Guarded([&] {
    const QString file = Dialogs().OpenFileName(this, QString(), "ISO XBOX (*.iso *.zarn)", QDir::homePath());
    if (file.isEmpty()) return;
    // The view leaves the tree as it is: the shown file stays shown as read.
    const bool shown = LoadedImage.EntriesCreated && LoadedImage.SourceKind == sk_ImageFile &&
                       IdentityOf(file.toStdString()) == FShownIdentity;
    std::optional<TTreeProblem> problem;
    switch (AddIso9660View(file.toStdString(), &problem)) {
      case TBridgeOutcome::Done:
        if (shown) FShownIdentity = IdentityOf(LoadedImage.ImagePath);
        return Tell(SIso9660Added);
      case TBridgeOutcome::NotAnImage:
        return Tell(SNotAnImage);
      case TBridgeOutcome::Refused:
        return Dialogs().Message(
            LoadResString(SIsoRefused).arg(QString::fromStdString(problem->Path), LoadResString(problem->Reason)),
            LoadResString(SMessageCaption), TMessageIcon::Warning, this);
      case TBridgeOutcome::InternalFailure:
        return ShowError(LoadResString(SReportError) + " " + ZARN_SUPPORT_EMAIL + ": ListaDirectorios");
      case TBridgeOutcome::FullDiscDump:
        return Dialogs().Message(LoadResString(SIsoDumpRefused).arg(file), LoadResString(SMessageCaption),
                                 TMessageIcon::Warning, this);
    }
  });
}

void Tfrm_Main::Crea1Click() {
  if (FEntriesHold.IsHeld()) return;
  Guarded([&] {
    QString folder;
    if (!BrowseForFolder(LoadResString(SSelectSourceFolder), folder)) return;
    ImageSourceFolder = folder.toStdString();
    const QString image = Dialogs().SaveFileName(this, QString(), "ISO XBOX (*.iso *.zarn)", "iso");
    if (image.isEmpty()) return;
    LaunchImageMaker(ImageSourceFolder, image.toStdString(), false, this);
  });
  // The new image may have replaced the one shown.
  FollowShownImage();
}

void Tfrm_Main::ToolButton13Click() {
  // One studio at a time, modal, freed when it closes: each opening starts
  // with an empty tree.
  if (!Form5) {
    Form5 = new TForm5(this);
    Form5->setAttribute(Qt::WA_DeleteOnClose);
    Form5->setWindowModality(Qt::ApplicationModal);
  }
  Form5->show();
  Form5->raise();
  Form5->activateWindow();
}

void Tfrm_Main::RewriteCompact1Click() {
  Guarded([&] {
    if (!LoadedImage.EntriesCreated || LoadedImage.SourceKind != sk_ImageFile) return;
    const QString image = Dialogs().SaveFileName(this, QString(), "ISO XBOX (*.iso *.zarn)", "iso");
    if (image.isEmpty()) return;
    LaunchImageRewrite(LoadedImage.ImagePath, QFile::encodeName(image).toStdString(), false, this);
  });
}

}  // namespace zarn
