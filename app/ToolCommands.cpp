// The main window's tools: replacing a file inside the image, the XBE
// patch, the file list, the ISO 9660 view and making an image of a folder.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <cerrno>

#include "app/FormCommands.h"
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
    const QString name = QString::fromStdString(HostName(FListModel->EntryAt(row)));
    const QString replacement = Dialogs().OpenFileName(this, LoadResString(SChooseReplacement).arg(name),
                                                       LoadResString(SAllFiles) + " (*)", DialogFolder("SaveDialog2"));
    if (replacement.isEmpty()) return;
    RememberDialogFolder("SaveDialog2", replacement);
    // The row's sector and size may no longer be those of the file.
    if (!ShownImageUnchanged()) return;
    // Sector and size as the row shows them, read back the way they are held.
    auto column = [&](int c) {
      return FListModel->data(FListModel->index(row, c), kHeldTextRole).toString().toLongLong();
    };
    const int64_t size = column(TFolderListModel::ColSize);
    const int64_t sector = column(TFolderListModel::ColSector);
    // A file of gigabytes is copied while the window keeps painting.
    const auto hold = FEntriesHold.Hold();
    // Taken until the first byte is written: the image then stays as it was.
    StopButton()->setText(LoadResString(SStopButton));
    StopButton()->show();
    TReplaceResult result;
    RunBusy([&] {
      result = ReplaceImageFile(LoadedImage.ImagePath, replacement.toStdString(), sector, size,
                                LoadedImage.FileBaseSector, &FStop, [this] {
                                  QMetaObject::invokeMethod(
                                      this, [this] { StopButton()->hide(); }, Qt::QueuedConnection);
                                });
    });
    if (result == TReplaceResult::Stopped) throw TStopped{};
    FShownIdentity = IdentityOf(LoadedImage.ImagePath);
    const QString image = QFile::decodeName(QByteArray::fromStdString(LoadedImage.ImagePath));
    if (result == TReplaceResult::Replaced) {
      ShowStatus(LoadResString(SReplacedStatus).arg(name, image));
      return Tell(SFileAppended, image);
    }
    if (result == TReplaceResult::OutsideData) return Tell(SReplaceOutsideData);
    if (result == TReplaceResult::CompressedImage)
      return Dialogs().Message(LoadResString(SReplaceCompressed).arg(EscapedText(image)),
                               LoadResString(SMessageCaption), TMessageIcon::Warning, this);
    Tell(SFileSizesDiffer, LoadResString(SSizesCompared)
                               .arg(EscapedText(name), QLocale().toString(qlonglong(size)), EscapedText(replacement),
                                    QLocale().toString(QFileInfo(replacement).size())));
  });
}

void Tfrm_Main::XBEDevKitRetail1Click() {
  Guarded([&] {
    const QString file =
        Dialogs().OpenFileName(this, LoadResString(SChooseXbeTitle), "XBE (*.xbe)", DialogFolder("OpenDialog2"));
    if (file.isEmpty()) return;
    RememberDialogFolder("OpenDialog2", file);
    if (PatchXBE(QFile::encodeName(file).toStdString())) {
      ShowStatus(LoadResString(SPatchedStatus).arg(file));
      Tell(SPatchedOk);
    } else {
      Dialogs().Message(XbeFailureText(QFile::encodeName(file).toStdString()), LoadResString(SErrorCaption),
                        TMessageIcon::Error, this);
    }
  });
}

void Tfrm_Main::ToolButton10Click() {
  if (FEntriesHold.IsHeld()) return;
  Guarded([&] {
    if (!LoadedImage.EntriesCreated || LoadedImage.Entries.empty()) return;
    const QString name = ShownImageName();
    const QString file = Dialogs().SaveFileNameIn(this, LoadResString(SSaveFileListTitle).arg(name),
                                                  LoadResString(SFileListFilter) + " (*.txt)", "txt",
                                                  DialogFolder("SaveDialog3") + "/" + name + ".txt");
    if (file.isEmpty()) return;
    RememberDialogFolder("SaveDialog3", file);
    // Nothing may replace the entries while the export lets events through.
    const auto hold = FEntriesHold.Hold();
    ProgressStart(int64_t(LoadedImage.Entries.size()));
    RunOnWorker([&] {
      SaveFileList(QFile::encodeName(file).toStdString(), LoadedImage, [&] {
        if (FStop.Requested()) throw TStopped{};
        WorkerStep();
      });
    });
    ProgressBar1()->reset();  // empty again
    ShowStatus(LoadResString(SFileListWritten).arg(file));
  });
}

void Tfrm_Main::AadirsoporteISO96601Click() {
  if (FEntriesHold.IsHeld()) return;
  Guarded([&] {
    const QString file = Dialogs().OpenFileName(this, LoadResString(SChooseIsoViewImage), "ISO XBOX (*.iso *.zarn)",
                                                DialogFolder("OpenDialog1"));
    if (file.isEmpty()) return;
    RememberDialogFolder("OpenDialog1", file);
    // The view leaves the tree as it is: the shown file stays shown as read.
    const bool shown = LoadedImage.EntriesCreated && LoadedImage.SourceKind == sk_ImageFile &&
                       IdentityOf(file.toStdString()) == FShownIdentity;
    std::optional<TTreeProblem> problem;
    // No other command while the view is written beside the window.
    const auto hold = FEntriesHold.Hold();
    std::vector<TTreeProblem> problems;
    TBridgeOutcome outcome;
    RunBusy([&] { outcome = AddIso9660View(file.toStdString(), &problem, &problems); });
    switch (outcome) {
      case TBridgeOutcome::Done:
        if (shown) FShownIdentity = IdentityOf(LoadedImage.ImagePath);
        ShowStatus(LoadResString(SIsoAddedStatus).arg(file));
        return Tell(SIso9660Added, EscapedText(file));
      case TBridgeOutcome::NotAnImage:
        return Tell(SNotAnImage, EscapedText(file), TMessageIcon::Warning);
      case TBridgeOutcome::Refused:
        return Dialogs().Message(IsoRefusalText(problems), LoadResString(SMessageCaption), TMessageIcon::Warning, this);
      case TBridgeOutcome::InternalFailure:
        return ShowError(LoadResString(SReportError) + " " + ZARN_SUPPORT_EMAIL + ": ListaDirectorios");
      case TBridgeOutcome::FullDiscDump:
        return Dialogs().Message(LoadResString(SIsoDumpRefused).arg(EscapedText(file)), LoadResString(SMessageCaption),
                                 TMessageIcon::Warning, this);
      case TBridgeOutcome::AlreadyThere:
        return Dialogs().Message(LoadResString(SIsoViewPresent).arg(EscapedText(file)), LoadResString(SMessageCaption),
                                 TMessageIcon::Information, this);
      case TBridgeOutcome::OtherForm:
        return Dialogs().Message(LoadResString(SIsoFormRefused).arg(EscapedText(file)), LoadResString(SMessageCaption),
                                 TMessageIcon::Warning, this);
    }
  });
}

void Tfrm_Main::Crea1Click() {
  if (FEntriesHold.IsHeld()) return;
  Guarded([&] {
    QString folder;
    if (!BrowseForFolder(LoadResString(SSelectSourceFolder), folder, "SourceFolder")) return;
    // Named after the folder it holds.
    const QString folderName = QFileInfo(QDir::cleanPath(folder)).fileName();
    const QString image = Dialogs().SaveFileNameIn(
        this, LoadResString(SSaveNewImageTitle).arg(folderName), "ISO XBOX (*.iso *.zarn)", "iso",
        DialogFolder("SaveDialog1") + "/" + (folderName.isEmpty() ? QStringLiteral("zarn") : folderName) + ".iso");
    if (image.isEmpty()) return;
    RememberDialogFolder("SaveDialog1", image);
    if (LaunchImageMaker(folder.toStdString(), image.toStdString(), false, this).Succeeded())
      ShowStatus(LoadResString(SImageMadeStatus).arg(image));
  });
  // The new image may have replaced the one shown.
  FollowShownImage();
}

void Tfrm_Main::ToolButton13Click() {
  // One studio at a time, modal, freed when it closes: each opening starts
  // with an empty tree.
  if (FEntriesHold.IsHeld()) return;
  if (!Form5) {
    Form5 = new TForm5(this);
    Form5->setAttribute(Qt::WA_DeleteOnClose);
    Form5->setWindowModality(Qt::ApplicationModal);
    // What it saved may have replaced the image shown.
    connect(Form5, &QObject::destroyed, this, &Tfrm_Main::FollowShownImage);
  }
  Form5->show();
  Form5->raise();
  Form5->activateWindow();
}

void Tfrm_Main::RewriteCompact1Click() {
  if (FEntriesHold.IsHeld()) return;
  Guarded([&] {
    if (!LoadedImage.EntriesCreated || LoadedImage.SourceKind != sk_ImageFile) return;
    const QFileInfo shown(QFile::decodeName(QByteArray::fromStdString(LoadedImage.ImagePath)));
    const QString image =
        Dialogs().SaveFileNameIn(this, LoadResString(SSaveRewriteTitle).arg(shown.fileName()), ImageFormFilters(),
                                 "iso", shown.absolutePath() + "/" + shown.completeBaseName() + "-compact.iso");
    if (image.isEmpty()) return;
    // A first part's name asks for parts, as the dialog's choices say.
    LaunchImageRewrite(LoadedImage.ImagePath, QFile::encodeName(image).toStdString(), false, this);
  });
}

}  // namespace zarn
