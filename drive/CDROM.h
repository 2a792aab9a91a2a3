// The SCSI/MMC commands of an optical drive as members of one component,
// and the interpretation of the sense data of a failed command.
//
// Each member builds one request block with its CDB, runs it through
// ExecSCSICommand, judges the result by its rule and decodes the response
// into a record of its own. Request block and data area are locals of the
// call; nothing is kept between calls but the inherited settings.
//
// Decoding never reads past the transfer length, nor past what the
// response's own length field says came back: such bytes decode as zero
// (drives and the kernel do not always report a residual).
//
// The component is split over four files: the common procedure and the
// command members (CDROM.cpp), the sense texts and the interpretation of
// a failed member's sense (CDROMSense.cpp), the decoding of responses
// (CDROMDecoding.*), and what a member is built from (CDROMProcedure.h).
// Opcodes, profiles and sense codes are named in Mmc.h.
//
// What the program calls: Inquiry and ModeSense (finding drives and
// writers), ReadCapacity and Read12 (reading a disc, verifying a burn),
// SetCDSpeed (the reading speed), Send with LastSense and LastTimedOut (the
// burn sends its own commands), MSF2LBA, and AscMessage for a burn's
// failure. RequestSence and ShowSenseError are reached through the failure
// reactions. Every other member, the On...Finish events and EnError are
// kept only to complete the drive component; its tests call them all.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/Mmc.h"
#include "drive/Win32ASPI.h"

namespace zarn {

struct TMSF {
  uint8_t Minute = 0;
  uint8_t Second = 0;
  uint8_t Frame = 0;
  bool operator==(const TMSF&) const = default;
};

using TArray = std::array<uint8_t, 256>;

// The write parameters handed to ModeSelectEscribir. CodigoPagina and
// LongitudPagina are not sent: the member writes its own.
struct TModeSelectEscribir {
  uint8_t CodigoPagina = 0;
  uint8_t LongitudPagina = 0;
  uint8_t Op1 = 0;  // write-type byte of the page
  uint8_t Op2 = 0;  // multi-session / track-mode byte
  uint8_t TipoBloque = 0;
  uint8_t LinkSize = 0;
  uint8_t IAC = 0;
  uint8_t FormatoSesion = 0;
  uint32_t TamPaquete = 0;
  uint16_t DuracionPausa = 0;
  std::string MCN;   // its first 16 bytes are sent, zero-padded
  std::string ISRC;  // likewise
  std::array<uint8_t, 4> SubHeader{};
  std::array<uint8_t, 4> VendorSpecific{};  // not sent
};

enum TDeviceStatus : uint8_t { ds_Connected, ds_NotConnected, ds_NotSupported, ds_Unknown, ds_Reserved };
enum TDataFormat : uint8_t { df_CCS, df_SCSI1, df_SCSI2, df_Unknown, df_Reserved };
enum TMechanismType : uint8_t {
  mt_Caddy,
  mt_Tray,
  mt_PopUp,
  mt_DiscChanger,
  mt_CartridgeChanger,
  mt_Reserved,
  mt_Unknown,
};
enum TAudioStatus : uint8_t { as_NoSupport, as_Play, as_Pause, as_Stop, as_ErrorHalt, as_NoReport, as_Unknown };
enum TLastSessionState : uint8_t { ls_Empty, ls_Incomplete, us_ReserDanyada, ls_Complete };
enum TDiskState : uint8_t { ds_Empty, ds_Incomplete, ds_Complete, ds_Other };
enum TTipoDisco : uint8_t { td_CDROM, td_CDI, td_CDROMXAoDDCD, td_Indefinido };
enum TBGEstado : uint8_t { bg_NoFormateado, bg_SinCompletar, bg_FormatoEnProgreso, bg_Completo };
enum TQSubcanalADR : uint8_t { qs_NoDevuelto, qs_PosicionActual, qs_MediaCatalog, qs_ISRC, qs_Reservado };
// The MMC blanking types 0-6.
enum TBorradoCDRW : uint8_t {
  tb_Completo,
  tb_Rapido,
  tb_Pista,
  tb_DesReservarPista,
  tb_TrozoPista,
  tb_AbrirUltSesion,
  tb_BorrarSesion,
};

// Texts hold one character per response byte, untrimmed.
struct TDeviceInfo {
  uint8_t HA_ID = 0;
  uint8_t SCSI_ID = 0;
  uint8_t LUN = 0;
  TDeviceStatus DeviceStatus = ds_Connected;
  TDeviceType DeviceType = dt_DirectAccess;
  TDataFormat DataFormat = df_CCS;
  uint8_t ISOVersion = 0;
  uint8_t ECMAVersion = 0;
  uint8_t ATAPIVersion = 0;
  uint8_t ANSIVersion = 0;
  bool Removable = false;
  bool AENC = false;
  bool TrmlOP = false;
  bool RelAdr = false;
  bool WBus32 = false;
  bool WBus16 = false;
  bool SyncTx = false;
  bool Linked = false;
  bool CmdQue = false;
  bool SftRst = false;
  std::string VendorID;
  std::string ProductID;
  std::string Revision;
};

struct TCDROMInfo {
  TMechanismType LoadingMechanismType = mt_Caddy;
  bool DigitalPort1 = false;
  bool DigitalPort2 = false;
  uint16_t MaxReadSpeed = 0;
  uint16_t CurrentReadSpeed = 0;
  uint16_t MaxWriteSpeed = 0;
  uint16_t CurrentWriteSpeed = 0;
  uint16_t DataBufferSize = 0;
  bool ChannelVolumeControl = false;
  bool ChannelMuteControl = false;
  uint16_t VolumeLevels = 0;
  bool BCKpolarity = false;
  bool LRCKform = false;
  bool LSBfirst = false;
  uint8_t BCKlength = 0;
  bool SupportWriteCDR = false;
  bool SupportWriteCDRW = false;
  bool SupportTestWrite = false;
  bool SupportReadCDR = false;
  bool SupportReadCDRW = false;
  bool SupportMethod2 = false;
  bool SupportMode2Form1 = false;
  bool SupportMode2Form2 = false;
  bool SupportMultiSession = false;
  bool SupportReadUPC = false;
  bool SupportReadISRC = false;
  bool SupportReadBarCode = false;
  bool SoftwareSlotSelection = false;
  bool SupportChangerDiscReport = false;
  bool SupportEject = false;
  bool SupportLock = false;
  bool LockStatus = false;
  bool PreventJumper = false;
  bool SupportC2pointer = false;
  bool SupportReadCDDA = false;
  bool AccurateCDDA = false;
  bool SupportReadSubcode = false;
  bool SubcodeECC = false;
  bool EnablePlayAudio = false;
  bool EnableComposite = false;
};

struct TCDInfo {
  bool Erasable = false;
  TLastSessionState LastSessionState = ls_Empty;
  TDiskState DiskState = ds_Empty;
  uint8_t NumeroPrimeraPista = 0;
  uint16_t NumeroSesiones = 0;
  uint16_t PrimeraPistaEnUltimaSesion = 0;
  uint16_t UltimaPistaEnUltimaSesion = 0;
  bool DID_V = false;
  bool DBC_V = false;
  bool URU = false;
  uint8_t DBit = 0;
  TBGEstado BGFormatoEstado = bg_NoFormateado;
  TTipoDisco TipoDisco = td_CDROM;
  int32_t IDDisco = 0;
  int32_t InicioLeadInUltimaSesion = 0;
  int32_t InicioLeadOut = 0;
  int64_t CodigoBarras = 0;
  int32_t NumOPC = 0;
  // Room for the OPC entries that fit in the 50-byte response; never filled.
  std::array<uint8_t, 16> OPC{};
};

struct TInfoPista {
  uint16_t NumeroPista = 0;
  uint16_t NumeroSesion = 0;
  bool Danyado = false;
  bool Copia = false;
  TQSubcanalADR ModoPista = qs_NoDevuelto;
  bool RT = false;
  bool Blank = false;
  bool PaqueteInc = false;
  bool FP = false;
  uint8_t ModoDatos = 0;
  bool LRA_V = false;
  bool NWA_V = false;
  int32_t LBAPista = 0;
  int32_t SigLBAGrabable = 0;
  int32_t BloquesLibres = 0;
  int32_t TamanoPista = 0;
  int32_t TamanoBloquePInc = 0;
  int32_t UltimaLBAGrabado = 0;
  uint8_t RestricGrabaParam = 0;
  uint8_t EstadoPista = 0;
  uint8_t DefSigLBAGrabable = 0;
};

struct TCapacidad {
  int32_t UltimoLBA = 0;
  int32_t TamanoSector = 0;
};

struct TATIP {
  uint8_t PotenciaEscritura = 0;
  bool DDCD = false;  // never filled
  uint8_t VelocidadRef = 0;
  bool URU = false;
  uint8_t TipoDisco = 0;
  uint8_t SubTipoDisco = 0;
  bool A1Valido = false;
  bool A2Valido = false;
  bool A3Valido = false;
  uint32_t A1 = 0;
  uint32_t A2 = 0;
  uint32_t A3 = 0;
  TMSF ATIPInicioLeadIn;
  TMSF ATIPInicioLeadOut;
  uint32_t S4 = 0;
};

struct TISRCcode {
  std::string CountryCode;
  std::string VendorCode;
  std::string RecordingYear;
  std::string SerialNumber;
};

struct TSubChannel {
  uint8_t ADR = 0;
  TAudioStatus AudioStatus = as_NoSupport;
  uint8_t Track = 0;
  uint8_t Index = 0;
  std::string UPCcode;
  TISRCcode ISRCcode;
  TMSF ATime;
  TMSF PTime;
  std::array<uint8_t, 14> SubRAW{};  // never filled
};

struct TSesionInfo {
  uint8_t Sesion = 0;
  uint8_t ADR = 0;
  bool DigitalCopy = false;
  bool AudioData = false;
  uint8_t AudioChannel = 0;
  bool Emphasis = false;
  TISRCcode ISRCcode;
  uint8_t TNO = 0;
  uint8_t Point = 0;
  uint8_t AMin = 0;
  uint8_t ASec = 0;
  uint8_t AFrame = 0;
  uint32_t ALBA = 0;
  uint8_t HOUR = 0;
  uint8_t PHOUR = 0;
  uint8_t PMIN = 0;
  uint8_t PSEC = 0;
  uint8_t PFRAME = 0;
  uint32_t PLBA = 0;
};

struct TTrackInfo {
  TMSF StartAddress;
  uint32_t StartAddressLBA = 0;
  uint8_t Sesion = 0;
  bool DigitalCopy = false;
  bool AudioData = false;
  uint8_t AudioChannel = 0;
  bool Emphasis = false;
  uint8_t ADR = 0;
  TISRCcode ISRCcode;
};

struct TTOCInfo {
  uint8_t TrackNumber = 0;
  std::array<uint8_t, 2049> Matriz{};  // raw copy of the full TOC response
  uint8_t StartTrack = 0;
  uint8_t EndTrack = 0;
  TMSF TotalTime;
  uint8_t Sesiones = 0;
  uint8_t PrimeraSesion = 0;
  uint8_t UltimaSesion = 0;
  std::array<TSesionInfo, 100> SesionesInfo{};
  TSesionInfo LeadOut;
  std::string UPCcode;
  std::array<TTrackInfo, 100> TrackInfo{};
};

class ECDROMError : public EWin32ASPIError {
 public:
  using EWin32ASPIError::EWin32ASPIError;
};

namespace cdrom_detail {
struct TCommand;
struct TFailure;
}  // namespace cdrom_detail

using TMensajeSense = std::function<void(uint8_t SK, uint8_t ASC, uint8_t ASCQ, const std::string& Error)>;

// The Spanish text of an additional sense code; empty where there is none.
const char* AscMessage(uint8_t ASC);
// The text that RequestSence hands on with a sense key.
const char* SenseKeyMessage(uint8_t SK);

class TCDROM : public TWin32ASPI {
 public:
  TCDROM() = default;
  explicit TCDROM(std::vector<std::unique_ptr<TScsiTransport>> transports) : TWin32ASPI(std::move(transports)) {}

  // Fired by the sense interpretation with the ASC text.
  TMensajeSense EnError;
  // Fired at the end of a member, also after a failure, never when it raises.
  TNotifyEvent OnTestUnitReadyFinish;
  TNotifyEvent OnRequestSenceFinish;
  TNotifyEvent OnInquiryFinish;
  TNotifyEvent OnReadSubChannelFinish;
  TNotifyEvent OnReadTOCFinish;
  TNotifyEvent OnModeSenseFinish;
  TNotifyEvent OnReadCDMSFFinish;
  TNotifyEvent OnReadCDFinish;
  TNotifyEvent OnPlayAudioMSFFinish;
  TNotifyEvent OnPlayAudioTrackFinish;
  TNotifyEvent OnPauseResumeFinish;
  TNotifyEvent OnPlayAudioFinish;
  TNotifyEvent OnSetStartStopUnitFinish;
  TNotifyEvent OnSetCDSpeedFinish;

  // No 150-frame lead-in offset either way.
  static uint32_t MSF2LBA(TMSF MSF);
  static TMSF LBA2MSF(int32_t LBA);

  bool TestUnitReady(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx);
  // The sense key of the drive's current sense data, or 255.
  uint8_t RequestSence(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx);
  TDeviceInfo Inquiry(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx);
  TSubChannel ReadSubChannel(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint8_t ADR, uint8_t Track);
  TTOCInfo ReadTOC(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx);
  TATIP ReadATIP(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx);
  TCDROMInfo ModeSense(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx);
  // Reads (End - Top) raw sectors of 2352 bytes.
  bool ReadCDMSF(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, TMSF TopMSF, TMSF EndMSF, void* pCDDABuffer);
  // EndLBA is exclusive; each block is 2352 bytes plus the sub-channel chosen.
  bool ReadCD(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t TopLBA, int32_t EndLBA, uint8_t MainChannel,
              uint8_t SubChannel, void* pCDDABuffer);
  bool PlayAudioMSF(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, TMSF TopMSF, TMSF EndMSF);
  bool PlayAudioTrack(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint8_t TopTrack, uint8_t EndTrack);
  bool PauseResume(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, bool Resume);
  bool PlayAudio(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t TopLBA, int32_t EndLBA);
  bool SetStartStopUnit(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, bool Eject, bool MotorStop);
  // kB/s; FFFFh asks for the drive's maximum.
  bool SetCDSpeed(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint16_t ReadSpeed, uint16_t WriteSpeed);
  // EndLBA is exclusive; blocks of 2048 bytes.
  bool Read10(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t TopLBA, int32_t EndLBA, void* pCDDABuffer);
  bool Read12(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t TopLBA, int32_t EndLBA, void* pCDDABuffer);
  bool ModeSelect10_Errores(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint8_t Reintentos, uint8_t Recuperar);
  // Reintentos is not used in the request.
  TArray ModeSense_Errores(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint8_t Reintentos);
  bool LoadUnload(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, bool Cargar);
  bool BorrarCDRW(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, TBorradoCDRW TipoBorrado, int32_t PistaOsector);
  bool SendEvent(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx);
  TCapacidad ReadCapacity(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBA);
  bool SetReadAhead(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBAIndice, int32_t LBACache);
  bool PreventAllowRemoveMedium(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, bool Prevenir);
  bool Seek6(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBA);
  bool Seek10(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBA);
  bool SetLimits(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBAInicial, int32_t LBAFinal, bool Leer,
                 bool Escribir);
  bool HayCDMetido(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx);
  // Tipo 0: LBA is an address in the track; 1: a track number; 2: a session number.
  TInfoPista ReadTrackInformation(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBA, uint8_t Tipo);
  bool ModeSelectEscribir(uint8_t HA, uint8_t SCSI, uint8_t LUN, const TModeSelectEscribir& Parametros);
  // At most 31 entries of 8 bytes (the list length is one CDB byte); more are refused.
  bool SendCuesheet(uint8_t HA, uint8_t SCSI, uint8_t LUN, const void* Parametros, int32_t pistas);
  // Count blocks of 2048 bytes (Mode 1, as the write parameters select):
  // the transfer is Count x 2048 bytes, what the drive takes.
  bool Write10(uint8_t HA, uint8_t SCSI, uint8_t LUN, int32_t TopLBA, uint16_t Count, const void* pBuffer);
  bool SynchronizeCache(uint8_t HA, uint8_t SCSI, uint8_t LUN, int32_t LBA, uint16_t Count);
  bool CloseSessionTrack(uint8_t HA, uint8_t SCSI, uint8_t LUN, bool Sesion, bool Pista, uint16_t nSesionPista);
  // Reads 2048 bytes into Buffer.
  bool ReadDVDStructure(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, void* Buffer, uint8_t Formato);
  TCDInfo ReadDiscInformation(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx);
  TArray GetConfiguration(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint16_t Opcion);

  // Shows the ASC text in a box and fires EnError; Error is accepted, not shown.
  void ShowSenseError(uint8_t SK, uint8_t ASC, uint8_t ASCQ, const std::string& Error);

  // The sense of the last member that failed (zeros after one that
  // succeeded), so that a caller polling with ErrorEnable off can tell one
  // failure from another.
  TMmcSense LastSense() const { return FLastSense; }
  // The last member failed because the drive did not answer in time.
  bool LastTimedOut() const { return FLastTimedOut; }

  // A command the members above do not cover, sent as built (6 to 16 CDB
  // bytes, `length` bytes in or out of `buffer`). Quiet: nothing shown or
  // raised; LastSense and LastTimedOut tell what happened. Data out must
  // be taken whole.
  bool Send(const TDeviceAddress& address, const std::vector<uint8_t>& cdb, void* buffer = nullptr, uint32_t length = 0,
            TDataDirection direction = TDataDirection::None);

 private:
  using TCommand = cdrom_detail::TCommand;
  using TFailure = cdrom_detail::TFailure;

  // Fills the block from the command and runs it; true when the execution succeeded.
  bool Execute(TSRB_ExecSCSICmd& srb, uint8_t ha, uint8_t target, uint8_t lun, const TCommand& command, void* dataArea);
  // Rule S: good status, or a check condition whose sense key is 0.
  bool StatusSucceeded(TSRB_ExecSCSICmd& srb, bool executed);
  // The failure reaction (with ErrorEnable), then the event; returns succeeded.
  bool Finish(TSRB_ExecSCSICmd& srb, bool executed, bool succeeded, const TFailure& failure, const TNotifyEvent* event);
  // A request refused before sending: fires the event, fails.
  bool Refused(const TNotifyEvent* event);
  // A request with nothing to do (a read of no blocks): fires the event, succeeds.
  bool Done(const TNotifyEvent* event);
  // A member that decodes nothing.
  bool Simple(uint8_t ha, uint8_t target, uint8_t lun, const TCommand& command, const TFailure& failure,
              const TNotifyEvent* event);
  // REQUEST SENSE; with `sense`, also hands back the sense bytes.
  uint8_t FetchSense(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, std::array<uint8_t, 16>* sense);

  TMmcSense FLastSense;
  bool FLastTimedOut = false;
};

}  // namespace zarn
