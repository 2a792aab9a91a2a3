#include "drive/CDROMDecoding.h"

namespace zarn::cdrom_detail {

namespace {

// The q byte of a TOC descriptor (ADR and control).
struct TControl {
  explicit TControl(uint8_t q)
      : Emphasis(q & 1),
        DigitalCopy(q >> 1 & 1),
        AudioData(!(q >> 2 & 1)),
        AudioChannel(q >> 3 & 1 ? 4 : 2),
        ADR(q >> 4) {}
  bool Emphasis;
  bool DigitalCopy;
  bool AudioData;
  uint8_t AudioChannel;
  uint8_t ADR;
};

template <typename T>
void ApplyControl(T& out, uint8_t q) {
  const TControl c(q);
  out.Emphasis = c.Emphasis;
  out.DigitalCopy = c.DigitalCopy;
  out.AudioData = c.AudioData;
  out.AudioChannel = c.AudioChannel;
  out.ADR = c.ADR;
}

void DecodeIsrc(const TResponse& r, size_t at, TISRCcode& isrc) {
  isrc.CountryCode = r.Text(at, 2);
  isrc.VendorCode = r.Text(at + 2, 3);
  isrc.RecordingYear = r.Text(at + 5, 2);
  isrc.SerialNumber = r.Text(at + 7, 4);
}

}  // namespace

TDeviceInfo FailedInquiry() {
  TDeviceInfo info;
  info.HA_ID = info.SCSI_ID = info.LUN = 255;
  info.DeviceStatus = ds_Unknown;
  info.DeviceType = dt_Unknown;
  info.DataFormat = df_Unknown;
  return info;
}

TDeviceInfo DecodeInquiry(const TResponse& r, uint8_t ha, uint8_t target, uint8_t lun) {
  TDeviceInfo info;
  info.HA_ID = ha;
  info.SCSI_ID = target;
  info.LUN = lun;
  switch (r[0] >> 5) {
    case 0:
      info.DeviceStatus = ds_Connected;
      break;
    case 1:
      info.DeviceStatus = ds_NotConnected;
      break;
    case 2:
      info.DeviceStatus = ds_Reserved;
      break;
    case 3:
      info.DeviceStatus = ds_NotSupported;
      break;
    default:
      info.DeviceStatus = ds_Unknown;
      break;
  }
  const uint8_t type = r[0] & 0x1F;
  info.DeviceType = type <= 9 ? TDeviceType(type) : dt_Unknown;
  switch (r[3] & 0x0F) {
    case 0:
      info.DataFormat = df_SCSI1;
      break;
    case 1:
      info.DataFormat = df_CCS;
      break;
    case 2:
      info.DataFormat = df_SCSI2;
      break;
    default:
      info.DataFormat = df_Unknown;
      break;
  }
  info.Removable = r.Bit(1, 7);
  // The masked values, not shifted.
  info.ISOVersion = r[2] & 0xC0;
  info.ECMAVersion = r[2] & 0x38;
  info.ANSIVersion = r[2] & 0x07;
  info.ATAPIVersion = r[2] & 0xF0;
  info.AENC = r.Bit(3, 7);
  info.TrmlOP = r.Bit(3, 6);
  info.RelAdr = r.Bit(7, 7);
  info.WBus32 = r.Bit(7, 6);
  info.WBus16 = r.Bit(7, 5);
  info.SyncTx = r.Bit(7, 4);
  info.Linked = r.Bit(7, 3);
  info.CmdQue = r.Bit(7, 1);
  info.SftRst = r.Bit(7, 0);
  info.VendorID = r.Text(8, 8);
  info.ProductID = r.Text(16, 16);
  info.Revision = r.Text(32, 4);
  return info;
}

TCDROMInfo FailedModeSense() {
  TCDROMInfo info;
  info.LoadingMechanismType = mt_Unknown;
  return info;
}

TCDROMInfo DecodeCapabilities(const TResponse& r) {
  const uint8_t p = uint8_t(8 + r[7]);
  auto bit = [&](size_t k, int b) { return r.Bit(p + k, b); };
  TCDROMInfo info;
  info.SupportReadCDR = bit(2, 0);
  info.SupportReadCDRW = bit(2, 1);
  info.SupportMethod2 = bit(2, 2);
  info.SupportWriteCDR = bit(3, 0);
  info.SupportWriteCDRW = bit(3, 1);
  info.SupportTestWrite = bit(3, 2);
  info.EnablePlayAudio = bit(4, 0);
  info.EnableComposite = bit(4, 1);
  info.DigitalPort1 = bit(4, 2);
  info.DigitalPort2 = bit(4, 3);
  info.SupportMode2Form1 = bit(4, 4);
  info.SupportMode2Form2 = bit(4, 5);
  info.SupportMultiSession = bit(4, 6);
  info.SupportReadCDDA = bit(5, 0);
  info.AccurateCDDA = bit(5, 1);
  info.SupportReadSubcode = bit(5, 2);
  info.SubcodeECC = bit(5, 3);
  info.SupportC2pointer = bit(5, 4);
  info.SupportReadISRC = bit(5, 5);
  info.SupportReadUPC = bit(5, 6);
  info.SupportReadBarCode = bit(5, 7);
  info.SupportLock = bit(6, 0);
  info.LockStatus = bit(6, 1);
  info.PreventJumper = bit(6, 2);
  info.SupportEject = bit(6, 3);
  switch (r[p + 6] >> 5) {
    case 0:
      info.LoadingMechanismType = mt_Caddy;
      break;
    case 1:
      info.LoadingMechanismType = mt_Tray;
      break;
    case 2:
      info.LoadingMechanismType = mt_PopUp;
      break;
    case 4:
      info.LoadingMechanismType = mt_DiscChanger;
      break;
    case 5:
      info.LoadingMechanismType = mt_CartridgeChanger;
      break;
    default:
      info.LoadingMechanismType = mt_Reserved;
      break;
  }
  info.ChannelVolumeControl = bit(7, 0);
  info.ChannelMuteControl = bit(7, 1);
  info.SupportChangerDiscReport = bit(7, 2);
  info.SoftwareSlotSelection = bit(7, 3);
  info.MaxReadSpeed = uint16_t(r.Be(p + 8, 2));
  info.VolumeLevels = uint16_t(r.Be(p + 10, 2));
  info.DataBufferSize = uint16_t(r.Be(p + 12, 2));
  info.CurrentReadSpeed = uint16_t(r.Be(p + 14, 2));
  info.MaxWriteSpeed = uint16_t(r.Be(p + 18, 2));
  info.CurrentWriteSpeed = uint16_t(r.Be(p + 20, 2));
  info.BCKpolarity = bit(17, 1);
  info.LRCKform = bit(17, 2);
  info.LSBfirst = bit(17, 3);
  static constexpr uint8_t kBckLength[4] = {32, 16, 24, 24};
  info.BCKlength = kBckLength[r[p + 17] >> 4 & 3];
  return info;
}

TCDInfo DecodeDiscInformation(const TResponse& r) {
  TCDInfo info;
  info.Erasable = r.Bit(2, 4);
  info.LastSessionState = TLastSessionState(r[2] >> 2 & 3);
  info.DiskState = TDiskState(r[2] & 3);
  info.NumeroPrimeraPista = r[3];
  info.NumeroSesiones = uint16_t(r[9] << 8 | r[4]);
  info.PrimeraPistaEnUltimaSesion = uint16_t(r[10] << 8 | r[5]);
  info.UltimaPistaEnUltimaSesion = uint16_t(r[11] << 8 | r[6]);
  info.DID_V = r.Bit(7, 7);
  info.DBC_V = r.Bit(7, 6);
  info.URU = r.Bit(7, 5);
  info.DBit = r.Bit(7, 2);
  info.BGFormatoEstado = TBGEstado(r[7] & 3);
  switch (r[8]) {
    case 0x00:
      info.TipoDisco = td_CDROM;
      break;
    case 0x10:
      info.TipoDisco = td_CDI;
      break;
    case 0x20:
      info.TipoDisco = td_CDROMXAoDDCD;
      break;
    default:
      info.TipoDisco = td_Indefinido;
      break;
  }
  info.IDDisco = int32_t(r.Be(12, 4));
  info.InicioLeadInUltimaSesion = int32_t(r.Be(16, 4));
  info.InicioLeadOut = int32_t(r.Be(20, 4));
  info.CodigoBarras = int64_t(r.Be(24, 8));
  info.NumOPC = r[33];
  return info;
}

TInfoPista DecodeTrackInformation(const TResponse& r) {
  TInfoPista info;
  info.NumeroPista = uint16_t(r[32] << 8 | r[2]);
  info.NumeroSesion = uint16_t(r[33] << 8 | r[3]);
  info.Danyado = r.Bit(5, 5);
  info.Copia = r.Bit(5, 4);
  info.ModoPista = TQSubcanalADR(std::min(r[5] & 0x05, 4));
  info.RT = r.Bit(6, 7);
  info.Blank = r.Bit(6, 6);
  info.PaqueteInc = r.Bit(6, 5);
  info.FP = r.Bit(6, 4);
  info.ModoDatos = r[6] & 0x05;
  info.LRA_V = r.Bit(7, 1);
  info.NWA_V = r.Bit(7, 0);
  info.LBAPista = int32_t(r.Be(8, 4));
  info.SigLBAGrabable = int32_t(r.Be(12, 4));
  info.BloquesLibres = int32_t(r.Be(16, 4));
  info.TamanoBloquePInc = int32_t(r.Be(20, 4));
  info.TamanoPista = int32_t(r.Be(24, 4));
  info.UltimaLBAGrabado = int32_t(r.Be(28, 4));
  const uint8_t restriction = r[6] >> 5;
  info.RestricGrabaParam = restriction;
  info.EstadoPista = uint8_t(2 * restriction);
  info.DefSigLBAGrabable = uint8_t(4 * restriction + r.Bit(7, 0));
  return info;
}

TATIP DecodeATIP(const TResponse& r) {
  TATIP atip;
  atip.PotenciaEscritura = r[4] >> 4;
  atip.VelocidadRef = r[4] & 0x07;
  atip.URU = r.Bit(5, 6);
  atip.TipoDisco = r[6] & 0x40;
  atip.SubTipoDisco = r[6] >> 3;
  atip.A1Valido = r.Bit(6, 0);
  atip.A2Valido = r.Bit(6, 1);
  atip.A3Valido = (r[6] & 0x03) == 0x03;
  atip.ATIPInicioLeadIn = r.Msf(8);
  atip.ATIPInicioLeadOut = r.Msf(12);
  atip.A1 = uint32_t(r.Be(16, 3));
  atip.A2 = uint32_t(r.Be(20, 3));
  atip.A3 = uint32_t(r.Be(24, 3));
  atip.S4 = uint32_t(r.Be(28, 3));
  return atip;
}

void DecodeSubChannel(const TResponse& r, uint8_t adr, TSubChannel& sub) {
  if (adr == 0 || adr == 1) {
    switch (r[1]) {
      case 0x00:
        sub.AudioStatus = as_NoSupport;
        break;
      case 0x11:
        sub.AudioStatus = as_Play;
        break;
      case 0x12:
        sub.AudioStatus = as_Pause;
        break;
      case 0x13:
        sub.AudioStatus = as_Stop;
        break;
      case 0x14:
        sub.AudioStatus = as_ErrorHalt;
        break;
      case 0x15:
        sub.AudioStatus = as_NoReport;
        break;
      default:
        sub.AudioStatus = as_Unknown;
        break;
    }
    sub.ADR = r[5] >> 4;
    sub.Track = r[6];
    sub.Index = r[7];
    sub.ATime = r.Msf(9);
    sub.PTime = r.Msf(13);
    if (adr == 1) return;
    if (r.Bit(16, 7)) sub.UPCcode = r.Text(17, 15);
    if (r.Bit(32, 7)) DecodeIsrc(r, 33, sub.ISRCcode);
  } else if (adr == 2) {
    if (r.Bit(8, 7)) sub.UPCcode = r.Text(9, 15);
  } else if (adr == 3) {
    if (r.Bit(8, 7)) DecodeIsrc(r, 9, sub.ISRCcode);
  }
}

void DecodeTracks(const TResponse& r, bool msf, TTOCInfo& toc) {
  toc.StartTrack = r[2];
  toc.EndTrack = r[3];
  toc.TrackNumber = uint8_t(r[3] - r[2] + 1);
  for (int t = toc.StartTrack; t <= toc.EndTrack && t < int(toc.TrackInfo.size()); ++t) {
    const size_t d = 4 + 8 * size_t(t - toc.StartTrack);
    TTrackInfo& track = toc.TrackInfo[t];
    if (msf) {
      ApplyControl(track, r[d + 1]);
      track.StartAddress = r.Msf(d + 5);
    } else {
      track.ADR = r[d + 1] >> 4;
      track.StartAddressLBA = uint32_t(r.Be(d + 4, 4));
    }
  }
}

void DecodeSessions(const TResponse& r, TTOCInfo& toc) {
  toc.PrimeraSesion = r[2];
  toc.UltimaSesion = r[3];
  toc.Sesiones = uint8_t(r[3] - r[2] + 1);
  const int count = int(toc.UltimaSesion) - int(toc.PrimeraSesion) + 3;
  const int room = int(toc.SesionesInfo.size());
  for (int k = 0; k < count && toc.PrimeraSesion + k < room; ++k) {
    const size_t d = 4 + 11 * size_t(k);
    TSesionInfo& s = toc.SesionesInfo[toc.PrimeraSesion + k];
    ApplyControl(s, r[d + 1]);
    s.TNO = r[d + 2];
    s.Point = r[d + 3];
    s.AMin = r[d + 4];
    s.ASec = r[d + 5];
    s.AFrame = r[d + 6];
    s.ALBA = TCDROM::MSF2LBA(r.Msf(d + 4));
    s.HOUR = r[d + 7] >> 4;
    s.PHOUR = r[d + 7] & 0x0F;
    s.PMIN = r[d + 8];
    s.PSEC = r[d + 9];
    s.PFRAME = r[d + 10];
    s.PLBA = TCDROM::MSF2LBA(r.Msf(d + 8));
  }
  // Session numbers are valid up to 97: the table has 100 entries.
  if (toc.UltimaSesion + 2 < room) toc.SesionesInfo[toc.UltimaSesion + 2].PLBA = TCDROM::MSF2LBA(toc.TotalTime);
  int v = toc.StartTrack;
  for (int s = toc.PrimeraSesion; s <= toc.UltimaSesion && s + 2 < room; ++s) {
    while (v < int(toc.TrackInfo.size()) &&
           TCDROM::MSF2LBA(toc.TrackInfo[v].StartAddress) < toc.SesionesInfo[s + 2].PLBA) {
      toc.TrackInfo[v].Sesion = uint8_t(s);
      ++v;
    }
  }
}

}  // namespace zarn::cdrom_detail
