// The members follow one procedure: zero a request block and a local data
// area, fill the CDB, run it through ExecSCSICommand, judge it by rule S
// (good status, or a check condition whose sense key is 0) or rule T (the
// execution alone), decode what came back, react to a failure as the member
// lists (only with ErrorEnable), fire the member's event.
#include "drive/CDROM.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "drive/CDROMDecoding.h"
#include "drive/CDROMProcedure.h"
#include "drive/DriveMessages.h"
#include "drive/Mmc.h"

namespace zarn {

using namespace cdrom_detail;

namespace {

// These codes travel in ECDROMError when a failure raises. Several members share one:
// kErrorCommand serves the seek, limit, cache and close commands among others, and kErrorLoad also
// serves SendEvent and SetReadAhead. A handler that must know which command failed therefore needs
// the message as well as the code.
constexpr int32_t kErrorInquiry = 0x31200;
constexpr int32_t kErrorCommand = 0x3BE00;
constexpr int32_t kErrorSubChannel = 0x34200;
constexpr int32_t kErrorATIP = 0x34300;
constexpr int32_t kErrorModeSense = 0x35A00;  // also READ DISC INFORMATION
constexpr int32_t kErrorReadCDMSF = 0x3B900;
constexpr int32_t kErrorPlayAudioMSF = 0x34700;
constexpr int32_t kErrorPlayAudioTrack = 0x34800;
constexpr int32_t kErrorPauseResume = 0x34B00;
constexpr int32_t kErrorPlayAudio = 0x3A500;
constexpr int32_t kErrorStartStop = 0x31B00;
constexpr int32_t kErrorLoad = 0x3BB00;

// An entry takes 8 bytes and SendCuesheet puts the list length in one CDB byte: 31 entries make
// 248, while 32 would make 256 and wrap to 0.
constexpr size_t kMaxCueEntries = 31;
constexpr uint32_t kDataBlock = 2048;
constexpr uint32_t kRawBlock = 2352;

}  // namespace

// --- The common procedure of a member ---

bool TCDROM::Execute(TSRB_ExecSCSICmd& srb, uint8_t ha, uint8_t target, uint8_t lun, const TCommand& command,
                     void* dataArea) {
  srb.SRB_HaId = ha;
  srb.SRB_Target = target;
  srb.SRB_Lun = lun;
  srb.SRB_Flags = command.DataOut ? SRB_DIR_OUT : 0;
  srb.SRB_BufLen = command.Length;
  // Members that decode a response or build a parameter list leave Buffer null, so the transfer
  // uses their own data area. The transfer members set Buffer to the caller's memory, and the area
  // then stays unused.
  srb.SRB_BufPointer = command.Buffer ? command.Buffer : dataArea;
  srb.SRB_CDBLen = command.CdbLength;
  srb.CDBByte = command.Cdb;
  return ExecSCSICommand(&srb);
}

// Every path that throws does so before the event is fired. The sense and the timeout flag are
// stored first, so they can be read after an exception as well as from inside the event handler.
bool TCDROM::Finish(TSRB_ExecSCSICmd& srb, bool executed, bool succeeded, const TFailure& failure,
                    const TNotifyEvent* event) {
  // In fixed-format sense data the low four bits of byte 2 are the sense key, byte 12 is the ASC
  // and byte 13 the ASCQ. Bytes 02, 3A and 00 there mean not ready, medium not present. The mask
  // drops the flag bits that share byte 2 with the key.
  FLastSense =
      succeeded ? TMmcSense{} : TMmcSense{uint8_t(srb.SenseArea[2] & 0x0F), srb.SenseArea[12], srb.SenseArea[13]};
  FLastTimedOut = !succeeded && srb.TimedOut;
  // Any reacts to each failure. With the other trigger, a command that executed but was judged
  // failed passes without box or exception, and the caller learns of it from the result and
  // LastSense.
  if (!succeeded && ErrorEnable && (failure.Trigger == TTrigger::Any || !executed)) {
    // The abort gets the same request block, which is a local of the calling member, so it must
    // run here, before a throw below unwinds that member.
    if (failure.Abort) ServiceAbort(srb.SRB_HaId, &srb);
    // A call the system refused has no sense to show, but the system's reason.
    if (srb.SystemError != 0 && failure.Reaction != TReaction::Quiet) {
      // The member's text comes first and the system's reason goes on a second line, while the
      // code stays the member's own.
      if (failure.Reaction == TReaction::Raise)
        throw ECDROMError(std::string(failure.Message) + "\n" + LastRefusal(), failure.Code);
      ShowDriveMessage(LastRefusal(), ZARN_TEXT("Drive", "Error"), TDriveMessageIcon::Error);
      // This branch leaves before the common end of the function, so it has to fire the event
      // itself. A Sense or Ask reaction also ends here when the system refused the call, without
      // the sense text or a further REQUEST SENSE.
      if (event && *event) (*event)(*this);
      return succeeded;
    }
    switch (failure.Reaction) {
      case TReaction::Raise:
        throw ECDROMError(failure.Message, failure.Code);
      case TReaction::Sense:
        // A command that timed out has no sense: "no additional sense" would mislead.
        if (srb.TimedOut)
          ShowDriveMessage(ZARN_TEXT("Drive", "The drive did not answer in time."), ZARN_TEXT("Drive", "Error"),
                           TDriveMessageIcon::Error);
        else
          ShowSenseError(srb.SenseArea[2] & 0x0F, srb.SenseArea[12], srb.SenseArea[13], {});
        break;
      case TReaction::Ask:
        // This sends another command to the same device in the middle of finishing the failed one.
        // The sense of the failed command was already stored above.
        RequestSence(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun);
        break;
      case TReaction::Quiet:
        break;
    }
  }
  if (event && *event) (*event)(*this);
  return succeeded;
}

// Runs a command from start to end for members that return just a bool: Execute, then rule S, then
// the check for a complete transfer, then Finish. Members that decode an answer, fill a list or
// use rule T spell out these steps themselves, because they need the area or the verdict in
// between.
bool TCDROM::Simple(uint8_t ha, uint8_t target, uint8_t lun, const TCommand& command, const TFailure& failure,
                    const TNotifyEvent* event) {
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed = Execute(srb, ha, target, lun, command, area.data());
  bool succeeded = StatusSucceeded(srb, executed);
  // A good status with bytes left over becomes a failure here. It is tested only where the command
  // asks for it, since many SCSI answers are properly shorter than the length allowed for them.
  // The sense of such a failure need not name a cause, so the return value is what counts.
  if (succeeded && command.WholeTransfer && srb.Residual != 0) succeeded = false;
  return Finish(srb, executed, succeeded, failure, event);
}

// --- MSF and LBA ---

uint32_t TCDROM::MSF2LBA(TMSF MSF) { return (uint32_t(MSF.Minute) * 60 + MSF.Second) * 75 + MSF.Frame; }

// Takes off whole minutes of 4500 frames, then whole seconds of 75. LBA 10000 gives minute 2 with
// 1000 frames left, second 13 with 25 left, so 2:13:25, and MSF2LBA turns that back into 133 * 75
// + 25 = 10000. It holds from 0 to 1151999 (255:59:74), the span that a one-byte minute can
// express.
TMSF TCDROM::LBA2MSF(int32_t LBA) {
  const int32_t m = uint8_t(LBA / 75 / 60);
  const int32_t s = (LBA - m * 4500) / 75;
  const int32_t f = LBA - m * 4500 - s * 75;
  return {uint8_t(m), uint8_t(s), uint8_t(f)};
}

// --- Members without a response ---

bool TCDROM::TestUnitReady(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kTestUnitReady}}, 6), kSenseExec, &OnTestUnitReadyFinish);
}

// Sends the same command as TestUnitReady but with the quiet reaction and no event, so it can be
// polled without boxes or exceptions. False covers any failure, not just a missing disc; LastSense
// tells them apart.
bool TCDROM::HayCDMetido(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kTestUnitReady}}, 6, 14), kQuiet, nullptr);
}

bool TCDROM::Send(const TDeviceAddress& address, const std::vector<uint8_t>& cdb, void* buffer, uint32_t length,
                  TDataDirection direction) {
  // The CDB is copied into a fixed array, so the size has to be checked before the copy. The
  // refusal fires no event, as a sent command of this member fires none either.
  if (cdb.empty() || cdb.size() > 16) return Refused(nullptr);
  TCommand command;
  std::copy(cdb.begin(), cdb.end(), command.Cdb.begin());
  command.CdbLength = uint8_t(cdb.size());
  // With direction None a length or buffer passed by the caller is dropped, so the request block
  // describes no transfer.
  command.Length = direction == TDataDirection::None ? 0 : length;
  command.Buffer = command.Length ? buffer : nullptr;
  command.DataOut = direction == TDataDirection::Out;
  // A read may come back shorter than `length` and still succeed, because an allocation length is
  // an upper limit. A write that the drive took in part is a failure.
  command.WholeTransfer = direction == TDataDirection::Out;
  return Simple(address.Ha, address.Target, address.Lun, command, kQuiet, nullptr);
}

bool TCDROM::PreventAllowRemoveMedium(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, bool Prevenir) {
  // Bit 0 of byte 4 is the lock: 1 keeps the medium from being removed, 0 releases it. A caller
  // that locks has to call again with false before the tray opens.
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kPreventAllowMediumRemoval}, {4, Prevenir ? 1 : 0}}, 12),
                Raise(ZARN_TEXT("Drive", "Error al ejecutar comando \"PreventAllowRemoveMedium\""), kErrorCommand),
                nullptr);
}

bool TCDROM::Seek6(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBA) {
  auto command = Command({{0, mmc::kSeek6}}, 6);
  // The address goes out high byte first in bytes 1 to 3: LBA 75000 is 0124F8h and is sent as 01
  // 24 F8. Bits above the low 24 are masked off; Seek10 has room for the full 32.
  PutBe(command.Cdb, 1, uint32_t(LBA) & 0xFFFFFF, 3);
  return Simple(HA_IDx, SCSI_IDx, LUNx, command,
                Raise(ZARN_TEXT("Drive", "Error al ejecutar comando \"Seek6\""), kErrorCommand), nullptr);
}

bool TCDROM::Seek10(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBA) {
  auto command = Command({{0, mmc::kSeek10}}, 10);
  PutBe(command.Cdb, 2, uint32_t(LBA), 4);
  return Simple(HA_IDx, SCSI_IDx, LUNx, command, kSenseAny, nullptr);
}

bool TCDROM::SetLimits(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBAInicial, int32_t LBAFinal, bool Leer,
                       bool Escribir) {
  // Byte 1 packs three values: the LUN in the top three bits, Leer as bit 1 and Escribir as bit 0.
  // LUN 1 with Leer alone gives 32 + 2 = 22h.
  auto command = Command({{0, mmc::kSetLimits10}, {1, uint8_t(LUNx * 32 + (Leer ? 2 : 0) + (Escribir ? 1 : 0))}}, 10);
  PutBe(command.Cdb, 2, uint32_t(LBAInicial), 4);
  // The command takes a start and a block count, not an end: 1000 to 1500 is sent as 500, so
  // LBAFinal itself lies outside the range. The count field has two bytes, so the span must stay
  // within 65535 blocks.
  PutBe(command.Cdb, 7, uint32_t(LBAFinal) - uint32_t(LBAInicial), 2);
  return Simple(HA_IDx, SCSI_IDx, LUNx, command,
                Raise(ZARN_TEXT("Drive", "Error al ejecutar comando \"SetLimits\""), kErrorCommand), nullptr);
}

bool TCDROM::SynchronizeCache(uint8_t HA, uint8_t SCSI, uint8_t LUN, int32_t LBA, uint16_t Count) {
  // Bit 1 of byte 1 is the immediate bit: the drive may answer before its cache is on the disc.
  // True therefore means that the flush was accepted, and a caller has to wait for the drive to
  // become ready before relying on the data.
  auto command = Command({{0, mmc::kSynchronizeCache}, {1, 0x02}}, 10);
  PutBe(command.Cdb, 2, uint32_t(LBA), 4);
  PutBe(command.Cdb, 7, Count, 2);
  return Simple(HA, SCSI, LUN, command,
                Raise(ZARN_TEXT("Drive", "Ha ocurrido un error al realizar el comando de sincronizar cache"),
                      kErrorCommand, TTrigger::Any, true),
                &OnReadCDFinish);
}

// The event fired here is OnReadCDFinish, which the reads, Write10, SynchronizeCache and
// ReadCapacity fire too. A handler cannot tell from the event alone which of them has ended.
bool TCDROM::CloseSessionTrack(uint8_t HA, uint8_t SCSI, uint8_t LUN, bool Sesion, bool Pista, uint16_t nSesionPista) {
  // Byte 1 sets the immediate bit, so closing goes on after the command returns. Byte 2 is the
  // close function: Pista alone gives 1, Sesion alone 2, both together 3.
  auto command =
      Command({{0, mmc::kCloseTrackSession}, {1, 0x01}, {2, uint8_t((Sesion ? 2 : 0) + (Pista ? 1 : 0))}}, 10);
  PutBe(command.Cdb, 4, nSesionPista, 2);
  return Simple(HA, SCSI, LUN, command,
                Raise(ZARN_TEXT("Drive", "Ha ocurrido un error al realizar el comando de cerrar pista/sesion"),
                      kErrorCommand, TTrigger::Any, true),
                &OnReadCDFinish);
}

bool TCDROM::PlayAudioMSF(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, TMSF TopMSF, TMSF EndMSF) {
  auto command = Command({{0, mmc::kPlayAudioMsf}}, 10);
  PutMsf(command.Cdb, 3, TopMSF);
  PutMsf(command.Cdb, 6, EndMSF);
  return Simple(HA_IDx, SCSI_IDx, LUNx, command,
                Raise(ZARN_TEXT("Drive", "Error al intentar reproducir la pista de audio.\""), kErrorPlayAudioMSF),
                &OnPlayAudioMSFFinish);
}

bool TCDROM::PlayAudioTrack(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint8_t TopTrack, uint8_t EndTrack) {
  // Bytes 4 and 7 hold the first and last track, and byte 8 is the index within EndTrack at which
  // playing ends.
  return Simple(HA_IDx, SCSI_IDx, LUNx,
                Command({{0, mmc::kPlayAudioTrackIndex}, {4, TopTrack}, {7, EndTrack}, {8, 0x01}}, 10),
                Raise(ZARN_TEXT("Drive", "Error al intentar reproducir la pista de audio.\""), kErrorPlayAudioTrack),
                &OnPlayAudioTrackFinish);
}

bool TCDROM::PauseResume(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, bool Resume) {
  // Bit 0 of byte 8 selects the direction, 1 to resume and 0 to pause. The error text speaks of
  // pausing in both cases.
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kPauseResume}, {8, Resume ? 1 : 0}}, 10),
                Raise(ZARN_TEXT("Drive", "Error al intentar pausar la pista de audio.\""), kErrorPauseResume),
                &OnPauseResumeFinish);
}

bool TCDROM::PlayAudio(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t TopLBA, int32_t EndLBA) {
  auto command = Command({{0, mmc::kPlayAudio12}}, 12);
  PutBe(command.Cdb, 2, uint32_t(TopLBA), 4);
  // PLAY AUDIO(12) wants a length in blocks: 1000 to 1750 gives 750, ten seconds at 75 blocks a
  // second. Subtracting as unsigned keeps the arithmetic defined for any pair of addresses, but
  // EndLBA must not lie before TopLBA, or the length wraps to a huge value.
  PutBe(command.Cdb, 6, uint32_t(EndLBA) - uint32_t(TopLBA), 4);
  return Simple(HA_IDx, SCSI_IDx, LUNx, command,
                Raise(ZARN_TEXT("Drive", "No se ha podido reproducir la pista audio seleccionada."), kErrorPlayAudio),
                &OnPlayAudioFinish);
}

bool TCDROM::SetStartStopUnit(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, bool Eject, bool MotorStop) {
  // Bit 1 of byte 4 works the tray and bit 0 the motor. Eject gives 2, stop and open; MotorStop
  // gives 0, stop with the tray left alone; neither gives 3, load and spin up. Eject wins when
  // both flags are set.
  const uint8_t action = Eject ? 2 : MotorStop ? 0 : 3;
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kStartStopUnit}, {4, action}}, 6, 255),
                Raise(ZARN_TEXT("Drive", "Error al intentar arrancar/parar la unidad"), kErrorStartStop),
                &OnSetStartStopUnitFinish);
}

bool TCDROM::SetCDSpeed(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint16_t ReadSpeed, uint16_t WriteSpeed) {
  auto command = Command({{0, mmc::kSetCdSpeed}}, 12, 255);
  PutBe(command.Cdb, 2, ReadSpeed, 2);
  PutBe(command.Cdb, 4, WriteSpeed, 2);
  // A drive that rejects the speed causes no box and no exception, so the result is the sole sign
  // that the old speed may still apply. LoadUnload, SendEvent and SetReadAhead fire this same
  // event.
  return Simple(HA_IDx, SCSI_IDx, LUNx, command, kQuiet, &OnSetCDSpeedFinish);
}

bool TCDROM::LoadUnload(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, bool Cargar) {
  // Byte 4 uses the same bits as SetStartStopUnit, 3 to load and 2 to unload. Byte 1 sets the
  // immediate bit, so the call can return while the tray is still moving.
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kLoadUnloadMedium}, {1, 0x01}, {4, Cargar ? 3 : 2}}, 12, 255),
                Raise(ZARN_TEXT("Drive", "Error al abrir bandeja."), kErrorLoad), &OnSetCDSpeedFinish);
}

bool TCDROM::SendEvent(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  // The code of SEND CUE SHEET, as the component has always sent it.
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kSendCueSheet}, {1, 0x01}}, 12, 255),
                Raise(ZARN_TEXT("Drive", "Error al enviar evento."), kErrorLoad), &OnSetCDSpeedFinish);
}

bool TCDROM::SetReadAhead(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBAIndice, int32_t LBACache) {
  // Bytes 2 to 5 hold the trigger address and bytes 6 to 9 the address where reading ahead goes
  // on: once a read reaches LBAIndice, the drive fills its cache from LBACache.
  auto command = Command({{0, mmc::kSetReadAhead}}, 12, 255);
  PutBe(command.Cdb, 2, uint32_t(LBAIndice), 4);
  PutBe(command.Cdb, 6, uint32_t(LBACache), 4);
  return Simple(HA_IDx, SCSI_IDx, LUNx, command,
                Raise(ZARN_TEXT("Drive", "Error al establecer \"Read Ahead\"."), kErrorLoad), &OnSetCDSpeedFinish);
}

bool TCDROM::BorrarCDRW(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, TBorradoCDRW TipoBorrado,
                        int32_t PistaOsector) {
  // The low bits of byte 1 are the blanking type and 10h is the immediate bit, so tb_Rapido gives
  // 11h. The drive goes on erasing after the command returns, and the caller has to poll for the
  // end.
  auto command = Command({{0, mmc::kBlank}, {1, uint8_t(0x10 + TipoBorrado)}}, 12, 30);
  PutBe(command.Cdb, 2, uint32_t(PistaOsector), 4);
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed = Execute(srb, HA_IDx, SCSI_IDx, LUNx, command, area.data());
  // Rule T: the execution stands in for both verdicts, so the result says nothing of what the
  // drive's status was. This is why the member does not go through Simple, which would apply rule
  // S.
  return Finish(srb, executed, executed, kQuiet, &OnModeSenseFinish);
}

// --- Transfers to and from the caller's buffer ---

bool TCDROM::Read10(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t TopLBA, int32_t EndLBA, void* pCDDABuffer) {
  // READ(10) has a two-byte block count, hence the limit of 65535. EndLBA is exclusive: 16 to 48
  // is 32 blocks and 65536 bytes, which pCDDABuffer must have room for. The signed 64-bit result
  // leaves negative values free to mark a range that cannot be sent.
  const int64_t count = BlockCount(TopLBA, EndLBA, 0xFFFF, kDataBlock);
  if (count < 0) return Refused(&OnReadCDFinish);
  if (count == 0) return Done(&OnReadCDFinish);
  auto command = Command({{0, mmc::kRead10}}, 12, uint32_t(count * kDataBlock));
  // Without this a short read would pass as good, and the caller would take the untouched end of
  // its buffer for disc data.
  command.WholeTransfer = true;
  PutBe(command.Cdb, 2, uint32_t(TopLBA), 4);
  PutBe(command.Cdb, 7, uint64_t(count), 2);
  command.Buffer = pCDDABuffer;
  return Simple(HA_IDx, SCSI_IDx, LUNx, command, kAbortQuiet, &OnReadCDFinish);
}

bool TCDROM::Read12(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t TopLBA, int32_t EndLBA, void* pCDDABuffer) {
  // The count field of READ(12) is four bytes wide, so the byte length is the tighter bound: the
  // request block holds it in 32 bits, which at 2048 bytes a block is fewer than 2097152 blocks.
  const int64_t count = BlockCount(TopLBA, EndLBA, UINT32_MAX, kDataBlock);
  if (count < 0) return Refused(&OnReadCDFinish);
  if (count == 0) return Done(&OnReadCDFinish);
  auto command = Command({{0, mmc::kRead12}}, 12, uint32_t(count * kDataBlock));
  command.WholeTransfer = true;
  PutBe(command.Cdb, 2, uint32_t(TopLBA), 4);
  PutBe(command.Cdb, 6, uint64_t(count), 4);
  command.Buffer = pCDDABuffer;
  return Simple(HA_IDx, SCSI_IDx, LUNx, command, kAbortQuiet, &OnReadCDFinish);
}

bool TCDROM::ReadCD(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t TopLBA, int32_t EndLBA, uint8_t MainChannel,
                    uint8_t SubChannel, void* pCDDABuffer) {
  // Sub-channel selections 1 and 4 add 96 bytes to each sector and selection 2 adds 16; other
  // values add nothing. Ten sectors with selection 2 need 10 * 2368 = 23680 bytes of buffer.
  const uint32_t block = kRawBlock + (SubChannel == 1 || SubChannel == 4 ? 96 : SubChannel == 2 ? 16 : 0);
  const int64_t count = BlockCount(TopLBA, EndLBA, 0xFFFFFF, block);
  if (count < 0) return Refused(&OnReadCDFinish);
  // The length counts a full 2352-byte sector whatever MainChannel selects. A narrower selection
  // leaves part of it unused, which is no failure here because WholeTransfer is not set. An empty
  // range is still sent, as a command with no data, unlike in Read10 and Read12.
  auto command = Command({{0, mmc::kReadCd}, {9, MainChannel}, {10, SubChannel}}, 12, uint32_t(count * block));
  PutBe(command.Cdb, 2, uint32_t(TopLBA), 4);
  PutBe(command.Cdb, 6, uint64_t(count), 3);
  command.Buffer = pCDDABuffer;
  return Simple(HA_IDx, SCSI_IDx, LUNx, command, kAbortSense, &OnReadCDFinish);
}

bool TCDROM::ReadCDMSF(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, TMSF TopMSF, TMSF EndMSF, void* pCDDABuffer) {
  // The LBA values serve just to size the transfer; the CDB carries the two MSF addresses as
  // given. From 0:2:0 to 0:3:0 is 75 sectors, so 176400 bytes. The missing 150-frame offset
  // cancels out in the difference.
  const int64_t count = BlockCount(MSF2LBA(TopMSF), MSF2LBA(EndMSF), UINT32_MAX, kRawBlock);
  if (count < 0) return Refused(&OnReadCDMSFFinish);
  auto command = Command({{0, mmc::kReadCdMsf}, {9, 0x10}}, 12, uint32_t(count * kRawBlock));
  PutMsf(command.Cdb, 3, TopMSF);
  PutMsf(command.Cdb, 6, EndMSF);
  command.Buffer = pCDDABuffer;
  return Simple(HA_IDx, SCSI_IDx, LUNx, command,
                Raise(ZARN_TEXT("Drive", "Error al leer en formato MSF."), kErrorReadCDMSF), &OnReadCDMSFFinish);
}

bool TCDROM::Write10(uint8_t HA, uint8_t SCSI, uint8_t LUN, int32_t TopLBA, uint16_t Count, const void* pBuffer) {
  // Through the pass-through the declared length must be what the drive
  // takes, or ATAPI drives fail the command: Mode 1 blocks of 2048 bytes.
  auto command = Command({{0, mmc::kWrite10}}, 10, uint32_t(Count) * kDataBlock);
  // The cast keeps the bit pattern of a negative address, which MMC uses for the area before LBA
  // 0: -150 is sent as FFFFFF6A.
  PutBe(command.Cdb, 2, uint32_t(TopLBA), 4);
  PutBe(command.Cdb, 7, Count, 2);
  // One Buffer field serves both directions and so is not const. The DataOut flag set next makes
  // this memory the source of the transfer.
  command.Buffer = const_cast<void*>(pBuffer);
  command.DataOut = true;
  return Simple(HA, SCSI, LUN, command, kSenseAny, &OnReadCDFinish);
}

bool TCDROM::ReadDVDStructure(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, void* Buffer, uint8_t Formato) {
  // The allocation length of this command sits in bytes 8 and 9, so 08h in byte 8 stands for 0800h
  // = 2048, matching the transfer length. Both have to change together.
  auto command = Command({{0, mmc::kReadDiscStructure}, {7, Formato}, {8, 0x08}}, 12, 2048);
  command.Buffer = Buffer;
  return Simple(HA_IDx, SCSI_IDx, LUNx, command,
                Raise(ZARN_TEXT("Drive", "Error al ejecutar comando \"Read DVD Structure\"."), kErrorCommand), nullptr);
}

// --- Parameter lists out of the data area ---

bool TCDROM::ModeSelect10_Errores(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint8_t Reintentos,
                                  uint8_t Recuperar) {
  // The list is 16 bytes, 8 of header and 8 of page, and that number stands both in CDB byte 8 and
  // as the transfer length. Bit 4 of byte 1 says that the list follows the standard page format.
  auto command = Command({{0, mmc::kModeSelect10}, {1, 0x10}, {8, 0x10}}, 12, 16);
  // MODE SELECT carries its list out, whatever the flags of the other members.
  command.DataOut = true;
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  // Header of zeros, then the read/write error recovery page.
  area[8] = 0x01;
  // The page length leaves out the page's own first two bytes: 6 covers area bytes 10 to 15, which
  // ends the 16-byte list.
  area[9] = 0x06;
  area[10] = Recuperar;
  area[11] = Reintentos;
  const bool executed = Execute(srb, HA_IDx, SCSI_IDx, LUNx, command, area.data());
  return Finish(srb, executed, StatusSucceeded(srb, executed), kQuiet, &OnModeSenseFinish);
}

bool TCDROM::ModeSelectEscribir(uint8_t HA, uint8_t SCSI, uint8_t LUN, const TModeSelectEscribir& Parametros) {
  // 3Ch is 60: the 8-byte header plus a page of 52 bytes. The list is built in the local area, and
  // Execute sends from there because Buffer stays null.
  auto command = Command({{0, mmc::kModeSelect10}, {1, 0x10}, {8, 0x3C}}, 12, 60);
  command.DataOut = true;
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  // Mode parameter header of zeros (no block descriptor), then the write parameters page.
  area[8] = 0x05;
  // 32h is 50, the page bytes after this one, area bytes 10 to 59. A field's place in the area is
  // its offset in the page plus 8; bytes 14 and 17 are reserved and stay zero.
  area[9] = 0x32;
  area[10] = Parametros.Op1;
  area[11] = Parametros.Op2;
  area[12] = Parametros.TipoBloque;
  area[13] = Parametros.LinkSize;
  area[15] = Parametros.IAC;
  area[16] = Parametros.FormatoSesion;
  PutBe(&area[18], Parametros.TamPaquete, 4);
  PutBe(&area[22], Parametros.DuracionPausa, 2);
  // The cap at 16 keeps a long MCN from running into the ISRC at byte 40, and likewise a long ISRC
  // from running into the sub-header at byte 56.
  std::copy_n(Parametros.MCN.begin(), std::min<size_t>(Parametros.MCN.size(), 16), &area[24]);
  std::copy_n(Parametros.ISRC.begin(), std::min<size_t>(Parametros.ISRC.size(), 16), &area[40]);
  std::copy(Parametros.SubHeader.begin(), Parametros.SubHeader.end(), &area[56]);
  const bool executed = Execute(srb, HA, SCSI, LUN, command, area.data());
  return Finish(srb, executed, StatusSucceeded(srb, executed), kSenseExec, &OnModeSenseFinish);
}

bool TCDROM::SendCuesheet(uint8_t HA, uint8_t SCSI, uint8_t LUN, const void* Parametros, int32_t pistas) {
  // The list length is one CDB byte.
  if (pistas < 0 || size_t(pistas) > kMaxCueEntries) return Refused(&OnModeSenseFinish);
  const uint32_t bytes = uint32_t(pistas) * 8;
  auto command = Command({{0, mmc::kSendCueSheet}, {8, uint8_t(bytes)}}, 10, bytes);
  command.DataOut = true;
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  // Parametros may be null when pistas is 0, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (bytes) std::memcpy(area.data(), Parametros, bytes);
  const bool executed = Execute(srb, HA, SCSI, LUN, command, area.data());
  return Finish(srb, executed, StatusSucceeded(srb, executed), kSenseExec, &OnModeSenseFinish);
}

// Neither Execute nor Finish runs, so there is no reaction, not even with ErrorEnable on: the
// caller sees just false and the event.
bool TCDROM::Refused(const TNotifyEvent* event) {
  if (event && *event) (*event)(*this);
  return false;
}

// Read10 and Read12 come here for an empty range, so that a caller waiting for the event gets it
// although no command was sent.
bool TCDROM::Done(const TNotifyEvent* event) {
  if (event && *event) (*event)(*this);
  return true;
}

// --- Members that decode a response ---

TDeviceInfo TCDROM::Inquiry(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed =
      Execute(srb, HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kInquiry}, {4, 0x24}}, 6, 36), area.data());
  // Byte 4: the additional length.
  const TDeviceInfo info =
      executed ? DecodeInquiry(TResponse(area.data(), 36).UpTo(5 + size_t(area[4])), HA_IDx, SCSI_IDx, LUNx)
               : FailedInquiry();
  // Passing `executed` twice is rule T, so LastSense is cleared whenever the command ran. With
  // ErrorEnable off a failure does not raise, and the caller gets the record from FailedInquiry.
  Finish(srb, executed, executed,
         Raise(ZARN_TEXT("Drive", "Error al realizar la peticion de informacion."), kErrorInquiry, TTrigger::Exec),
         &OnInquiryFinish);
  return info;
}

TCDROMInfo TCDROM::ModeSense(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed =
      Execute(srb, HA_IDx, SCSI_IDx, LUNx,
              Command({{0, mmc::kModeSense10}, {1, uint8_t(LUNx * 32)}, {2, 0x2A}, {8, 0x26}}, 10, 38), area.data());
  // The first two bytes give the length of what follows them and do not count themselves: a field
  // of 28 means 30 bytes came back. Of the 38 requested, 8 are the mode header and the rest
  // belongs to page 2Ah.
  const TCDROMInfo info = executed ? DecodeCapabilities(TResponse(area.data(), 38).Announced(0, 2)) : FailedModeSense();
  Finish(srb, executed, executed,
         Raise(ZARN_TEXT("Drive", "Error al realizar Modo Sense"), kErrorModeSense, TTrigger::Exec),
         &OnModeSenseFinish);
  return info;
}

TCDInfo TCDROM::ReadDiscInformation(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed =
      Execute(srb, HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kReadDiscInformation}, {8, 0x32}}, 10, 50), area.data());
  // After a failed execution with ErrorEnable off these defaults are returned, and they read like
  // an empty disc (ds_Empty, ls_Empty). The record alone does not show that the request failed.
  TCDInfo info;
  if (executed) info = DecodeDiscInformation(TResponse(area.data(), 50).Announced(0, 2));
  Finish(srb, executed, executed,
         Raise(ZARN_TEXT("Drive", "Error al pedir Informacion del CD"), kErrorModeSense, TTrigger::Exec), nullptr);
  return info;
}

TInfoPista TCDROM::ReadTrackInformation(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBA, uint8_t Tipo) {
  auto command = Command({{0, mmc::kReadTrackInformation}, {1, Tipo}, {8, 0x24}}, 10, 36);
  PutBe(command.Cdb, 2, uint32_t(LBA), 4);
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed = Execute(srb, HA_IDx, SCSI_IDx, LUNx, command, area.data());
  const bool succeeded = StatusSucceeded(srb, executed);
  TInfoPista info;
  // Either verdict is enough to decode: a command may have run and still fail rule S, and rule S
  // may accept a check condition with sense key 0. With neither, the record keeps its zeros.
  if (executed || succeeded) info = DecodeTrackInformation(TResponse(area.data(), 36).Announced(0, 2));
  Finish(srb, executed, succeeded, kSenseAny, nullptr);
  return info;
}

TCapacidad TCDROM::ReadCapacity(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBA) {
  auto command = Command({{0, mmc::kReadCapacity}}, 10, 8);
  PutBe(command.Cdb, 2, uint32_t(LBA), 4);
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed = Execute(srb, HA_IDx, SCSI_IDx, LUNx, command, area.data());
  const bool succeeded = StatusSucceeded(srb, executed);
  TCapacidad capacity;
  // Nothing is decoded unless rule S holds, so a failure leaves both fields at 0.
  if (succeeded) {
    const TResponse r(area.data(), 8);
    // The drive reports the last address, not the size: 332999 with 2048-byte sectors means 333000
    // sectors.
    capacity.UltimoLBA = int32_t(r.Be(0, 4));
    capacity.TamanoSector = int32_t(r.Be(4, 4));
  }
  // The Exec trigger raises just when the execution itself failed. If the command ran and rule S
  // rejected it, the caller gets a zeroed record without an exception.
  Finish(srb, executed, succeeded,
         Raise(ZARN_TEXT("Drive", "Error al ejecutar comando \"LeerCapacidad\"."), kErrorCommand, TTrigger::Exec),
         &OnReadCDFinish);
  return capacity;
}

TATIP TCDROM::ReadATIP(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed =
      Execute(srb, HA_IDx, SCSI_IDx, LUNx,
              Command({{0, mmc::kReadTocPmaAtip}, {1, 0x02}, {2, 0x04}, {8, 0x30}}, 10, 48), area.data());
  const bool succeeded = StatusSucceeded(srb, executed);
  TATIP atip;
  if (executed || succeeded) atip = DecodeATIP(TResponse(area.data(), 48).Announced(0, 2));
  Finish(srb, executed, succeeded, Raise(ZARN_TEXT("Drive", "Error al leer ATIP"), kErrorATIP), nullptr);
  return atip;
}

TSubChannel TCDROM::ReadSubChannel(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint8_t ADR, uint8_t Track) {
  // Allocation lengths by ADR, which is also the format code in CDB byte 3: 48 bytes for 0, 16 for
  // the position, 24 for the catalogue number and for the ISRC.
  static constexpr uint8_t kAllocation[4] = {0x30, 0x10, 0x18, 0x18};
  auto command = Command({{0, mmc::kReadSubChannel}, {1, 0x02}, {2, 0x40}, {3, ADR}}, 10, 48);
  if (ADR == 0 || ADR == 3) command.Cdb[6] = Track;
  // The test keeps the index inside the table. For an ADR of 4 or more the allocation length stays
  // 0, which tells the drive to return no data.
  if (ADR < 4) command.Cdb[8] = kAllocation[ADR];
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed = Execute(srb, HA_IDx, SCSI_IDx, LUNx, command, area.data());
  const bool succeeded = StatusSucceeded(srb, executed);
  TSubChannel sub;
  // Zero would be a plausible answer in these fields, so 255 and as_Unknown mark what the response
  // did not supply.
  sub.ADR = 255;
  sub.AudioStatus = as_Unknown;
  sub.Track = 255;
  sub.Index = 255;
  // Bytes 2-3: the sub-channel data length after the header.
  if (executed || succeeded) DecodeSubChannel(TResponse(area.data(), 48).Announced(2, 2), ADR, sub);
  Finish(srb, executed, succeeded, Raise(ZARN_TEXT("Drive", "Error al leer el Subcanal"), kErrorSubChannel),
         &OnReadSubChannelFinish);
  return sub;
}

TArray TCDROM::GetConfiguration(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint16_t Opcion) {
  // The 2 in byte 1 asks for the one feature numbered Opcion instead of the whole list.
  auto command = Command({{0, mmc::kGetConfiguration}, {1, 0x02}, {8, 0x24}}, 10, 36);
  PutBe(command.Cdb, 2, Opcion, 2);
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed = Execute(srb, HA_IDx, SCSI_IDx, LUNx, command, area.data());
  const bool succeeded = StatusSucceeded(srb, executed);
  // The array is larger than the answer: at most 36 bytes are copied, unparsed, and the rest stays
  // zero. After a failure that allowed no copy it is zero throughout.
  TArray result{};
  // Bytes 0-3: the data length after them.
  if (executed || succeeded) TResponse(area.data(), 36).Announced(0, 4).CopyTo(result, 36);
  Finish(srb, executed, succeeded, kAsk, nullptr);
  return result;
}

TArray TCDROM::ModeSense_Errores(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint8_t /*Reintentos*/) {
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed =
      Execute(srb, HA_IDx, SCSI_IDx, LUNx,
              Command({{0, mmc::kModeSense10}, {1, uint8_t(LUNx * 32)}, {2, 0x01}, {8, 0x1E}}, 12, 30), area.data());
  const bool succeeded = StatusSucceeded(srb, executed);
  // The 16 bytes copied have the layout that ModeSelect10_Errores sends when the header announces
  // no block descriptor: the recovery byte is at 10 and the retry count at 11.
  TArray result{};
  // The mode header and the error recovery page.
  if (succeeded) TResponse(area.data(), 30).Announced(0, 2).CopyTo(result, 16);
  Finish(srb, executed, succeeded,
         Raise(ZARN_TEXT("Drive", "Error al realizar modo sense de correccion de errores"), kErrorModeSense,
               TTrigger::Exec),
         &OnModeSenseFinish);
  return result;
}

// Sends up to five requests: tracks by LBA, tracks by MSF, the lead-out (track AAh) for the total
// time, and the full TOC twice, once decoded and once copied raw. The 804 bytes for tracks are a
// 4-byte header and 100 descriptors of 8 bytes, enough for 99 tracks and the lead-out. The result
// of the first request does not stop the second.
TTOCInfo TCDROM::ReadTOC(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  TTOCInfo toc;
  // 255 marks counts and numbers that no answer has filled. A chain that breaks off returns what
  // the earlier requests decoded beside these marks.
  toc.Sesiones = toc.PrimeraSesion = toc.UltimaSesion = 255;
  toc.TrackNumber = toc.StartTrack = toc.EndTrack = 255;

  std::array<uint8_t, kTocArea> area;
  // Sends one request, decodes what came back; true on rule S success.
  auto request = [&](const TCommand& command, const char* message, auto decode) {
    // The five requests share one area, so it is cleared before each; otherwise a short answer
    // could be read together with the tail of the one before.
    area.fill(0);
    TSRB_ExecSCSICmd srb;
    const bool executed = Execute(srb, HA_IDx, SCSI_IDx, LUNx, command, area.data());
    const bool succeeded = StatusSucceeded(srb, executed);
    // Bytes 0-1: the TOC data length after them.
    if (executed || succeeded) decode(TResponse(area.data(), command.Length).Announced(0, 2));
    // Errors are shown here, not raised, so the caller still receives a partly filled record. The
    // requests do not go through Finish, which would fire an event for each of them.
    if (!succeeded && ErrorEnable && srb.SystemError != 0)
      ShowDriveMessage(LastRefusal(), ZARN_TEXT("Drive", "Error"), TDriveMessageIcon::Error);
    else if (!succeeded && ErrorEnable)
      ShowSenseError(srb.SenseArea[2] & 0x0F, srb.SenseArea[12], srb.SenseArea[13], message);
    return succeeded;
  };
  const char* kSessionsMessage = "Error al leer la Tabla de Contenidos (TOC) - Sesiones";

  // Each allocation length is the size of the area the answer lands in: a
  // SCSI host refuses one that is larger than the transfer.
  request(Command({{0, mmc::kReadTocPmaAtip}, {7, 0x03}, {8, 0x24}}, 10, 804),
          "Error al leer la Tabla de Contenidos (TOC) - Pistas LBA",
          [&](const TResponse& r) { DecodeTracks(r, false, toc); });
  // Requests 3, 4 and 5 only while the one before succeeded.
  (void)(request(Command({{0, mmc::kReadTocPmaAtip}, {1, 0x02}, {7, 0x03}, {8, 0x24}}, 10, 804),
                 "Error al leer la Tabla de Contenidos (TOC) - Pistas MSF",
                 [&](const TResponse& r) { DecodeTracks(r, true, toc); }) &&
         request(Command({{0, mmc::kReadTocPmaAtip}, {1, 0x02}, {6, 0xAA}, {8, 0x0C}}, 10, 12),
                 "Error al leer la Tabla de Contenidos (TOC) - Tiempo Total",
                 [&](const TResponse& r) { toc.TotalTime = r.Msf(9); }) &&
         request(Command({{0, mmc::kReadTocPmaAtip}, {1, 0x02}, {2, 0x02}, {7, 0x08}}, 10, 2048), kSessionsMessage,
                 [&](const TResponse& r) { DecodeSessions(r, toc); }) &&
         request(Command({{0, mmc::kReadTocPmaAtip}, {1, 0x02}, {2, 0x02}, {7, 0x08}, {9, 0x80}}, 10, 2048),
                 kSessionsMessage, [&](const TResponse& r) { r.CopyTo(toc.Matriz, toc.Matriz.size()); }));
  // Fired once for the whole sequence, also when a request failed.
  if (OnReadTOCFinish) OnReadTOCFinish(*this);
  return toc;
}

}  // namespace zarn
