// Fuzz target: the input is a whole image file, given an ISO 9660 view on a
// scratch copy in memory. The view is read back here byte by byte, without
// the bridge's code, and checked: nothing of the image changes but the two
// descriptors, every directory and path table lies inside the view's
// sectors after the image, every record inside its directory and no record
// across a sector, the view lists exactly the XDFS tree as it was, and
// that tree reads back the same.
#include <optional>
#include <string>
#include <vector>

#include "builder/zarnmakerv2.h"
#include "fuzz/FuzzSupport.h"

using namespace zarn;
using namespace zarn::fuzz;

namespace {

constexpr int64_t kSector = 2048;
constexpr int64_t kTail = 2 * 1024 * 1024;

uint32_t Le32(const uint8_t* p) { return ReadLE32(p); }
uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool Zero(const std::vector<uint8_t>& bytes, int64_t from, int64_t to) {
  for (int64_t i = from; i < to; ++i)
    if (bytes[size_t(i)] != 0) return false;
  return true;
}

struct TRecord {
  uint32_t Extent, Size;
  uint8_t Flags;
  std::string Id;
};

// A record at `r` with `room` bytes left in its sector.
TRecord ParseRecord(const uint8_t* r, int64_t room) {
  Check(room >= 34 && r[0] >= 34 && r[0] <= room);
  const uint8_t n = r[32];
  Check(r[0] == 33 + n + (n % 2 == 0 ? 1 : 0) && r[1] == 0);
  Check(Be32(r + 6) == Le32(r + 2) && Be32(r + 14) == Le32(r + 10));
  if (n % 2 == 0) Check(r[33 + n] == 0);
  return {Le32(r + 2), Le32(r + 10), r[25], std::string(reinterpret_cast<const char*>(r + 33), n)};
}

struct TView {
  const std::vector<uint8_t>& Bytes;
  int64_t Start;                   // first byte of the view's structures
  int64_t End;                     // of the volume space
  std::vector<TRecord> Entries;    // pre-order
  std::vector<uint32_t> Extents;   // of the directories, in the order met
  std::vector<uint16_t> Parents;   // their parents' numbers
  std::vector<std::string> Names;  // their identifiers
};

// A directory extent, then its sub-directories in record order.
void Walk(TView& view, const TRecord& self, const TRecord& parentDot, uint16_t parent) {
  const int64_t at = int64_t(self.Extent) * kSector;
  Check(self.Size % kSector == 0 && self.Size >= 68);
  Check(at >= view.Start && at + int64_t(self.Size) <= view.End);
  Check(view.Extents.size() < 65535);
  for (uint32_t e : view.Extents) Check(e != self.Extent);  // reached once
  view.Extents.push_back(self.Extent);
  view.Parents.push_back(parent);
  const uint16_t number = uint16_t(view.Extents.size());
  const uint8_t* d = view.Bytes.data() + at;
  const TRecord dot = ParseRecord(d, kSector), dotdot = ParseRecord(d + 34, kSector - 34);
  Check(dot.Id == std::string(1, '\0') && dot.Flags == 2 && dot.Extent == self.Extent && dot.Size == self.Size);
  Check(dotdot.Id == std::string(1, '\1') && dotdot.Flags == 2 && dotdot.Extent == parentDot.Extent &&
        dotdot.Size == parentDot.Size);
  std::vector<TRecord> children;
  int64_t offset = 68, last = 68;
  while (offset < int64_t(self.Size)) {
    const int64_t sectorEnd = (offset / kSector + 1) * kSector;
    if (d[offset] == 0) {
      Check(Zero(view.Bytes, at + offset, at + sectorEnd));
      offset = sectorEnd;
      continue;
    }
    // Records move to the next sector only when they do not fit.
    if (offset != last) Check(offset / kSector == last / kSector + 1 && d[offset] > kSector - last % kSector);
    TRecord r = ParseRecord(d + offset, sectorEnd - offset);
    Check(!(r.Id.size() == 1 && uint8_t(r.Id[0]) <= 1));
    offset += d[offset];
    last = offset;
    children.push_back(std::move(r));
  }
  Check((last + kSector - 1) / kSector * kSector == int64_t(self.Size));  // no empty sector at the end
  for (const TRecord& c : children) {
    view.Entries.push_back(c);
    if (c.Flags & 2) {
      view.Names.push_back(c.Id);
      Walk(view, c, dot, number);
    }
  }
}

std::vector<uint8_t> PathTable(const TView& view, bool bigEndian) {
  std::vector<uint8_t> out;
  for (size_t k = 0; k < view.Extents.size(); ++k) {
    const std::string id = k == 0 ? std::string(1, '\0') : view.Names[k - 1].substr(0, 30);
    const size_t at = out.size();
    out.resize(at + 8 + id.size() + id.size() % 2, 0);
    out[at] = uint8_t(id.size());
    const uint32_t extent = view.Extents[k];
    const uint16_t parent = view.Parents[k];
    for (int i = 0; i < 4; ++i) out[at + 2 + size_t(i)] = uint8_t(extent >> (bigEndian ? 24 - 8 * i : 8 * i));
    out[at + 6] = uint8_t(bigEndian ? parent >> 8 : parent);
    out[at + 7] = uint8_t(bigEndian ? parent : parent >> 8);
    std::copy(id.begin(), id.end(), out.begin() + long(at) + 8);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TMemoryFile scratch("zarn-fuzz-isoview");
  scratch.Set(data, size);
  // The view is written into plain images only: a CSO or CCI is refused as
  // such (or named as damaged) and left as it was.
  if (ReadInputImage(scratch.Path(), data, size).Form) {
    try {
      const TBridgeOutcome outcome = AddIso9660View(scratch.Path(), nullptr);
      Check(outcome == TBridgeOutcome::OtherForm || outcome == TBridgeOutcome::NotAnImage);
    } catch (const EHostFileError& e) {
      Check(e.Path() == scratch.Path());
    }
    const std::vector<uint8_t> after = scratch.Read(0, scratch.Length() + 1);
    Check(after.size() == size && std::equal(after.begin(), after.end(), data));
    return 0;
  }
  const auto expected = reference::LoadImage({data, size});
  TLoadedImage before;
  const bool isImage = LoadImageTree(scratch.Path(), before);
  Check(isImage == expected.has_value());
  if (isImage) CheckSameAsReference(before, *expected);

  std::optional<TTreeProblem> problem;
  const TBridgeOutcome outcome = AddIso9660View(scratch.Path(), &problem);
  const std::vector<uint8_t> after = scratch.Read(0, scratch.Length() + 1);
  if (outcome != TBridgeOutcome::Done) {
    // Nothing written.
    Check(after.size() == size && std::equal(after.begin(), after.end(), data));
    Check(outcome != TBridgeOutcome::FullDiscDump);  // inputs are far smaller than a dump
    Check((outcome == TBridgeOutcome::NotAnImage) == !isImage);
    if (outcome == TBridgeOutcome::Refused) {
      Check(problem.has_value());
      bool named = problem->Path == "/";  // the root's own table
      ForEachEntryPath(before, [&](const TImageEntry&, const std::string& path) { named |= path == problem->Path; });
      Check(named);
    }
    return 0;
  }
  Check(isImage);

  // The image's bytes: only sectors 16 and 17 change, and 17 only when it
  // held no terminator.
  const int64_t length = int64_t(size);
  const int64_t start = (length + kSector - 1) / kSector * kSector;
  Check(int64_t(after.size()) > start);
  Check(std::equal(data, data + 16 * kSector, after.begin()));
  Check(std::equal(data + 18 * kSector, data + size, after.begin() + 18 * kSector));
  Check(Zero(after, length, start));
  const uint8_t terminator[7] = {255, 'C', 'D', '0', '0', '1', 1};
  const uint8_t* seventeen = after.data() + 17 * kSector;
  if (std::equal(terminator, terminator + 7, data + 17 * kSector))
    Check(std::equal(data + 17 * kSector, data + 18 * kSector, seventeen));
  else
    Check(std::equal(terminator, terminator + 7, seventeen) && Zero(after, 17 * kSector + 7, 18 * kSector));

  // The descriptor and the volume space: the structures, then the zero tail.
  const uint8_t* pvd = after.data() + 16 * kSector;
  Check(pvd[0] == 1 && std::string_view(reinterpret_cast<const char*>(pvd + 1), 5) == "CD001" && pvd[6] == 1);
  const uint32_t space = Le32(pvd + 80);
  Check(Be32(pvd + 84) == space);
  const int64_t end = int64_t(space) * kSector;
  Check(end > start && end + kTail == int64_t(after.size()) && Zero(after, end, end + kTail));
  const uint32_t tableSize = Le32(pvd + 132);
  Check(Be32(pvd + 136) == tableSize && tableSize % kSector == 0 && tableSize > 0);
  const int64_t lTable = int64_t(Le32(pvd + 140)) * kSector, mTable = int64_t(Be32(pvd + 148)) * kSector;
  Check(lTable >= start && lTable + tableSize <= end && mTable >= start && mTable + tableSize <= end);
  Check(lTable + tableSize <= mTable || mTable + tableSize <= lTable);

  TView view{after, start, end, {}, {}, {}, {}};
  const TRecord root = ParseRecord(pvd + 156, 34);
  Check(root.Flags == 2 && root.Id == std::string(1, '\0'));
  Walk(view, root, root, 1);
  // Directories do not overlap the path tables.
  for (uint32_t e : view.Extents) {
    const int64_t at = int64_t(e) * kSector;
    Check(at >= std::max(lTable, mTable) + tableSize || at + kSector <= std::min(lTable, mTable));
  }
  for (bool big : {false, true}) {
    const auto table = PathTable(view, big);
    const int64_t at = big ? mTable : lTable;
    Check(int64_t(table.size()) <= int64_t(tableSize));
    Check(std::equal(table.begin(), table.end(), after.begin() + at) &&
          Zero(after, at + int64_t(table.size()), at + tableSize));
  }

  // The view lists the XDFS tree that was there: names as their bytes,
  // files at their data, the hidden attribute as the hidden flag.
  Check(view.Entries.size() == before.Entries.size());
  for (size_t i = 0; i < before.Entries.size(); ++i) {
    const TImageEntry& e = before.Entries[i];
    const TRecord& r = view.Entries[i];
    std::string id = e.Name;
    id.resize(e.NameLength, '\0');
    Check(r.Id == id);
    Check(r.Flags == ((e.IsFolder() ? 2 : 0) | ((e.Attributes & kAttrHidden) ? 1 : 0)));
    if (!e.IsFolder()) Check(r.Extent == uint32_t(e.SectorIn) && r.Size == uint32_t(e.Size));
  }

  // The XDFS tree still gives what it gave: the same entries, the same
  // unreadable folders, and the same bytes of every file (as much as the
  // medium holds).
  TLoadedImage kept;
  Check(LoadImageTree(scratch.Path(), kept));
  CheckSameAsReference(kept, *expected);
  Check(kept.UnreadableFolders == before.UnreadableFolders);
  static TMemoryFile original("zarn-fuzz-isoview-original");
  original.Set(data, size);
  TImageFileSource was(original.Path()), is(scratch.Path());
  int files = 0;
  for (const TImageEntry& e : before.Entries) {
    if (e.IsFolder() || e.Size == 0) continue;
    if (++files > 64) break;
    const int64_t bytes = std::min<int64_t>(e.Size, 65536);
    Check(DataOf(is, e.SectorIn, bytes) == DataOf(was, e.SectorIn, bytes));
  }
  return 0;
}
