#include "app/FormCommands.h"

#include <QStringList>
#include <cstdio>
#include <functional>

#include "app/TerminalReport.h"
#include "app/TextConsts.h"
#include "builder/ImageForms.h"

namespace zarn {

QString ImageFormFilters() {
  return "ISO XBOX (*.iso *.zarn);;" + LoadResString(SFormFilterSplit) + " (*.1.iso);;CSO (*.cso);;CCI (*.cci);;" +
         LoadResString(SFormFilterCciParts) + " (*.1.cci)";
}

namespace {

// The progress line of MiB done out of all.
void ShowMiB(TTerminalReport& report, TTextId text, int64_t done, int64_t total) {
  if (!report.ShowsProgress()) return;
  report.Progress(
      LoadResString(text).arg(double(done) / 1048576.0, 0, 'f', 1).arg(double(total) / 1048576.0, 0, 'f', 1),
      done == total);
}

void Print(const QString& text) { std::fputs((text + "\n").toUtf8().constData(), stdout); }

int Flushed(int status) {
  if (std::fflush(stdout) != 0) throw EHostFileError("standard output", errno);
  return status;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString Names(const std::vector<std::string>& names, const std::function<QString(const std::string&)>& name) {
  QStringList list;
  for (const auto& n : names) list << name(n);
  return list.join(", ");
}

QString RegionText(const std::string& region) {
  if (region == "North America") return LoadResString(SRegionNorthAmerica);
  if (region == "Japan") return LoadResString(SRegionJapan);
  if (region == "Rest of the world") return LoadResString(SRegionRestOfWorld);
  return LoadResString(SRegionManufacturing);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonString(items[i]);
  return out + "]";
}

const char* FormKey(TImageForm form) {
  switch (form) {
    case TImageForm::Plain:
      return "plain";
    case TImageForm::Split:
      return "split";
    case TImageForm::Cso:
      return "cso";
    case TImageForm::Cci:
      return "cci";
  }
  return "plain";
}

}  // namespace

QString FormText(const TImageInfo& info) {
  const QString layout = LoadResString(info.Dump ? SFormDump : SFormCompact);
  switch (info.Form) {
    case TImageForm::Plain:
      return layout;
    case TImageForm::Split:
      return LoadResString(SFormSplit) + ", " + layout;
    case TImageForm::Cso:
      return "CSO, " + layout;
    case TImageForm::Cci:
      return "CCI, " + layout;
  }
  return layout;
}

QString TitleLine(const TImageInfo& info) {
  if (!info.Title) return {};
  return EscapedText(info.Title->Name) + " (" + Q(TitleIdText(info.Title->TitleId)) + ")";
}

QString ImageInfoText(const TImageInfo& info) {
  QStringList lines;
  if (info.Title) {
    const TXbeTitle& t = *info.Title;
    // The name is the image's: control characters in it reach no terminal.
    lines << LoadResString(SInfoTitle).arg(EscapedText(t.Name));
    lines << LoadResString(SInfoTitleId).arg(QString::asprintf("%08X", t.TitleId), Q(TitleIdText(t.TitleId)));
    lines << LoadResString(SInfoRegions).arg(Names(RegionNames(t.Regions), RegionText));
    lines << LoadResString(SInfoVersion).arg(QString::asprintf("0x%08X", t.Version));
    lines << LoadResString(SInfoDisc).arg(t.DiscNumber);
    lines << LoadResString(SInfoMedia).arg(Names(MediaNames(t.AllowedMedia), Q));
  }
  lines << LoadResString(SInfoForm).arg(FormText(info));
  lines << LoadResString(SInfoSizes)
               .arg(QString::number(info.ImageBytes), QString::number(info.StoredBytes),
                    QString::number(info.FileBytes));
  if (!info.HasXbe)
    lines << LoadResString(SInfoNoXbe);
  else if (!info.Title)
    lines << LoadResString(SInfoBadXbe);
  return lines.join("\n");
}

int RunConvert(const std::string& in, const std::string& out, bool split, TTerminalReport& io) {
  TStopToken stop;
  const TSignalStop onSignal(stop);
  TFormConversion conversion(in, out, split, stop);
  conversion.OnProgress = [&](int64_t done, int64_t total) { ShowMiB(io, SConvertProgress, done, total); };
  const TConvertOutcome outcome = conversion.Run();
  io.EndProgressLine();
  switch (outcome) {
    case TConvertOutcome::Done:
      io.Tell(LoadResString(SConverted)
                  .arg(Names(conversion.Written(), [](const std::string& n) { return EscapedText(n); })),
              TMessageIcon::Information);
      return 0;
    case TConvertOutcome::Stopped:
      io.Error(LoadResString(SConvertStopped).arg(EscapedText(out)));
      return 1;
    case TConvertOutcome::NotAnImage:
      io.Error(LoadResString(SNotAnImage));
      return 1;
    case TConvertOutcome::SameFile:
      io.Error(LoadResString(SConvertSameFile).arg(EscapedText(out), EscapedText(in)));
      return 1;
    case TConvertOutcome::NotWholeSectors:
      io.Error(LoadResString(SConvertNotSectors).arg(EscapedText(in)));
      return 1;
  }
  return 1;
}

int RunInfo(const std::string& image, bool json, TTerminalReport& io) {
  TImageInfo info;
  if (!ReadImageInfo(image, info)) {
    io.Error(LoadResString(SNotAnImage));
    return 1;
  }
  if (!json) {
    Print(ImageInfoText(info));
    return Flushed(info.Title ? 0 : 1);
  }
  std::string text = "{\n";
  text += "  \"image\": " + JsonString(image) + ",\n";
  text += std::string("  \"form\": \"") + FormKey(info.Form) + "\",\n";
  text += std::string("  \"layout\": \"") + (info.Dump ? "dump" : "compact") + "\",\n";
  text += "  \"image_bytes\": " + std::to_string(info.ImageBytes) + ",\n";
  text += "  \"stored_bytes\": " + std::to_string(info.StoredBytes) + ",\n";
  text += "  \"file_bytes\": " + std::to_string(info.FileBytes) + ",\n";
  text += std::string("  \"default_xbe\": ") + (!info.HasXbe ? "\"missing\""
                                                : info.Title ? "\"found\""
                                                             : "\"damaged\"");
  if (info.Title) {
    const TXbeTitle& t = *info.Title;
    char id[16];
    std::snprintf(id, sizeof id, "%08X", t.TitleId);
    text += ",\n  \"title\": " + JsonString(t.Name) + ",\n";
    text += std::string("  \"title_id\": \"") + id + "\",\n";
    text += "  \"title_id_text\": " + JsonString(TitleIdText(t.TitleId)) + ",\n";
    text += "  \"regions\": " + JsonList(RegionNames(t.Regions)) + ",\n";
    text += "  \"region_bits\": " + std::to_string(t.Regions) + ",\n";
    text += "  \"version\": " + std::to_string(t.Version) + ",\n";
    text += "  \"disc_number\": " + std::to_string(t.DiscNumber) + ",\n";
    text += "  \"allowed_media\": " + JsonList(MediaNames(t.AllowedMedia)) + ",\n";
    text += "  \"allowed_media_bits\": " + std::to_string(t.AllowedMedia);
  }
  text += "\n}\n";
  std::fputs(text.c_str(), stdout);
  return Flushed(info.Title ? 0 : 1);
}

int RunChecksum(const std::string& image, bool files, TTerminalReport& io) {
  TLoadedImage loaded;
  if (!LoadImageTree(image, loaded)) {
    io.Error(LoadResString(SNotAnImage));
    return 1;
  }
  TStopToken stop;
  const TSignalStop onSignal(stop);
  const auto sums =
      ImageChecksums(image, stop, [&](int64_t done, int64_t total) { ShowMiB(io, SChecksumProgress, done, total); });
  io.EndProgressLine();
  if (!sums) {
    io.Error(LoadResString(SProcessAborted));
    return 1;
  }
  std::printf("CRC32: %08x\nMD5: %s\nSHA-1: %s\n", sums->Crc32, sums->Md5.c_str(), sums->Sha1.c_str());
  if (!files) return Flushed(0);
  auto source = OpenImageSource(image, loaded.FileBaseSector);
  bool complete = true;
  for (const auto& digest : FileDigests(*source, loaded, stop)) {
    std::printf("%s\t%s\n", digest.Md5.c_str(), EscapedName(digest.Path).c_str());
    complete = complete && digest.Complete;
  }
  if (stop.Requested()) {
    io.Error(LoadResString(SProcessAborted));
    return Flushed(1);
  }
  if (!complete) io.Error(LoadResString(SChecksumIncomplete));
  return Flushed(complete ? 0 : 1);
}

int RunCompare(const std::string& first, const std::string& second, TTerminalReport& io) {
  bool loaded[2];
  const auto differences = CompareImages(first, second, 20, loaded);
  for (int i = 0; i < 2; ++i)
    if (!loaded[i]) {
      io.Error(LoadResString(SNotAnImage) + "\n" + EscapedText(i == 0 ? first : second));
      return 2;
    }
  if (differences.empty()) {
    Print(LoadResString(SCompareSame));
    return Flushed(0);
  }
  Print(LoadResString(SCompareDiffer));
  for (const auto& d : differences) {
    const QString path = EscapedText(d.Path);
    switch (d.Kind) {
      case TTreeDifference::OnlyInFirst:
        Print("  " + LoadResString(SCompareOnlyIn).arg(EscapedText(first), path));
        break;
      case TTreeDifference::OnlyInSecond:
        Print("  " + LoadResString(SCompareOnlyIn).arg(EscapedText(second), path));
        break;
      case TTreeDifference::KindDiffers:
        Print("  " + LoadResString(SCompareKind).arg(path));
        break;
      case TTreeDifference::SizeDiffers:
        Print("  " + LoadResString(SCompareSize).arg(path));
        break;
      case TTreeDifference::BytesDiffer:
        Print("  " + LoadResString(SCompareBytes).arg(path));
        break;
    }
  }
  return Flushed(1);
}

}  // namespace zarn
