// The main window's commands on image forms and title information.
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <algorithm>
#include <exception>

#include "app/FormCommands.h"
#include "app/ufrm_Main.h"
#include "builder/ImageForms.h"
#include "ui_Tfrm_Main.h"

namespace zarn {

void Tfrm_Main::ShowImageTitle() {
  FShownInfo.reset();
  if (LoadedImage.EntriesCreated && LoadedImage.SourceKind == sk_ImageFile) {
    // What cannot be read of it leaves the title out; the tree is shown.
    try {
      TImageInfo info;
      ReadImageInfo(LoadedImage.ImagePath, LoadedImage, info);
      FShownInfo = info;
    } catch (const EHostFileError&) {
    }
  }
  if (FTitlePanel) FTitlePanel->setText(FShownInfo ? TitleLine(*FShownInfo) : QString());
}

void Tfrm_Main::Properties1Click() {
  if (!FShownInfo) return;
  Dialogs().Message(ImageInfoText(*FShownInfo), LoadResString(SPropertiesCaption), TMessageIcon::Information, this);
}

void Tfrm_Main::Convert1Click() {
  if (FEntriesHold.IsHeld()) return;
  Guarded([&] {
    if (!LoadedImage.EntriesCreated || LoadedImage.SourceKind != sk_ImageFile) return;
    const QString out = Dialogs().SaveFileName(this, LoadResString(SConvertCaption), ImageFormFilters(), "iso");
    if (out.isEmpty()) return;
    const std::string in = LoadedImage.ImagePath;
    TStopToken stop;
    // A first part's name asks for parts, as the dialog's choices say.
    TFormConversion conversion(in, QFile::encodeName(out).toStdString(), false, stop);
    TConvertOutcome outcome = TConvertOutcome::Stopped;
    std::exception_ptr error;
    {
      // The shown tree stays as it is while the conversion reads its image.
      const auto hold = FEntriesHold.Hold();
      UpdateCommands();
      QProgressDialog progress(LoadResString(SConvertCaption), LoadResString(SStopButton), 0, 1000, this);
      progress.setWindowModality(Qt::WindowModal);
      progress.setMinimumDuration(300);
      QObject::connect(&progress, &QProgressDialog::canceled, [&stop] { stop.Request(); });
      conversion.OnProgress = [&progress](int64_t done, int64_t total) {
        const int value = int(done * 1000 / std::max<int64_t>(total, 1));
        QMetaObject::invokeMethod(
            &progress, [&progress, value] { progress.setValue(value); }, Qt::QueuedConnection);
      };
      try {
        RunOnWorkerThread(this, [&] { outcome = conversion.Run(); });
      } catch (...) {
        error = std::current_exception();  // told once the shown image is followed
      }
    }
    UpdateCommands();
    // The converted image may have replaced the one shown.
    FollowShownImage();
    if (error) std::rethrow_exception(error);
    switch (outcome) {
      case TConvertOutcome::Done: {
        QStringList names;
        for (const auto& name : conversion.Written()) names << EscapedText(name);
        ShowStatus(LoadResString(SConverted).arg(names.join(", ")));
        return;
      }
      case TConvertOutcome::Stopped:
        return Dialogs().Message(LoadResString(SConvertStopped).arg(out), LoadResString(SMessageCaption),
                                 TMessageIcon::Information, this);
      case TConvertOutcome::NotAnImage:
        return Tell(SNotAnImage, QString::fromStdString(in));
      case TConvertOutcome::SameFile:
        return ShowError(LoadResString(SConvertSameFile).arg(out, QString::fromStdString(in)));
      case TConvertOutcome::NotWholeSectors:
        return ShowError(LoadResString(SConvertNotSectors).arg(QString::fromStdString(in)));
    }
  });
}

}  // namespace zarn
