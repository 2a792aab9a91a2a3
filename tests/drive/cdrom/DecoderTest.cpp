// Decoding of the responses, the parameter lists that go out, and the
// arithmetic of MSF addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/cdrom/FakeDrive.h"

namespace zarn {
namespace {

using namespace zarn::test;

constexpr uint8_t H = kDrive.Ha, T = kDrive.Target, L = kDrive.Lun;

// What a drive leaves past the end of the bytes its length field counts.
constexpr uint8_t kGarbage = 0xFF;

// Copies the characters alone, with no terminator and no padding. The vector must already reach at
// + text.size(), since nothing here checks the end.
void Put(std::vector<uint8_t>& bytes, size_t at, const std::string& text) {
  std::copy(text.begin(), text.end(), bytes.begin() + at);
}

// Fills from the last byte backwards, so the high byte of value comes first. 7056 is 0x1B90: at 8
// with width 2, byte 9 gets 0x90 and byte 8 gets 0x1B. A place past the end raises through at().
void PutBe(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int width) {
  for (int k = width - 1; k >= 0; --k, value >>= 8) bytes.at(at + k) = uint8_t(value);
}

// Every byte from `from` on set to garbage.
std::vector<uint8_t> WithGarbageFrom(std::vector<uint8_t> bytes, size_t from) {
  // A decoder that reads past the counted length meets 0xFF, which sets flags and gives large
  // numbers, so the overrun shows in the checks.
  std::fill(bytes.begin() + from, bytes.end(), kGarbage);
  return bytes;
}

class DecoderTest : public ::testing::Test, public TDriveTest {
 protected:
  // Answers the commands that follow with a good status and these bytes, so a test may call it
  // again with changed bytes and decode once more.
  void Respond(std::vector<uint8_t> data) { AnswerAll({Good(), std::move(data)}); }
};

// --- MSF and LBA ---

struct TMsfCase {
  TMSF Msf;
  int32_t Lba;
};

class MsfTest : public ::testing::TestWithParam<TMsfCase> {};

// The address is (minutes * 60 + seconds) * 75 + frames, and no 150-frame offset is taken off:
// 0:2:0 is 150 and not 0. 74:59:74 gives 4499 * 75 + 74 = 337499.
TEST_P(MsfTest, ConvertsWithoutLeadInOffset) {
  EXPECT_EQ(TCDROM::MSF2LBA(GetParam().Msf), uint32_t(GetParam().Lba));
  EXPECT_EQ(TCDROM::LBA2MSF(GetParam().Lba), GetParam().Msf);
}

INSTANTIATE_TEST_SUITE_P(Addresses, MsfTest,
                         ::testing::Values(TMsfCase{{0, 0, 0}, 0}, TMsfCase{{0, 0, 74}, 74}, TMsfCase{{0, 2, 0}, 150},
                                           TMsfCase{{1, 0, 0}, 4500}, TMsfCase{{74, 59, 74}, 337499}),
                         [](const auto& info) { return "Lba" + std::to_string(info.param.Lba); });

// --- Inquiry ---

struct TPeripheralCase {
  const char* Name;
  // Bits 7 to 5 are the qualifier and bits 4 to 0 the device type. 0x25 is qualifier 1 with type
  // 5, and 0x7F is qualifier 3 with type 31.
  uint8_t Byte0;
  TDeviceStatus Status;
  TDeviceType Type;
};

class InquiryPeripheralTest : public ::testing::TestWithParam<TPeripheralCase>, public TDriveTest {};

TEST_P(InquiryPeripheralTest, DecodesQualifierAndType) {
  // Byte 4 counts the bytes after it, so 31 + 5 covers all 36. Left at 0, it would end the
  // response at byte 4.
  AnswerAll({Good(), Bytes(36, {{0, GetParam().Byte0}, {4, 31}})});
  const TDeviceInfo info = Cdrom->Inquiry(H, T, L);
  EXPECT_EQ(info.DeviceStatus, GetParam().Status);
  EXPECT_EQ(info.DeviceType, GetParam().Type);
}

INSTANTIATE_TEST_SUITE_P(Byte0, InquiryPeripheralTest,
                         ::testing::Values(TPeripheralCase{"AbsentLun", 0x7F, ds_NotSupported, dt_Unknown},
                                           TPeripheralCase{"Cdrom", 0x05, ds_Connected, dt_CDROM},
                                           TPeripheralCase{"NotConnected", 0x25, ds_NotConnected, dt_CDROM},
                                           TPeripheralCase{"QualifierTwo", 0x45, ds_Reserved, dt_CDROM},
                                           TPeripheralCase{"QualifierFour", 0x85, ds_Unknown, dt_CDROM},
                                           TPeripheralCase{"Communication", 0x09, ds_Connected, dt_Communication},
                                           TPeripheralCase{"TypeTen", 0x0A, ds_Connected, dt_Unknown},
                                           TPeripheralCase{"TypeAboveNine", 0x1E, ds_Connected, dt_Unknown}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DecoderTest, InquiryDecodesFlagsVersionsAndUntrimmedTexts) {
  auto data = Bytes(36, {{0, 0x05}, {1, 0x80}, {2, 0xB5}, {3, 0xC2}, {4, 31}, {7, 0xA9}});
  Put(data, 8, "ZARNTEST");
  Put(data, 16, "OPTICAL DRIVE   ");
  Put(data, 32, "2.5+");
  Respond(data);
  const TDeviceInfo info = Cdrom->Inquiry(H, T, L);
  EXPECT_EQ(info.HA_ID, H);
  EXPECT_EQ(info.SCSI_ID, T);
  EXPECT_EQ(info.LUN, L);
  EXPECT_TRUE(info.Removable);
  // Masked, not shifted.
  EXPECT_EQ(info.ISOVersion, 0x80);
  // Byte 2 is 0xB5: bits 5 to 3 give 0x30 in place and bits 2 to 0 give 5. ATAPIVersion below is
  // the upper half of the same byte, 0xB0, and so overlaps the fields above it.
  EXPECT_EQ(info.ECMAVersion, 0x30);
  EXPECT_EQ(info.ANSIVersion, 0x05);
  EXPECT_EQ(info.ATAPIVersion, 0xB0);
  EXPECT_TRUE(info.AENC);
  EXPECT_TRUE(info.TrmlOP);
  EXPECT_EQ(info.DataFormat, df_SCSI2);
  EXPECT_TRUE(info.RelAdr);
  EXPECT_FALSE(info.WBus32);
  EXPECT_TRUE(info.WBus16);
  EXPECT_FALSE(info.SyncTx);
  EXPECT_TRUE(info.Linked);
  EXPECT_FALSE(info.CmdQue);
  EXPECT_TRUE(info.SftRst);
  EXPECT_EQ(info.VendorID, "ZARNTEST");
  // The trailing blanks are part of the expected value; code that compares or shows the name has
  // to trim it itself.
  EXPECT_EQ(info.ProductID, "OPTICAL DRIVE   ");
  EXPECT_EQ(info.Revision, "2.5+");
}

TEST_F(DecoderTest, InquiryDataFormatFollowsTheLowFourBitsOfByte3) {
  const std::pair<uint8_t, TDataFormat> cases[] = {
      {0x00, df_SCSI1}, {0x01, df_CCS}, {0x02, df_SCSI2}, {0x03, df_Unknown}, {0xF1, df_CCS}};
  for (auto [byte3, format] : cases) {
    Respond(Bytes(36, {{3, byte3}, {4, 31}}));
    EXPECT_EQ(Cdrom->Inquiry(H, T, L).DataFormat, format) << "byte 3 = " << int(byte3);
  }
}

TEST_F(DecoderTest, InquiryReadsNothingPastItsAdditionalLength) {
  // Byte 4 says bytes 0-6 came back.
  auto data = WithGarbageFrom(Bytes(36, {{0, 0x05}, {4, 2}}), 7);
  Respond(data);
  const TDeviceInfo info = Cdrom->Inquiry(H, T, L);
  EXPECT_EQ(info.DeviceType, dt_CDROM);
  // RelAdr and SftRst sit in byte 7, the first one past the 2 + 5 counted bytes, where the garbage
  // would turn them on.
  EXPECT_FALSE(info.RelAdr);
  EXPECT_FALSE(info.SftRst);
  // Text fields that did not come back keep their full width, filled with zero bytes, unlike after
  // a failed command, where they are empty.
  EXPECT_EQ(info.VendorID, std::string(8, '\0'));
  EXPECT_EQ(info.Revision, std::string(4, '\0'));
}

TEST_F(DecoderTest, InquiryFillsItsFailureDefaultsWithoutRaisingWhenErrorEnableIsOff) {
  AnswerAll({NotDelivered()});
  const TDeviceInfo info = Cdrom->Inquiry(H, T, L);
  EXPECT_EQ(info.HA_ID, 255);
  EXPECT_EQ(info.SCSI_ID, 255);
  EXPECT_EQ(info.LUN, 255);
  EXPECT_EQ(info.DeviceStatus, ds_Unknown);
  EXPECT_EQ(info.DeviceType, dt_Unknown);
  EXPECT_EQ(info.DataFormat, df_Unknown);
  EXPECT_EQ(info.ANSIVersion, 0);
  EXPECT_FALSE(info.Removable);
  EXPECT_TRUE(info.VendorID.empty());
  EXPECT_TRUE(info.ProductID.empty());
  EXPECT_TRUE(info.Revision.empty());
}

// --- ModeSense: capabilities page 2Ah ---

std::vector<uint8_t> CapabilitiesPage() {
  // Byte 1 is the page length without the first two bytes, 0x14 + 2 = 22. The flag bytes mix set
  // and clear bits, so that a flag read from the wrong place tends to show.
  auto page =
      Bytes(22, {{0, 0x2A}, {1, 0x14}, {2, 0x07}, {3, 0x05}, {4, 0x55}, {5, 0xA5}, {6, 0x29}, {7, 0x06}, {17, 0x2A}});
  PutBe(page, 8, 7056, 2);
  PutBe(page, 10, 256, 2);
  PutBe(page, 12, 2048, 2);
  PutBe(page, 14, 2822, 2);
  PutBe(page, 18, 2756, 2);
  PutBe(page, 20, 1412, 2);
  return page;
}

// A MODE SENSE(10) response: header, `descriptors` bytes of block descriptors, the page.
std::vector<uint8_t> ModeSenseResponse(uint8_t descriptors, const std::vector<uint8_t>& page) {
  // The descriptors hold garbage, so taking them for the page gives wrong values; the 8 header
  // bytes are cleared again below.
  std::vector<uint8_t> data(8 + descriptors, kGarbage);
  std::fill(data.begin(), data.begin() + 8, 0);
  data[7] = descriptors;
  data.insert(data.end(), page.begin(), page.end());
  // The mode data length leaves out its own two bytes: 8 + 22 - 2 = 28 without descriptors, and 36
  // with 8 bytes of them.
  PutBe(data, 0, data.size() - 2, 2);
  return data;
}

class ModeSenseLayoutTest : public ::testing::TestWithParam<uint8_t>, public TDriveTest {};

TEST_P(ModeSenseLayoutTest, FindsThePageAfterTheBlockDescriptors) {
  AnswerAll({Good(), ModeSenseResponse(GetParam(), CapabilitiesPage())});
  const TCDROMInfo info = Cdrom->ModeSense(H, T, L);
  EXPECT_TRUE(info.SupportReadCDR);
  EXPECT_TRUE(info.SupportReadCDRW);
  EXPECT_TRUE(info.SupportMethod2);
  // Byte 3 is 0x05, so the bits for CD-R writing and test writing are set and the CD-RW bit
  // between them is clear.
  EXPECT_TRUE(info.SupportWriteCDR);
  EXPECT_FALSE(info.SupportWriteCDRW);
  EXPECT_TRUE(info.SupportTestWrite);
  EXPECT_TRUE(info.EnablePlayAudio);
  EXPECT_FALSE(info.EnableComposite);
  EXPECT_TRUE(info.DigitalPort1);
  EXPECT_FALSE(info.DigitalPort2);
  EXPECT_TRUE(info.SupportMode2Form1);
  EXPECT_FALSE(info.SupportMode2Form2);
  EXPECT_TRUE(info.SupportMultiSession);
  // Byte 5 is 0xA5, or 1010 0101; the flags from here to SupportReadBarCode follow it from bit 0
  // up to bit 7.
  EXPECT_TRUE(info.SupportReadCDDA);
  EXPECT_FALSE(info.AccurateCDDA);
  EXPECT_TRUE(info.SupportReadSubcode);
  EXPECT_FALSE(info.SubcodeECC);
  EXPECT_FALSE(info.SupportC2pointer);
  EXPECT_TRUE(info.SupportReadISRC);
  EXPECT_FALSE(info.SupportReadUPC);
  EXPECT_TRUE(info.SupportReadBarCode);
  EXPECT_TRUE(info.SupportLock);
  EXPECT_FALSE(info.LockStatus);
  EXPECT_FALSE(info.PreventJumper);
  EXPECT_TRUE(info.SupportEject);
  EXPECT_EQ(info.LoadingMechanismType, mt_Tray);
  EXPECT_FALSE(info.ChannelVolumeControl);
  EXPECT_TRUE(info.ChannelMuteControl);
  EXPECT_TRUE(info.SupportChangerDiscReport);
  EXPECT_FALSE(info.SoftwareSlotSelection);
  EXPECT_EQ(info.MaxReadSpeed, 7056);
  EXPECT_EQ(info.VolumeLevels, 256);
  EXPECT_EQ(info.DataBufferSize, 2048);
  EXPECT_EQ(info.CurrentReadSpeed, 2822);
  EXPECT_EQ(info.MaxWriteSpeed, 2756);
  EXPECT_EQ(info.CurrentWriteSpeed, 1412);
  EXPECT_TRUE(info.BCKpolarity);
  EXPECT_FALSE(info.LRCKform);
  EXPECT_TRUE(info.LSBfirst);
  EXPECT_EQ(info.BCKlength, 24);
}

// Byte 7 = 8 puts the page at byte 16.
INSTANTIATE_TEST_SUITE_P(BlockDescriptorLength, ModeSenseLayoutTest, ::testing::Values(0, 8),
                         [](const auto& info) { return "Descriptors" + std::to_string(info.param); });

TEST_F(DecoderTest, ModeSenseMechanismAndClockLengthTables) {
  // Indexed by bits 7 to 5 of page byte 6; codes 3, 6 and 7 are reserved.
  const TMechanismType mechanisms[8] = {
      mt_Caddy, mt_Tray, mt_PopUp, mt_Reserved, mt_DiscChanger, mt_CartridgeChanger, mt_Reserved, mt_Reserved};
  const uint8_t lengths[4] = {32, 16, 24, 24};
  // Eight values run through the three mechanism bits; the clock length has two bits, so its four
  // codes are passed twice.
  for (uint8_t v = 0; v < 8; ++v) {
    auto page = CapabilitiesPage();
    page[6] = uint8_t(v << 5);
    page[17] = uint8_t((v & 3) << 4);
    Respond(ModeSenseResponse(0, page));
    const TCDROMInfo info = Cdrom->ModeSense(H, T, L);
    EXPECT_EQ(info.LoadingMechanismType, mechanisms[v]) << "bits 7-5 = " << int(v);
    EXPECT_EQ(info.BCKlength, lengths[v & 3]) << "bits 5-4 = " << int(v & 3);
  }
}

TEST_F(DecoderTest, ModeSenseReadsNothingPastTheModeDataLength) {
  // The mode data length counts the page up to its byte 9 only.
  auto data = ModeSenseResponse(0, CapabilitiesPage());
  // 8 header bytes and 10 page bytes, less the 2 of the length field itself, make 16. The last
  // counted byte is the low byte of MaxReadSpeed, so the numbers after it must read as 0.
  PutBe(data, 0, 8 + 10 - 2, 2);
  Respond(WithGarbageFrom(data, 18));
  const TCDROMInfo info = Cdrom->ModeSense(H, T, L);
  EXPECT_EQ(info.MaxReadSpeed, 7056);
  EXPECT_EQ(info.VolumeLevels, 0);
  EXPECT_EQ(info.CurrentWriteSpeed, 0);
  EXPECT_FALSE(info.BCKpolarity);
  // Byte 17 did not come back and reads as 0, and code 0 means 32. A failed command gives 0
  // instead, so the two cases stay apart.
  EXPECT_EQ(info.BCKlength, 32);
}

TEST_F(DecoderTest, ModeSenseFillsItsFailureDefaultsWithoutRaisingWhenErrorEnableIsOff) {
  AnswerAll({NotDelivered()});
  const TCDROMInfo info = Cdrom->ModeSense(H, T, L);
  EXPECT_EQ(info.LoadingMechanismType, mt_Unknown);
  EXPECT_EQ(info.MaxReadSpeed, 0);
  EXPECT_EQ(info.BCKlength, 0);
  EXPECT_FALSE(info.SupportReadCDR);
  EXPECT_FALSE(info.SupportEject);
}

// --- ReadDiscInformation ---

struct TDiscStateCase {
  const char* Name;
  // Bits 1 to 0 are the disc's state, bits 3 to 2 the last session's, and bit 4 marks an erasable
  // disc. 0x0E has 3 for the session and 2 for the disc, both meaning complete.
  uint8_t Byte2;
  bool Erasable;
  TLastSessionState Session;
  TDiskState Disc;
};

class DiscStateTest : public ::testing::TestWithParam<TDiscStateCase>, public TDriveTest {};

TEST_P(DiscStateTest, DecodesByte2) {
  AnswerAll({Good(), Bytes(34, {{1, 32}, {2, GetParam().Byte2}})});
  const TCDInfo info = Cdrom->ReadDiscInformation(H, T, L);
  EXPECT_EQ(info.Erasable, GetParam().Erasable);
  EXPECT_EQ(info.LastSessionState, GetParam().Session);
  EXPECT_EQ(info.DiskState, GetParam().Disc);
}

INSTANTIATE_TEST_SUITE_P(Discs, DiscStateTest,
                         ::testing::Values(TDiscStateCase{"BlankRecordable", 0x00, false, ls_Empty, ds_Empty},
                                           TDiscStateCase{"Finalized", 0x0E, false, ls_Complete, ds_Complete},
                                           TDiscStateCase{"BlankRewritable", 0x10, true, ls_Empty, ds_Empty},
                                           TDiscStateCase{"Appendable", 0x05, false, ls_Incomplete, ds_Incomplete},
                                           TDiscStateCase{"DamagedOther", 0x0B, false, us_ReserDanyada, ds_Other}),
                         [](const auto& info) { return std::string(info.param.Name); });

std::vector<uint8_t> DiscInformation() {
  // The counts are split: low bytes at 4, 5 and 6, high bytes at 9, 10 and 11. The sessions are
  // 0x01 from byte 9 and 0x02 from byte 4, together 0x0102.
  auto data = Bytes(
      50,
      {{1, 32}, {3, 1}, {4, 0x02}, {5, 3}, {6, 0x10}, {7, 0xE6}, {8, 0x20}, {9, 0x01}, {10, 0}, {11, 0x02}, {33, 2}});
  PutBe(data, 12, 0x12345678, 4);
  PutBe(data, 16, 0x0001E0B1, 4);
  PutBe(data, 20, 0x00045F8A, 4);
  PutBe(data, 24, 0x0102030405060708, 8);
  return data;
}

TEST_F(DecoderTest, ReadDiscInformationDecodesCountsFlagsAndAddresses) {
  Respond(WithGarbageFrom(DiscInformation(), 34));
  const TCDInfo info = Cdrom->ReadDiscInformation(H, T, L);
  EXPECT_EQ(info.NumeroPrimeraPista, 1);
  EXPECT_EQ(info.NumeroSesiones, 0x0102);
  EXPECT_EQ(info.PrimeraPistaEnUltimaSesion, 3);
  EXPECT_EQ(info.UltimaPistaEnUltimaSesion, 0x0210);
  // Byte 7 is 0xE6: bits 7, 6 and 5 set these three flags, bit 2 gives DBit, and bits 1 to 0, here
  // 2, give the background format state.
  EXPECT_TRUE(info.DID_V);
  EXPECT_TRUE(info.DBC_V);
  EXPECT_TRUE(info.URU);
  EXPECT_EQ(info.DBit, 1);
  EXPECT_EQ(info.BGFormatoEstado, bg_FormatoEnProgreso);
  EXPECT_EQ(info.TipoDisco, td_CDROMXAoDDCD);
  EXPECT_EQ(info.IDDisco, 0x12345678);
  EXPECT_EQ(info.InicioLeadInUltimaSesion, 0x0001E0B1);
  EXPECT_EQ(info.InicioLeadOut, 0x00045F8A);
  EXPECT_EQ(info.CodigoBarras, 0x0102030405060708);
  EXPECT_EQ(info.NumOPC, 2);
}

TEST_F(DecoderTest, ReadDiscInformationDiscTypeByByte8) {
  const std::pair<uint8_t, TTipoDisco> cases[] = {
      {0x00, td_CDROM}, {0x10, td_CDI}, {0x20, td_CDROMXAoDDCD}, {0x30, td_Indefinido}, {0xFF, td_Indefinido}};
  for (auto [byte8, type] : cases) {
    Respond(Bytes(34, {{1, 32}, {8, byte8}}));
    EXPECT_EQ(Cdrom->ReadDiscInformation(H, T, L).TipoDisco, type) << "byte 8 = " << int(byte8);
  }
}

TEST_F(DecoderTest, ReadDiscInformationReadsNothingPastItsLength) {
  auto data = DiscInformation();
  // The cut falls right after the last high byte of the counts, so the counts stay whole, and the
  // addresses, which begin at 12, read as 0.
  PutBe(data, 0, 10, 2);  // bytes 0-11
  Respond(WithGarbageFrom(data, 12));
  const TCDInfo info = Cdrom->ReadDiscInformation(H, T, L);
  EXPECT_EQ(info.NumeroSesiones, 0x0102);
  EXPECT_EQ(info.UltimaPistaEnUltimaSesion, 0x0210);
  EXPECT_EQ(info.IDDisco, 0);
  EXPECT_EQ(info.InicioLeadOut, 0);
  EXPECT_EQ(info.CodigoBarras, 0);
  EXPECT_EQ(info.NumOPC, 0);
}

// --- ReadTrackInformation ---

std::vector<uint8_t> TrackInformation() {
  // The track number is split too: 0x05 at byte 2 and 0x01 at byte 32 make 0x0105. Bytes 8 to 31
  // hold six numbers of four bytes.
  auto data = Bytes(36, {{1, 34}, {2, 0x05}, {3, 0x02}, {5, 0x34}, {6, 0xD5}, {7, 0x03}, {32, 0x01}, {33, 0}});
  PutBe(data, 8, 0x1000, 4);
  PutBe(data, 12, 0x2000, 4);
  PutBe(data, 16, 0x3000, 4);
  PutBe(data, 20, 0x10, 4);
  PutBe(data, 24, 0x4000, 4);
  PutBe(data, 28, 0x1FFF, 4);
  return data;
}

TEST_F(DecoderTest, ReadTrackInformationDecodesEveryField) {
  Respond(TrackInformation());
  const TInfoPista info = Cdrom->ReadTrackInformation(H, T, L, 1, 1);
  EXPECT_EQ(info.NumeroPista, 0x0105);
  EXPECT_EQ(info.NumeroSesion, 2);
  EXPECT_TRUE(info.Danyado);
  EXPECT_TRUE(info.Copia);
  EXPECT_EQ(info.ModoPista, qs_Reservado);
  // Byte 6 is 0xD5: for these four flags bits 7, 6 and 4 are set and bit 5 is clear; the low half
  // is the data mode, 5.
  EXPECT_TRUE(info.RT);
  EXPECT_TRUE(info.Blank);
  EXPECT_FALSE(info.PaqueteInc);
  EXPECT_TRUE(info.FP);
  EXPECT_EQ(info.ModoDatos, 0x05);
  EXPECT_TRUE(info.LRA_V);
  EXPECT_TRUE(info.NWA_V);
  EXPECT_EQ(info.LBAPista, 0x1000);
  EXPECT_EQ(info.SigLBAGrabable, 0x2000);
  EXPECT_EQ(info.BloquesLibres, 0x3000);
  EXPECT_EQ(info.TamanoBloquePInc, 0x10);
  EXPECT_EQ(info.TamanoPista, 0x4000);
  EXPECT_EQ(info.UltimaLBAGrabado, 0x1FFF);
  // r = bits 7-5 of byte 6 = 6.
  EXPECT_EQ(info.RestricGrabaParam, 6);
  EXPECT_EQ(info.EstadoPista, 12);
  EXPECT_EQ(info.DefSigLBAGrabable, 25);
}

TEST_F(DecoderTest, ReadTrackInformationTrackModeIsByte5MaskedWith05h) {
  // The mask drops bit 1, so 0x02 counts as 0, and it drops the upper bits, so 0xF1 counts as 1.
  // The masked values 4 and 5 are both reserved.
  const std::pair<uint8_t, TQSubcanalADR> cases[] = {{0x00, qs_NoDevuelto}, {0x01, qs_PosicionActual},
                                                     {0x02, qs_NoDevuelto}, {0x04, qs_Reservado},
                                                     {0x05, qs_Reservado},  {0xF1, qs_PosicionActual}};
  for (auto [byte5, mode] : cases) {
    Respond(Bytes(36, {{1, 34}, {5, byte5}}));
    EXPECT_EQ(Cdrom->ReadTrackInformation(H, T, L, 0, 0).ModoPista, mode) << "byte 5 = " << int(byte5);
  }
}

TEST_F(DecoderTest, ReadTrackInformationReadsNothingPastItsLength) {
  auto data = TrackInformation();
  PutBe(data, 0, 30, 2);  // bytes 0-31: no high bytes of the numbers
  Respond(WithGarbageFrom(data, 32));
  const TInfoPista info = Cdrom->ReadTrackInformation(H, T, L, 1, 1);
  // Without byte 32 the high part is 0 and the number falls back to its low byte; the garbage
  // there would have made it 0xFF05.
  EXPECT_EQ(info.NumeroPista, 0x05);
  EXPECT_EQ(info.NumeroSesion, 0x02);
  EXPECT_EQ(info.UltimaLBAGrabado, 0x1FFF);
}

TEST_F(DecoderTest, ACheckConditionWithSenseKeyZeroIsDecodedAsASuccess) {
  // Sense key 0 means there is no error to report, so the check condition must not throw away the
  // data that came with it.
  AnswerAll({CheckCondition(0, 0, 0), TrackInformation()});
  EXPECT_EQ(Cdrom->ReadTrackInformation(H, T, L, 1, 1).NumeroPista, 0x0105);
}

TEST_F(DecoderTest, RecordsOfAFailedExecutionAreEmptyWithErrorEnableOff) {
  AnswerAll({NotDelivered()});
  const TInfoPista track = Cdrom->ReadTrackInformation(H, T, L, 1, 1);
  EXPECT_EQ(track.NumeroPista, 0);
  EXPECT_EQ(track.LBAPista, 0);
  const TCDInfo disc = Cdrom->ReadDiscInformation(H, T, L);
  EXPECT_EQ(disc.NumeroSesiones, 0);
  // ds_Empty is also what a blank disc gives, so a caller that has to tell the two apart needs
  // more than this field.
  EXPECT_EQ(disc.DiskState, ds_Empty);
}

// --- ReadCapacity ---

TEST_F(DecoderTest, ReadCapacityDecodesOnSuccess) {
  auto data = Bytes(8, {});
  PutBe(data, 0, 0x0023A0FF, 4);
  PutBe(data, 4, 2048, 4);
  Respond(data);
  const TCapacidad capacity = Cdrom->ReadCapacity(H, T, L, 0);
  EXPECT_EQ(capacity.UltimoLBA, 0x0023A0FF);
  EXPECT_EQ(capacity.TamanoSector, 2048);
}

TEST_F(DecoderTest, ReadCapacityIsZeroAfterAFailedStatus) {
  // The bytes would decode to 16 and 2048. They are there so that the zeros below can only come
  // from the failed status.
  auto data = Bytes(8, {{3, 0x10}, {6, 0x08}});
  AnswerAll({CheckCondition(2, 0x3A, 0), data});
  const TCapacidad capacity = Cdrom->ReadCapacity(H, T, L, 0);
  EXPECT_EQ(capacity.UltimoLBA, 0);
  EXPECT_EQ(capacity.TamanoSector, 0);
}

// --- ReadATIP ---

std::vector<uint8_t> Atip(uint8_t byte6) {
  auto data =
      Bytes(48, {{1, 30}, {4, 0xD5}, {5, 0x40}, {6, byte6}, {8, 97}, {9, 26}, {10, 66}, {12, 79}, {13, 59}, {14, 74}});
  PutBe(data, 16, 0x123456, 3);
  PutBe(data, 20, 0x654321, 3);
  PutBe(data, 24, 0xABCDEF, 3);
  PutBe(data, 28, 0x010203, 3);
  return data;
}

TEST_F(DecoderTest, ReadATIPDecodesEveryField) {
  Respond(WithGarbageFrom(Atip(0x4F), 32));
  const TATIP atip = Cdrom->ReadATIP(H, T, L);
  // Byte 4 is 0xD5: the upper half is 0x0D and the lowest three bits are 5.
  EXPECT_EQ(atip.PotenciaEscritura, 0x0D);
  EXPECT_EQ(atip.VelocidadRef, 5);
  EXPECT_TRUE(atip.URU);
  EXPECT_EQ(atip.TipoDisco, 0x40);
  EXPECT_EQ(atip.SubTipoDisco, 0x4F >> 3);
  EXPECT_TRUE(atip.A1Valido);
  EXPECT_TRUE(atip.A2Valido);
  EXPECT_TRUE(atip.A3Valido);
  EXPECT_EQ(atip.ATIPInicioLeadIn, (TMSF{97, 26, 66}));
  EXPECT_EQ(atip.ATIPInicioLeadOut, (TMSF{79, 59, 74}));
  EXPECT_EQ(atip.A1, 0x123456u);
  EXPECT_EQ(atip.A2, 0x654321u);
  EXPECT_EQ(atip.A3, 0xABCDEFu);
  EXPECT_EQ(atip.S4, 0x010203u);
  EXPECT_FALSE(atip.DDCD);
}

TEST_F(DecoderTest, ReadATIPValidityBits) {
  struct {
    uint8_t Byte6;
    bool A1, A2, A3;
  } cases[] = {
      {0x00, false, false, false}, {0x01, true, false, false}, {0x02, false, true, false}, {0x03, true, true, true}};
  for (auto c : cases) {
    Respond(Atip(c.Byte6));
    const TATIP atip = Cdrom->ReadATIP(H, T, L);
    EXPECT_EQ(atip.A1Valido, c.A1) << int(c.Byte6);
    EXPECT_EQ(atip.A2Valido, c.A2) << int(c.Byte6);
    EXPECT_EQ(atip.A3Valido, c.A3) << int(c.Byte6);
  }
}

TEST_F(DecoderTest, ReadATIPReadsNothingPastItsLength) {
  auto data = Atip(0x03);
  PutBe(data, 0, 22, 2);  // bytes 0-23: an older drive without A3 and S4
  Respond(WithGarbageFrom(data, 24));
  const TATIP atip = Cdrom->ReadATIP(H, T, L);
  // A2 ends at byte 22, inside the 24 that count, so it survives; A3 would start at 24.
  EXPECT_EQ(atip.A2, 0x654321u);
  EXPECT_EQ(atip.A3, 0u);
  EXPECT_EQ(atip.S4, 0u);
}

// --- ReadSubChannel ---

std::vector<uint8_t> CurrentPosition(uint8_t audioStatus) {
  // 44 + 4 = 48 bytes count. The position fills bytes 5 to 15; the catalogue number starts at 17
  // and the ISRC at 33, each behind a byte, 16 and 32, whose top bit marks it as valid.
  auto data = Bytes(48, {{1, audioStatus},
                         {3, 44},
                         {5, 0x14},
                         {6, 2},
                         {7, 1},
                         {9, 0},
                         {10, 2},
                         {11, 16},
                         {13, 0},
                         {14, 0},
                         {15, 16},
                         {16, 0x80},
                         {32, 0x80}});
  Put(data, 17, "123456789012345");
  Put(data, 33, "XXDEF0412345");
  return data;
}

TEST_F(DecoderTest, ReadSubChannelCurrentPositionWithCatalogAndIsrc) {
  Respond(CurrentPosition(0x11));
  const TSubChannel sub = Cdrom->ReadSubChannel(H, T, L, 0, 2);
  EXPECT_EQ(sub.AudioStatus, as_Play);
  EXPECT_EQ(sub.ADR, 1);
  EXPECT_EQ(sub.Track, 2);
  EXPECT_EQ(sub.Index, 1);
  EXPECT_EQ(sub.ATime, (TMSF{0, 2, 16}));
  EXPECT_EQ(sub.PTime, (TMSF{0, 0, 16}));
  EXPECT_EQ(sub.UPCcode, "123456789012345");
  // The ISRC is cut by position: two characters for the country, three for the vendor, two for the
  // year, then the serial number.
  EXPECT_EQ(sub.ISRCcode.CountryCode, "XX");
  EXPECT_EQ(sub.ISRCcode.VendorCode, "DEF");
  EXPECT_EQ(sub.ISRCcode.RecordingYear, "04");
  EXPECT_EQ(sub.ISRCcode.SerialNumber, "1234");
}

TEST_F(DecoderTest, ReadSubChannelAudioStatusTable) {
  const std::pair<uint8_t, TAudioStatus> cases[] = {{0x00, as_NoSupport}, {0x11, as_Play},      {0x12, as_Pause},
                                                    {0x13, as_Stop},      {0x14, as_ErrorHalt}, {0x15, as_NoReport},
                                                    {0x16, as_Unknown},   {0xFF, as_Unknown}};
  for (auto [byte1, status] : cases) {
    Respond(CurrentPosition(byte1));
    EXPECT_EQ(Cdrom->ReadSubChannel(H, T, L, 0, 2).AudioStatus, status) << int(byte1);
  }
}

TEST_F(DecoderTest, ReadSubChannelPositionOnlyLeavesCatalogAndIsrcEmpty) {
  Respond(CurrentPosition(0x13));
  // Format 1 asks for the position alone. The answer still carries a valid catalogue number and
  // ISRC, so their absence from the record comes from the format asked for.
  const TSubChannel sub = Cdrom->ReadSubChannel(H, T, L, 1, 0);
  EXPECT_EQ(sub.AudioStatus, as_Stop);
  EXPECT_EQ(sub.Track, 2);
  EXPECT_TRUE(sub.UPCcode.empty());
  EXPECT_TRUE(sub.ISRCcode.CountryCode.empty());
}

TEST_F(DecoderTest, ReadSubChannelMediaCatalogAndIsrcFormats) {
  // 20 + 4 = 24 bytes, just enough for the 15 characters from byte 9 to byte 23. Byte 8 holds the
  // validity bit.
  auto catalog = Bytes(48, {{3, 20}, {8, 0x80}});
  Put(catalog, 9, "987654321098 76");
  Respond(catalog);
  TSubChannel sub = Cdrom->ReadSubChannel(H, T, L, 2, 0);
  EXPECT_EQ(sub.UPCcode, "987654321098 76");
  EXPECT_EQ(sub.Track, 255) << "only the catalog is decoded";

  // The digits stay in place, so an empty result shows that the bit decides and not the text.
  catalog[8] = 0;
  Respond(catalog);
  EXPECT_TRUE(Cdrom->ReadSubChannel(H, T, L, 2, 0).UPCcode.empty()) << "MCVal clear";

  auto isrc = Bytes(48, {{3, 20}, {8, 0x80}});
  Put(isrc, 9, "ZZABC9954321");
  Respond(isrc);
  sub = Cdrom->ReadSubChannel(H, T, L, 3, 4);
  EXPECT_EQ(sub.ISRCcode.CountryCode, "ZZ");
  EXPECT_EQ(sub.ISRCcode.VendorCode, "ABC");
  EXPECT_EQ(sub.ISRCcode.RecordingYear, "99");
  EXPECT_EQ(sub.ISRCcode.SerialNumber, "5432");
}

TEST_F(DecoderTest, ReadSubChannelStartsFromUnknownValues) {
  AnswerAll({NotDelivered()});
  TSubChannel sub = Cdrom->ReadSubChannel(H, T, L, 0, 1);
  EXPECT_EQ(sub.ADR, 255);
  EXPECT_EQ(sub.AudioStatus, as_Unknown);
  EXPECT_EQ(sub.Track, 255);
  EXPECT_EQ(sub.Index, 255);
  // A format the member does not decode leaves them so too.
  Respond(CurrentPosition(0x11));
  sub = Cdrom->ReadSubChannel(H, T, L, 5, 1);
  EXPECT_EQ(sub.ADR, 255);
  EXPECT_EQ(sub.AudioStatus, as_Unknown);
}

TEST_F(DecoderTest, ReadSubChannelReadsNothingPastItsDataLength) {
  auto data = CurrentPosition(0x11);
  data[3] = 12;  // bytes 0-15: no catalog, no ISRC
  Respond(WithGarbageFrom(data, 16));
  const TSubChannel sub = Cdrom->ReadSubChannel(H, T, L, 0, 2);
  EXPECT_EQ(sub.PTime, (TMSF{0, 0, 16}));
  EXPECT_TRUE(sub.UPCcode.empty());
  EXPECT_TRUE(sub.ISRCcode.CountryCode.empty());
}

// --- Result arrays ---

std::vector<uint8_t> Numbered(size_t size) {
  std::vector<uint8_t> data(size);
  // For the sizes used here no byte is 0, so a copied byte cannot be mistaken for the zeros that
  // fill the rest of a result.
  for (size_t i = 0; i < size; ++i) data[i] = uint8_t(0x40 + i);
  return data;
}

TEST_F(DecoderTest, GetConfigurationCopiesWhatCameBackOfTheFirst36Bytes) {
  auto data = Numbered(36);
  // The length field leaves out its own 4 bytes: 32 + 4 = 36, and in the second half 8 + 4 = 12.
  PutBe(data, 0, 32, 4);
  Respond(data);
  TArray result = Cdrom->GetConfiguration(H, T, L, 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), result.begin()));
  EXPECT_TRUE(std::all_of(result.begin() + 36, result.end(), [](uint8_t b) { return b == 0; }));

  PutBe(data, 0, 8, 4);  // bytes 0-11
  Respond(data);
  result = Cdrom->GetConfiguration(H, T, L, 0);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 12, result.begin()));
  EXPECT_TRUE(std::all_of(result.begin() + 12, result.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(DecoderTest, ModeSenseErroresCopiesHeaderAndRecoveryPage) {
  // 30 bytes come back but 16 are kept, the 8-byte header and the 8-byte page. The length 28
  // leaves out its own two bytes.
  auto data = Numbered(30);
  PutBe(data, 0, 28, 2);
  Respond(data);
  TArray result = Cdrom->ModeSense_Errores(H, T, L, 0);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 16, result.begin()));
  EXPECT_TRUE(std::all_of(result.begin() + 16, result.end(), [](uint8_t b) { return b == 0; }));

  PutBe(data, 0, 8, 2);  // bytes 0-9
  Respond(data);
  result = Cdrom->ModeSense_Errores(H, T, L, 0);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 10, result.begin()));
  EXPECT_TRUE(std::all_of(result.begin() + 10, result.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(DecoderTest, ModeSenseErroresCopiesNothingAfterAFailedStatus) {
  // The data is complete, so the zeros below show that the failed status alone keeps it out of the
  // result.
  AnswerAll({CheckCondition(5, 0x24, 0), Numbered(30)});
  const TArray result = Cdrom->ModeSense_Errores(H, T, L, 0);
  EXPECT_TRUE(std::all_of(result.begin(), result.end(), [](uint8_t b) { return b == 0; }));
}

// --- ReadTOC ---

enum TTocRequest { kTracksLba = 1, kTracksMsf, kTotalTime, kSessions, kRaw };

// Tells ReadTOC's five requests apart by their CDB. The lead-out track number 0xAA is looked at
// first, since such a request would otherwise be sorted among the track lists. Byte 9 separates
// the two full-TOC requests, and byte 1 holds the MSF bit.
TTocRequest TocRequest(const TSentRequest& r) {
  if (r.Cdb[6] == 0xAA) return kTotalTime;
  if (r.Cdb[2] == 0x02) return r.Cdb[9] == 0x80 ? kRaw : kSessions;
  return r.Cdb[1] == 0x02 ? kTracksMsf : kTracksLba;
}

// A session descriptor of the full TOC.
void PutSession(std::vector<uint8_t>& data, size_t k, std::vector<uint8_t> d) {
  // A descriptor is 11 bytes and the header 4, so number 2 starts at 26. Its bytes are the
  // session, ADR and control, TNO, the point, three of running time, the hours, and three of the
  // point's time.
  std::copy(d.begin(), d.end(), data.begin() + 4 + 11 * k);
}

// Two sessions: track 1 at 0:2:0 in the first, track 2 at 1:2:0 in the second.
class TocTest : public DecoderTest {
 protected:
  TocTest() {
    // 26 + 2 = 28 bytes: the header and three descriptors of 8, one more than the two tracks.
    Responses[kTracksLba] = Bytes(804, {{1, 26}, {2, 1}, {3, 2}, {5, 0x14}, {6, 1}, {13, 0x10}, {14, 2}});
    // 4500 plus 150 frames is 4650, which is 1:2:0, the time that the MSF list gives for the same
    // track.
    PutBe(Responses[kTracksLba], 16, 4500, 4);
    Responses[kTracksMsf] = Bytes(804, {{1, 26},
                                        {2, 1},
                                        {3, 2},
                                        {5, 0x14},
                                        {6, 1},
                                        {9, 0},
                                        {10, 2},
                                        {11, 0},
                                        {13, 0x1B},
                                        {14, 2},
                                        {17, 1},
                                        {18, 2},
                                        {19, 0}});
    Responses[kTotalTime] = Bytes(12, {{1, 10}, {2, 1}, {3, 2}, {9, 10}, {10, 0}, {11, 0}});
    auto& sessions = Responses[kSessions] = Bytes(2048, {{1, 2 + 4 * 11}, {2, 1}, {3, 2}});
    PutSession(sessions, 0, {1, 0x14, 0, 0xA0, 1, 2, 3, 0x00, 1, 0x20, 0});
    PutSession(sessions, 1, {1, 0x10, 0, 0xA1, 0, 0, 0, 0x21, 2, 0, 0});
    PutSession(sessions, 2, {1, 0x14, 0, 0xA2, 0, 0, 0, 0x00, 1, 0, 0});  // end of session 1 at 1:0:0
    PutSession(sessions, 3, {2, 0x14, 0, 0xA2, 0, 0, 0, 0x00, 9, 59, 74});
    Responses[kRaw] = WithGarbageFrom(Bytes(2048, {{1, 16}, {2, 1}, {3, 2}, {4, 0x77}, {17, 0x55}}), 18);
    Drive->Answer = [this](const TSentRequest& r) {
      const TTocRequest which = TocRequest(r);
      // A failing request still gets its data, so what ReadTOC makes of it depends on the status.
      // Responses is read at each request, so tests can change it after the constructor has run.
      return TReply{which == Failing ? CheckCondition(2, 0x57, 0) : Good(), Responses[which]};
    };
  }

  std::vector<uint8_t> Responses[kRaw + 1];
  // Compared with a TTocRequest, whose values start at 1, so 0 lets all the requests succeed.
  int Failing = 0;
};

TEST_F(TocTest, DecodesTracksTotalTimeAndSessions) {
  const TTOCInfo toc = Cdrom->ReadTOC(H, T, L);
  EXPECT_EQ(toc.StartTrack, 1);
  EXPECT_EQ(toc.EndTrack, 2);
  EXPECT_EQ(toc.TrackNumber, 2);
  EXPECT_EQ(toc.TrackInfo[1].StartAddressLBA, 0u);
  EXPECT_EQ(toc.TrackInfo[2].StartAddressLBA, 4500u);
  EXPECT_EQ(toc.TrackInfo[1].StartAddress, (TMSF{0, 2, 0}));
  EXPECT_EQ(toc.TrackInfo[2].StartAddress, (TMSF{1, 2, 0}));
  // q = 14h: a data track; q = 1Bh: audio, four channels, copy permitted, pre-emphasis.
  EXPECT_EQ(toc.TrackInfo[1].ADR, 1);
  EXPECT_FALSE(toc.TrackInfo[1].AudioData);
  EXPECT_EQ(toc.TrackInfo[1].AudioChannel, 2);
  EXPECT_FALSE(toc.TrackInfo[1].DigitalCopy);
  EXPECT_FALSE(toc.TrackInfo[1].Emphasis);
  EXPECT_TRUE(toc.TrackInfo[2].AudioData);
  EXPECT_EQ(toc.TrackInfo[2].AudioChannel, 4);
  EXPECT_TRUE(toc.TrackInfo[2].DigitalCopy);
  EXPECT_TRUE(toc.TrackInfo[2].Emphasis);
  EXPECT_EQ(toc.TotalTime, (TMSF{10, 0, 0}));

  EXPECT_EQ(toc.PrimeraSesion, 1);
  EXPECT_EQ(toc.UltimaSesion, 2);
  EXPECT_EQ(toc.Sesiones, 2);
  const TSesionInfo& a0 = toc.SesionesInfo[1];
  EXPECT_EQ(a0.Point, 0xA0);
  EXPECT_EQ(a0.ADR, 1);
  EXPECT_FALSE(a0.AudioData);
  EXPECT_EQ(a0.AMin, 1);
  EXPECT_EQ(a0.ASec, 2);
  EXPECT_EQ(a0.AFrame, 3);
  EXPECT_EQ(a0.ALBA, (60u + 2) * 75 + 3);
  EXPECT_EQ(a0.PMIN, 1);
  EXPECT_EQ(a0.PSEC, 0x20);
  // The seconds byte is 0x20, read as binary 32 and not as BCD 20, so the address is 92 * 75 =
  // 6900.
  EXPECT_EQ(a0.PLBA, (60u + 32) * 75);
  EXPECT_EQ(toc.SesionesInfo[2].HOUR, 2);
  EXPECT_EQ(toc.SesionesInfo[2].PHOUR, 1);
  EXPECT_EQ(toc.SesionesInfo[3].PLBA, 4500u);
  // With two sessions the total time lands in entry 4, in place of the fourth descriptor's own
  // 9:59:74, which would be 44999.
  EXPECT_EQ(toc.SesionesInfo[4].PLBA, 45000u) << "the last one holds the total time";
  EXPECT_EQ(toc.TrackInfo[1].Sesion, 1);
  // Session 1 ends at 4500 and track 2 starts there, so a track on the boundary belongs to the
  // later session.
  EXPECT_EQ(toc.TrackInfo[2].Sesion, 2);
}

TEST_F(TocTest, RawCopyHoldsWhatCameBackAndZerosBeyond) {
  const TTOCInfo toc = Cdrom->ReadTOC(H, T, L);
  EXPECT_EQ(toc.Matriz[1], 16);
  EXPECT_EQ(toc.Matriz[4], 0x77);
  EXPECT_EQ(toc.Matriz[17], 0x55);
  // From byte 18 on the response held 0xFF; the copy stops at the 16 + 2 bytes that the length
  // covers.
  EXPECT_TRUE(std::all_of(toc.Matriz.begin() + 18, toc.Matriz.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(TocTest, SendsTheLaterRequestsOnlyWhileTheOneBeforeSucceeded) {
  // Requests go out in the order of the enum. A failed LBA list does not stop the rest, so all 5
  // are sent; a failure of one of the next three ends the sequence there. Whichever fails, one box
  // appears.
  struct {
    int Failing;
    size_t Sent;
  } cases[] = {{kTracksLba, 5}, {kTracksMsf, 2}, {kTotalTime, 3}, {kSessions, 4}, {kRaw, 5}};
  Cdrom->ErrorEnable = true;
  for (auto c : cases) {
    Failing = c.Failing;
    Drive->Sent.clear();
    Boxes.clear();
    Cdrom->ReadTOC(H, T, L);
    EXPECT_EQ(Drive->Sent.size(), c.Sent) << "request " << c.Failing << " fails";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Imposible recuperar Tabla de Contenidos (TOC)"});
  }
}

TEST_F(TocTest, StartsFromUnknownCountsWhenNothingComesBack) {
  AnswerAll({NotDelivered()});
  const TTOCInfo toc = Cdrom->ReadTOC(H, T, L);
  EXPECT_EQ(toc.StartTrack, 255);
  EXPECT_EQ(toc.EndTrack, 255);
  EXPECT_EQ(toc.TrackNumber, 255);
  EXPECT_EQ(toc.Sesiones, 255);
  EXPECT_EQ(toc.PrimeraSesion, 255);
  EXPECT_EQ(toc.UltimaSesion, 255);
  EXPECT_EQ(toc.TotalTime, (TMSF{0, 0, 0}));
  EXPECT_TRUE(toc.UPCcode.empty());
}

TEST_F(TocTest, TrackAndSessionNumbersBeyondTheTablesAreLeftOut) {
  // Tracks 98-101 and sessions 1-99: the tables have 100 entries.
  Responses[kTracksLba] = Responses[kTracksMsf] = Bytes(804, {{1, 2 + 4 * 8}, {2, 98}, {3, 101}, {13, 0x10}});
  Responses[kSessions] = Bytes(2048, {{0, 0x07}, {1, 0xFE}, {2, 1}, {3, 99}});
  const TTOCInfo toc = Cdrom->ReadTOC(H, T, L);
  // The count follows the header, 101 - 98 + 1 = 4, although tracks 100 and 101 have no place in
  // the table.
  EXPECT_EQ(toc.TrackNumber, 4);
  // The descriptor's own track number is 0 here; its place, second from track 98, puts it at 99.
  EXPECT_EQ(toc.TrackInfo[99].ADR, 1);
  EXPECT_EQ(toc.UltimaSesion, 99);

  Responses[kSessions] = Bytes(2048, {{1, 0xFE}, {2, 1}, {3, 97}});
  // The total goes two entries past the last session number: 97 + 2 = 99, the final index. With 99
  // sessions it would need entry 101.
  EXPECT_EQ(Cdrom->ReadTOC(H, T, L).SesionesInfo[99].PLBA, 45000u) << "session 97 is the last that fits";
}

// --- Parameter lists that go out ---

TEST_F(DecoderTest, ModeSelectEscribirSendsTheWriteParametersPage) {
  TModeSelectEscribir p;
  p.CodigoPagina = 0x99;  // not sent
  p.LongitudPagina = 0x99;
  p.Op1 = 0x21;
  p.Op2 = 0xC4;
  p.TipoBloque = 8;
  p.LinkSize = 7;
  p.IAC = 0x33;
  p.FormatoSesion = 0x20;
  p.TamPaquete = 0x01020304;
  p.DuracionPausa = 0x0096;
  p.MCN = "1234567890123";
  // 19 characters for a field of 16; the last three, EFG, must be cut off and not run into the
  // sub-header at byte 56.
  p.ISRC = "XXDEF0412345ABCDEFG";
  p.SubHeader = {1, 2, 3, 4};
  p.VendorSpecific = {9, 9, 9, 9};
  AnswerAll({Good()});
  EXPECT_TRUE(Cdrom->ModeSelectEscribir(H, T, L, p));
  ASSERT_EQ(Drive->Sent.size(), 1u);
  // 8 header bytes and a page of 0x32 + 2 = 52. CodigoPagina and LongitudPagina are replaced by
  // 0x05 and 0x32, and VendorSpecific has no place in the 60 bytes.
  auto expected = Bytes(60, {{8, 0x05},
                             {9, 0x32},
                             {10, 0x21},
                             {11, 0xC4},
                             {12, 8},
                             {13, 7},
                             {15, 0x33},
                             {16, 0x20},
                             {18, 1},
                             {19, 2},
                             {20, 3},
                             {21, 4},
                             {22, 0x00},
                             {23, 0x96},
                             {56, 1},
                             {57, 2},
                             {58, 3},
                             {59, 4}});
  Put(expected, 24, "1234567890123");
  Put(expected, 40, "XXDEF0412345ABCD");
  EXPECT_EQ(Drive->Sent[0].DataOut, expected);
}

TEST_F(DecoderTest, ModeSelect10ErroresSendsTheErrorRecoveryPage) {
  AnswerAll({Good()});
  EXPECT_TRUE(Cdrom->ModeSelect10_Errores(H, T, L, 3, 0x80));
  ASSERT_EQ(Drive->Sent.size(), 1u);
  // The page starts after the 8 header bytes: code 1, length 6, then 0x80 and the 3, in the
  // reverse of the argument order.
  EXPECT_EQ(Drive->Sent[0].DataOut, Bytes(16, {{8, 0x01}, {9, 0x06}, {10, 0x80}, {11, 3}}));
}

TEST_F(DecoderTest, SendCuesheetSendsUpTo31EntriesAndRefusesMore) {
  std::vector<uint8_t> cues(32 * 8);
  for (size_t i = 0; i < cues.size(); ++i) cues[i] = uint8_t(i * 7);
  Cdrom->ErrorEnable = true;
  AnswerAll({Good()});
  EXPECT_TRUE(Cdrom->SendCuesheet(H, T, L, cues.data(), 31));
  ASSERT_EQ(Drive->Sent.size(), 1u);
  EXPECT_EQ(Drive->Sent[0].DataOut, std::vector<uint8_t>(cues.begin(), cues.begin() + 31 * 8));

  for (int32_t refused : {32, 128, -1}) {
    Drive->Sent.clear();
    EXPECT_FALSE(Cdrom->SendCuesheet(H, T, L, cues.data(), refused)) << refused << " entries";
    EXPECT_TRUE(Drive->Sent.empty());
  }
  // Refusing is silent: ErrorEnable is on, yet the caller learns of it from the false result
  // alone.
  EXPECT_TRUE(Boxes.empty());
}

// --- Transfers the CDB and the transfer length cannot express ---

TEST_F(DecoderTest, ReadsOfANegativeOrOverlongCountAreRefusedUnsent) {
  std::vector<uint8_t> buffer(16);
  Cdrom->ErrorEnable = true;
  AnswerAll({Good()});
  // The end comes before the start, which would make the count -5.
  EXPECT_FALSE(Cdrom->Read12(H, T, L, 10, 5, buffer.data()));
  // 0x200000 * 2048 is exactly 2^32, one more than a 32-bit length can hold.
  EXPECT_FALSE(Cdrom->Read12(H, T, L, 0, 0x200000, buffer.data())) << "2^21 blocks exceed 4 GiB";
  EXPECT_FALSE(Cdrom->Read10(H, T, L, 0, 0x10000, buffer.data())) << "the count is 16 bits";
  EXPECT_FALSE(Cdrom->ReadCD(H, T, L, 0, 0x1000000, 0x10, 0, buffer.data())) << "the count is 24 bits";
  EXPECT_FALSE(Cdrom->ReadCDMSF(H, T, L, {0, 2, 1}, {0, 2, 0}, buffer.data()));
  EXPECT_TRUE(Drive->Sent.empty());
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(DecoderTest, Read12DeclaresTheLongestCountThatFits) {
  AnswerAll({Good()});
  std::vector<uint8_t> buffer(16);
  // 2^21 - 1 blocks of 2048 bytes still fit 32 bits; nothing is written into the buffer here.
  Cdrom->Read12(H, T, L, 0, 0x1FFFFF, buffer.data());
  ASSERT_EQ(Drive->Sent.size(), 1u);
  // This is 4294965248 bytes, 2048 short of 2^32. The end of the range is exclusive, so 0 to
  // 0x1FFFFF counts 0x1FFFFF blocks.
  EXPECT_EQ(Drive->Sent[0].Length, 0x1FFFFFu * 2048);
}

}  // namespace
}  // namespace zarn
