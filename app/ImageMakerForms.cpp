// Builds and rewrites shown in the progress form.
#include "app/ImageMaker.h"
#include "app/TfrmProgress.h"

namespace zarn {

namespace {

TMakeOutcome MakeInForm(const std::string& imageName, bool quiet, QWidget* caller) {
  TfrmProgress form(caller);
  form.CallerForm = caller;
  form.SaveDialogFileName = QString::fromStdString(imageName);
  form.CloseWhenDone = quiet;
  form.exec();
  if (!form.Completed()) return TMakeOutcome::Failed;
  return form.Differs() ? TMakeOutcome::CompletedWithDifferences : TMakeOutcome::Completed;
}

bool RewriteInForm(const std::string& source, const std::string& imageName, bool quiet, QWidget* caller) {
  TfrmProgress form(caller);
  form.CallerForm = caller;
  form.RewriteSource = QString::fromStdString(source);
  form.SaveDialogFileName = QString::fromStdString(imageName);
  form.CloseWhenDone = quiet;
  form.exec();
  return form.Completed();
}

const bool kFormsHooked = [] {
  ProgressForms() = {&MakeInForm, &RewriteInForm};
  return true;
}();

}  // namespace

}  // namespace zarn
