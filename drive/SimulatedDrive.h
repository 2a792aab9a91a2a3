// A simulated MMC drive: a transport with the interface of the real one,
// backed by an image file (a DVD-ROM drive holding that disc) or by a file
// that receives the sectors burned on a blank recordable disc.
//
// Each TSimulatedDrive is one transport reaching one device. It answers the
// commands the program sends as a drive would, check conditions included:
// every failure returns fixed-format sense (auto-sense, 18 bytes) and leaves
// it for the next REQUEST SENSE; any other command replaces it (a good one
// clears it), as sense data does on a real device. Opcodes it does not know
// end with ILLEGAL REQUEST, invalid command operation code (5/20/00).
//
// The rom drive reads 2048-byte sectors of IMAGE with pread (sparse images
// of any size). Its capacity is the whole sectors of IMAGE, as QEMU's drive
// counts them: a short last sector cannot be read. Up to 360,000 sectors it
// holds a CD-ROM, above that a DVD-ROM (the current profile, READ DVD
// STRUCTURE). Where QEMU's drive has a command, the answers are QEMU's; where
// it has not, MMC's. The burner holds a blank
// CD-R of 359,846 blocks unless `profile=` loads another disc; it answers
// per profile as MMC says drives do (disc and track information, features
// 0021h and the writing features, RESERVE TRACK on DVD-R/-RW, the close in
// steps of DVD+R, the layer boundary of DVD+R DL, GET PERFORMANCE, SET
// STREAMING, READ BUFFER CAPACITY). A track is written sequentially from
// LBA 0 with 2048-byte Mode 1 blocks (data block type 8 of the write
// parameters page, its default; other block types are refused with 5/64/00);
// a restricted-overwrite disc anywhere. MODE SELECT of page 05h is judged
// as drives judge it: the drive's own page length (36h), reserved fields
// zero, a write type the disc takes. Speeds snap to the drive's list. A
// SYNCHRONIZE CACHE or CLOSE with Immed leaves the drive busy for some
// polls (2/04/08, 2/04/07), and then 6/28/00 once.
// A WRITE(10) takes Count x 2048 bytes from the start of its buffer; the
// rest of a longer transfer is the residual on SCSI, while on ATAPI a
// transfer other than Count x 2048 is refused with 5/24/00, as the drives do.
// FILE is left alone until the first write (or a close of the empty disc),
// which replaces it; block n lands at byte n x 2048. Closing the session
// completes the disc; the next test-unit-ready polls (3 unless set) answer
// 2/04/08, long write in progress. Afterwards the burned blocks read back.
//
// ZARN_SIMULATED_DRIVES: entries separated by ";", each "KIND:PATH" with
// KIND "rom" (PATH an image) or "burner" (PATH the file that receives the
// burn), optionally followed by options, "KIND,OPTION,...:PATH". Everything
// after the first ":" is the path as it stands (it cannot contain ";").
// Options (numbers decimal, opcodes and sense bytes hexadecimal, *N a count
// that defaults to 1, "*always" for a fault that never wears off):
//   atapi                  the drive answers as on an ATAPI bus (SetBus)
//   no-auto-sense          check conditions come without sense (SetAutoSense)
//   no-medium              no disc in the drive
//   abort-fails            aborting a request fails
//   not-ready-polls=N      not-ready polls after a session close
//   capacity=BLOCKS        the burner's blank disc
//   profile=HEX            the current profile, as if another kind of disc
//                          were loaded (SetCurrentProfile): 000A CD-RW, 0011
//                          DVD-R, 0013 DVD-RW restricted overwrite, 0014
//                          DVD-RW, 001A DVD+RW, 001B DVD+R, 002B DVD+R DL
//   buffer-full-every=N    every Nth WRITE(10) answers 2/04/08
//   flush-polls=N          busy polls after an immediate flush (2)
//   no-media-change        no 6/28/00 after a close
//   unformatted            a DVD+RW never formatted
//   held                   another program holds the drive (Claim: EBUSY)
//   signal-at-lba=LBA/SIG  the first write covering LBA raises SIG (SIGINT,
//                          SIGTERM, SIGHUP) in this process
//   fail=OP/KEY/ASC/ASCQ*N     the next N commands OP end with that sense
//   fail-lba=LBA/KEY/ASC/ASCQ*N  the next N transfers covering LBA do
//   timeout=OP*N           the next N commands OP time out
//   refuse=OP/ERRNO*N      the system refuses the next N commands OP with
//                          ERRNO, a name (EPERM, EIO, EINVAL, ENOMEM, ...) or a number
//   short-lba=LBA/BYTES*N  the next N reads covering LBA move BYTES (2048
//                          when left out) fewer bytes, with good status
// For example "rom,fail-lba=300/3/11/00*always:/tmp/game.iso".
// The drives sit at adapter 7, targets 0, 1, ... in the order listed, LUN 0.
// Empty entries are skipped. An entry that is malformed (an unknown kind or
// option included), names an image that cannot be opened or a burner file
// that cannot be written, or comes after the eighth drive, is left out,
// takes no target, and is reported: the problems are returned, or written to
// standard error by the form without a problem list.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/Mmc.h"
#include "drive/ScsiTransport.h"

namespace zarn {

enum class TSimulatedDriveKind { Rom, Burner };
enum class TSimulatedBus { Scsi, Atapi };

class TSimulatedDrive final : public TScsiTransport {
 public:
  using TSense = TMmcSense;
  // One command as it reached the drive.
  struct TReceivedCommand {
    std::vector<uint8_t> Cdb;  // the declared CdbLength bytes
    uint32_t Length = 0;
    TDataDirection Direction = TDataDirection::None;
  };

  static constexpr uint8_t kAdapter = 7;
  static constexpr uint32_t kBlankCapacity = 359846;  // a 700 MB CD-R
  static constexpr int kDefaultNotReadyPolls = 3;
  static constexpr int kAlways = -1;           // a count for faults that never wear off
  static constexpr uint16_t kMaxSpeed = 8467;  // kB/s, 48x CD
  // Commands recorded, so that a long session does not grow without bound.
  static constexpr size_t kRecordLimit = size_t(1) << 20;

  // A rom drive opens IMAGE read-only now; a burner checks that FILE can be
  // written (without touching it). Both throw std::system_error naming the
  // path when that fails.
  TSimulatedDrive(TSimulatedDriveKind kind, const std::string& path, TDeviceAddress address = {kAdapter, 0, 0});
  ~TSimulatedDrive() override;
  TSimulatedDrive(const TSimulatedDrive&) = delete;
  TSimulatedDrive& operator=(const TSimulatedDrive&) = delete;

  const std::vector<TTransportDevice>& Devices() const override;
  TScsiResult Execute(const TScsiRequest& request) override;
  bool Abort(const TDeviceAddress& address) override;
  // One claim per burner file on the machine: a second drive on the same
  // FILE, in this process or another, is refused while the first holds it,
  // as a second program is.
  int Claim(const TDeviceAddress& address) override;
  void Release(const TDeviceAddress& address) override;

  // Fault injection. A failed command has no other effect.
  // The next `count` commands with this opcode end with check condition `sense`.
  void FailNext(uint8_t opcode, TSense sense, int count = 1);
  // The next `count` READ(10), READ(12) or WRITE(10) covering `lba` do.
  void FailAtLba(uint32_t lba, TSense sense, int count = 1);
  // The next `count` commands with this opcode time out (not delivered);
  // 0 lifts it.
  void SetTimeOut(uint8_t opcode, int count = kAlways);
  void SetAbortFails(bool fails);
  // No disc: media commands answer 2/3A/00, medium not present.
  void SetNoMedium(bool noMedium);
  // Not-ready polls after each following session close.
  void SetNotReadyPolls(int polls);
  // Blocks of the blank disc (before anything is burned): the Free Blocks
  // that READ TRACK INFORMATION reports, the run-out already taken off, as
  // real drives give them. 0: the medium's own (a 700 MB CD-R, a 4.7 GB
  // DVD, 8.5 GB for a double-layer disc).
  void SetCapacity(uint32_t blocks);
  // Every Nth WRITE(10) finds the buffer full and answers 2/04/08 without
  // taking the data (0: never), as a drive whose buffer the host outruns;
  // READ BUFFER CAPACITY then says no bytes are free once, and half its
  // buffer at the next look.
  void SetBufferFullEvery(int n);
  // Commands needing the medium that answer 2/04/08 after a SYNCHRONIZE
  // CACHE with Immed, while the drive empties its buffer (2 unless set).
  void SetFlushPolls(int polls);
  // After a close or a format ends, the next command that needs the medium
  // answers 6/28/00, medium may have changed (on unless turned off).
  void SetMediaChangeNotice(bool on);
  // A DVD+RW that was never formatted (background format status 0).
  void SetUnformatted(bool unformatted);
  // Another program holds the drive: Claim fails with EBUSY.
  void SetHeldByOther(bool held);
  // The first WRITE(10) covering `lba` raises `signal` in this process
  // before it is answered, as a user's Ctrl+C arriving mid-burn.
  void SignalAtLba(uint32_t lba, int signal);
  // How the drive is attached, as QEMU's drive answers on each bus.
  // Scsi (the default, virtio-scsi): a command whose data would not fit the
  // buffer is refused by the host (not delivered, EIO); sense waits for the
  // next REQUEST SENSE, and any other command clears it.
  // Atapi (IDE, AHCI): at most 128 KiB per command (more is refused, EIO);
  // a read longer than its buffer or of no blocks ends with 0B/00/00 (a
  // real drive answers so only after the whole time-out); REQUEST SENSE
  // keeps giving the last error's sense; a rom drive has no WRITE(10).
  void SetBus(TSimulatedBus bus);
  // Off: a check condition comes back without sense data, which only a
  // REQUEST SENSE then gives.
  void SetAutoSense(bool on);
  // The next `count` commands with this opcode are refused by the system
  // with `error` (an errno): they never reach the drive.
  void RefuseNext(uint8_t opcode, int error, int count = 1);
  // The next `count` READ(10) or READ(12) covering `lba` end with good
  // status having moved `missing` bytes fewer than asked (the residual).
  void ShortAtLba(uint32_t lba, uint32_t missing = 2048, int count = 1);
  // The current profile GET CONFIGURATION reports while a disc is loaded
  // (CD-R 0009h for the burner, DVD-ROM 0010h for the rom drive), as if a
  // disc of another kind were in the drive.
  void SetCurrentProfile(uint16_t profile);

  // What tests look at.
  TSimulatedDriveKind Kind() const { return FKind; }
  const std::string& FilePath() const { return FPath; }
  // The first kRecordLimit commands addressed to the drive, in order.
  std::vector<TReceivedCommand> Received() const;
  std::vector<uint8_t> Opcodes() const;
  int AbortCount() const;
  uint32_t NextWritableAddress() const;
  bool DiscComplete() const;
  // The write parameters page (05h) as last selected, 56 bytes.
  std::vector<uint8_t> WriteParameters() const;
  uint16_t ReadSpeed() const;
  uint16_t WriteSpeed() const;
  // The tray is locked (PREVENT MEDIUM REMOVAL).
  bool Locked() const;
  bool Claimed() const;
  // The blocks reserved with RESERVE TRACK; the layer 0 size set with SEND
  // DVD STRUCTURE (0 when none was set).
  uint32_t Reserved() const;
  uint32_t LayerBreak() const;
  uint16_t Profile() const;
  // The host's reason for the last failed file access, with the path.
  std::string LastHostError() const;

 private:
  struct TCall;
  using TOutcome = std::optional<TSense>;  // empty: good status

  TOutcome Dispatch(TCall& call);
  TOutcome Inquiry(TCall& call);
  TOutcome RequestSense(TCall& call);
  TOutcome TestUnitReady(TCall& call);
  TOutcome ReadCapacity(TCall& call);
  TOutcome Read(TCall& call, uint64_t lba, uint64_t count);
  TOutcome ModeSense(TCall& call);
  TOutcome ModeSelect(TCall& call);
  TOutcome GetConfiguration(TCall& call);
  TOutcome ReadDiscInformation(TCall& call);
  TOutcome ReadTrackInformation(TCall& call);
  TOutcome SetCdSpeed(TCall& call);
  TOutcome Write(TCall& call);
  TOutcome SynchronizeCache(TCall& call);
  TOutcome CloseTrackSession(TCall& call);
  TOutcome ReadToc(TCall& call);
  TOutcome ReadDvdStructure(TCall& call);
  TOutcome EventStatus(TCall& call);
  TOutcome ReserveTrack(TCall& call);
  TOutcome ReadBufferCapacity(TCall& call);
  TOutcome GetPerformance(TCall& call);
  TOutcome SetStreaming(TCall& call);
  TOutcome SendDvdStructure(TCall& call);
  TOutcome FormatUnit(TCall& call);
  uint16_t CurrentProfile() const;
  uint32_t Capacity() const;
  // A close, a flush or a format ran with Immed: the drive stays busy.
  void StartBusy(int polls, TSense sense, bool noticeAfter);
  // The disc as it stands once a test write has ended: blank again.
  void EndTestWrite();
  // Why the host or the bus would not carry this request, if so.
  std::optional<TScsiResult> HostRefusal(const TScsiRequest& request) const;
  bool IsDvd() const;

  std::optional<TSense> LbaFault(uint64_t lba, uint64_t count);
  uint64_t ReadableBlocks() const;
  bool OpenBurnFile();
  std::vector<uint8_t> CapabilitiesPage() const;

  const TSimulatedDriveKind FKind;
  const std::string FPath;
  std::vector<TTransportDevice> FDevices;
  mutable std::mutex FMutex;

  int FFd = -1;  // the image; for the burner FILE once opened
  uint64_t FImageBlocks = 0;
  uint64_t FImageBytes = 0;

  // Burner state: one track from LBA 0.
  uint32_t FCapacity = 0;
  uint32_t FNextWritable = 0;
  bool FTrackClosed = false;
  bool FDiscComplete = false;
  uint32_t FReserved = 0;
  uint32_t FLayer0 = 0;
  bool FFormatted = true;
  bool FTestWriting = false;
  bool FLocked = false;
  int FClaimFd = -1;  // claimed while open
  bool FHeldByOther = false;
  int FBufferFullEvery = 0;
  int FWrites = 0;
  bool FBufferFull = false;
  int FFlushPolls = 2;
  int FBusyLeft = 0;
  TSense FBusySense;
  bool FNoticeAfterBusy = false;
  bool FNoticePending = false;
  bool FMediaChangeNotice = true;
  std::optional<std::pair<uint32_t, int>> FSignalAt;
  std::vector<uint8_t> FWriteParameters;

  uint16_t FReadSpeed = kMaxSpeed;
  uint16_t FWriteSpeed = 0;
  std::optional<TSense> FPendingSense;
  int FNotReadyPolls = kDefaultNotReadyPolls;
  bool FNoMedium = false;
  uint16_t FProfile = 0;  // 0: the kind's own
  bool FAbortFails = false;
  int FAborts = 0;

  struct TFault {
    TSense Sense;
    int Count = 0;
  };
  std::map<uint8_t, TFault> FOpcodeFaults;
  std::map<uint32_t, TFault> FLbaFaults;
  std::map<uint8_t, int> FTimeOuts;
  struct TRefusal {
    int Error = 0;
    int Count = 0;
  };
  std::map<uint8_t, TRefusal> FRefusals;
  struct TShortRead {
    uint32_t Missing = 0;
    int Count = 0;
  };
  std::map<uint32_t, TShortRead> FShortReads;
  TSimulatedBus FBus = TSimulatedBus::Scsi;
  bool FAutoSense = true;
  std::vector<TReceivedCommand> FReceived;
  std::string FLastHostError;
};

// The drives a ZARN_SIMULATED_DRIVES value names, and a line for each
// entry left out ("ZARN_SIMULATED_DRIVES: ...").
struct TSimulatedDriveList {
  std::vector<std::unique_ptr<TScsiTransport>> Drives;
  std::vector<std::string> Problems;
};
TSimulatedDriveList ParseSimulatedDrives(std::string_view value);

// The simulated drives that ZARN_SIMULATED_DRIVES names ("rom:IMAGE" and
// "burner:FILE", separated by ";"), at adapter 7, targets 0, 1, ... in that
// order; none when it is unset or empty.
std::vector<std::unique_ptr<TScsiTransport>> SimulatedDrivesFromEnvironment(std::vector<std::string>& problems);
// As above, with the problems written to standard error.
std::vector<std::unique_ptr<TScsiTransport>> SimulatedDrivesFromEnvironment();

}  // namespace zarn
