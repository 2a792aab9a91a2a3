// How a long action ended, and what it met on the way: the one result that
// every front-end (window or terminal) presents the same way.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xdfs/TextIds.h"

namespace zarn {

enum class TOutcomeKind {
  Done,
  DoneWithDifferences,  // the result differs from its source; the lists say how
  Refused,              // nothing was written: the inputs cannot be carried out
  Failed,               // something went wrong on the way
  Stopped               // on request (Stop, a signal)
};

// One entry an action met: its path and why it is listed.
struct TListedEntry {
  std::string Path;
  std::string Reason;  // may be empty
  bool operator==(const TListedEntry&) const = default;
};

struct TActionOutcome {
  TOutcomeKind Kind = TOutcomeKind::Done;
  // What ended a refused or failed action, ready to show.
  std::string Problem;
  // Entries of the source that the result does not hold (a rewrite's names
  // that cannot be used, for instance).
  std::vector<TListedEntry> LeftOut;
  // Entries passed over on purpose (special files, names that cannot be a
  // host name).
  std::vector<TListedEntry> Skipped;
  // Entries the destination refused.
  std::vector<TListedEntry> Refused;
  // Files written short.
  std::vector<TListedEntry> Incomplete;
  // Folders whose contents could not all be read.
  std::vector<TListedEntry> UnreadableFolders;
  // Changes met while reading (a file whose size changed).
  std::vector<TListedEntry> Differences;

  bool Succeeded() const { return Kind == TOutcomeKind::Done || Kind == TOutcomeKind::DoneWithDifferences; }
};

// What a long action tells while it runs, on its own thread. The windows
// and the terminal implement it; each shows it its own way.
class TActionView {
 public:
  virtual ~TActionView() = default;
  // How many steps the action takes, once it knows.
  virtual void ProgressStart(int64_t total) = 0;
  // One step done; `text` says which, its names escaped.
  virtual void ProgressStep(const std::string& text) = 0;
  // A message on the way.
  virtual void Message(const std::string& text) = 0;
  // A difference from the source, as it is met: shown also where messages
  // are silenced.
  virtual void Notice(const std::string& text) = 0;
};

// What a long action asks its user, from its own thread: a window answers
// on its UI thread while the action waits for the answer.
class TActionQuestions {
 public:
  virtual ~TActionQuestions() = default;
  // The file the result is written to; empty when the user gives none, and
  // the action then ends having written nothing.
  virtual std::string AskResultPath() = 0;
};

// The terminal's exit status of an outcome: 0 done, 3 done with differences,
// 1 otherwise.
int ExitStatus(TOutcomeKind kind);

// A name or path as the program prints it: control characters (U+0000 to
// U+001F, U+007F to U+009F) as \n, \t, \r or \xHH (the character U+00HH),
// and "\" as "\\", so that a name can neither break a line nor reach the
// terminal as a control sequence.
std::string EscapedName(std::string_view utf8);

// The text of a string-table id in the active language; the front-end that
// runs an action gives it.
using TTextSource = std::function<std::string(TTextId id)>;
// The text of `id` from `texts`, or its number without a source (tests).
inline std::string TextOf(const TTextSource& texts, TTextId id) { return texts ? texts(id) : std::to_string(int(id)); }

// `pattern` with "%1" and "%2" replaced in one pass, so that a "%2" inside
// the first argument stays as it is.
std::string FilledText(std::string_view pattern, const std::string& arg1 = {}, const std::string& arg2 = {});

// What an exception that ended an action says: a host file error as its
// escaped path and its reason (the program's own, through `texts`, or the
// system's wording), anything else as it describes itself.
std::string ExceptionMessage(std::exception_ptr error, const TTextSource& texts);

}  // namespace zarn
