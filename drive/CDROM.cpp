// The members follow one procedure: zero a request block and a local data
// area, fill the CDB, run it through ExecSCSICommand, judge it by rule S
// (good status, or a check condition whose sense key is 0) or rule T (the
// execution alone), decode what came back, react to a failure as the member
// lists (only with ErrorEnable), fire the member's event.
#include "drive/CDROM.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "drive/DriveMessages.h"
#include "drive/Mmc.h"

namespace zarn {

namespace {

// Every member has one data area of this size; READ TOC's full requests
// take 2048 bytes and have a larger one of their own.
constexpr size_t kDataArea = 1024;
constexpr size_t kTocArea = 2048;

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

constexpr size_t kMaxCueEntries = 31;
constexpr uint32_t kDataBlock = 2048;
constexpr uint32_t kRawBlock = 2352;

// Additional sense codes 00h-73h; above, no text.
constexpr const char* kAscMessages[0x74] = {
    ZARN_TEXT("Drive", "No hay informacion adicional"),                                         // 00h
    ZARN_TEXT("Drive", "No hay señal de Indice/Sector"),                                        // 01h
    ZARN_TEXT("Drive", "Busqueda no completada"),                                               // 02h
    ZARN_TEXT("Drive", "Fallo de escritura en el periferico"),                                  // 03h
    ZARN_TEXT("Drive", "Unidad no preparada, causa no reportada"),                              // 04h
    ZARN_TEXT("Drive", "Unidad no responde a la seleccion"),                                    // 05h
    ZARN_TEXT("Drive", "Referencia de posicion no encontrada"),                                 // 06h
    ZARN_TEXT("Drive", "Multiples dispositivos seleccionados"),                                 // 07h
    ZARN_TEXT("Drive", "Comunicacion con la unidad fallida"),                                   // 08h
    ZARN_TEXT("Drive", "Error al seguir la pista"),                                             // 09h
    ZARN_TEXT("Drive", "Desbordamiento en el buffer del Log de errores"),                       // 0Ah
    ZARN_TEXT("Drive", "Cuidado"),                                                              // 0Bh
    ZARN_TEXT("Drive", "Error de escritura"),                                                   // 0Ch
    ZARN_TEXT("Drive", "Error detectado por un tercer un iniciador del dispositivo"),           // 0Dh
    "",                                                                                         // 0Eh
    "",                                                                                         // 0Fh
    ZARN_TEXT("Drive", "Error CRC o EDC"),                                                      // 10h
    ZARN_TEXT("Drive", "Irrecuperable error de lectura"),                                       // 11h
    ZARN_TEXT("Drive", "Marca de direccion no encontrada en el campo ID"),                      // 12h
    ZARN_TEXT("Drive", "Marca de direccion no encontrada en el campo Datos"),                   // 13h
    ZARN_TEXT("Drive", "Entidad de escritura no encontrada"),                                   // 14h
    ZARN_TEXT("Drive", "Error de posicionamiento"),                                             // 15h
    ZARN_TEXT("Drive", "Error en marca de sincronizacion de datos"),                            // 16h
    ZARN_TEXT("Drive", "Datos recuperados sin aplicar correccion de errores"),                  // 17h
    ZARN_TEXT("Drive", "Datos recuperados aplicando correccion de errores"),                    // 18h
    ZARN_TEXT("Drive", "Error en lista de defectos"),                                           // 19h
    ZARN_TEXT("Drive", "Error en tamaño de la lista de parametros"),                            // 1Ah
    ZARN_TEXT("Drive", "Error en transferencia sincronizada de datos"),                         // 1Bh
    ZARN_TEXT("Drive", "Lista de defectos no encontrada"),                                      // 1Ch
    ZARN_TEXT("Drive", "Datos no coinciden al verificar los datos"),                            // 1Dh
    ZARN_TEXT("Drive", "ID recuperado con correccion de errores"),                              // 1Eh
    ZARN_TEXT("Drive", "Transferido parcialmente la lista de defectos"),                        // 1Fh
    ZARN_TEXT("Drive", "Codigo de operacion de comando no valido"),                             // 20h
    ZARN_TEXT("Drive", "LBA fuera de rango"),                                                   // 21h
    ZARN_TEXT("Drive", "Funcion ilegal (usar 20 00, 24 00, o 26 00)"),                          // 22h
    "",                                                                                         // 23h
    ZARN_TEXT("Drive", "Campo ilegal en CDB"),                                                  // 24h
    ZARN_TEXT("Drive", "Unidad no soportada"),                                                  // 25h
    ZARN_TEXT("Drive", "Campo no valido en la lista de parametros"),                            // 26h
    ZARN_TEXT("Drive", "Protegido contra escritura"),                                           // 27h
    ZARN_TEXT("Drive", "No esta preparado para hacer el cambio, el medio puede ser cambiado"),  // 28h
    ZARN_TEXT("Drive", "Ha ocurrido encendido, reinicio, o reinicio de bus"),                   // 29h
    ZARN_TEXT("Drive", "Parametros cambiados"),                                                 // 2Ah
    ZARN_TEXT("Drive", "La copia no se puede ejecutar desde que la unidad no se desconecto"),   // 2Bh
    ZARN_TEXT("Drive", "Error en la secuencia de comandos"),                                    // 2Ch
    ZARN_TEXT("Drive", "Error al sobreescribir una posicion"),                                  // 2Dh
    ZARN_TEXT("Drive", "Tiempo insuficiente para realizar la operacion"),                       // 2Eh
    ZARN_TEXT("Drive", "Comandos eliminados por otro iniciador"),                               // 2Fh
    ZARN_TEXT("Drive", "Medio instalado incompatible"),                                         // 30h
    ZARN_TEXT("Drive", "Formato del medio corrupto"),                                           // 31h
    ZARN_TEXT("Drive", "No hay disponible un sustituto de defectos"),                           // 32h
    ZARN_TEXT("Drive", "Duracion de la cinta incorrecta"),                                      // 33h
    ZARN_TEXT("Drive", "Error al cerrar"),                                                      // 34h
    ZARN_TEXT("Drive", "Error en servicios de cierre"),                                         // 35h
    ZARN_TEXT("Drive", "La cinta, la tinta o el toner esta defectuoso"),                        // 36h
    ZARN_TEXT("Drive", "Parametros redondeados"),                                               // 37h
    ZARN_TEXT("Drive", "Notificacion del evento de estado"),                                    // 38h
    ZARN_TEXT("Drive", "Salvado de parametros (PS) no soportado"),                              // 39h
    ZARN_TEXT("Drive", "Medio no presente"),                                                    // 3Ah
    ZARN_TEXT("Drive", "Error de posicionamiento secuencial"),                                  // 3Bh
    "",                                                                                         // 3Ch
    ZARN_TEXT("Drive", "Bits no validos en el mensaje de identificacion"),                      // 3Dh
    ZARN_TEXT("Drive", "La unidad aun no se ha autoconfigurado"),                               // 3Eh
    ZARN_TEXT("Drive", "Las condiciones para las operaciones en destino, han cambiado"),        // 3Fh
    ZARN_TEXT("Drive", "Fallo de RAM (usar 40 NN)"),                                            // 40h
    ZARN_TEXT("Drive", "La ruta de los datos ha fallado"),                                      // 41h
    ZARN_TEXT("Drive", "Encendido o autotest ha fallado"),                                      // 42h
    ZARN_TEXT("Drive", "Mensaje de error"),                                                     // 43h
    ZARN_TEXT("Drive", "Fallo interno del destino"),                                            // 44h
    ZARN_TEXT("Drive", "Fallo al re/seleccionar"),                                              // 45h
    ZARN_TEXT("Drive", "No se ha completado correctamente el reinicio por software"),           // 46h
    ZARN_TEXT("Drive", "Error SCSI de paridad"),                                                // 47h
    ZARN_TEXT("Drive", "Recibido mensaje de error"),                                            // 48h
    ZARN_TEXT("Drive", "Mensaje de error no valido"),                                           // 49h
    ZARN_TEXT("Drive", "Error en una fase del comando"),                                        // 4Ah
    ZARN_TEXT("Drive", "Error en una fase de los datos"),                                       // 4Bh
    ZARN_TEXT("Drive", "Fallo autoconfiguracion de la unidad"),                                 // 4Ch
    "",                                                                                         // 4Dh
    ZARN_TEXT("Drive", "Intento de solapamiento de datos"),                                     // 4Eh
    "",                                                                                         // 4Fh
    ZARN_TEXT("Drive", "Error al escribir añadido"),                                            // 50h
    ZARN_TEXT("Drive", "Error de borrado"),                                                     // 51h
    ZARN_TEXT("Drive", "Fallo de cartucho"),                                                    // 52h
    ZARN_TEXT("Drive", "Fallo al cargar o expulsar medio"),                                     // 53h
    ZARN_TEXT("Drive", "Fallo de SCSI al sistema"),                                             // 54h
    ZARN_TEXT("Drive", "Fallo recurso del sistema"),                                            // 55h
    "",                                                                                         // 56h
    ZARN_TEXT("Drive", "Imposible recuperar Tabla de Contenidos (TOC)"),                        // 57h
    ZARN_TEXT("Drive", "Generacion no existe"),                                                 // 58h
    ZARN_TEXT("Drive", "Lectura de bloque actualizado"),                                        // 59h
    ZARN_TEXT("Drive", "Peticion de operador o el estado a cambiado"),                          // 5Ah
    ZARN_TEXT("Drive", "Excepcion de logeo"),                                                   // 5Bh
    ZARN_TEXT("Drive", "Ha cambiado el estado RPL"),                                            // 5Ch
    ZARN_TEXT("Drive", "Excedido prediccion del umbral"),                                       // 5Dh
    ZARN_TEXT("Drive", "Bajo consumo activado"),                                                // 5Eh
    "",                                                                                         // 5Fh
    ZARN_TEXT("Drive", "Fallo de lampara"),                                                     // 60h
    ZARN_TEXT("Drive", "Error en la adquisicion de video"),                                     // 61h
    ZARN_TEXT("Drive", "Error de la cabeza de escaneo"),                                        // 62h
    ZARN_TEXT("Drive", "Encontrado fin del area de datos de usuario"),                          // 63h
    ZARN_TEXT("Drive", "Modo ilegal para esta pista"),                                          // 64h
    ZARN_TEXT("Drive", "Fallo de voltaje"),                                                     // 65h
    ZARN_TEXT("Drive", "Tapa abierto en el alimentador de hojas"),                              // 66h
    ZARN_TEXT("Drive", "Fallo de configuracion"),                                               // 67h
    ZARN_TEXT("Drive", "Unidad no configurada"),                                                // 68h
    ZARN_TEXT("Drive", "Perdida de datos en la unidad"),                                        // 69h
    ZARN_TEXT("Drive", "Informativo, mirar en el log"),                                         // 6Ah
    ZARN_TEXT("Drive", "Ha ocurrido un cambio de estado"),                                      // 6Bh
    ZARN_TEXT("Drive", "Ha ocurrido un fallo de reestructuracion"),                             // 6Ch
    ZARN_TEXT("Drive", "Ha ocurrido un fallo de recalculacion"),                                // 6Dh
    ZARN_TEXT("Drive", "Fallo de comandos a la unidad"),                                        // 6Eh
    ZARN_TEXT("Drive", "Intercambio de la clave de proteccion ha fallado"),                     // 6Fh
    "",                                                                                         // 70h
    ZARN_TEXT("Drive", "Excepcion de descompresion en ID del algoritmo largo"),                 // 71h
    ZARN_TEXT("Drive", "Cerrado de sesion fallido"),                                            // 72h
    ZARN_TEXT("Drive", "Error en control del CD"),                                              // 73h
};

// A response as far as it came back: bytes past its end read as zero.
class TResponse {
 public:
  TResponse(const uint8_t* data, size_t length) : FData(data), FLength(length) {}

  // The part a length field (of `width` bytes at `at`) says came back, counting the bytes up to the field's end.
  TResponse Announced(size_t at, int width) const { return UpTo(at + width + Be(at, width)); }
  TResponse UpTo(size_t length) const { return {FData, std::min(FLength, length)}; }

  uint8_t operator[](size_t i) const { return i < FLength ? FData[i] : 0; }
  bool Bit(size_t i, int bit) const { return ((*this)[i] >> bit) & 1; }
  uint64_t Be(size_t i, int width) const {
    uint64_t value = 0;
    for (int k = 0; k < width; ++k) value = value << 8 | (*this)[i + k];
    return value;
  }
  TMSF Msf(size_t i) const { return {(*this)[i], (*this)[i + 1], (*this)[i + 2]}; }
  // One character per byte, untrimmed.
  std::string Text(size_t i, size_t n) const {
    std::string text(n, '\0');
    for (size_t k = 0; k < n; ++k) text[k] = char((*this)[i + k]);
    return text;
  }
  // Copies what came back of the first `n` bytes; the rest stays as it is.
  template <size_t N>
  void CopyTo(std::array<uint8_t, N>& out, size_t n) const {
    const size_t count = std::min({n, N, FLength});
    std::copy_n(FData, count, out.begin());
  }

 private:
  const uint8_t* FData;
  size_t FLength;
};

void PutBe(TCDBByte& cdb, size_t at, uint64_t value, int width) {
  for (int k = width - 1; k >= 0; --k, value >>= 8) cdb[at + k] = uint8_t(value);
}

void PutBe(uint8_t* out, uint64_t value, int width) {
  for (int k = width - 1; k >= 0; --k, value >>= 8) out[k] = uint8_t(value);
}

void PutMsf(TCDBByte& cdb, size_t at, TMSF msf) {
  cdb[at] = msf.Minute;
  cdb[at + 1] = msf.Second;
  cdb[at + 2] = msf.Frame;
}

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

// Capabilities and mechanical status page 2Ah, after the header and any block descriptors.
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

void DecodeIsrc(const TResponse& r, size_t at, TISRCcode& isrc) {
  isrc.CountryCode = r.Text(at, 2);
  isrc.VendorCode = r.Text(at + 2, 3);
  isrc.RecordingYear = r.Text(at + 5, 2);
  isrc.SerialNumber = r.Text(at + 7, 4);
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

// READ TOC format 0 (LBA) or format 0 in MSF: the track descriptors.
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

// READ TOC format 2: the raw descriptors of 11 bytes, then the session of each track.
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

}  // namespace

const char* AscMessage(uint8_t ASC) { return ASC < std::size(kAscMessages) ? kAscMessages[ASC] : ""; }

const char* SenseKeyMessage(uint8_t SK) {
  switch (SK) {
    case mmc::kNoSense:
      return "Correcto";
    case mmc::kNotReady:
      return "Unidad no preparada";
    case mmc::kHardwareError:
      return "Error de Hardware.";
    case mmc::kIllegalRequest:
      return "Parametro ilegal al solicitar informacion a la unidad.";
    case mmc::kUnitAttention:
      return "La unidad ha sido resetada o ha cambiado de medio.";
    case mmc::kDataProtect:
      return "Datos protegidos.";
    case mmc::kAbortedCommand:
      return "Ha sido abortado el comando.";
    case mmc::kMiscompare:
      return "Los datos de salida son distintos a los del origen.";
    default:
      return "Error desconocido al solicitar informacion a la unidad.";
  }
}

// --- The common procedure of a member ---

namespace cdrom_detail {

// What one member sends. A null Buffer means the member's own data area.
struct TCommand {
  TCDBByte Cdb{};
  uint8_t CdbLength = 0;
  uint32_t Length = 0;
  void* Buffer = nullptr;
  bool DataOut = false;
  // Good status with part of the transfer left over (the residual) is a
  // failure: the buffer does not hold what was asked for.
  bool WholeTransfer = false;
};

enum class TReaction { Quiet, Raise, Sense, Ask };
enum class TTrigger { Any, Exec };  // any failure, or only a failed execution

// The reaction to a failure, with ErrorEnable only.
struct TFailure {
  TReaction Reaction = TReaction::Quiet;
  TTrigger Trigger = TTrigger::Any;
  bool Abort = false;  // ServiceAbort first
  const char* Message = "";
  int32_t Code = 0;
};

}  // namespace cdrom_detail

namespace {

using cdrom_detail::TCommand;
using cdrom_detail::TFailure;
using cdrom_detail::TReaction;
using cdrom_detail::TTrigger;

constexpr TFailure kQuiet{};
constexpr TFailure kSenseAny{TReaction::Sense, TTrigger::Any};
constexpr TFailure kSenseExec{TReaction::Sense, TTrigger::Exec};
constexpr TFailure kAbortQuiet{TReaction::Quiet, TTrigger::Any, true};
constexpr TFailure kAbortSense{TReaction::Sense, TTrigger::Any, true};
constexpr TFailure kAsk{TReaction::Ask, TTrigger::Any};

constexpr TFailure Raise(const char* message, int32_t code, TTrigger trigger = TTrigger::Any, bool abort = false) {
  return {TReaction::Raise, trigger, abort, message, code};
}

}  // namespace

bool TCDROM::Execute(TSRB_ExecSCSICmd& srb, uint8_t ha, uint8_t target, uint8_t lun, const TCommand& command,
                     void* dataArea) {
  srb.SRB_HaId = ha;
  srb.SRB_Target = target;
  srb.SRB_Lun = lun;
  srb.SRB_Flags = command.DataOut ? SRB_DIR_OUT : 0;
  srb.SRB_BufLen = command.Length;
  srb.SRB_BufPointer = command.Buffer ? command.Buffer : dataArea;
  srb.SRB_CDBLen = command.CdbLength;
  srb.CDBByte = command.Cdb;
  return ExecSCSICommand(&srb);
}

bool TCDROM::StatusSucceeded(TSRB_ExecSCSICmd& srb, bool executed) {
  if (srb.SRB_TargetStat != STATUS_CHKCOND) return executed && srb.SRB_TargetStat == STATUS_GOOD;
  // The sense that came with the check condition decides; asking again
  // would only get the "no sense" left after it was delivered.
  if (srb.SenseValid) return (srb.SenseArea[2] & 0x0F) == 0;
  std::array<uint8_t, 16> sense{};
  const uint8_t key = FetchSense(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun, &sense);
  if (key != 255) {
    // So that a sense reaction shows what the drive answered.
    srb.SenseArea = sense;
    srb.SenseValid = true;
  }
  return key == 0;
}

bool TCDROM::Finish(TSRB_ExecSCSICmd& srb, bool executed, bool succeeded, const TFailure& failure,
                    const TNotifyEvent* event) {
  FLastSense = succeeded ? TSenseTriple{}
                         : TSenseTriple{uint8_t(srb.SenseArea[2] & 0x0F), srb.SenseArea[12], srb.SenseArea[13]};
  FLastTimedOut = !succeeded && srb.TimedOut;
  if (!succeeded && ErrorEnable && (failure.Trigger == TTrigger::Any || !executed)) {
    if (failure.Abort) ServiceAbort(srb.SRB_HaId, &srb);
    // A call the system refused has no sense to show, but the system's reason.
    if (srb.SystemError != 0 && failure.Reaction != TReaction::Quiet) {
      if (failure.Reaction == TReaction::Raise)
        throw ECDROMError(std::string(failure.Message) + "\n" + LastRefusal(), failure.Code);
      ShowDriveMessage(LastRefusal(), ZARN_TEXT("Drive", "Error"), TDriveMessageIcon::Error);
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
        RequestSence(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun);
        break;
      case TReaction::Quiet:
        break;
    }
  }
  if (event && *event) (*event)(*this);
  return succeeded;
}

bool TCDROM::Simple(uint8_t ha, uint8_t target, uint8_t lun, const TCommand& command, const TFailure& failure,
                    const TNotifyEvent* event) {
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed = Execute(srb, ha, target, lun, command, area.data());
  bool succeeded = StatusSucceeded(srb, executed);
  if (succeeded && command.WholeTransfer && srb.Residual != 0) succeeded = false;
  return Finish(srb, executed, succeeded, failure, event);
}

namespace {

TCommand Command(std::initializer_list<std::pair<size_t, uint8_t>> bytes, uint8_t cdbLength, uint32_t length = 0) {
  TCommand command;
  for (auto [at, value] : bytes) command.Cdb[at] = value;
  command.CdbLength = cdbLength;
  command.Length = length;
  return command;
}

// A block count the CDB field and the 32-bit transfer length can both carry; -1 otherwise.
int64_t BlockCount(int64_t top, int64_t end, int64_t maxCount, int64_t blockBytes) {
  const int64_t count = end - top;
  if (count < 0 || count > maxCount || count * blockBytes > int64_t(UINT32_MAX)) return -1;
  return count;
}

}  // namespace

// --- MSF and LBA ---

uint32_t TCDROM::MSF2LBA(TMSF MSF) { return (uint32_t(MSF.Minute) * 60 + MSF.Second) * 75 + MSF.Frame; }

TMSF TCDROM::LBA2MSF(int32_t LBA) {
  const int32_t m = uint8_t(LBA / 75 / 60);
  const int32_t s = (LBA - m * 4500) / 75;
  const int32_t f = LBA - m * 4500 - s * 75;
  return {uint8_t(m), uint8_t(s), uint8_t(f)};
}

// --- Sense interpretation ---

uint8_t TCDROM::FetchSense(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, std::array<uint8_t, 16>* sense) {
  uint8_t result = 255;
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  if (Execute(srb, HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kRequestSense}, {4, 0xFF}}, 6, 255), area.data())) {
    // Byte 7 is the additional sense length.
    const TResponse r = TResponse(area.data(), 255).UpTo(8 + size_t(area[7]));
    if ((r[0] & 0x7F) == 0x70 || (r[0] & 0x7F) == 0x71) result = r[2] & 0x0F;
    if (ErrorEnable) {
      result = r[2] & 0x0F;
      ShowSenseError(result, r[12], r[13], SenseKeyMessage(result));
    }
    if (sense) r.CopyTo(*sense, sense->size());
  }
  if (OnRequestSenceFinish) OnRequestSenceFinish(*this);
  return result;
}

uint8_t TCDROM::RequestSence(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  return FetchSense(HA_IDx, SCSI_IDx, LUNx, nullptr);
}

void TCDROM::ShowSenseError(uint8_t SK, uint8_t ASC, uint8_t ASCQ, const std::string& /*Error*/) {
  const std::string text = AscMessage(ASC);
  ShowDriveMessage(text, "", TDriveMessageIcon::None);
  if (EnError) EnError(SK, ASC, ASCQ, text);
}

// --- Members without a response ---

bool TCDROM::TestUnitReady(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kTestUnitReady}}, 6), kSenseExec, &OnTestUnitReadyFinish);
}

bool TCDROM::HayCDMetido(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kTestUnitReady}}, 6, 14), kQuiet, nullptr);
}

bool TCDROM::Send(const TDeviceAddress& address, const std::vector<uint8_t>& cdb, void* buffer, uint32_t length,
                  TDataDirection direction) {
  if (cdb.empty() || cdb.size() > 16) return Refused(nullptr);
  TCommand command;
  std::copy(cdb.begin(), cdb.end(), command.Cdb.begin());
  command.CdbLength = uint8_t(cdb.size());
  command.Length = direction == TDataDirection::None ? 0 : length;
  command.Buffer = command.Length ? buffer : nullptr;
  command.DataOut = direction == TDataDirection::Out;
  command.WholeTransfer = direction == TDataDirection::Out;
  return Simple(address.Ha, address.Target, address.Lun, command, kQuiet, nullptr);
}

bool TCDROM::PreventAllowRemoveMedium(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, bool Prevenir) {
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kPreventAllowMediumRemoval}, {4, Prevenir ? 1 : 0}}, 12),
                Raise(ZARN_TEXT("Drive", "Error al ejecutar comando \"PreventAllowRemoveMedium\""), kErrorCommand),
                nullptr);
}

bool TCDROM::Seek6(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBA) {
  auto command = Command({{0, mmc::kSeek6}}, 6);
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
  auto command = Command({{0, mmc::kSetLimits10}, {1, uint8_t(LUNx * 32 + (Leer ? 2 : 0) + (Escribir ? 1 : 0))}}, 10);
  PutBe(command.Cdb, 2, uint32_t(LBAInicial), 4);
  PutBe(command.Cdb, 7, uint32_t(LBAFinal) - uint32_t(LBAInicial), 2);
  return Simple(HA_IDx, SCSI_IDx, LUNx, command,
                Raise(ZARN_TEXT("Drive", "Error al ejecutar comando \"SetLimits\""), kErrorCommand), nullptr);
}

bool TCDROM::SynchronizeCache(uint8_t HA, uint8_t SCSI, uint8_t LUN, int32_t LBA, uint16_t Count) {
  auto command = Command({{0, mmc::kSynchronizeCache}, {1, 0x02}}, 10);
  PutBe(command.Cdb, 2, uint32_t(LBA), 4);
  PutBe(command.Cdb, 7, Count, 2);
  return Simple(HA, SCSI, LUN, command,
                Raise(ZARN_TEXT("Drive", "Ha ocurrido un error al realizar el comando de sincronizar cache"),
                      kErrorCommand, TTrigger::Any, true),
                &OnReadCDFinish);
}

bool TCDROM::CloseSessionTrack(uint8_t HA, uint8_t SCSI, uint8_t LUN, bool Sesion, bool Pista, uint16_t nSesionPista) {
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
  return Simple(HA_IDx, SCSI_IDx, LUNx,
                Command({{0, mmc::kPlayAudioTrackIndex}, {4, TopTrack}, {7, EndTrack}, {8, 0x01}}, 10),
                Raise(ZARN_TEXT("Drive", "Error al intentar reproducir la pista de audio.\""), kErrorPlayAudioTrack),
                &OnPlayAudioTrackFinish);
}

bool TCDROM::PauseResume(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, bool Resume) {
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kPauseResume}, {8, Resume ? 1 : 0}}, 10),
                Raise(ZARN_TEXT("Drive", "Error al intentar pausar la pista de audio.\""), kErrorPauseResume),
                &OnPauseResumeFinish);
}

bool TCDROM::PlayAudio(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t TopLBA, int32_t EndLBA) {
  auto command = Command({{0, mmc::kPlayAudio12}}, 12);
  PutBe(command.Cdb, 2, uint32_t(TopLBA), 4);
  PutBe(command.Cdb, 6, uint32_t(EndLBA) - uint32_t(TopLBA), 4);
  return Simple(HA_IDx, SCSI_IDx, LUNx, command,
                Raise(ZARN_TEXT("Drive", "No se ha podido reproducir la pista audio seleccionada."), kErrorPlayAudio),
                &OnPlayAudioFinish);
}

bool TCDROM::SetStartStopUnit(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, bool Eject, bool MotorStop) {
  const uint8_t action = Eject ? 2 : MotorStop ? 0 : 3;
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kStartStopUnit}, {4, action}}, 6, 255),
                Raise(ZARN_TEXT("Drive", "Error al intentar arrancar/parar la unidad"), kErrorStartStop),
                &OnSetStartStopUnitFinish);
}

bool TCDROM::SetCDSpeed(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint16_t ReadSpeed, uint16_t WriteSpeed) {
  auto command = Command({{0, mmc::kSetCdSpeed}}, 12, 255);
  PutBe(command.Cdb, 2, ReadSpeed, 2);
  PutBe(command.Cdb, 4, WriteSpeed, 2);
  return Simple(HA_IDx, SCSI_IDx, LUNx, command, kQuiet, &OnSetCDSpeedFinish);
}

bool TCDROM::LoadUnload(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, bool Cargar) {
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kLoadUnloadMedium}, {1, 0x01}, {4, Cargar ? 3 : 2}}, 12, 255),
                Raise(ZARN_TEXT("Drive", "Error al abrir bandeja."), kErrorLoad), &OnSetCDSpeedFinish);
}

bool TCDROM::SendEvent(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  // The code of SEND CUE SHEET, as the component has always sent it.
  return Simple(HA_IDx, SCSI_IDx, LUNx, Command({{0, mmc::kSendCueSheet}, {1, 0x01}}, 12, 255),
                Raise(ZARN_TEXT("Drive", "Error al enviar evento."), kErrorLoad), &OnSetCDSpeedFinish);
}

bool TCDROM::SetReadAhead(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t LBAIndice, int32_t LBACache) {
  auto command = Command({{0, mmc::kSetReadAhead}}, 12, 255);
  PutBe(command.Cdb, 2, uint32_t(LBAIndice), 4);
  PutBe(command.Cdb, 6, uint32_t(LBACache), 4);
  return Simple(HA_IDx, SCSI_IDx, LUNx, command,
                Raise(ZARN_TEXT("Drive", "Error al establecer \"Read Ahead\"."), kErrorLoad), &OnSetCDSpeedFinish);
}

bool TCDROM::BorrarCDRW(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, TBorradoCDRW TipoBorrado,
                        int32_t PistaOsector) {
  auto command = Command({{0, mmc::kBlank}, {1, uint8_t(0x10 + TipoBorrado)}}, 12, 30);
  PutBe(command.Cdb, 2, uint32_t(PistaOsector), 4);
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed = Execute(srb, HA_IDx, SCSI_IDx, LUNx, command, area.data());
  return Finish(srb, executed, executed, kQuiet, &OnModeSenseFinish);
}

// --- Transfers to and from the caller's buffer ---

bool TCDROM::Read10(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t TopLBA, int32_t EndLBA, void* pCDDABuffer) {
  const int64_t count = BlockCount(TopLBA, EndLBA, 0xFFFF, kDataBlock);
  if (count < 0) return Refused(&OnReadCDFinish);
  if (count == 0) return Done(&OnReadCDFinish);
  auto command = Command({{0, mmc::kRead10}}, 12, uint32_t(count * kDataBlock));
  command.WholeTransfer = true;
  PutBe(command.Cdb, 2, uint32_t(TopLBA), 4);
  PutBe(command.Cdb, 7, uint64_t(count), 2);
  command.Buffer = pCDDABuffer;
  return Simple(HA_IDx, SCSI_IDx, LUNx, command, kAbortQuiet, &OnReadCDFinish);
}

bool TCDROM::Read12(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, int32_t TopLBA, int32_t EndLBA, void* pCDDABuffer) {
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
  const uint32_t block = kRawBlock + (SubChannel == 1 || SubChannel == 4 ? 96 : SubChannel == 2 ? 16 : 0);
  const int64_t count = BlockCount(TopLBA, EndLBA, 0xFFFFFF, block);
  if (count < 0) return Refused(&OnReadCDFinish);
  auto command = Command({{0, mmc::kReadCd}, {9, MainChannel}, {10, SubChannel}}, 12, uint32_t(count * block));
  PutBe(command.Cdb, 2, uint32_t(TopLBA), 4);
  PutBe(command.Cdb, 6, uint64_t(count), 3);
  command.Buffer = pCDDABuffer;
  return Simple(HA_IDx, SCSI_IDx, LUNx, command, kAbortSense, &OnReadCDFinish);
}

bool TCDROM::ReadCDMSF(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, TMSF TopMSF, TMSF EndMSF, void* pCDDABuffer) {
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
  PutBe(command.Cdb, 2, uint32_t(TopLBA), 4);
  PutBe(command.Cdb, 7, Count, 2);
  command.Buffer = const_cast<void*>(pBuffer);
  command.DataOut = true;
  return Simple(HA, SCSI, LUN, command, kSenseAny, &OnReadCDFinish);
}

bool TCDROM::ReadDVDStructure(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, void* Buffer, uint8_t Formato) {
  auto command = Command({{0, mmc::kReadDiscStructure}, {7, Formato}, {8, 0x08}}, 12, 2048);
  command.Buffer = Buffer;
  return Simple(HA_IDx, SCSI_IDx, LUNx, command,
                Raise(ZARN_TEXT("Drive", "Error al ejecutar comando \"Read DVD Structure\"."), kErrorCommand), nullptr);
}

// --- Parameter lists out of the data area ---

bool TCDROM::ModeSelect10_Errores(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx, uint8_t Reintentos,
                                  uint8_t Recuperar) {
  auto command = Command({{0, mmc::kModeSelect10}, {1, 0x10}, {8, 0x10}}, 12, 16);
  // MODE SELECT carries its list out, whatever the flags of the other members.
  command.DataOut = true;
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  // Header of zeros, then the read/write error recovery page.
  area[8] = 0x01;
  area[9] = 0x06;
  area[10] = Recuperar;
  area[11] = Reintentos;
  const bool executed = Execute(srb, HA_IDx, SCSI_IDx, LUNx, command, area.data());
  return Finish(srb, executed, StatusSucceeded(srb, executed), kQuiet, &OnModeSenseFinish);
}

bool TCDROM::ModeSelectEscribir(uint8_t HA, uint8_t SCSI, uint8_t LUN, const TModeSelectEscribir& Parametros) {
  auto command = Command({{0, mmc::kModeSelect10}, {1, 0x10}, {8, 0x3C}}, 12, 60);
  command.DataOut = true;
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  // Mode parameter header of zeros (no block descriptor), then the write parameters page.
  area[8] = 0x05;
  area[9] = 0x32;
  area[10] = Parametros.Op1;
  area[11] = Parametros.Op2;
  area[12] = Parametros.TipoBloque;
  area[13] = Parametros.LinkSize;
  area[15] = Parametros.IAC;
  area[16] = Parametros.FormatoSesion;
  PutBe(&area[18], Parametros.TamPaquete, 4);
  PutBe(&area[22], Parametros.DuracionPausa, 2);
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
  if (bytes) std::memcpy(area.data(), Parametros, bytes);
  const bool executed = Execute(srb, HA, SCSI, LUN, command, area.data());
  return Finish(srb, executed, StatusSucceeded(srb, executed), kSenseExec, &OnModeSenseFinish);
}

bool TCDROM::Refused(const TNotifyEvent* event) {
  if (event && *event) (*event)(*this);
  return false;
}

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
  if (succeeded) {
    const TResponse r(area.data(), 8);
    capacity.UltimoLBA = int32_t(r.Be(0, 4));
    capacity.TamanoSector = int32_t(r.Be(4, 4));
  }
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
  static constexpr uint8_t kAllocation[4] = {0x30, 0x10, 0x18, 0x18};
  auto command = Command({{0, mmc::kReadSubChannel}, {1, 0x02}, {2, 0x40}, {3, ADR}}, 10, 48);
  if (ADR == 0 || ADR == 3) command.Cdb[6] = Track;
  if (ADR < 4) command.Cdb[8] = kAllocation[ADR];
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed = Execute(srb, HA_IDx, SCSI_IDx, LUNx, command, area.data());
  const bool succeeded = StatusSucceeded(srb, executed);
  TSubChannel sub;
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
  auto command = Command({{0, mmc::kGetConfiguration}, {1, 0x02}, {8, 0x24}}, 10, 36);
  PutBe(command.Cdb, 2, Opcion, 2);
  TSRB_ExecSCSICmd srb;
  std::array<uint8_t, kDataArea> area{};
  const bool executed = Execute(srb, HA_IDx, SCSI_IDx, LUNx, command, area.data());
  const bool succeeded = StatusSucceeded(srb, executed);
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
  TArray result{};
  // The mode header and the error recovery page.
  if (succeeded) TResponse(area.data(), 30).Announced(0, 2).CopyTo(result, 16);
  Finish(srb, executed, succeeded,
         Raise(ZARN_TEXT("Drive", "Error al realizar modo sense de correccion de errores"), kErrorModeSense,
               TTrigger::Exec),
         &OnModeSenseFinish);
  return result;
}

TTOCInfo TCDROM::ReadTOC(uint8_t HA_IDx, uint8_t SCSI_IDx, uint8_t LUNx) {
  TTOCInfo toc;
  toc.Sesiones = toc.PrimeraSesion = toc.UltimaSesion = 255;
  toc.TrackNumber = toc.StartTrack = toc.EndTrack = 255;

  std::array<uint8_t, kTocArea> area;
  // Sends one request, decodes what came back; true on rule S success.
  auto request = [&](const TCommand& command, const char* message, auto decode) {
    area.fill(0);
    TSRB_ExecSCSICmd srb;
    const bool executed = Execute(srb, HA_IDx, SCSI_IDx, LUNx, command, area.data());
    const bool succeeded = StatusSucceeded(srb, executed);
    // Bytes 0-1: the TOC data length after them.
    if (executed || succeeded) decode(TResponse(area.data(), command.Length).Announced(0, 2));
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
  if (OnReadTOCFinish) OnReadTOCFinish(*this);
  return toc;
}

}  // namespace zarn
