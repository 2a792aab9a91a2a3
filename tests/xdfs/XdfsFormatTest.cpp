#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "support/Fixtures.h"
#include "xdfs/XdfsFormat.h"

namespace zarn {
namespace {

using test::TTable;

// --- Sector arithmetic: the values where 32-bit arithmetic would wrap. ---

struct TCountCase {
  int64_t Bytes;
  int64_t Sectors;
};

void PrintTo(const TCountCase& c, std::ostream* os) { *os << c.Bytes << " bytes"; }

class SectorCountTest : public ::testing::TestWithParam<TCountCase> {};

TEST_P(SectorCountTest, RoundsUpToWholeSectors) { EXPECT_EQ(SectorCount(GetParam().Bytes), GetParam().Sectors); }

INSTANTIATE_TEST_SUITE_P(Sizes, SectorCountTest,
                         ::testing::Values(TCountCase{0, 0}, TCountCase{1, 1}, TCountCase{2047, 1}, TCountCase{2048, 1},
                                           TCountCase{2049, 2}, TCountCase{0xFFFFFFFFll, 2097152},
                                           TCountCase{0x100000000ll, 2097152}, TCountCase{0x100000001ll, 2097153}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.Bytes); });

struct TPositionCase {
  int64_t Sector;
  int64_t Base;
  int64_t Position;
};

void PrintTo(const TPositionCase& c, std::ostream* os) { *os << "sector " << c.Sector << ", base " << c.Base; }

class SectorPositionTest : public ::testing::TestWithParam<TPositionCase> {};

TEST_P(SectorPositionTest, IsSixtyFourBit) {
  EXPECT_EQ(SectorPosition(GetParam().Sector, GetParam().Base), GetParam().Position);
}

INSTANTIATE_TEST_SUITE_P(Positions, SectorPositionTest,
                         ::testing::Values(
                             // The descriptor of an image file sits at byte 65536.
                             TPositionCase{32, 32, 65536}, TPositionCase{1048576, 32, 0x80000000ll},  // 2 GiB
                             TPositionCase{2097152, 32, 0x100000000ll},                               // 4 GiB
                             TPositionCase{0xFFFFFFFFll, 32, 0xFFFFFFFFll * 2048},
                             // A medium whose volume starts far in: sector plus base exceeds 32 bits of bytes.
                             TPositionCase{2097152, 3000000, (2097152ll + 3000000 - 32) * 2048}),
                         [](const auto& info) {
                           return "Sector" + std::to_string(info.param.Sector) + "Base" +
                                  std::to_string(info.param.Base);
                         });

// --- Volume descriptor ---

std::vector<uint8_t> Descriptor(size_t length, bool first, bool second) {
  std::vector<uint8_t> sector(std::max<size_t>(length, 2048), 0);
  const std::string magic(kXdfsMagic);
  if (first) std::copy(magic.begin(), magic.end(), sector.begin());
  if (second) std::copy(magic.begin(), magic.end(), sector.begin() + 2028);
  sector.resize(length);
  return sector;
}

struct TDescriptorCase {
  const char* Name;
  std::vector<uint8_t> Sector;
  bool Expected;
};

void PrintTo(const TDescriptorCase& c, std::ostream* os) { *os << c.Name; }

class IsVolumeDescriptorTest : public ::testing::TestWithParam<TDescriptorCase> {};

TEST_P(IsVolumeDescriptorTest, NeedsBothMagicFieldsWhole) {
  EXPECT_EQ(IsVolumeDescriptor(GetParam().Sector), GetParam().Expected);
  EXPECT_EQ(ParseVolumeDescriptor(GetParam().Sector).has_value(), GetParam().Expected);
}

std::vector<uint8_t> WithByte(std::vector<uint8_t> v, size_t at, uint8_t value) {
  v[at] = value;
  return v;
}

INSTANTIATE_TEST_SUITE_P(Sectors, IsVolumeDescriptorTest,
                         ::testing::Values(TDescriptorCase{"Both", Descriptor(2048, true, true), true},
                                           TDescriptorCase{"OnlyFirst", Descriptor(2048, true, false), false},
                                           TDescriptorCase{"OnlySecond", Descriptor(2048, false, true), false},
                                           // The second magic ends exactly at the sector end.
                                           TDescriptorCase{"SecondCutByOneByte", Descriptor(2047, true, true), false},
                                           TDescriptorCase{"ShorterThanMagic", Descriptor(10, true, false), false},
                                           TDescriptorCase{"Empty", Descriptor(0, false, false), false},
                                           TDescriptorCase{"LastByteOfSecondWrong",
                                                           WithByte(Descriptor(2048, true, true), 2047, 'a'), false},
                                           TDescriptorCase{"FirstByteOfFirstWrong",
                                                           WithByte(Descriptor(2048, true, true), 0, 'm'), false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ParseVolumeDescriptorTest, ReadsFieldsLittleEndianWithHighBitsSet) {
  auto sector = Descriptor(2048, true, true);
  TTable::Put32(sector.data() + 20, 0x81020304u);
  TTable::Put32(sector.data() + 24, 0xF0E0D0C0u);
  TTable::Put32(sector.data() + 28, 0x89ABCDEFu);
  TTable::Put32(sector.data() + 32, 0xFEDCBA98u);
  const auto vd = ParseVolumeDescriptor(sector);
  ASSERT_TRUE(vd);
  EXPECT_EQ(vd->RootSector, 0x81020304u);
  EXPECT_EQ(vd->RootSize, 0xF0E0D0C0u);
  EXPECT_EQ(vd->CreationTime, 0xFEDCBA9889ABCDEFull);
}

// --- Table cursor ---

TEST(TableCursorTest, DataEndingInsideANameGivesTheBytesThatExist) {
  TTable t;
  t.Add({"first", 100, 11});
  t.Add({"second", 101, 22});  // at offset 20
  auto data = t.Sectors();
  data.resize(20 + 14 + 3);
  TTableCursor cursor(data, 2048);
  TRawEntry raw;
  ASSERT_TRUE(cursor.Next(raw));
  ASSERT_TRUE(cursor.Next(raw));
  EXPECT_EQ(std::string(raw.Name.begin(), raw.Name.end()), "sec");
  EXPECT_EQ(raw.NameLength, 6);
  EXPECT_EQ(raw.Size, 22u);
  EXPECT_FALSE(cursor.Next(raw));
}

}  // namespace
}  // namespace zarn
