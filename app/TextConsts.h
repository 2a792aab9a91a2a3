// The program's string table: every message a user sees comes from here.
// The English texts are the source texts of the translations; each is
// translated at the moment it is shown.
#pragma once

#include <QString>

namespace zarn {

enum TTextId : int {
  SEndOfImageCreation = 65216,
  SCreateZarn = 65217,
  SExtractZarn = 65218,
  SExtractWithZarn = 65219,
  SOpenWithZarn = 65220,
  SNoDiskOrDiskFull = 65221,
  SBurnDone = 65222,
  SImageSizeNotSectors = 65223,
  SNewFolderCaption = 65224,
  SNewFolderPrompt = 65225,
  SDefaultLabel = 65226,
  SEndOfExtraction = 65227,
  SIntroduceFolder = 65228,
  SSelectExtractFolder = 65229,
  SFileAppended = 65230,
  SFileSizesDiffer = 65231,
  SIsoSize = 65232,
  SNotAnImage = 65233,
  SDevelopmentBy = 65234,
  SAboutCaption = 65235,
  SAspiManagement = 65236,
  SReadingXdfs = 65237,
  SMakingXdfs = 65238,
  SNotXboxDisc = 65239,
  SNoPassThrough = 65240,
  SIso9660Added = 65241,
  SGeneratingTree = 65242,
  SAddingFile = 65243,
  SProcessAborted = 65244,
  SPvdWritten = 65245,
  SXdfsPvdWritten = 65246,
  SBeginningCreation = 65247,
  SIncompleteFiles = 65248,
  SSkippedEntries = 65249,
  SMessageCaption = 65252,
  SErrorCaption = 65253,
  SXbeOpenError = 65256,
  SPatchedOk = 65257,
  SSelectSourceFolder = 65258,
  SFiles = 65262,
  SFolders = 65263,
  // Texts of the command line that only this platform's build has.
  SUsage = 65300,
  SExtractProgress = 65301,
  SUnknownOption = 65302,
  SMissingValue = 65303,
  SNotAvailable = 65304,
  SAndMore = 65305,
  SCaptionZarn = 65306,
};

// The English source text of a string; empty for an unknown id.
const char* SourceText(TTextId id);

// The text of a string in the active language.
QString LoadResString(TTextId id);

}  // namespace zarn
