// The sense texts and the interpretation of a failed member's sense.
#include <array>
#include <cstdint>
#include <iterator>
#include <string>

#include "drive/CDROM.h"
#include "drive/CDROMDecoding.h"
#include "drive/CDROMProcedure.h"
#include "drive/DriveMessages.h"
#include "drive/Mmc.h"

namespace zarn {

using namespace cdrom_detail;

namespace {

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

}  // namespace zarn
