// Every member against one table: the block it sends, the event it fires and
// how it reacts to a failure.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive/Mmc.h"
#include "drive/cdrom/FakeDrive.h"

// The rows name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zarn {
namespace {

using namespace zarn::test;

constexpr uint8_t H = kDrive.Ha, T = kDrive.Target, L = kDrive.Lun;
using TCall = std::function<std::optional<bool>(TCDROM&, uint8_t* buffer)>;

enum class TRule { Status, Transport, Special };
enum class TReact { Quiet, Raise, Sense, Ask };

struct TMemberCase {
  std::string Name;
  TCall Call;
  std::vector<uint8_t> Cdb;  // at its declared length
  uint32_t Length = 0;
  TDataDirection Direction = TDataDirection::None;
  bool CallersBuffer = false;
  size_t Request = 0;    // which of the member's requests the block is
  bool Variant = false;  // another argument of a member listed before
  TNotifyEvent TCDROM::*Event = nullptr;
  TRule Rule = TRule::Status;
  TReact Reaction = TReact::Quiet;
  bool OnlyAfterFailedExecution = false;
  bool Abort = false;
  std::string Message;
  int32_t Code = 0;
};

void PrintTo(const TMemberCase& c, std::ostream* os) { *os << c.Name; }

template <typename F>
TCall Returns(F f) {
  return [f](TCDROM& c, uint8_t* b) -> std::optional<bool> { return f(c, b); };
}
template <typename F>
TCall Decodes(F f) {
  return [f](TCDROM& c, uint8_t* b) -> std::optional<bool> {
    f(c, b);
    return std::nullopt;
  };
}

constexpr auto In = TDataDirection::In;
constexpr auto Out = TDataDirection::Out;
constexpr auto None = TDataDirection::None;

const uint8_t kCueSheet[31 * 8] = {0x41, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00};

TModeSelectEscribir WriteParameters() {
  TModeSelectEscribir p;
  p.Op1 = 0x02;
  return p;
}

std::vector<TMemberCase> Members() {
  const std::string kPlayError = "Error al intentar reproducir la pista de audio.\"";
  return {
      {.Name = "TestUnitReady",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.TestUnitReady(H, T, L); }),
       .Cdb = {mmc::kTestUnitReady, 0, 0, 0, 0, 0},
       .Event = &TCDROM::OnTestUnitReadyFinish,
       .Reaction = TReact::Sense,
       .OnlyAfterFailedExecution = true},
      {.Name = "RequestSence",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.RequestSence(H, T, L); }),
       .Cdb = {mmc::kRequestSense, 0, 0, 0, 0xFF, 0},
       .Length = 255,
       .Direction = In,
       .Event = &TCDROM::OnRequestSenceFinish,
       .Rule = TRule::Special},
      {.Name = "Inquiry",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.Inquiry(H, T, L); }),
       .Cdb = {mmc::kInquiry, 0, 0, 0, 0x24, 0},
       .Length = 36,
       .Direction = In,
       .Event = &TCDROM::OnInquiryFinish,
       .Rule = TRule::Transport,
       .Reaction = TReact::Raise,
       .OnlyAfterFailedExecution = true,
       .Message = "Error al realizar la peticion de informacion.",
       .Code = 201216},
      {.Name = "ReadDVDStructure",
       .Call = Returns([](TCDROM& c, uint8_t* b) { return c.ReadDVDStructure(H, T, L, b, 0x04); }),
       .Cdb = {mmc::kReadDiscStructure, 0, 0, 0, 0, 0, 0, 0x04, 0x08, 0x00, 0, 0},
       .Length = 2048,
       .Direction = In,
       .CallersBuffer = true,
       .Reaction = TReact::Raise,
       .Message = "Error al ejecutar comando \"Read DVD Structure\".",
       .Code = 245248},
      {.Name = "PreventAllowRemoveMedium_Prevent",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.PreventAllowRemoveMedium(H, T, L, true); }),
       .Cdb = {mmc::kPreventAllowMediumRemoval, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
       .Reaction = TReact::Raise,
       .Message = "Error al ejecutar comando \"PreventAllowRemoveMedium\"",
       .Code = 245248},
      {.Name = "PreventAllowRemoveMedium_Allow",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.PreventAllowRemoveMedium(H, T, L, false); }),
       .Cdb = {mmc::kPreventAllowMediumRemoval, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       .Variant = true},
      {.Name = "Seek6",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.Seek6(H, T, L, 0x123456); }),
       .Cdb = {mmc::kSeek6, 0x12, 0x34, 0x56, 0, 0},
       .Reaction = TReact::Raise,
       .Message = "Error al ejecutar comando \"Seek6\"",
       .Code = 245248},
      {.Name = "Seek10",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.Seek10(H, T, L, 0x12345678); }),
       .Cdb = {mmc::kSeek10, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0},
       .Reaction = TReact::Sense},
      {.Name = "HayCDMetido",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.HayCDMetido(H, T, L); }),
       .Cdb = {mmc::kTestUnitReady, 0, 0, 0, 0, 0},
       .Length = 14,
       .Direction = In},
      {.Name = "SetLimits_Read",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.SetLimits(H, T, L, 0x00010000, 0x00010100, true, false); }),
       .Cdb = {mmc::kSetLimits10, 0x22, 0x00, 0x01, 0x00, 0x00, 0, 0x01, 0x00, 0},
       .Reaction = TReact::Raise,
       .Message = "Error al ejecutar comando \"SetLimits\"",
       .Code = 245248},
      {.Name = "SetLimits_Write",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.SetLimits(H, T, L, 0x00000010, 0x00000013, false, true); }),
       .Cdb = {mmc::kSetLimits10, 0x21, 0x00, 0x00, 0x00, 0x10, 0, 0x00, 0x03, 0},
       .Variant = true},
      {.Name = "Read10",
       .Call = Returns([](TCDROM& c, uint8_t* b) { return c.Read10(H, T, L, 0x00012345, 0x00012345 + 16, b); }),
       .Cdb = {mmc::kRead10, 0, 0x00, 0x01, 0x23, 0x45, 0, 0x00, 0x10, 0, 0, 0},
       .Length = 32768,
       .Direction = In,
       .CallersBuffer = true,
       .Event = &TCDROM::OnReadCDFinish,
       .Abort = true},
      {.Name = "Read12_SixteenBlocks",
       .Call = Returns([](TCDROM& c, uint8_t* b) { return c.Read12(H, T, L, 0x00012345, 0x00012345 + 16, b); }),
       .Cdb = {mmc::kRead12, 0, 0x00, 0x01, 0x23, 0x45, 0x00, 0x00, 0x00, 0x10, 0, 0},
       .Length = 32768,
       .Direction = In,
       .CallersBuffer = true,
       .Event = &TCDROM::OnReadCDFinish,
       .Abort = true},
      {.Name = "ReadCapacity",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadCapacity(H, T, L, 0x01020304); }),
       .Cdb = {mmc::kReadCapacity, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0},
       .Length = 8,
       .Direction = In,
       .Event = &TCDROM::OnReadCDFinish,
       .Reaction = TReact::Raise,
       .OnlyAfterFailedExecution = true,
       .Message = "Error al ejecutar comando \"LeerCapacidad\".",
       .Code = 245248},
      {.Name = "ReadSubChannel_Adr0",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadSubChannel(H, T, L, 0, 5); }),
       .Cdb = {mmc::kReadSubChannel, 0x02, 0x40, 0x00, 0, 0, 0x05, 0, 0x30, 0},
       .Length = 48,
       .Direction = In,
       .Event = &TCDROM::OnReadSubChannelFinish,
       .Reaction = TReact::Raise,
       .Message = "Error al leer el Subcanal",
       .Code = 213504},
      {.Name = "ReadSubChannel_Adr1",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadSubChannel(H, T, L, 1, 5); }),
       .Cdb = {mmc::kReadSubChannel, 0x02, 0x40, 0x01, 0, 0, 0, 0, 0x10, 0},
       .Length = 48,
       .Direction = In,
       .Variant = true},
      {.Name = "ReadSubChannel_Adr2",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadSubChannel(H, T, L, 2, 5); }),
       .Cdb = {mmc::kReadSubChannel, 0x02, 0x40, 0x02, 0, 0, 0, 0, 0x18, 0},
       .Length = 48,
       .Direction = In,
       .Variant = true},
      {.Name = "ReadSubChannel_Adr3",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadSubChannel(H, T, L, 3, 5); }),
       .Cdb = {mmc::kReadSubChannel, 0x02, 0x40, 0x03, 0, 0, 0x05, 0, 0x18, 0},
       .Length = 48,
       .Direction = In,
       .Variant = true},
      {.Name = "ReadSubChannel_Adr5",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadSubChannel(H, T, L, 5, 5); }),
       .Cdb = {mmc::kReadSubChannel, 0x02, 0x40, 0x05, 0, 0, 0, 0, 0, 0},
       .Length = 48,
       .Direction = In,
       .Variant = true},
      {.Name = "GetConfiguration",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.GetConfiguration(H, T, L, 0x0123); }),
       .Cdb = {mmc::kGetConfiguration, 0x02, 0x01, 0x23, 0, 0, 0, 0, 0x24, 0},
       .Length = 36,
       .Direction = In,
       .Reaction = TReact::Ask},
      {.Name = "ReadTrackInformation",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadTrackInformation(H, T, L, 0x00000102, 1); }),
       .Cdb = {mmc::kReadTrackInformation, 0x01, 0x00, 0x00, 0x01, 0x02, 0, 0, 0x24, 0},
       .Length = 36,
       .Direction = In,
       .Reaction = TReact::Sense},
      {.Name = "ReadTOC_TracksLBA",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadTOC(H, T, L); }),
       .Cdb = {mmc::kReadTocPmaAtip, 0x00, 0x00, 0, 0, 0, 0, 0x03, 0x24, 0},
       .Length = 804,
       .Direction = In,
       .Event = &TCDROM::OnReadTOCFinish,
       .Reaction = TReact::Sense},
      {.Name = "ReadTOC_TracksMSF",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadTOC(H, T, L); }),
       .Cdb = {mmc::kReadTocPmaAtip, 0x02, 0x00, 0, 0, 0, 0, 0x03, 0x24, 0},
       .Length = 804,
       .Direction = In,
       .Request = 1,
       .Variant = true},
      {.Name = "ReadTOC_TotalTime",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadTOC(H, T, L); }),
       .Cdb = {mmc::kReadTocPmaAtip, 0x02, 0x00, 0, 0, 0, 0xAA, 0, 0x0C, 0},
       .Length = 12,
       .Direction = In,
       .Request = 2,
       .Variant = true},
      {.Name = "ReadTOC_Sessions",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadTOC(H, T, L); }),
       .Cdb = {mmc::kReadTocPmaAtip, 0x02, 0x02, 0, 0, 0, 0, 0x08, 0x00, 0},
       .Length = 2048,
       .Direction = In,
       .Request = 3,
       .Variant = true},
      {.Name = "ReadTOC_Raw",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadTOC(H, T, L); }),
       .Cdb = {mmc::kReadTocPmaAtip, 0x02, 0x02, 0, 0, 0, 0, 0x08, 0x00, 0x80},
       .Length = 2048,
       .Direction = In,
       .Request = 4,
       .Variant = true},
      {.Name = "ReadATIP",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadATIP(H, T, L); }),
       .Cdb = {mmc::kReadTocPmaAtip, 0x02, 0x04, 0, 0, 0, 0, 0, 0x30, 0},
       .Length = 48,
       .Direction = In,
       .Reaction = TReact::Raise,
       .Message = "Error al leer ATIP",
       .Code = 213760},
      {.Name = "ReadDiscInformation",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ReadDiscInformation(H, T, L); }),
       .Cdb = {mmc::kReadDiscInformation, 0, 0, 0, 0, 0, 0, 0, 0x32, 0},
       .Length = 50,
       .Direction = In,
       .Rule = TRule::Transport,
       .Reaction = TReact::Raise,
       .OnlyAfterFailedExecution = true,
       .Message = "Error al pedir Informacion del CD",
       .Code = 219648},
      {.Name = "ModeSense",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ModeSense(H, T, L); }),
       .Cdb = {mmc::kModeSense10, 0x20, 0x2A, 0, 0, 0, 0, 0, 0x26, 0},
       .Length = 38,
       .Direction = In,
       .Event = &TCDROM::OnModeSenseFinish,
       .Rule = TRule::Transport,
       .Reaction = TReact::Raise,
       .OnlyAfterFailedExecution = true,
       .Message = "Error al realizar Modo Sense",
       .Code = 219648},
      {.Name = "ModeSelect10_Errores",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.ModeSelect10_Errores(H, T, L, 3, 0x80); }),
       .Cdb = {mmc::kModeSelect10, 0x10, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0},
       .Length = 16,
       .Direction = Out,
       .Event = &TCDROM::OnModeSenseFinish,
       .OnlyAfterFailedExecution = true},
      {.Name = "ModeSelectEscribir",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.ModeSelectEscribir(H, T, L, WriteParameters()); }),
       .Cdb = {mmc::kModeSelect10, 0x10, 0, 0, 0, 0, 0, 0x00, 0x3C, 0, 0, 0},
       .Length = 60,
       .Direction = Out,
       .Event = &TCDROM::OnModeSenseFinish,
       .Reaction = TReact::Sense,
       .OnlyAfterFailedExecution = true},
      {.Name = "SendCuesheet_Longest",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.SendCuesheet(H, T, L, kCueSheet, 31); }),
       .Cdb = {mmc::kSendCueSheet, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0},
       .Length = 248,
       .Direction = Out,
       .Event = &TCDROM::OnModeSenseFinish,
       .Reaction = TReact::Sense,
       .OnlyAfterFailedExecution = true},
      {.Name = "SendCuesheet_Three",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.SendCuesheet(H, T, L, kCueSheet, 3); }),
       .Cdb = {mmc::kSendCueSheet, 0, 0, 0, 0, 0, 0, 0, 0x18, 0},
       .Length = 24,
       .Direction = Out,
       .Variant = true},
      {.Name = "ModeSense_Errores",
       .Call = Decodes([](TCDROM& c, uint8_t*) { c.ModeSense_Errores(H, T, L, 7); }),
       .Cdb = {mmc::kModeSense10, 0x20, 0x01, 0, 0, 0, 0, 0, 0x1E, 0, 0, 0},
       .Length = 30,
       .Direction = In,
       .Event = &TCDROM::OnModeSenseFinish,
       .Reaction = TReact::Raise,
       .OnlyAfterFailedExecution = true,
       .Message = "Error al realizar modo sense de correccion de errores",
       .Code = 219648},
      {.Name = "BorrarCDRW",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.BorrarCDRW(H, T, L, tb_Rapido, 0x00000203); }),
       .Cdb = {mmc::kBlank, 0x11, 0x00, 0x00, 0x02, 0x03, 0, 0, 0, 0, 0, 0},
       .Length = 30,
       .Direction = In,
       .Event = &TCDROM::OnModeSenseFinish,
       .Rule = TRule::Transport},
      {.Name = "ReadCDMSF",
       .Call = Returns([](TCDROM& c, uint8_t* b) {
         return c.ReadCDMSF(H, T, L, {0, 2, 0}, {0, 2, 5}, b);
       }),
       .Cdb = {mmc::kReadCdMsf, 0, 0, 0x00, 0x02, 0x00, 0x00, 0x02, 0x05, 0x10, 0, 0},
       .Length = 5 * 2352,
       .Direction = In,
       .CallersBuffer = true,
       .Event = &TCDROM::OnReadCDMSFFinish,
       .Reaction = TReact::Raise,
       .Message = "Error al leer en formato MSF.",
       .Code = 243968},
      {.Name = "ReadCD_SubChannel1",
       .Call = Returns([](TCDROM& c, uint8_t* b) { return c.ReadCD(H, T, L, 0x10, 0x12, 0xF8, 1, b); }),
       .Cdb = {mmc::kReadCd, 0, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x02, 0xF8, 0x01, 0},
       .Length = 2 * (2352 + 96),
       .Direction = In,
       .CallersBuffer = true,
       .Event = &TCDROM::OnReadCDFinish,
       .Reaction = TReact::Sense,
       .Abort = true},
      {.Name = "ReadCD_SubChannel2",
       .Call = Returns([](TCDROM& c, uint8_t* b) { return c.ReadCD(H, T, L, 0x10, 0x12, 0x10, 2, b); }),
       .Cdb = {mmc::kReadCd, 0, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x02, 0x10, 0x02, 0},
       .Length = 2 * (2352 + 16),
       .Direction = In,
       .CallersBuffer = true,
       .Variant = true},
      {.Name = "ReadCD_SubChannel4",
       .Call = Returns([](TCDROM& c, uint8_t* b) { return c.ReadCD(H, T, L, 0x10, 0x12, 0x10, 4, b); }),
       .Cdb = {mmc::kReadCd, 0, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x02, 0x10, 0x04, 0},
       .Length = 2 * (2352 + 96),
       .Direction = In,
       .CallersBuffer = true,
       .Variant = true},
      {.Name = "ReadCD_NoSubChannel",
       .Call = Returns([](TCDROM& c, uint8_t* b) { return c.ReadCD(H, T, L, 0x10, 0x13, 0x10, 0, b); }),
       .Cdb = {mmc::kReadCd, 0, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x03, 0x10, 0x00, 0},
       .Length = 3 * 2352,
       .Direction = In,
       .CallersBuffer = true,
       .Variant = true},
      {.Name = "Write10_SixteenMode1Blocks",
       .Call = Returns([](TCDROM& c, uint8_t* b) { return c.Write10(H, T, L, 0x00001000, 16, b); }),
       .Cdb = {mmc::kWrite10, 0, 0x00, 0x00, 0x10, 0x00, 0, 0x00, 0x10, 0},
       .Length = 32768,
       .Direction = Out,
       .CallersBuffer = true,
       .Event = &TCDROM::OnReadCDFinish,
       .Reaction = TReact::Sense},
      {.Name = "SynchronizeCache",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.SynchronizeCache(H, T, L, 0x00000010, 0x0020); }),
       .Cdb = {mmc::kSynchronizeCache, 0x02, 0x00, 0x00, 0x00, 0x10, 0, 0x00, 0x20, 0},
       .Event = &TCDROM::OnReadCDFinish,
       .Reaction = TReact::Raise,
       .Abort = true,
       .Message = "Ha ocurrido un error al realizar el comando de sincronizar cache",
       .Code = 245248},
      {.Name = "CloseSessionTrack_Session",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.CloseSessionTrack(H, T, L, true, false, 0x0102); }),
       .Cdb = {mmc::kCloseTrackSession, 0x01, 0x02, 0, 0x01, 0x02, 0, 0, 0, 0},
       .Event = &TCDROM::OnReadCDFinish,
       .Reaction = TReact::Raise,
       .Abort = true,
       .Message = "Ha ocurrido un error al realizar el comando de cerrar pista/sesion",
       .Code = 245248},
      {.Name = "CloseSessionTrack_Track",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.CloseSessionTrack(H, T, L, false, true, 1); }),
       .Cdb = {mmc::kCloseTrackSession, 0x01, 0x01, 0, 0x00, 0x01, 0, 0, 0, 0},
       .Variant = true},
      {.Name = "PlayAudioMSF",
       .Call = Returns([](TCDROM& c, uint8_t*) {
         return c.PlayAudioMSF(H, T, L, {1, 2, 3}, {4, 5, 6});
       }),
       .Cdb = {mmc::kPlayAudioMsf, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0},
       .Event = &TCDROM::OnPlayAudioMSFFinish,
       .Reaction = TReact::Raise,
       .Message = kPlayError,
       .Code = 214784},
      {.Name = "PlayAudioTrack",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.PlayAudioTrack(H, T, L, 2, 7); }),
       .Cdb = {mmc::kPlayAudioTrackIndex, 0, 0, 0, 0x02, 0, 0, 0x07, 0x01, 0},
       .Event = &TCDROM::OnPlayAudioTrackFinish,
       .Reaction = TReact::Raise,
       .Message = kPlayError,
       .Code = 215040},
      {.Name = "PauseResume_Resume",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.PauseResume(H, T, L, true); }),
       .Cdb = {mmc::kPauseResume, 0, 0, 0, 0, 0, 0, 0, 0x01, 0},
       .Event = &TCDROM::OnPauseResumeFinish,
       .Reaction = TReact::Raise,
       .Message = "Error al intentar pausar la pista de audio.\"",
       .Code = 215808},
      {.Name = "PauseResume_Pause",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.PauseResume(H, T, L, false); }),
       .Cdb = {mmc::kPauseResume, 0, 0, 0, 0, 0, 0, 0, 0x00, 0},
       .Variant = true},
      {.Name = "PlayAudio",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.PlayAudio(H, T, L, 0x00000100, 0x00000180); }),
       .Cdb = {mmc::kPlayAudio12, 0, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0, 0},
       .Event = &TCDROM::OnPlayAudioFinish,
       .Reaction = TReact::Raise,
       .Message = "No se ha podido reproducir la pista audio seleccionada.",
       .Code = 238848},
      {.Name = "SetStartStopUnit_Eject",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.SetStartStopUnit(H, T, L, true, true); }),
       .Cdb = {mmc::kStartStopUnit, 0, 0, 0, 0x02, 0},
       .Length = 255,
       .Direction = In,
       .Event = &TCDROM::OnSetStartStopUnitFinish,
       .Reaction = TReact::Raise,
       .Message = "Error al intentar arrancar/parar la unidad",
       .Code = 203520},
      {.Name = "SetStartStopUnit_MotorStop",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.SetStartStopUnit(H, T, L, false, true); }),
       .Cdb = {mmc::kStartStopUnit, 0, 0, 0, 0x00, 0},
       .Length = 255,
       .Direction = In,
       .Variant = true},
      {.Name = "SetStartStopUnit_Start",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.SetStartStopUnit(H, T, L, false, false); }),
       .Cdb = {mmc::kStartStopUnit, 0, 0, 0, 0x03, 0},
       .Length = 255,
       .Direction = In,
       .Variant = true},
      {.Name = "SetCDSpeed",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.SetCDSpeed(H, T, L, 0xFFFF, 0x1234); }),
       .Cdb = {mmc::kSetCdSpeed, 0, 0xFF, 0xFF, 0x12, 0x34, 0, 0, 0, 0, 0, 0},
       .Length = 255,
       .Direction = In,
       .Event = &TCDROM::OnSetCDSpeedFinish},
      {.Name = "LoadUnload_Load",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.LoadUnload(H, T, L, true); }),
       .Cdb = {mmc::kLoadUnloadMedium, 0x01, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0},
       .Length = 255,
       .Direction = In,
       .Event = &TCDROM::OnSetCDSpeedFinish,
       .Reaction = TReact::Raise,
       .Message = "Error al abrir bandeja.",
       .Code = 244480},
      {.Name = "LoadUnload_Unload",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.LoadUnload(H, T, L, false); }),
       .Cdb = {mmc::kLoadUnloadMedium, 0x01, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0},
       .Length = 255,
       .Direction = In,
       .Variant = true},
      {.Name = "SendEvent",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.SendEvent(H, T, L); }),
       .Cdb = {mmc::kSendCueSheet, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       .Length = 255,
       .Direction = In,
       .Event = &TCDROM::OnSetCDSpeedFinish,
       .Reaction = TReact::Raise,
       .Message = "Error al enviar evento.",
       .Code = 244480},
      {.Name = "SetReadAhead",
       .Call = Returns([](TCDROM& c, uint8_t*) { return c.SetReadAhead(H, T, L, 0x01020304, 0x05060708); }),
       .Cdb = {mmc::kSetReadAhead, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0, 0},
       .Length = 255,
       .Direction = In,
       .Event = &TCDROM::OnSetCDSpeedFinish,
       .Reaction = TReact::Raise,
       .Message = "Error al establecer \"Read Ahead\".",
       .Code = 244480},
  };
}

// Rows that stand for a member's behaviour (not another argument or request of it).
std::vector<TMemberCase> MemberRows(bool (*keep)(const TMemberCase&)) {
  std::vector<TMemberCase> out;
  for (auto& row : Members())
    if (!row.Variant && keep(row)) out.push_back(row);
  return out;
}

std::string RowName(const ::testing::TestParamInfo<TMemberCase>& info) { return info.param.Name; }

const std::vector<std::pair<TNotifyEvent TCDROM::*, const char*>> kEvents = {
    {&TCDROM::OnTestUnitReadyFinish, "OnTestUnitReadyFinish"},
    {&TCDROM::OnRequestSenceFinish, "OnRequestSenceFinish"},
    {&TCDROM::OnInquiryFinish, "OnInquiryFinish"},
    {&TCDROM::OnReadSubChannelFinish, "OnReadSubChannelFinish"},
    {&TCDROM::OnReadTOCFinish, "OnReadTOCFinish"},
    {&TCDROM::OnModeSenseFinish, "OnModeSenseFinish"},
    {&TCDROM::OnReadCDMSFFinish, "OnReadCDMSFFinish"},
    {&TCDROM::OnReadCDFinish, "OnReadCDFinish"},
    {&TCDROM::OnPlayAudioMSFFinish, "OnPlayAudioMSFFinish"},
    {&TCDROM::OnPlayAudioTrackFinish, "OnPlayAudioTrackFinish"},
    {&TCDROM::OnPauseResumeFinish, "OnPauseResumeFinish"},
    {&TCDROM::OnPlayAudioFinish, "OnPlayAudioFinish"},
    {&TCDROM::OnSetStartStopUnitFinish, "OnSetStartStopUnitFinish"},
    {&TCDROM::OnSetCDSpeedFinish, "OnSetCDSpeedFinish"},
};

class MemberTest : public ::testing::TestWithParam<TMemberCase>, public TDriveTest {
 protected:
  MemberTest() : Buffer(64 * 1024, 0) {
    for (auto [event, name] : kEvents)
      (*Cdrom).*event = [this, name = name](TWin32ASPI& sender) {
        EXPECT_EQ(&sender, Cdrom.get());
        Fired.push_back(name);
      };
  }

  std::optional<bool> Call() { return GetParam().Call(*Cdrom, Buffer.data()); }

  std::vector<std::string> ExpectedEvent() const {
    for (auto [event, name] : kEvents)
      if (event == GetParam().Event) return {name};
    return {};
  }

  std::vector<uint8_t> Buffer;
  std::vector<std::string> Fired;
};

// --- The block of every member ---

class SentBlockTest : public MemberTest {};

TEST_P(SentBlockTest, MatchesTheMemberTable) {
  const TMemberCase& row = GetParam();
  AnswerAll({Good()});
  Call();
  ASSERT_GT(Drive->Sent.size(), row.Request);
  const TSentRequest& sent = Drive->Sent[row.Request];
  EXPECT_EQ(sent.Cdb, row.Cdb) << "CDB at its declared length";
  // These commands move no data: the buffer their block names never reaches
  // the device as a data phase (ATAPI drives refuse one).
  const bool movesNoData = std::set<uint8_t>{0x00, 0x1B, 0xA1, 0xA6, 0xA7, 0xBB}.count(row.Cdb[0]) != 0;
  EXPECT_EQ(sent.Length, movesNoData ? 0u : row.Length);
  EXPECT_EQ(sent.Direction, movesNoData ? TDataDirection::None : row.Direction);
  if (row.CallersBuffer) {
    EXPECT_EQ(sent.Buffer, Buffer.data()) << "straight to or from the caller's buffer";
  } else if (row.Length > 0) {
    EXPECT_NE(sent.Buffer, nullptr);
    EXPECT_NE(sent.Buffer, Buffer.data());
  }
}

INSTANTIATE_TEST_SUITE_P(Members, SentBlockTest, ::testing::ValuesIn(Members()), RowName);

// --- Events ---

class EventTest : public MemberTest {};

TEST_P(EventTest, FiresOnlyItsOwnEventAfterSuccess) {
  AnswerAll({Good()});
  Call();
  EXPECT_EQ(Fired, ExpectedEvent());
}

TEST_P(EventTest, FiresItsEventAfterAFailureWithErrorEnableOff) {
  AnswerAll({NotDelivered()});
  Call();
  EXPECT_EQ(Fired, ExpectedEvent());
}

INSTANTIATE_TEST_SUITE_P(Members, EventTest, ::testing::ValuesIn(MemberRows([](const TMemberCase&) { return true; })),
                         RowName);

// --- Failure reactions ---

class FailureTest : public MemberTest {
 protected:
  // Checks the listed reaction after a failed request of the member.
  void ExpectReaction(const std::string& senseText) {
    const TMemberCase& row = GetParam();
    std::optional<bool> result;
    if (row.Reaction == TReact::Raise) {
      try {
        Call();
        ADD_FAILURE() << "no ECDROMError";
      } catch (const ECDROMError& e) {
        EXPECT_EQ(e.what(), row.Message);
        EXPECT_EQ(e.ErrorCode, row.Code);
      }
      EXPECT_TRUE(Fired.empty()) << "a member that raises fires no event";
    } else {
      EXPECT_NO_THROW(result = Call());
      EXPECT_NE(result, std::optional<bool>(true));
      auto events = ExpectedEvent();
      // The asked RequestSence fires its own event first.
      if (row.Reaction == TReact::Ask) events.insert(events.begin(), "OnRequestSenceFinish");
      EXPECT_EQ(Fired, events);
    }
    EXPECT_EQ(Drive->Aborts, row.Abort ? std::vector<TDeviceAddress>{kDrive} : std::vector<TDeviceAddress>{});
    const auto opcodes = Drive->Opcodes();
    const auto asked = std::count(opcodes.begin(), opcodes.end(), 0x03) - (row.Rule == TRule::Special ? 1 : 0);
    EXPECT_EQ(asked, row.Reaction == TReact::Ask ? 1 : 0) << "REQUEST SENSE only for the ask reaction";
    if (row.Reaction == TReact::Sense) {
      ASSERT_FALSE(Boxes.empty());
      EXPECT_EQ(Boxes[0].Text, senseText);
      EXPECT_EQ(Boxes[0].Caption, "");
      EXPECT_EQ(Boxes[0].Icon, TDriveMessageIcon::None);
    } else if (row.Reaction != TReact::Ask) {
      EXPECT_TRUE(Boxes.empty());
    }
  }
};

TEST_P(FailureTest, ReactsAsListedToAFailedExecution) {
  Cdrom->ErrorEnable = true;
  AnswerAll({NotDelivered()});
  ExpectReaction("No hay informacion adicional");
}

TEST_P(FailureTest, RaisesNothingAndShowsNothingWithErrorEnableOff) {
  AnswerAll({NotDelivered()});
  EXPECT_NO_THROW(Call());
  EXPECT_TRUE(Boxes.empty());
  EXPECT_TRUE(Senses.empty());
  EXPECT_TRUE(Drive->Aborts.empty());
  const auto opcodes = Drive->Opcodes();
  EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0x03), GetParam().Rule == TRule::Special ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Members, FailureTest, ::testing::ValuesIn(MemberRows([](const TMemberCase&) { return true; })),
                         RowName);

// A check condition is a failure of rule S; whether it is also a failed
// execution is the transport layer's call, so members whose reaction
// follows only a failed execution react to it exactly when it is.
class StatusFailureTest : public FailureTest {
 protected:
  bool CheckConditionFailsTheExecution() {
    TSRB_ExecSCSICmd srb;
    srb.SRB_HaId = H;
    srb.SRB_Target = T;
    srb.SRB_Lun = L;
    srb.SRB_CDBLen = 6;
    const bool executed = Cdrom->ExecSCSICommand(&srb);
    Drive->Sent.clear();
    return !executed;
  }
};

TEST_P(StatusFailureTest, ReactsWithTheSenseThatCameBack) {
  const TMemberCase& row = GetParam();
  Cdrom->ErrorEnable = true;
  AnswerAll({CheckCondition(3, 0x11, 0x05)});
  if (row.OnlyAfterFailedExecution && !CheckConditionFailsTheExecution()) {
    EXPECT_NO_THROW(Call());
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(Drive->Aborts.empty());
    EXPECT_EQ(Fired, ExpectedEvent());
    return;
  }
  ExpectReaction("Irrecuperable error de lectura");
  if (row.Reaction == TReact::Sense) {
    ASSERT_FALSE(Senses.empty());
    EXPECT_EQ(Senses[0], (TSenseEvent{3, 0x11, 0x05, "Irrecuperable error de lectura"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Members, StatusFailureTest,
                         ::testing::ValuesIn(MemberRows([](const TMemberCase& r) { return r.Rule == TRule::Status; })),
                         RowName);

// --- Rule S: a check condition is judged by its sense key ---

class StatusRuleTest : public MemberTest {};

TEST_P(StatusRuleTest, CountsSenseKeyZeroThatCameBackAsSuccess) {
  Cdrom->ErrorEnable = true;
  AnswerAll({CheckCondition(0, 0, 0)});
  std::optional<bool> result;
  EXPECT_NO_THROW(result = Call());
  EXPECT_NE(result, std::optional<bool>(false));
  EXPECT_TRUE(Boxes.empty());
  EXPECT_TRUE(Drive->Aborts.empty());
  const auto opcodes = Drive->Opcodes();
  EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0x03), 0) << "the sense came back: nothing to ask";
}

TEST_P(StatusRuleTest, AsksForSenseAfterEachCheckConditionWithoutIt) {
  AnswerWithSense({CheckConditionWithoutSense()}, {Good(), SenseBytes(0, 0, 0)});
  std::optional<bool> result;
  EXPECT_NO_THROW(result = Call());
  EXPECT_NE(result, std::optional<bool>(false));
  const auto opcodes = Drive->Opcodes();
  ASSERT_EQ(opcodes.size() % 2, 0u);
  for (size_t i = 0; i < opcodes.size(); i += 2) {
    EXPECT_NE(opcodes[i], 0x03);
    EXPECT_EQ(opcodes[i + 1], 0x03) << "REQUEST SENSE right after request " << i / 2;
  }
}

TEST_P(StatusRuleTest, FailsWhenTheAskedSenseKeyIsNotZero) {
  AnswerWithSense({CheckConditionWithoutSense()}, {Good(), SenseBytes(2, 0x3A, 0)});
  std::optional<bool> result;
  EXPECT_NO_THROW(result = Call());
  EXPECT_NE(result, std::optional<bool>(true));
}

TEST_P(StatusRuleTest, FailsWhenNoSenseCanBeRead) {
  AnswerWithSense({CheckConditionWithoutSense()}, {NotDelivered()});
  std::optional<bool> result;
  EXPECT_NO_THROW(result = Call());
  EXPECT_NE(result, std::optional<bool>(true));
}

INSTANTIATE_TEST_SUITE_P(Members, StatusRuleTest,
                         ::testing::ValuesIn(MemberRows([](const TMemberCase& r) { return r.Rule == TRule::Status; })),
                         RowName);

}  // namespace
}  // namespace zarn
