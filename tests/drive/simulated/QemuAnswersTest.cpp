// The simulated drive against QEMU's emulated drive: the same commands, and
// the answers QEMU gave in a guest (recorded once into qemu-answers.txt by
// tests/drive/qemu/qemu_mmc_answers.sh), over ATAPI and over SCSI, for a CD
// and a DVD. Where QEMU's drive has a command, the simulated one must answer
// as it does; the few places where it deliberately follows MMC instead are
// listed with their reason.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drive/SimulatedDrive.h"
#include "drive/qemu/MmcAnswers.h"
#include "support/Fixtures.h"

namespace zarn {
namespace {

using namespace zarn::test;

// One answer line: name, outcome, data (hex, "-" for none).
struct TLine {
  std::string Outcome;
  std::string Data;
};

// "NAME OUTCOME... DATA": the data is always the last word.
TLine Parse(const std::string& line, std::string& name) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  TLine out;
  if (words.size() < 3) return out;
  name = words.front();
  out.Data = words.back();
  for (size_t i = 1; i + 1 < words.size(); ++i) out.Outcome += (i > 1 ? " " : "") + words[i];
  return out;
}

using TAnswers = std::map<std::string, TLine>;

std::map<std::string, TAnswers> Recorded() {
  std::ifstream in(ZARN_QEMU_ANSWERS);
  EXPECT_TRUE(in) << ZARN_QEMU_ANSWERS;
  std::map<std::string, TAnswers> sections;
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line.front() == '[') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    std::string name;
    const TLine parsed = Parse(line, name);
    sections[section][name] = parsed;
  }
  return sections;
}

// Byte `i` of a data field, zero past its end.
std::string ByteAt(const std::string& hex, size_t i) {
  if (hex == "-" || 2 * i + 2 > hex.size()) return "00";
  return hex.substr(2 * i, 2);
}

// How a command's answers are compared.
struct TRule {
  enum { Exact, Bytes, Outcome, Differs } Kind = Exact;
  std::vector<std::pair<size_t, size_t>> Ranges = {};  // for Bytes: [from, to] inclusive
  const char* Why = "";                                // for Differs
};

TRule RuleFor(const std::string& name, bool atapi) {
  const TRule inquiry{TRule::Bytes, {{0, 2}, {4, 4}}};  // vendor and product texts are our own
  if (name == "inquiry" || name == "inquiry-again") return inquiry;
  // Speeds, buffer size and the audio bits are our own; what is read and
  // written, and the page's length, are QEMU's (those of its SCSI drive).
  if (name == "mode-sense-2a")
    return {TRule::Bytes, atapi ? std::vector<std::pair<size_t, size_t>>{{0, 1}, {8, 11}}
                                : std::vector<std::pair<size_t, size_t>>{{0, 1}, {8, 15}}};
  // Our drive lists more features; the header and the profile list match.
  if (name == "configuration") return {TRule::Bytes, {{4, 19}}};
  if (name == "track-information")
    return {TRule::Differs, {}, "QEMU lacks READ TRACK INFORMATION; ours answers as MMC has it for a complete disc"};
  if (atapi && (name == "toc-format-1" || name == "toc-format-2"))
    return {TRule::Differs, {}, "QEMU's ATAPI drive answers format 0 whatever format is asked"};
  if (!atapi && name == "toc-format-1")
    return {TRule::Bytes, {{0, 3}}};  // QEMU's SCSI drive leaves the track descriptor zero; MMC fills it
  if (!atapi && name == "set-cd-speed")
    return {TRule::Differs, {}, "QEMU's SCSI drive lacks SET CD SPEED; MMC drives, and burning, have it"};
  return {};
}

struct TDisc {
  const char* Name;
  int64_t Bytes;
  uint32_t Blocks;
};
constexpr TDisc kDiscs[] = {{"cd", 1000 * 2048 + 1000, 1000}, {"dvd", int64_t(400000) * 2048, 400000}};

TEST(QemuAnswers, TheSimulatedDriveAnswersAsQemusDriveDoes) {
  const auto recorded = Recorded();
  TTempDir dir;
  for (const bool atapi : {true, false}) {
    for (const TDisc& disc : kDiscs) {
      const std::string section = std::string(atapi ? "ide " : "scsi ") + disc.Name;
      SCOPED_TRACE(section);
      ASSERT_TRUE(recorded.count(section));
      TImageFile image(dir / (std::string(disc.Name) + ".iso"));
      image.SetLength(disc.Bytes);
      TSimulatedDrive drive(TSimulatedDriveKind::Rom, image.Path);
      if (atapi) drive.SetBus(TSimulatedBus::Atapi);
      const auto lines = MmcAnswers(drive, {TSimulatedDrive::kAdapter, 0, 0}, disc.Blocks);
      ASSERT_EQ(lines.size(), recorded.at(section).size());
      for (const std::string& line : lines) {
        std::string name;
        const TLine ours = Parse(line, name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(recorded.at(section).count(name));
        const TLine& qemu = recorded.at(section).at(name);
        const TRule rule = RuleFor(name, atapi);
        if (rule.Kind == TRule::Differs) continue;
        EXPECT_EQ(ours.Outcome, qemu.Outcome);
        if (rule.Kind == TRule::Exact) {
          EXPECT_EQ(ours.Data, qemu.Data);
        }
        for (const auto& [from, to] : rule.Ranges)
          for (size_t i = from; i <= to; ++i) EXPECT_EQ(ByteAt(ours.Data, i), ByteAt(qemu.Data, i)) << "byte " << i;
      }
    }
  }
}

}  // namespace
}  // namespace zarn
