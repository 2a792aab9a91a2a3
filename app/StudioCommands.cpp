// The studio as people who compose discs expect it: adding and deleting
// from the toolbar and the File menu, renaming files in place, the total
// size against the discs it would fit, and a question before unsaved work
// is closed away.
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>

#include "app/FormCreacionISO.h"
#include "app/StudioModels.h"
#include "app/TextConsts.h"
#include "app/UserDialogs.h"
#include "app/WindowIcons.h"
#include "ui_TForm5.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {

namespace {

// Blank discs' capacities in sectors: 80-minute CD-R, DVD±R, DVD+R DL.
constexpr int64_t kCdSectors = 360000;
constexpr int64_t kDvdSectors = 2295104;
constexpr int64_t kDualLayerSectors = 4171712;

struct TTotal {
  int64_t Files = 0;
  int64_t Bytes = 0;
  int64_t Sectors = 0;  // what the image takes, near enough
};

void AddUp(const TListContents* list, TTotal& total) {
  for (int i = 0; i < list->RealCount(); ++i) {
    const TEntry* entry = list->GetEntry(i);
    if (TFileManager::IsDirectory(entry)) {
      ++total.Sectors;  // its table
      if (entry->Contents) AddUp(entry->Contents, total);
    } else {
      ++total.Files;
      total.Bytes += entry->Size;
      total.Sectors += SectorCount(entry->Size);
    }
  }
}

}  // namespace

void TForm5::SetUpComposing() {
  ui->Aadirficheros1->setIcon(StudioImageList(sp_AddFiles));
  ui->Aadircarpeta1->setIcon(StudioImageList(sp_AddFolder));
  ui->Eliminar1->setIcon(QIcon::fromTheme("edit-delete", style()->standardIcon(QStyle::SP_TrashIcon)));
  FTotal = new QLabel(ui->StatusBar1);
  FTotal->setObjectName("StatusTotal");
  ui->StatusBar1->addPermanentWidget(FTotal);
  FListModel->OnRenamed = [this](PEntry entry, const QString& text) { return RenameEntry(entry, text); };
  ui->ListviewFicheros->setEditTriggers(QAbstractItemView::EditKeyPressed);
}

void TForm5::ShowTotal() {
  if (!FTotal) return;
  TTotal total;
  if (Manager) AddUp(Manager->Root(), total);
  // The volume's own sectors and the 1 MiB tail of every image.
  const int64_t sectors = total.Sectors + 34 + 512;
  const TTextId fits = sectors <= kCdSectors          ? SFitsCd
                       : sectors <= kDvdSectors       ? SFitsDvd
                       : sectors <= kDualLayerSectors ? SFitsDualLayer
                                                      : SFitsNone;
  const QLocale locale;
  FTotal->setText(LoadResString(SStudioTotal)
                      .arg(locale.toString(total.Files),
                           locale.formattedDataSize(total.Bytes, 1, QLocale::DataSizeTraditionalFormat)) +
                  ": " + LoadResString(fits));
}

bool TForm5::MayDiscardComposition() {
  if (!FComposed || !Manager || Manager->Count() == 0) return true;
  return Dialogs().Ask(this, LoadResString(SDiscardQuestion), LoadResString(SCaptionZarn));
}

}  // namespace zarn
