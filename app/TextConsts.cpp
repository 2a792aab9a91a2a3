#include "app/TextConsts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <utility>

#include "app/Grabacion.h"
#include "builder/zarnmakerv2.h"
#include "drive/Win32ASPI.h"
#include "xdfs/Extraction.h"
#include "xdfs/HostFile.h"

namespace zarn {

namespace {
constexpr std::pair<TTextId, const char*> kTexts[] = {
    {SEndOfImageCreation, QT_TRANSLATE_NOOP("TextConsts", "End of image creation.")},
    {SCreateZarn, QT_TRANSLATE_NOOP("TextConsts", "Create Zarn")},
    {SExtractZarn, QT_TRANSLATE_NOOP("TextConsts", "Extract Zarn")},
    {SExtractWithZarn, QT_TRANSLATE_NOOP("TextConsts", "Extract with Zarn")},
    {SOpenWithZarn, QT_TRANSLATE_NOOP("TextConsts", "Open with Zarn")},
    {SNoDiskOrDiskFull, QT_TRANSLATE_NOOP("TextConsts", "No Disk or Disk Full.")},
    {SBurnDone, QT_TRANSLATE_NOOP("TextConsts", "Writing the disc has finished.")},
    {SImageSizeNotSectors,
     QT_TRANSLATE_NOOP("TextConsts", "The size of the image is not equal to the size of the sectors")},
    {SNewFolderCaption, QT_TRANSLATE_NOOP("TextConsts", "New Folder")},
    {SNewFolderPrompt, QT_TRANSLATE_NOOP("TextConsts", "Dir Name")},
    {SDefaultLabel, QT_TRANSLATE_NOOP("TextConsts", "Label")},
    {SEndOfExtraction, QT_TRANSLATE_NOOP("TextConsts", "End of extraction.")},
    {SIntroduceFolder, QT_TRANSLATE_NOOP("TextConsts", "Introduce the folder where to extract the files")},
    {SSelectExtractFolder, QT_TRANSLATE_NOOP("TextConsts", "Select the folder where to extract the files.")},
    {SFileAppended, QT_TRANSLATE_NOOP("TextConsts", "The file was appended correctly.")},
    {SFileSizesDiffer, QT_TRANSLATE_NOOP("TextConsts", "The size of the files are different.")},
    {SIsoSize, QT_TRANSLATE_NOOP("TextConsts", "ISO Size")},
    {SNotAnImage, QT_TRANSLATE_NOOP("TextConsts", "The file does not correspond with an ZARN.")},
    {SDevelopmentBy, QT_TRANSLATE_NOOP("TextConsts", "Development by")},
    {SAboutCaption, QT_TRANSLATE_NOOP("TextConsts", "About Zarn")},
    {SAspiManagement, QT_TRANSLATE_NOOP("TextConsts", "ASPI Managment:")},
    {SReadingXdfs, QT_TRANSLATE_NOOP("TextConsts", "Reading XBOX DVD FS:")},
    {SMakingXdfs, QT_TRANSLATE_NOOP("TextConsts", "Making XBOX DVD FS:")},
    {SNotXboxDisc, QT_TRANSLATE_NOOP("TextConsts", "The CD/DVD is not an XBOX CD/DVD.")},
    {SNoPassThrough,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "ASPI drivers not found or the version is 4.7x\nPlease read the README.TXT on how to get them.")},
    {SIso9660Added, QT_TRANSLATE_NOOP("TextConsts", "Add ISO 9660 support to the image.")},
    {SGeneratingTree, QT_TRANSLATE_NOOP("TextConsts", "Generating files tree... ")},
    {SAddingFile, QT_TRANSLATE_NOOP("TextConsts", "Adding file... ")},
    {SProcessAborted, QT_TRANSLATE_NOOP("TextConsts", "The process has been aborted.")},
    {SPvdWritten, QT_TRANSLATE_NOOP("TextConsts", "PVD Writed")},
    {SXdfsPvdWritten, QT_TRANSLATE_NOOP("TextConsts", "XDFS PVD Writed")},
    {SBeginningCreation, QT_TRANSLATE_NOOP("TextConsts", "Beginning image creation...")},
    {SIncompleteFiles,
     QT_TRANSLATE_NOOP("TextConsts", "The image ends inside the data of these files; they were extracted incomplete:")},
    {SSkippedEntries,
     QT_TRANSLATE_NOOP("TextConsts",
                       "These entries were not extracted, because their names cannot be used as file names:")},
    {SMessageCaption, QT_TRANSLATE_NOOP("TextConsts", "Message")},
    {SErrorCaption, QT_TRANSLATE_NOOP("TextConsts", "Error")},
    {SXbeOpenError, QT_TRANSLATE_NOOP("TextConsts", "XBE Open Error.")},
    {SPatchedOk, QT_TRANSLATE_NOOP("TextConsts", "Patched Ok.")},
    {SSelectSourceFolder,
     QT_TRANSLATE_NOOP("TextConsts", "Select the folder with files with which to generate the image Zarn")},
    {SFiles, QT_TRANSLATE_NOOP("TextConsts", "Files")},
    {SFolders, QT_TRANSLATE_NOOP("TextConsts", "Folders")},
    {SUsage, QT_TRANSLATE_NOOP("TextConsts",
                               "Usage: zarn [options]\n"
                               "\n"
                               "Without an action, Zarn starts its main window.\n"
                               "\n"
                               "Actions (the first one given is carried out):\n"
                               "  -e IMAGE         extract the whole image into the folder given with -f\n"
                               "  -x IMAGE         extract the image into a new folder named after the image,\n"
                               "                   placed in the folder part of the -f value\n"
                               "  -m IMAGE         build IMAGE from the folder given with -f\n"
                               "  -d PATH          build NAME.zarn in the current folder from the folder given\n"
                               "                   with -f, NAME being the last name of PATH\n"
                               "  --list IMAGE     list every entry: D or F, start sector, size and path,\n"
                               "                   separated by tabs\n"
                               "  --drives         list the CD/DVD drives as HA:TARGET:LUN VENDOR PRODUCT REVISION\n"
                               "  --extract-disc HA:TARGET:LUN\n"
                               "                   extract the Xbox disc in that drive into the folder given with -f\n"
                               "  --file-list IMAGE OUT.txt\n"
                               "                   write the list of every entry with its first sector\n"
                               "  --patch-xbe FILE.xbe\n"
                               "                   re-encode an XBE from the development-kit form to the retail form\n"
                               "  --add-iso9660 IMAGE\n"
                               "                   add an ISO 9660 view to the image in place, so that\n"
                               "                   ordinary computers can read it\n"
                               "  --burn IMAGE --drive HA:TARGET:LUN [--speed SPEED] [--verify]\n"
                               "                   write IMAGE onto the blank CD-R or CD-RW in that writer;\n"
                               "                   SPEED is MAX (the default), 40x, 32x, 24x, 16x, 12x, 10x,\n"
                               "                   8x, 4x, 2x or 1x; --verify reads the disc back and\n"
                               "                   compares it with IMAGE\n"
                               "  --mount IMAGE FOLDER\n"
                               "                   show the image's tree as a read-only folder at the empty\n"
                               "                   FOLDER; the command returns once it is mounted\n"
                               "  --mount-disc HA:TARGET:LUN FOLDER\n"
                               "                   the same for the Xbox disc in that drive\n"
                               "  --unmount FOLDER end such a mount (as fusermount3 -u FOLDER does)\n"
                               "  --extract-beside IMAGE\n"
                               "                   extract the image into a new folder named after it, beside it\n"
                               "                   (what -x IMAGE -f IMAGE does)\n"
                               "  --make-beside FOLDER\n"
                               "                   build FOLDER.zarn beside FOLDER from the folder\n"
                               "  --rewrite IN OUT write a new compact image OUT of the image IN (a compact\n"
                               "                   image, a full-disc dump or another tool's image), in the\n"
                               "                   form OUT's name asks for (as --convert)\n"
                               "  --convert IN OUT write the image IN, block for block, in the form OUT's\n"
                               "                   name asks for: .cso CSO, .cci CCI, else one plain file\n"
                               "  --info IMAGE     show the title, title ID, regions, version, disc and media\n"
                               "                   of the image's default.xbe, and its form and sizes\n"
                               "  --checksum IMAGE show the CRC32, MD5 and SHA-1 of the image\n"
                               "  --compare A B    tell whether two images hold the same folders and files\n"
                               "                   with the same bytes, and name the first differences\n"
                               "  --help           show this help\n"
                               "  --version        show the version\n"
                               "\n"
                               "Options:\n"
                               "  -f FOLDER        the folder of the action (the last one given counts)\n"
                               "  -n               show no messages (errors still go to standard error)\n"
                               "  -o IMAGE         open IMAGE in the main window\n"
                               "  --split          with --convert, --rewrite and -m: write the image in parts\n"
                               "                   under 4 GiB each\n"
                               "  --json           with --info: print JSON\n"
                               "  --files          with --checksum: also the MD5 of every file\n"
                               "  --foreground     with --mount and --mount-disc: serve the folder in the\n"
                               "                   foreground until it is unmounted or Ctrl+C, and report\n"
                               "                   read errors on standard error\n"
                               "\n"
                               "Single-letter options are recognised by their first two characters and never\n"
                               "as the last argument. The exit status is 0 when the action succeeded.\n")},
    {SExtractProgress, QT_TRANSLATE_NOOP("TextConsts", "Extracting: %1 of %2 entries, %3 of %4 MiB")},
    {SUnknownOption, QT_TRANSLATE_NOOP("TextConsts", "unknown option %1 (see zarn --help)")},
    {SMissingValue, QT_TRANSLATE_NOOP("TextConsts", "the option %1 needs a value (see zarn --help)")},
    {SAndMore, QT_TRANSLATE_NOOP("TextConsts", "... and %1 more")},
    {SCaptionZarn, QT_TRANSLATE_NOOP("TextConsts", "Zarn")},
    {SFileChangedSize,
     QT_TRANSLATE_NOOP("TextConsts", "%1 changed its size while the image was made; %2 bytes of it were taken.")},
    {SSourceUnreadable, QT_TRANSLATE_NOOP("TextConsts", "%1: %2")},
    {STreeRefused, QT_TRANSLATE_NOOP("TextConsts", "The image was not made because of %1: %2")},
    {SNameEmpty, QT_TRANSLATE_NOOP("TextConsts", "the name is empty")},
    {SNameReserved, QT_TRANSLATE_NOOP("TextConsts", "the names \".\" and \"..\" cannot be used")},
    {SNameForbiddenChar, QT_TRANSLATE_NOOP("TextConsts", "a name cannot hold \"\\\", \"/\" or \":\"")},
    {SNameTooLong, QT_TRANSLATE_NOOP("TextConsts", "the name is longer than 255 bytes")},
    {SNameNotWindows1252, QT_TRANSLATE_NOOP("TextConsts", "the name has a character that Windows-1252 cannot hold")},
    {SFileTooLarge, QT_TRANSLATE_NOOP("TextConsts", "the file is 4 GiB or larger")},
    {SFolderTooLarge,
     QT_TRANSLATE_NOOP("TextConsts", "the folder holds more than one directory table can (262,143 bytes)")},
    {SSkippedSources, QT_TRANSLATE_NOOP("TextConsts", "These were not added to the image:")},
    {SIsoRefused, QT_TRANSLATE_NOOP("TextConsts", "The image was not changed because of %1: %2")},
    {SIsoNameUnusable,
     QT_TRANSLATE_NOOP("TextConsts", "an ISO 9660 name must have 1 to 221 bytes and not read as \".\" or \"..\"")},
    {SIsoTooManyFolders,
     QT_TRANSLATE_NOOP("TextConsts", "ISO 9660 holds at most 65,535 directories including the root")},
    {SIsoNameChanged,
     QT_TRANSLATE_NOOP("TextConsts",
                       "ISO 9660 readers would not give this name back as it is (it holds \";\", \"/\" or a line "
                       "break, ends in \".\", or begins with \"\\\" or a drive letter such as \"C:\")")},
    {SDestinationInSource, QT_TRANSLATE_NOOP("TextConsts",
                                             "The image was not made: %1 would replace %2, a file of the folder read "
                                             "that is no XDFS image; choose another image name.")},
    {SNamesDifferInCase,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "The image was not made: %1 and %2 differ only in letter case, and an image cannot hold both in one folder.")},
    {SNoImageFile, QT_TRANSLATE_NOOP("TextConsts", "%1: no image file given")},
    {SLeftoverRemoved, QT_TRANSLATE_NOOP("TextConsts", "Removed a temporary file left by an earlier run: %1")},
    {SFileListFilter, QT_TRANSLATE_NOOP("TextConsts", "File list")},
    {SSaveFileListTitle, QT_TRANSLATE_NOOP("TextConsts", "Save the file list of %1")},
    {SChooseXbeTitle, QT_TRANSLATE_NOOP("TextConsts", "Choose the XBE to re-encode for retail consoles")},
    {SChooseIsoViewImage, QT_TRANSLATE_NOOP("TextConsts", "Choose the image to add the ISO 9660 view to")},
    {SSaveNewImageTitle, QT_TRANSLATE_NOOP("TextConsts", "Save the image of %1 as")},
    {SSaveRewriteTitle, QT_TRANSLATE_NOOP("TextConsts", "Save the compact image of %1 as")},
    {SOpenImageTitle, QT_TRANSLATE_NOOP("TextConsts", "Open an Xbox image")},
    {SViewNoProgram, QT_TRANSLATE_NOOP("TextConsts", "No program of the desktop opens %1. It was extracted to:\n%2")},
    {SOpenWith, QT_TRANSLATE_NOOP("TextConsts", "Open With...")},
    {SNoBrowser, QT_TRANSLATE_NOOP("TextConsts", "No web browser could be started. The site's address is:\n%1")},
    {SShellRegistered,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "Zarn was added to the desktop of this user.\n\nZarn now opens these files: %1\nFile managers offer: %2\n\nTo "
         "undo it, delete these files and run update-desktop-database and update-mime-database:\n%3")},
    {SViewedCopiesKept,
     QT_TRANSLATE_NOOP("TextConsts",
                       "These files were changed after they were extracted to be viewed, so they were kept:")},
    {SVersion, QT_TRANSLATE_NOOP("TextConsts", "Version %1")},
    {SOpenRecent, QT_TRANSLATE_NOOP("TextConsts", "Open &Recent")},
    {SClearRecent, QT_TRANSLATE_NOOP("TextConsts", "&Clear List")},
    {SFilterPlaceholder, QT_TRANSLATE_NOOP("TextConsts", "Filter by name (Ctrl+F)")},
    {SReadableSizes, QT_TRANSLATE_NOOP("TextConsts", "Sizes in KB, MB and GB")},
    {SExactBytes, QT_TRANSLATE_NOOP("TextConsts", "%1 bytes")},
    {SFilterTitle, QT_TRANSLATE_NOOP("TextConsts", "&Filter")},
    {SClose, QT_TRANSLATE_NOOP("TextConsts", "Close")},
    {SZarnImages, QT_TRANSLATE_NOOP("TextConsts", "Zarn images (.zarn)")},
    {SIsoImages, QT_TRANSLATE_NOOP("TextConsts", "disc images (.iso), where no other program opens them")},
    {SDeleteOneQuestion,
     QT_TRANSLATE_NOOP("TextConsts", "Remove \"%1\" from the image being composed? The file on the disk stays.")},
    {SDeleteManyQuestion,
     QT_TRANSLATE_NOOP("TextConsts",
                       "Remove these %1 entries from the image being composed? The files on the disk stay.")},
    {SDiscardQuestion,
     QT_TRANSLATE_NOOP("TextConsts", "The image being composed has not been saved. Close the studio and lose it?")},
    {SStudioTotal, QT_TRANSLATE_NOOP("TextConsts", "%1 files, %2")},
    {SFitsCd, QT_TRANSLATE_NOOP("TextConsts", "fits a CD (700 MB)")},
    {SFitsDvd, QT_TRANSLATE_NOOP("TextConsts", "fits a DVD (4.7 GB)")},
    {SFitsDualLayer, QT_TRANSLATE_NOOP("TextConsts", "fits a dual-layer DVD (8.5 GB)")},
    {SFitsNone, QT_TRANSLATE_NOOP("TextConsts", "larger than a dual-layer DVD (8.5 GB)")},
    {SReportError, QT_TRANSLATE_NOOP("TextConsts", "Please report this error to")},
    {SIncompleteDiscFiles,
     QT_TRANSLATE_NOOP("TextConsts", "These files could not be read whole from the disc; they hold what was read:")},
    {SNoDrive, QT_TRANSLATE_NOOP("TextConsts", "There is no CD/DVD drive to read from.")},
    {SDrivesNotOpened, QT_TRANSLATE_NOOP("TextConsts", "These drives could not be opened:")},
    {SReplaceOnlyFiles, QT_TRANSLATE_NOOP("TextConsts", "Only a file can be replaced; select a file row.")},
    {SReplaceOnlyImageFiles,
     QT_TRANSLATE_NOOP("TextConsts", "Files can be replaced only inside an image file, not on a disc.")},
    {SImageChanged,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "%1 was changed since it was opened. It is shown again as it is now, and nothing was extracted or replaced.")},
    {SImageNoLongerAnImage,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "%1 was changed since it was opened and is no longer an Xbox image; nothing was extracted or replaced.")},
    {SDiscChanged, QT_TRANSLATE_NOOP("TextConsts",
                                     "The drive %1 no longer holds the disc that is shown; nothing was extracted. Read "
                                     "the disc again with Read XDVD.")},
    {SSharedTargets,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "Two of the selected rows would write each of these paths, and the second would overwrite the first:")},
    {SDriveNotOpened, QT_TRANSLATE_NOOP("TextConsts", "The drive %1 could not be opened: %2")},
    {SNoDriveAt, QT_TRANSLATE_NOOP("TextConsts", "There is no CD/DVD drive at %1 (zarn --drives lists them).")},
    {SUnreadableFolders,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "The contents of these folders could not be read whole; what could be read of them was extracted:")},
    {SUnreadableImageFolders,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "The contents of these folders could not be read whole; they are listed with what could be read of them:")},
    {SImageIsSource, QT_TRANSLATE_NOOP("TextConsts",
                                       "The image cannot be saved as %1, because that file is one of its own source "
                                       "files (%2). Save it under another name.")},
    {SStudioSaving, QT_TRANSLATE_NOOP("TextConsts", "Saving %1 ... (close the window to stop)")},
    {SStopSavingQuestion, QT_TRANSLATE_NOOP("TextConsts", "The image is still being saved. Stop saving it?")},
    {SImageNotWritten,
     QT_TRANSLATE_NOOP("TextConsts", "No image was written; a file of that name that was there before is unchanged.")},
    {SNameRefused, QT_TRANSLATE_NOOP("TextConsts", "The name \"%1\" cannot be used: %2")},
    {SNameInUse, QT_TRANSLATE_NOOP("TextConsts", "another entry of this folder has that name")},
    {SSelectAddFolder, QT_TRANSLATE_NOOP("TextConsts", "Select the folder to add")},
    {SNotAFile, QT_TRANSLATE_NOOP("TextConsts", "not a regular file or block device")},
    {SRefusedEntries,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "These were not written, because the destination refused them or holds something else under their names:")},
    {SRefusedLink, QT_TRANSLATE_NOOP("TextConsts", "a symbolic link, which is not followed")},
    {SRefusedNotRegular, QT_TRANSLATE_NOOP("TextConsts", "not a regular file (a FIFO, socket or device)")},
    {SRefusedTheImage, QT_TRANSLATE_NOOP("TextConsts", "the image being read, which must not be overwritten")},
    {SReplaceOutsideData,
     QT_TRANSLATE_NOOP("TextConsts",
                       "The entry's data does not lie inside the image's data area; nothing was written.")},
    {SIsoDumpRefused,
     QT_TRANSLATE_NOOP("TextConsts",
                       "%1 is a copy of a whole disc: its sector 16 belongs to the file system of the disc's video "
                       "partition, so no ISO 9660 view was added. Rewrite it as a compact image first.")},
    {SRewriteSameFile,
     QT_TRANSLATE_NOOP("TextConsts", "%1 is the image being rewritten; choose another file for the new image.")},
    {SRewriteIncomplete,
     QT_TRANSLATE_NOOP("TextConsts",
                       "The image was not rewritten, because it ends inside these folders' tables or files' data:")},
    {SRewriteNameUnusable, QT_TRANSLATE_NOOP("TextConsts", "the name cannot be used as a file name")},
    {SRewriteNameRepeated, QT_TRANSLATE_NOOP("TextConsts", "the folder already holds this name (letter case aside)")},
    {SRewriteFileCut, QT_TRANSLATE_NOOP("TextConsts", "The image being rewritten ends inside the data of %1.")},
    {SRewriteLeftOut, QT_TRANSLATE_NOOP("TextConsts", "These entries were left out of the new image:")},
    {SExtractedFiles, QT_TRANSLATE_NOOP("TextConsts", "Extracted %1 files (%2) to %3")},
    {SExtractedOneFile, QT_TRANSLATE_NOOP("TextConsts", "Extracted 1 file (%1) to %2")},
    {SExtractedWithProblems, QT_TRANSLATE_NOOP("TextConsts", "%1, with problems")},
    {SExtractedBeforeStop, QT_TRANSLATE_NOOP("TextConsts", "%1 before it was stopped")},
    {SWritingImageToDisk,
     QT_TRANSLATE_NOOP("TextConsts", "Writing the image to the disk before it replaces the earlier one...")},
    {SBurnNoWriter, QT_TRANSLATE_NOOP("TextConsts", "No CD or DVD writer was found")},
    {SBurnNoImageName, QT_TRANSLATE_NOOP("TextConsts", "Choose the image to burn: the File field is empty.")},
    {SFileListWritten, QT_TRANSLATE_NOOP("TextConsts", "File list written to %1")},
    {SXbeTooShort,
     QT_TRANSLATE_NOOP("TextConsts", "%1 is %2 bytes long, too short for an XBE (its header fields end at byte %3).")},
    {SXbeNotAnXbe,
     QT_TRANSLATE_NOOP("TextConsts", "not an XBE (it does not begin with the XBEH signature); it was not changed")},
    {SXbeAlreadyRetail, QT_TRANSLATE_NOOP("TextConsts", "the XBE is already in the retail form; it was not changed")},
    {SIsoViewPresent, QT_TRANSLATE_NOOP("TextConsts", "%1 already has an ISO 9660 view; it was not changed.")},
    {SReadOnlyTarget,
     QT_TRANSLATE_NOOP("TextConsts", "its mode is %1, which does not let this user write it, so it was not replaced")},
    {SRefusedRepeated,
     QT_TRANSLATE_NOOP("TextConsts",
                       "an earlier entry of the same folder has this name; that first one was extracted")},
    {SMountPointInUse,
     QT_TRANSLATE_NOOP("TextConsts",
                       "%1 is already a mount point (of a %2 file system); unmount it first or choose another folder")},
    {SNotMounted, QT_TRANSLATE_NOOP("TextConsts", "%1 is not mounted")},
    {SNotOurMount,
     QT_TRANSLATE_NOOP("TextConsts", "%1 holds a %2 file system, not a mount of Zarn; it was left mounted")},
    {SMountUnreadable,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "The contents of these folders could not be read whole; the mount shows what could be read of them:")},
    {SMountRepeated,
     QT_TRANSLATE_NOOP("TextConsts",
                       "These entries are not shown, because an earlier entry of the same folder has their name:")},
    {SNameConsoleChar,
     QT_TRANSLATE_NOOP("TextConsts", "the name holds a character the console cannot use (* ? < > | or \")")},
    {SNameControlChar, QT_TRANSLATE_NOOP("TextConsts", "the name holds a control character")},
    {SNameEdgeSpace, QT_TRANSLATE_NOOP("TextConsts", "the name begins or ends with a space")},
    {SNameTrailingDot, QT_TRANSLATE_NOOP("TextConsts", "the name ends with a full stop")},
    {SConsoleNamesRefused,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "The image was not made, because the console cannot use these names; rename them and build it again:%1")},
    {SConsoleNamesKept,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "These names come from the image being rewritten and were kept, although the console cannot use them:%1")},
    {SNoImageKept, QT_TRANSLATE_NOOP("TextConsts", "No image was written; %1 was left as it was.")},
    {SNoImageMade, QT_TRANSLATE_NOOP("TextConsts", "No image was written; %1 was not made.")},
    {SNoRoomBeside,
     QT_TRANSLATE_NOOP("TextConsts",
                       "No space left on device: the new image is written beside the earlier one, which it replaces "
                       "only once complete, so the disk needs room for both; the earlier image was left as it was")},
    {SWindowsNotLoaded, QT_TRANSLATE_NOOP("TextConsts", "The windows could not be loaded from %1: %2")},
    {SLargerThanDisc,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "The image holds %1 bytes, more than a DVD+R DL holds (%2 bytes); it cannot be burnt to one disc.")},
    {SIsoRefusedAll,
     QT_TRANSLATE_NOOP("TextConsts",
                       "The image was not changed, because the ISO 9660 view cannot carry these entries:")},
    {SIsoInDescriptorSectors,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "it lies in sectors 16 and 17 of the image, where the ISO 9660 view's descriptors must be written")},
    {SIsoPastImageEnd, QT_TRANSLATE_NOOP("TextConsts",
                                         "it lies past the end of the image file, which is cut short; the view, "
                                         "written after that end, would change what it reads")},
    {SXbeFormUnknown,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "the XBE's entry point fits neither the development-kit nor the retail form; it was not changed")},
    {SSizesCompared, QT_TRANSLATE_NOOP("TextConsts", "%1 in the image: %2 bytes\n%3: %4 bytes")},
    {SChooseReplacement, QT_TRANSLATE_NOOP("TextConsts", "Choose the file that replaces %1")},
    {SAllFiles, QT_TRANSLATE_NOOP("TextConsts", "All files")},
    {SImageWritten, QT_TRANSLATE_NOOP("TextConsts", "%1 was written: %2 bytes.")},
    {SRepeatedLine, QT_TRANSLATE_NOOP("TextConsts", "%1 (%2 times)")},
    {SReplacedStatus, QT_TRANSLATE_NOOP("TextConsts", "%1 replaced in %2")},
    {SPatchedStatus, QT_TRANSLATE_NOOP("TextConsts", "Patched %1")},
    {SIsoAddedStatus, QT_TRANSLATE_NOOP("TextConsts", "ISO 9660 view added to %1")},
    {SImageMadeStatus, QT_TRANSLATE_NOOP("TextConsts", "Image written to %1")},
    {SExtractAnyway, QT_TRANSLATE_NOOP("TextConsts", "Extract them anyway?")},
    {SBadDriveAddress,
     QT_TRANSLATE_NOOP("TextConsts", "%1 is no drive address; write it as zarn --drives lists it, HA:TARGET:LUN")},
    {SNoImageName, QT_TRANSLATE_NOOP("TextConsts", "%1 has no name of its own to name the image after")},
    {SAppComment, QT_TRANSLATE_NOOP("TextConsts", "Browse, extract and build Xbox disc images")},
    {SNoFuse, QT_TRANSLATE_NOOP("TextConsts",
                                "This machine cannot mount FUSE file systems (%1). Install the fuse3 package (sudo "
                                "apt-get install fuse3) and check that /dev/fuse exists.")},
    {SFuseDenied,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "%1: %2. The device's permissions keep this user out: udev normally makes /dev/fuse readable and writable by "
         "everyone (mode 0666); ask the administrator to install udev or to allow this user on /dev/fuse.")},
    {SMountPointMissing, QT_TRANSLATE_NOOP("TextConsts", "%1: %2; mount on an existing, empty folder")},
    {SMountPointNotFolder, QT_TRANSLATE_NOOP("TextConsts", "%1 is not a folder; mount on an empty folder")},
    {SMountPointNotEmpty, QT_TRANSLATE_NOOP("TextConsts", "%1 is not empty; mount on an empty folder")},
    {SMountFailed, QT_TRANSLATE_NOOP("TextConsts", "%1 could not be mounted on %2")},
    {SUnmountFailed, QT_TRANSLATE_NOOP("TextConsts", "%1 could not be unmounted")},
    {SBurnNotCd, QT_TRANSLATE_NOOP("TextConsts",
                                   "The disc in the writer is a %1, which this program does not write (it writes CD-R, "
                                   "CD-RW, DVD-R, DVD-RW, DVD+R, DVD+R DL and DVD+RW); nothing was written.")},
    {SBurnDiscTooSmall,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "The image needs %1 blocks (%2 MiB), but the blank disc holds only %3 blocks (%4 MiB); nothing was written.")},
    {SBurnImageShrank,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "%1: the file ended before all of its sectors were read; it changed while the disc was written.")},
    {SBurnNotReady, QT_TRANSLATE_NOOP("TextConsts", "The drive did not become ready within %1 minutes.")},
    {SStopExtractionQuestion, QT_TRANSLATE_NOOP("TextConsts", "The extraction is still running. Stop it?")},
    {SMountReadError, QT_TRANSLATE_NOOP("TextConsts", "Read error in %1.")},
    {SVerifyDiffers, QT_TRANSLATE_NOOP("TextConsts", "The disc differs from the image at block %1.")},
    {SVerifyUnreadable, QT_TRANSLATE_NOOP("TextConsts", "The disc could not be read back at block %1.")},
    {SVerifyEqual, QT_TRANSLATE_NOOP("TextConsts", "The disc was read back equal to the image.")},
    {SBurnProgress, QT_TRANSLATE_NOOP("TextConsts", "Writing: %1 of %2 MiB, %3")},
    {SVerifyProgress, QT_TRANSLATE_NOOP("TextConsts", "Verifying: %1 of %2 MiB")},
    {SBadSpeed, QT_TRANSLATE_NOOP("TextConsts", "%1 is no speed; use one of %2")},
    {SBurnNeedsDrive,
     QT_TRANSLATE_NOOP("TextConsts", "--burn needs the writer as --drive HA:TARGET:LUN (see zarn --drives)")},
    {SFormPartMissing, QT_TRANSLATE_NOOP("TextConsts", "this part of the image is missing")},
    {SFormPartForeign, QT_TRANSLATE_NOOP("TextConsts", "this part does not belong with the image's other parts")},
    {SFormHeaderDamaged, QT_TRANSLATE_NOOP("TextConsts", "the image's header is damaged")},
    {SFormIndexDamaged, QT_TRANSLATE_NOOP("TextConsts", "the image's index is damaged at block %1")},
    {SReplaceCompressed, QT_TRANSLATE_NOOP("TextConsts",
                                           "%1 is a compressed image (CSO or CCI): files can be replaced only in a "
                                           "plain or split image. Convert it first (zarn --convert).")},
    {SIsoFormRefused, QT_TRANSLATE_NOOP("TextConsts",
                                        "%1 is a split or compressed image: an ISO 9660 view can be added only to an "
                                        "image kept in one plain file. Convert it first (zarn --convert).")},
    {SConvertProgress, QT_TRANSLATE_NOOP("TextConsts", "Converting: %1 of %2 MiB")},
    {SConverted, QT_TRANSLATE_NOOP("TextConsts", "Written: %1")},
    {SConvertStopped, QT_TRANSLATE_NOOP("TextConsts", "The conversion was stopped; %1 is as it was.")},
    {SConvertSameFile,
     QT_TRANSLATE_NOOP("TextConsts", "%1 would replace a file of the image %2 being converted; choose another name.")},
    {SConvertNotSectors,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "%1 is not a whole number of 2,048-byte sectors, which a compressed image must hold; nothing was written.")},
    {SChecksumProgress, QT_TRANSLATE_NOOP("TextConsts", "Reading: %1 of %2 MiB")},
    {SChecksumIncomplete,
     QT_TRANSLATE_NOOP("TextConsts", "Some files could not be read whole; their checksums cover only what was read.")},
    {SCompareSame, QT_TRANSLATE_NOOP("TextConsts", "The images hold the same folders and files with the same bytes.")},
    {SCompareDiffer, QT_TRANSLATE_NOOP("TextConsts", "The images differ:")},
    {SCompareOnlyIn, QT_TRANSLATE_NOOP("TextConsts", "only in %1: %2")},
    {SCompareKind, QT_TRANSLATE_NOOP("TextConsts", "a folder in one image and a file in the other: %1")},
    {SCompareSize, QT_TRANSLATE_NOOP("TextConsts", "sizes differ: %1")},
    {SCompareBytes, QT_TRANSLATE_NOOP("TextConsts", "contents differ: %1")},
    {SInfoTitle, QT_TRANSLATE_NOOP("TextConsts", "Title: %1")},
    {SInfoTitleId, QT_TRANSLATE_NOOP("TextConsts", "Title ID: %1 (%2)")},
    {SInfoRegions, QT_TRANSLATE_NOOP("TextConsts", "Regions: %1")},
    {SInfoVersion, QT_TRANSLATE_NOOP("TextConsts", "Version: %1")},
    {SInfoDisc, QT_TRANSLATE_NOOP("TextConsts", "Disc: %1")},
    {SInfoMedia, QT_TRANSLATE_NOOP("TextConsts", "Allowed media: %1")},
    {SInfoForm, QT_TRANSLATE_NOOP("TextConsts", "Form: %1")},
    {SInfoSizes, QT_TRANSLATE_NOOP("TextConsts", "Size: %1 bytes, stored in %2 bytes; files: %3 bytes")},
    {SInfoNoXbe, QT_TRANSLATE_NOOP("TextConsts", "The image holds no default.xbe at its root.")},
    {SInfoBadXbe, QT_TRANSLATE_NOOP("TextConsts", "The image's default.xbe is damaged or is no XBE.")},
    {SFormCompact, QT_TRANSLATE_NOOP("TextConsts", "compact")},
    {SFormDump, QT_TRANSLATE_NOOP("TextConsts", "full-disc dump")},
    {SFormSplit, QT_TRANSLATE_NOOP("TextConsts", "split")},
    {SRegionNorthAmerica, QT_TRANSLATE_NOOP("TextConsts", "North America")},
    {SRegionJapan, QT_TRANSLATE_NOOP("TextConsts", "Japan")},
    {SRegionRestOfWorld, QT_TRANSLATE_NOOP("TextConsts", "Rest of the world")},
    {SRegionManufacturing, QT_TRANSLATE_NOOP("TextConsts", "Manufacturing")},
    {SPropertiesCaption, QT_TRANSLATE_NOOP("TextConsts", "Properties")},
    {SConvertCaption, QT_TRANSLATE_NOOP("TextConsts", "Convert the image")},
    {SStopButton, QT_TRANSLATE_NOOP("TextConsts", "Stop")},
    {SFormFilterSplit, QT_TRANSLATE_NOOP("TextConsts", "ISO XBOX in parts under 4 GiB")},
    {SFormFilterCciParts, QT_TRANSLATE_NOOP("TextConsts", "CCI in files under 4 GiB")},
    {SFormBlockDamaged,
     QT_TRANSLATE_NOOP("TextConsts", "block %1 of the image is damaged: it does not decompress to 2,048 bytes")},
    {SBurnCannotOpen, QT_TRANSLATE_NOOP("TextConsts", "The drive %1 cannot be used: %2. Nothing was written.")},
    {SBurnNoDrive,
     QT_TRANSLATE_NOOP("TextConsts", "There is no drive at %1 (see zarn --drives). Nothing was written.")},
    {SBurnInUse,
     QT_TRANSLATE_NOOP("TextConsts", "The drive %1 is in use by another program (%2). Nothing was written.")},
    {SBurnNotAWriter, QT_TRANSLATE_NOOP("TextConsts", "The drive %1 cannot write discs. Nothing was written.")},
    {SBurnNoDisc, QT_TRANSLATE_NOOP("TextConsts", "There is no disc in the writer. Nothing was written.")},
    {SBurnDriveNotReady, QT_TRANSLATE_NOOP("TextConsts", "The drive %1 is not ready. Nothing was written.")},
    {SBurnNoDiscInformation,
     QT_TRANSLATE_NOOP("TextConsts", "The drive %1 did not say what disc it holds. Nothing was written.")},
    {SBurnNoTestWrite, QT_TRANSLATE_NOOP("TextConsts",
                                         "A test write can be made on CD-R, CD-RW, DVD-R and DVD-RW discs only; the "
                                         "disc in the writer is a %1. Nothing was written.")},
    {SBurnEmptyImage, QT_TRANSLATE_NOOP("TextConsts", "%1 is empty: there is nothing to write.")},
    {SBurnSpeedNotOffered,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "The drive does not offer %1 for this disc, nor any slower speed; it offers %2. Nothing was written.")},
    {SBurnSpeedSet, QT_TRANSLATE_NOOP("TextConsts", "Writing at %1x (%2 kB/s).")},
    {SBurnPaddedToMinimum,
     QT_TRANSLATE_NOOP("TextConsts",
                       "The image has %1 blocks; a CD track needs at least %2, so it is padded with zeros.")},
    {SBurnReserveFailed,
     QT_TRANSLATE_NOOP("TextConsts", "The drive refused to reserve a track of %1 blocks. Nothing was written.")},
    {SBurnLayerBreak, QT_TRANSLATE_NOOP("TextConsts", "The layer break is set at block %1.")},
    {SBurnLayerBreakFailed,
     QT_TRANSLATE_NOOP("TextConsts", "The drive refused the layer break at block %1. Nothing was written.")},
    {SBurnFormatFailed, QT_TRANSLATE_NOOP("TextConsts", "The DVD+RW could not be formatted. Nothing was written.")},
    {SBurnFailedAt, QT_TRANSLATE_NOOP("TextConsts", "The burn failed at block %1 of %2.")},
    {SBurnDiscLeftOpen, QT_TRANSLATE_NOOP("TextConsts",
                                          "The disc was left open: it cannot be read. A CD-R, DVD-R or DVD+R is lost; "
                                          "a rewritable disc can be blanked and written again.")},
    {SBurnFlushFailed,
     QT_TRANSLATE_NOOP("TextConsts", "The drive could not write its cache onto the disc; the disc was left open.")},
    {SBurnCloseFailed, QT_TRANSLATE_NOOP("TextConsts", "The drive could not close the disc; it was left open.")},
    {SBurnDiscPartlyRewritten,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "The disc holds the image's first %1 blocks; the rest of it is as it was. Write the image again to use it.")},
    {SBurnStopped, QT_TRANSLATE_NOOP("TextConsts", "The burn was stopped at block %1 of %2.")},
    {SBurnClosedShort,
     QT_TRANSLATE_NOOP("TextConsts",
                       "The disc was closed and can be read, but it holds only the image's first %1 blocks.")},
    {SBurnAskPad,
     QT_TRANSLATE_NOOP("TextConsts",
                       "The track of %1 blocks reserved on this disc holds %2 so far. Unless the rest is written, the "
                       "disc is lost. Write the rest with zeros? (Stop again to abandon it.)")},
    {SBurnDiscLost, QT_TRANSLATE_NOOP("TextConsts", "The reserved track was not written in full: the disc is lost.")},
    {SBurnTestDone, QT_TRANSLATE_NOOP("TextConsts", "The test write went through; nothing was recorded on the disc.")},
    {SBurnNotBlank,
     QT_TRANSLATE_NOOP("TextConsts",
                       "The disc in the writer is not blank: it holds data or was closed. Nothing was written.")},
    {SBurnStoppedBeforeWriting,
     QT_TRANSLATE_NOOP("TextConsts", "The burn was stopped before anything was written; the disc is as it was.")},
    {SBurnLayerBreakBeyondLayer,
     QT_TRANSLATE_NOOP("TextConsts",
                       "The image's disc format needs its layer break at block %1, but the first layer of this disc "
                       "holds only %2 blocks. Nothing was written.")},
    {SBurnStopQuestion, QT_TRANSLATE_NOOP("TextConsts", "The disc is still being written. Stop writing it?")},
    {SBurnImageUnreadable, QT_TRANSLATE_NOOP("TextConsts", "%1 could not be read further; the burn ends here.")},
    {SBurnFromForm,
     QT_TRANSLATE_NOOP(
         "TextConsts",
         "%1 is a split or compressed image in %2 files: the plain image it holds, %3 blocks, is written.")},
};
// Two texts under one id would show one of them in place of the other.
constexpr bool IdsAreUnique() {
  for (size_t i = 0; i < std::size(kTexts); ++i)
    for (size_t j = i + 1; j < std::size(kTexts); ++j)
      if (kTexts[i].first == kTexts[j].first) return false;
  return true;
}
static_assert(IdsAreUnique(), "two texts share an id in xdfs/TextIds.h");

}  // namespace

const char* SourceText(TTextId id) {
  for (const auto& [key, text] : kTexts)
    if (key == id) return text;
  return "";
}

QString LoadResString(TTextId id) { return QCoreApplication::translate("TextConsts", SourceText(id)); }

TTextSource AppTexts() {
  return [](TTextId id) { return LoadResString(id).toStdString(); };
}

// Line by line: a drive message may carry the system's reason ("PATH:
// reason") on a line below its own text.
QString DriveText(const std::string& text) {
  QStringList lines;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    lines << (line.empty() ? QString() : QCoreApplication::translate("Drive", line.c_str()));
    start = end + 1;
  }
  return lines.join('\n');
  return text.empty() ? QString() : QCoreApplication::translate("Drive", text.c_str());
}

QString EscapedText(const std::string& utf8) { return QString::fromStdString(EscapedName(utf8)); }
QString EscapedText(const QString& text) { return EscapedText(text.toStdString()); }

QString ListText(TTextId heading, const std::vector<QString>& items, size_t limit) {
  QString text = LoadResString(heading);
  const size_t shown = std::min(items.size(), limit);
  for (size_t i = 0; i < shown; ++i) text += "\n  " + items[i];
  if (shown < items.size()) text += "\n" + LoadResString(SAndMore).arg(qulonglong(items.size() - shown));
  return text;
}

QString HostErrorText(const EHostFileError& error) { return ExceptionText(std::make_exception_ptr(error)); }

QString ExceptionText(std::exception_ptr error) {
  // The drive layer's texts are translated here; everything else as the
  // actions of the Qt-free layers describe it.
  try {
    std::rethrow_exception(error);
  } catch (const EWin32ASPIError& e) {
    return DriveText(e.what());
  } catch (...) {
  }
  return QString::fromStdString(ExceptionMessage(error, AppTexts()));
}

namespace {

// The thunk field at 0x158 is the last one the patch changes.
constexpr int kXbeFieldsEnd = 0x15C;

}  // namespace

QString XbeFailureText(const std::string& path) {
  QString why;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || ::access(path.c_str(), R_OK | W_OK) != 0)
    why = HostErrorText(EHostFileError(path, errno));
  else if (S_ISDIR(info.st_mode))
    why = HostErrorText(EHostFileError(path, EISDIR));
  else if (!S_ISREG(info.st_mode))
    why = HostErrorText(EHostFileError(path, EINVAL, SRefusedNotRegular));
  else
    why = LoadResString(SXbeTooShort)
              .arg(EscapedText(path), QLocale().toString(qlonglong(info.st_size)))
              .arg(kXbeFieldsEnd);
  return LoadResString(SXbeOpenError) + "\n" + why;
}

QString ClockText(int64_t seconds) {
  return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                           static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

QString IsoRefusalText(const std::vector<TTreeProblem>& problems) {
  if (problems.size() == 1)
    return LoadResString(SIsoRefused).arg(EscapedText(problems[0].Path), LoadResString(problems[0].Reason));
  std::vector<QString> lines;
  for (const auto& p : problems) lines.push_back(EscapedText(p.Path) + ": " + LoadResString(p.Reason));
  return ListText(SIsoRefusedAll, lines, SIZE_MAX);
}

std::vector<QString> PathLines(const std::vector<std::string>& paths) {
  std::vector<QString> lines;
  for (const auto& p : paths) lines.push_back(EscapedText(p));
  return lines;
}

QString BurnMessageText(const TBurnMessage& message) {
  QString text = DriveText(message.Text) + QString::fromStdString(message.Detail);
  if (message.Id) {
    QString table = LoadResString(message.Id);
    for (const std::string& arg : message.Args) table = table.arg(QString::fromStdString(arg));
    if (!text.isEmpty()) text += u'\n';
    text += table;
  }
  return text;
}

}  // namespace zarn
