// Writing an image in another form: plain, split into parts, CSO or CCI,
// block for block, so that converting back gives the same bytes. The forms'
// rules are those the reader follows (xdfs/ImageForms.h, README "Image
// forms").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xdfs/ImageForms.h"
#include "xdfs/StopToken.h"

namespace zarn {

// The form an output name asks for: ".cso" CSO, ".cci" CCI (split into
// complete files with `split`), anything else one plain file, or parts with
// `split`. Letter case does not matter. Callers pass `split` or
// NamesFirstPart(out).
TImageForm FormForName(const std::string& out, bool split);

// The files a form is written to for the output name `out`, `count` parts
// of it: NAME.1.EXT, NAME.2.EXT, ... for parts (NAME being `out` without its
// extension and a part number before it), NAME.1.cso even for one CSO part,
// `out` itself for one plain file or one CCI file.
std::vector<std::string> FormPartNames(const std::string& out, TImageForm form, bool split, size_t count);

// True for the name of a first part, NAME.1.EXT: such an output name asks
// for parts as `split` does (where no option can be given, as in the
// window's save dialog, it is the way to ask).
bool NamesFirstPart(const std::string& out);

enum class TConvertOutcome { Done, Stopped, NotAnImage, SameFile, NotWholeSectors };

// Rewrites the image `in` (any form) as the form `out` and `split` ask
// for. The parts are written under temporary names and take their names
// only once all are complete, the last part first and part 1 last; parts of
// an earlier set beyond the new count are then removed. Blocks are
// compressed on all cores, LZ4 at its high-compression level, a block kept
// plain where compressing does not pay.
class TFormConversion {
 public:
  TFormConversion(std::string in, std::string out, bool split, const TStopToken& stop);

  // Bytes of the plain image done and in all; from the calling thread.
  std::function<void(int64_t done, int64_t total)> OnProgress;
  // Where parts are cut (a multiple of 2,048): 0xFFBF6000, smaller in tests.
  int64_t PartLimit = kPartLimit;

  // NotAnImage: `in` is no XDFS image. SameFile: a part to be written is a
  // file of `in`. NotWholeSectors: a compressed form needs whole sectors.
  // Stopped: nothing of `out` was changed. Throws EHostFileError (then too
  // nothing of `out` is changed).
  TConvertOutcome Run();
  // The parts written, in order, once Run is Done.
  const std::vector<std::string>& Written() const { return FWritten; }
  TImageForm Form() const { return FForm; }

 private:
  std::string FIn, FOut;
  bool FSplit;
  const TStopToken& FStop;
  TImageForm FForm;
  std::vector<std::string> FWritten;
};

}  // namespace zarn
