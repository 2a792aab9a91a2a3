// Builds and rewrites shown in the progress form.
#include "app/ImageMaker.h"
#include "app/TfrmProgress.h"

namespace zarn {

namespace {

TActionOutcome RunInForm(TfrmProgress& frmProgress, const std::string& imageName, bool quiet, QWidget* caller,
                         TStopToken* stop, bool split) {
  frmProgress.SplitOutput = split;
  frmProgress.CallerForm = caller;
  frmProgress.SaveDialogFileName = QString::fromStdString(imageName);
  frmProgress.CloseWhenDone = quiet;
  frmProgress.StopToken = stop;
  frmProgress.exec();
  return frmProgress.Outcome();
}

TActionOutcome MakeInForm(const std::string& folder, const std::string& imageName, bool quiet, QWidget* caller,
                          TStopToken* stop, bool split) {
  TfrmProgress frmProgress(caller);
  frmProgress.ImageSourceFolder = QString::fromStdString(folder);
  return RunInForm(frmProgress, imageName, quiet, caller, stop, split);
}

TActionOutcome RewriteInForm(const std::string& source, const std::string& imageName, bool quiet, QWidget* caller,
                             TStopToken* stop, bool split) {
  TfrmProgress frmProgress(caller);
  frmProgress.RewriteSource = QString::fromStdString(source);
  return RunInForm(frmProgress, imageName, quiet, caller, stop, split);
}

const bool kFormsHooked = [] {
  ProgressForms() = {&MakeInForm, &RewriteInForm};
  return true;
}();

}  // namespace

}  // namespace zarn
