<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Drive</name>
    <message>
        <source>No hay informacion adicional</source>
        <translation>No additional sense information</translation>
    </message>
    <message>
        <source>No hay señal de Indice/Sector</source>
        <translation>No index/sector signal</translation>
    </message>
    <message>
        <source>Busqueda no completada</source>
        <translation>No seek complete</translation>
    </message>
    <message>
        <source>Fallo de escritura en el periferico</source>
        <translation>Peripheral device write fault</translation>
    </message>
    <message>
        <source>Unidad no preparada, causa no reportada</source>
        <translation>Logical unit not ready, cause not reportable</translation>
    </message>
    <message>
        <source>Unidad no responde a la seleccion</source>
        <translation>Logical unit does not respond to selection</translation>
    </message>
    <message>
        <source>Referencia de posicion no encontrada</source>
        <translation>No reference position found</translation>
    </message>
    <message>
        <source>Multiples dispositivos seleccionados</source>
        <translation>Multiple peripheral devices selected</translation>
    </message>
    <message>
        <source>Comunicacion con la unidad fallida</source>
        <translation>Logical unit communication failure</translation>
    </message>
    <message>
        <source>Error al seguir la pista</source>
        <translation>Track following error</translation>
    </message>
    <message>
        <source>Desbordamiento en el buffer del Log de errores</source>
        <translation>Error log overflow</translation>
    </message>
    <message>
        <source>Cuidado</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Error de escritura</source>
        <translation>Write error</translation>
    </message>
    <message>
        <source>Error detectado por un tercer un iniciador del dispositivo</source>
        <translation>Error detected by third party temporary initiator</translation>
    </message>
    <message>
        <source>Error CRC o EDC</source>
        <translation>CRC or EDC error</translation>
    </message>
    <message>
        <source>Irrecuperable error de lectura</source>
        <translation>Unrecovered read error</translation>
    </message>
    <message>
        <source>Marca de direccion no encontrada en el campo ID</source>
        <translation>Address mark not found for ID field</translation>
    </message>
    <message>
        <source>Marca de direccion no encontrada en el campo Datos</source>
        <translation>Address mark not found for data field</translation>
    </message>
    <message>
        <source>Entidad de escritura no encontrada</source>
        <translation>Recorded entity not found</translation>
    </message>
    <message>
        <source>Error de posicionamiento</source>
        <translation>Random positioning error</translation>
    </message>
    <message>
        <source>Error en marca de sincronizacion de datos</source>
        <translation>Data synchronization mark error</translation>
    </message>
    <message>
        <source>Datos recuperados sin aplicar correccion de errores</source>
        <translation>Recovered data with no error correction applied</translation>
    </message>
    <message>
        <source>Datos recuperados aplicando correccion de errores</source>
        <translation>Recovered data with error correction applied</translation>
    </message>
    <message>
        <source>Error en lista de defectos</source>
        <translation>Defect list error</translation>
    </message>
    <message>
        <source>Error en tamaño de la lista de parametros</source>
        <translation>Parameter list length error</translation>
    </message>
    <message>
        <source>Error en transferencia sincronizada de datos</source>
        <translation>Synchronous data transfer error</translation>
    </message>
    <message>
        <source>Lista de defectos no encontrada</source>
        <translation>Defect list not found</translation>
    </message>
    <message>
        <source>Datos no coinciden al verificar los datos</source>
        <translation>Miscompare during verify operation</translation>
    </message>
    <message>
        <source>ID recuperado con correccion de errores</source>
        <translation>Recovered ID with ECC correction</translation>
    </message>
    <message>
        <source>Transferido parcialmente la lista de defectos</source>
        <translation>Partial defect list transfer</translation>
    </message>
    <message>
        <source>Codigo de operacion de comando no valido</source>
        <translation>Invalid command operation code</translation>
    </message>
    <message>
        <source>LBA fuera de rango</source>
        <translation>Logical block address out of range</translation>
    </message>
    <message>
        <source>Funcion ilegal (usar 20 00, 24 00, o 26 00)</source>
        <translation>Illegal function (use 20 00, 24 00, or 26 00)</translation>
    </message>
    <message>
        <source>Campo ilegal en CDB</source>
        <translation>Invalid field in CDB</translation>
    </message>
    <message>
        <source>Unidad no soportada</source>
        <translation>Logical unit not supported</translation>
    </message>
    <message>
        <source>Campo no valido en la lista de parametros</source>
        <translation>Invalid field in parameter list</translation>
    </message>
    <message>
        <source>Protegido contra escritura</source>
        <translation>Write protected</translation>
    </message>
    <message>
        <source>No esta preparado para hacer el cambio, el medio puede ser cambiado</source>
        <translation>Not ready to ready change, medium may have changed</translation>
    </message>
    <message>
        <source>Ha ocurrido encendido, reinicio, o reinicio de bus</source>
        <translation>Power on, reset, or bus device reset occurred</translation>
    </message>
    <message>
        <source>Parametros cambiados</source>
        <translation>Parameters changed</translation>
    </message>
    <message>
        <source>La copia no se puede ejecutar desde que la unidad no se desconecto</source>
        <translation>Copy cannot execute since host cannot disconnect</translation>
    </message>
    <message>
        <source>Error en la secuencia de comandos</source>
        <translation>Command sequence error</translation>
    </message>
    <message>
        <source>Error al sobreescribir una posicion</source>
        <translation>Overwrite error on update in place</translation>
    </message>
    <message>
        <source>Tiempo insuficiente para realizar la operacion</source>
        <translation>Insufficient time for operation</translation>
    </message>
    <message>
        <source>Comandos eliminados por otro iniciador</source>
        <translation>Commands cleared by another initiator</translation>
    </message>
    <message>
        <source>Medio instalado incompatible</source>
        <translation>Incompatible medium installed</translation>
    </message>
    <message>
        <source>Formato del medio corrupto</source>
        <translation>Medium format corrupted</translation>
    </message>
    <message>
        <source>No hay disponible un sustituto de defectos</source>
        <translation>No defect spare location available</translation>
    </message>
    <message>
        <source>Duracion de la cinta incorrecta</source>
        <translation>Tape length error</translation>
    </message>
    <message>
        <source>Error al cerrar</source>
        <translation>Enclosure failure</translation>
    </message>
    <message>
        <source>Error en servicios de cierre</source>
        <translation>Enclosure services failure</translation>
    </message>
    <message>
        <source>La cinta, la tinta o el toner esta defectuoso</source>
        <translation>Ribbon, ink, or toner failure</translation>
    </message>
    <message>
        <source>Parametros redondeados</source>
        <translation>Rounded parameter</translation>
    </message>
    <message>
        <source>Notificacion del evento de estado</source>
        <translation>Event status notification</translation>
    </message>
    <message>
        <source>Salvado de parametros (PS) no soportado</source>
        <translation>Saving parameters not supported</translation>
    </message>
    <message>
        <source>Medio no presente</source>
        <translation>Medium not present</translation>
    </message>
    <message>
        <source>Error de posicionamiento secuencial</source>
        <translation>Sequential positioning error</translation>
    </message>
    <message>
        <source>Bits no validos en el mensaje de identificacion</source>
        <translation>Invalid bits in identify message</translation>
    </message>
    <message>
        <source>La unidad aun no se ha autoconfigurado</source>
        <translation>Logical unit has not self-configured yet</translation>
    </message>
    <message>
        <source>Las condiciones para las operaciones en destino, han cambiado</source>
        <translation>Target operating conditions have changed</translation>
    </message>
    <message>
        <source>Fallo de RAM (usar 40 NN)</source>
        <translation>RAM failure (should use 40 NN)</translation>
    </message>
    <message>
        <source>La ruta de los datos ha fallado</source>
        <translation>Data path failure</translation>
    </message>
    <message>
        <source>Encendido o autotest ha fallado</source>
        <translation>Power-on or self-test failure</translation>
    </message>
    <message>
        <source>Mensaje de error</source>
        <translation>Message error</translation>
    </message>
    <message>
        <source>Fallo interno del destino</source>
        <translation>Internal target failure</translation>
    </message>
    <message>
        <source>Fallo al re/seleccionar</source>
        <translation>Select or reselect failure</translation>
    </message>
    <message>
        <source>No se ha completado correctamente el reinicio por software</source>
        <translation>Unsuccessful soft reset</translation>
    </message>
    <message>
        <source>Error SCSI de paridad</source>
        <translation>SCSI parity error</translation>
    </message>
    <message>
        <source>Recibido mensaje de error</source>
        <translation>Initiator detected error message received</translation>
    </message>
    <message>
        <source>Mensaje de error no valido</source>
        <translation>Invalid message error</translation>
    </message>
    <message>
        <source>Error en una fase del comando</source>
        <translation>Command phase error</translation>
    </message>
    <message>
        <source>Error en una fase de los datos</source>
        <translation>Data phase error</translation>
    </message>
    <message>
        <source>Fallo autoconfiguracion de la unidad</source>
        <translation>Logical unit failed self-configuration</translation>
    </message>
    <message>
        <source>Intento de solapamiento de datos</source>
        <translation>Overlapped commands attempted</translation>
    </message>
    <message>
        <source>Error al escribir añadido</source>
        <translation>Write append error</translation>
    </message>
    <message>
        <source>Error de borrado</source>
        <translation>Erase failure</translation>
    </message>
    <message>
        <source>Fallo de cartucho</source>
        <translation>Cartridge fault</translation>
    </message>
    <message>
        <source>Fallo al cargar o expulsar medio</source>
        <translation>Media load or eject failed</translation>
    </message>
    <message>
        <source>Fallo de SCSI al sistema</source>
        <translation>SCSI to host system interface failure</translation>
    </message>
    <message>
        <source>Fallo recurso del sistema</source>
        <translation>System resource failure</translation>
    </message>
    <message>
        <source>Imposible recuperar Tabla de Contenidos (TOC)</source>
        <translation>Unable to recover table of contents (TOC)</translation>
    </message>
    <message>
        <source>Generacion no existe</source>
        <translation>Generation does not exist</translation>
    </message>
    <message>
        <source>Lectura de bloque actualizado</source>
        <translation>Updated block read</translation>
    </message>
    <message>
        <source>Peticion de operador o el estado a cambiado</source>
        <translation>Operator request or state change input</translation>
    </message>
    <message>
        <source>Excepcion de logeo</source>
        <translation>Log exception</translation>
    </message>
    <message>
        <source>Ha cambiado el estado RPL</source>
        <translation>RPL status change</translation>
    </message>
    <message>
        <source>Excedido prediccion del umbral</source>
        <translation>Failure prediction threshold exceeded</translation>
    </message>
    <message>
        <source>Bajo consumo activado</source>
        <translation>Low power condition on</translation>
    </message>
    <message>
        <source>Fallo de lampara</source>
        <translation>Lamp failure</translation>
    </message>
    <message>
        <source>Error en la adquisicion de video</source>
        <translation>Video acquisition error</translation>
    </message>
    <message>
        <source>Error de la cabeza de escaneo</source>
        <translation>Scan head positioning error</translation>
    </message>
    <message>
        <source>Encontrado fin del area de datos de usuario</source>
        <translation>End of user area encountered</translation>
    </message>
    <message>
        <source>Modo ilegal para esta pista</source>
        <translation>Illegal mode for this track</translation>
    </message>
    <message>
        <source>Fallo de voltaje</source>
        <translation>Voltage fault</translation>
    </message>
    <message>
        <source>Tapa abierto en el alimentador de hojas</source>
        <translation>Automatic document feeder cover up</translation>
    </message>
    <message>
        <source>Fallo de configuracion</source>
        <translation>Configuration failure</translation>
    </message>
    <message>
        <source>Unidad no configurada</source>
        <translation>Logical unit not configured</translation>
    </message>
    <message>
        <source>Perdida de datos en la unidad</source>
        <translation>Data loss on logical unit</translation>
    </message>
    <message>
        <source>Informativo, mirar en el log</source>
        <translation>Informational, refer to log</translation>
    </message>
    <message>
        <source>Ha ocurrido un cambio de estado</source>
        <translation>State change has occurred</translation>
    </message>
    <message>
        <source>Ha ocurrido un fallo de reestructuracion</source>
        <translation>Rebuild failure occurred</translation>
    </message>
    <message>
        <source>Ha ocurrido un fallo de recalculacion</source>
        <translation>Recalculate failure occurred</translation>
    </message>
    <message>
        <source>Fallo de comandos a la unidad</source>
        <translation>Command to logical unit failed</translation>
    </message>
    <message>
        <source>Intercambio de la clave de proteccion ha fallado</source>
        <translation>Copy protection key exchange failure</translation>
    </message>
    <message>
        <source>Excepcion de descompresion en ID del algoritmo largo</source>
        <translation>Decompression exception long algorithm ID</translation>
    </message>
    <message>
        <source>Cerrado de sesion fallido</source>
        <translation>Session fixation error</translation>
    </message>
    <message>
        <source>Error en control del CD</source>
        <translation>CD control error</translation>
    </message>
    <message>
        <source>Error al ejecutar comando &quot;PreventAllowRemoveMedium&quot;</source>
        <translation>Error running the command &quot;PreventAllowRemoveMedium&quot;</translation>
    </message>
    <message>
        <source>Error al ejecutar comando &quot;Seek6&quot;</source>
        <translation>Error running the command &quot;Seek6&quot;</translation>
    </message>
    <message>
        <source>Error al ejecutar comando &quot;SetLimits&quot;</source>
        <translation>Error running the command &quot;SetLimits&quot;</translation>
    </message>
    <message>
        <source>Ha ocurrido un error al realizar el comando de sincronizar cache</source>
        <translation>An error occurred while synchronizing the cache</translation>
    </message>
    <message>
        <source>Ha ocurrido un error al realizar el comando de cerrar pista/sesion</source>
        <translation>An error occurred while closing the track or session</translation>
    </message>
    <message>
        <source>Error al intentar reproducir la pista de audio.&quot;</source>
        <translation>Error trying to play the audio track.</translation>
    </message>
    <message>
        <source>Error al intentar pausar la pista de audio.&quot;</source>
        <translation>Error trying to pause the audio track.</translation>
    </message>
    <message>
        <source>No se ha podido reproducir la pista audio seleccionada.</source>
        <translation>The selected audio track could not be played.</translation>
    </message>
    <message>
        <source>Error al intentar arrancar/parar la unidad</source>
        <translation>Error trying to start or stop the drive</translation>
    </message>
    <message>
        <source>Error al abrir bandeja.</source>
        <translation>Error opening the tray.</translation>
    </message>
    <message>
        <source>Error al enviar evento.</source>
        <translation>Error sending the event.</translation>
    </message>
    <message>
        <source>Error al establecer &quot;Read Ahead&quot;.</source>
        <translation>Error setting &quot;Read Ahead&quot;.</translation>
    </message>
    <message>
        <source>Error al leer en formato MSF.</source>
        <translation>Error reading in MSF format.</translation>
    </message>
    <message>
        <source>Error al ejecutar comando &quot;Read DVD Structure&quot;.</source>
        <translation>Error running the command &quot;Read DVD Structure&quot;.</translation>
    </message>
    <message>
        <source>Error al realizar la peticion de informacion.</source>
        <translation>Error requesting the information.</translation>
    </message>
    <message>
        <source>Error al realizar Modo Sense</source>
        <translation>Error running Mode Sense</translation>
    </message>
    <message>
        <source>Error al pedir Informacion del CD</source>
        <translation>Error requesting the CD information</translation>
    </message>
    <message>
        <source>Error al ejecutar comando &quot;LeerCapacidad&quot;.</source>
        <translation>Error running the command &quot;LeerCapacidad&quot;.</translation>
    </message>
    <message>
        <source>Error al leer ATIP</source>
        <translation>Error reading the ATIP</translation>
    </message>
    <message>
        <source>Error al leer el Subcanal</source>
        <translation>Error reading the subchannel</translation>
    </message>
    <message>
        <source>Error al realizar modo sense de correccion de errores</source>
        <translation>Error running Mode Sense for error recovery</translation>
    </message>
    <message>
        <source>Error de lectura.</source>
        <translation>Read error.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Se ha producido un error al intentar acceder a la informacion del adaptador.</source>
        <translation>An error occurred while reading the adapter information.</translation>
    </message>
    <message>
        <source>Error al ejecutar el comando &quot;ServiceAbort&quot;</source>
        <translation>Error running the command &quot;ServiceAbort&quot;</translation>
    </message>
    <message>
        <source>Error al ejecutar el comando &quot;ResetDevice&quot;</source>
        <translation>Error running the command &quot;ResetDevice&quot;</translation>
    </message>
    <message>
        <source>Error al ejecutar el comando &quot;GetDiskInfo&quot;</source>
        <translation>Error running the command &quot;GetDiskInfo&quot;</translation>
    </message>
    <message>
        <source>Error al ejecutar el comando &quot;ReScanBus&quot;</source>
        <translation>Error running the command &quot;ReScanBus&quot;</translation>
    </message>
    <message>
        <source>Couldn´t Write Writing Parameters.</source>
        <translation>Couldn&apos;t write the writing parameters.</translation>
    </message>
    <message>
        <source>The drive did not answer in time.</source>
        <translation>The drive did not answer in time.</translation>
    </message>
    <message>
        <source>The drive is busy with an operation.</source>
        <translation>The drive is busy with an operation.</translation>
    </message>
    <message>
        <source>The drive is still writing.</source>
        <translation>The drive is still writing.</translation>
    </message>
    <message>
        <source>The speed could not be set.</source>
        <translation>The speed could not be set.</translation>
    </message>
    <message>
        <source>Sectors that could not be read:</source>
        <translation>Sectors that could not be read:</translation>
    </message>
</context>
<context>
    <name>TForm4</name>
    <message>
        <source>Grabar ISO</source>
        <translation>Burn ISO</translation>
    </message>
    <message>
        <source>Parametros</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>CD/DVD Drive</source>
        <translation>CD/DVD Drive</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Write Method</source>
        <translation>Method</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>00:00:00</source>
        <translation>00:00:00</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Burn</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Test write (nothing is recorded)</source>
        <translation>Test write (nothing is recorded)</translation>
    </message>
</context>
<context>
    <name>TForm5</name>
    <message>
        <source>Zarn Studio</source>
        <translation>Zarn Studio</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>New</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Add files</source>
        <translation>Add files</translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation>Add folder</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>New Folder</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Last modify date</source>
        <translation>Last modify date</translation>
    </message>
    <message>
        <source>Atribbs</source>
        <translation>Attributes</translation>
    </message>
</context>
<context>
    <name>TextConsts</name>
    <message>
        <source>%1, with problems</source>
        <translation>%1, with problems</translation>
    </message>
    <message>
        <source>%1 before it was stopped</source>
        <translation>%1 before it was stopped</translation>
    </message>
    <message>
        <source>No CD or DVD writer was found</source>
        <translation>No CD or DVD writer was found</translation>
    </message>
    <message>
        <source>Choose the image to burn: the File field is empty.</source>
        <translation>Choose the image to burn: the File field is empty.</translation>
    </message>
    <message>
        <source>End of image creation.</source>
        <translation>End of image creation.</translation>
    </message>
    <message>
        <source>Create Zarn</source>
        <translation>Create Zarn</translation>
    </message>
    <message>
        <source>Extract Zarn</source>
        <translation>Extract Zarn</translation>
    </message>
    <message>
        <source>Extract with Zarn</source>
        <translation>Extract with Zarn</translation>
    </message>
    <message>
        <source>Open with Zarn</source>
        <translation>Open with Zarn</translation>
    </message>
    <message>
        <source>No Disk or Disk Full.</source>
        <translation>The writer holds no blank disc: there is none, or the one in it is already written.</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>New Folder</translation>
    </message>
    <message>
        <source>Dir Name</source>
        <translation>Dir Name</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>End of extraction.</source>
        <translation>End of extraction.</translation>
    </message>
    <message>
        <source>Introduce the folder where to extract the files</source>
        <translation>Introduce the folder where to extract the files</translation>
    </message>
    <message>
        <source>Select the folder where to extract the files.</source>
        <translation>Select the folder where to extract the files.</translation>
    </message>
    <message>
        <source>The file was appended correctly.</source>
        <translation>The file was replaced inside the image.</translation>
    </message>
    <message>
        <source>The size of the files are different.</source>
        <translation>The size of the files are different.</translation>
    </message>
    <message>
        <source>ISO Size</source>
        <translation>ISO Size</translation>
    </message>
    <message>
        <source>The file does not correspond with an ZARN.</source>
        <translation>This file is not an Xbox disc image.</translation>
    </message>
    <message>
        <source>Development by</source>
        <translation>Development by</translation>
    </message>
    <message>
        <source>About Zarn</source>
        <translation>About Zarn</translation>
    </message>
    <message>
        <source>ASPI Managment:</source>
        <translation>Drive access:</translation>
    </message>
    <message>
        <source>Reading XBOX DVD FS:</source>
        <translation>Reading XBOX DVD FS:</translation>
    </message>
    <message>
        <source>Making XBOX DVD FS:</source>
        <translation>Making XBOX DVD FS:</translation>
    </message>
    <message>
        <source>The CD/DVD is not an XBOX CD/DVD.</source>
        <translation>The CD/DVD is not an XBOX CD/DVD.</translation>
    </message>
    <message>
        <source>ASPI drivers not found or the version is 4.7x
Please read the README.TXT on how to get them.</source>
        <translation>ASPI drivers not found or the version is 4.7x
Please read the README.TXT on how to get them.</translation>
    </message>
    <message>
        <source>Add ISO 9660 support to the image.</source>
        <translation>The ISO 9660 view was added to the image.</translation>
    </message>
    <message>
        <source>Generating files tree... </source>
        <translation>Generating files tree... </translation>
    </message>
    <message>
        <source>Adding file... </source>
        <translation>Adding file... </translation>
    </message>
    <message>
        <source>The process has been aborted.</source>
        <translation>The process has been aborted.</translation>
    </message>
    <message>
        <source>PVD Writed</source>
        <translation>Volume descriptor written</translation>
    </message>
    <message>
        <source>XDFS PVD Writed</source>
        <translation>XDFS volume descriptor written</translation>
    </message>
    <message>
        <source>Beginning image creation...</source>
        <translation>Beginning image creation...</translation>
    </message>
    <message>
        <source>The image ends inside the data of these files; they were extracted incomplete:</source>
        <translation>The image ends inside the data of these files; they were extracted incomplete:</translation>
    </message>
    <message>
        <source>These entries were not extracted, because their names cannot be used as file names:</source>
        <translation>These entries were not extracted, because their names cannot be used as file names:</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>XBE Open Error.</source>
        <translation>XBE Open Error.</translation>
    </message>
    <message>
        <source>Patched Ok.</source>
        <translation>Patched Ok.</translation>
    </message>
    <message>
        <source>Select the folder with files with which to generate the image Zarn</source>
        <translation>Choose the folder to make an image of</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>Extracting: %1 of %2 entries, %3 of %4 MiB</source>
        <translation>Extracting: %1 of %2 entries, %3 of %4 MiB</translation>
    </message>
    <message>
        <source>unknown option %1 (see zarn --help)</source>
        <translation>unknown option %1 (see zarn --help)</translation>
    </message>
    <message>
        <source>the option %1 needs a value (see zarn --help)</source>
        <translation>the option %1 needs a value (see zarn --help)</translation>
    </message>
    <message>
        <source>... and %1 more</source>
        <translation>... and %1 more</translation>
    </message>
    <message>
        <source>Zarn</source>
        <translation>Zarn</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>The image was not made because of %1: %2</source>
        <translation>The image was not made because of %1: %2</translation>
    </message>
    <message>
        <source>the name is empty</source>
        <translation>the name is empty</translation>
    </message>
    <message>
        <source>the names &quot;.&quot; and &quot;..&quot; cannot be used</source>
        <translation>the names &quot;.&quot; and &quot;..&quot; cannot be used</translation>
    </message>
    <message>
        <source>a name cannot hold &quot;\&quot;, &quot;/&quot; or &quot;:&quot;</source>
        <translation>a name cannot hold &quot;\&quot;, &quot;/&quot; or &quot;:&quot;</translation>
    </message>
    <message>
        <source>the name is longer than 255 bytes</source>
        <translation>the name is longer than 255 bytes</translation>
    </message>
    <message>
        <source>the name has a character that Windows-1252 cannot hold</source>
        <translation>the name has a character that Windows-1252 cannot hold</translation>
    </message>
    <message>
        <source>the file is 4 GiB or larger</source>
        <translation>the file is 4 GiB or larger</translation>
    </message>
    <message>
        <source>the folder holds more than one directory table can (262,143 bytes)</source>
        <translation>the folder holds more than one directory table can (262,143 bytes)</translation>
    </message>
    <message>
        <source>These were not added to the image:</source>
        <translation>These were not added to the image:</translation>
    </message>
    <message>
        <source>The image was not changed because of %1: %2</source>
        <translation>The image was not changed because of %1: %2</translation>
    </message>
    <message>
        <source>an ISO 9660 name must have 1 to 221 bytes and not read as &quot;.&quot; or &quot;..&quot;</source>
        <translation>an ISO 9660 name must have 1 to 221 bytes and not read as &quot;.&quot; or &quot;..&quot;</translation>
    </message>
    <message>
        <source>Please report this error to</source>
        <translation>Please report this error to</translation>
    </message>
    <message>
        <source>These files could not be read whole from the disc; they hold what was read:</source>
        <translation>These files could not be read whole from the disc; they hold what was read:</translation>
    </message>
    <message>
        <source>There is no CD/DVD drive to read from.</source>
        <translation>There is no CD/DVD drive to read from.</translation>
    </message>
    <message>
        <source>These drives could not be opened:</source>
        <translation>These drives could not be opened:</translation>
    </message>
    <message>
        <source>Only a file can be replaced; select a file row.</source>
        <translation>Only a file can be replaced; select a file row.</translation>
    </message>
    <message>
        <source>Files can be replaced only inside an image file, not on a disc.</source>
        <translation>Files can be replaced only inside an image file, not on a disc.</translation>
    </message>
    <message>
        <source>%1 is no drive address; write it as zarn --drives lists it, HA:TARGET:LUN</source>
        <translation>%1 is no drive address; write it as zarn --drives lists it, HA:TARGET:LUN</translation>
    </message>
    <message>
        <source>%1 was changed since it was opened. It is shown again as it is now, and nothing was extracted or replaced.</source>
        <translation>%1 was changed since it was opened. It is shown again as it is now, and nothing was extracted or replaced.</translation>
    </message>
    <message>
        <source>%1 was changed since it was opened and is no longer an Xbox image; nothing was extracted or replaced.</source>
        <translation>%1 was changed since it was opened and is no longer an Xbox image; nothing was extracted or replaced.</translation>
    </message>
    <message>
        <source>The drive %1 no longer holds the disc that is shown; nothing was extracted. Read the disc again with Read XDVD.</source>
        <translation>The drive %1 no longer holds the disc that is shown; nothing was extracted. Read the disc again with Read XDVD.</translation>
    </message>
    <message>
        <source>Two of the selected rows would write each of these paths, and the second would overwrite the first:</source>
        <translation>Two of the selected rows would write each of these paths, and the second would overwrite the first:</translation>
    </message>
    <message>
        <source>This machine cannot mount FUSE file systems (%1). Install the fuse3 package (sudo apt-get install fuse3) and check that /dev/fuse exists.</source>
        <translation>This machine cannot mount FUSE file systems (%1). Install the fuse3 package (sudo apt-get install fuse3) and check that /dev/fuse exists.</translation>
    </message>
    <message>
        <source>%1: %2; mount on an existing, empty folder</source>
        <translation>%1: %2; mount on an existing, empty folder</translation>
    </message>
    <message>
        <source>%1 is not a folder; mount on an empty folder</source>
        <translation>%1 is not a folder; mount on an empty folder</translation>
    </message>
    <message>
        <source>%1 is not empty; mount on an empty folder</source>
        <translation>%1 is not empty; mount on an empty folder</translation>
    </message>
    <message>
        <source>%1 could not be mounted on %2</source>
        <translation>%1 could not be mounted on %2</translation>
    </message>
    <message>
        <source>%1 could not be unmounted</source>
        <translation>%1 could not be unmounted</translation>
    </message>
    <message>
        <source>The drive %1 could not be opened: %2</source>
        <translation>The drive %1 could not be opened: %2</translation>
    </message>
    <message>
        <source>There is no CD/DVD drive at %1 (zarn --drives lists them).</source>
        <translation>There is no CD/DVD drive at %1 (zarn --drives lists them).</translation>
    </message>
    <message>
        <source>The image cannot be saved as %1, because that file is one of its own source files (%2). Save it under another name.</source>
        <translation>The image cannot be saved as %1, because that file is one of its own source files (%2). Save it under another name.</translation>
    </message>
    <message>
        <source>Saving %1 ... (close the window to stop)</source>
        <translation>Saving %1 ... (close the window to stop)</translation>
    </message>
    <message>
        <source>The image is still being saved. Stop saving it?</source>
        <translation>The image is still being saved. Stop saving it?</translation>
    </message>
    <message>
        <source>No image was written; a file of that name that was there before is unchanged.</source>
        <translation>No image was written; a file of that name that was there before is unchanged.</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; cannot be used: %2</source>
        <translation>The name &quot;%1&quot; cannot be used: %2</translation>
    </message>
    <message>
        <source>another entry of this folder has that name</source>
        <translation>another entry of this folder has that name</translation>
    </message>
    <message>
        <source>Select the folder to add</source>
        <translation>Select the folder to add</translation>
    </message>
    <message>
        <source>%1 has no name of its own to name the image after</source>
        <translation>%1 has no name of its own to name the image after</translation>
    </message>
    <message>
        <source>Browse, extract and build Xbox disc images</source>
        <translation>Browse, extract and build Xbox disc images</translation>
    </message>
    <message>
        <source>%1 is a copy of a whole disc: its sector 16 belongs to the file system of the disc&apos;s video partition, so no ISO 9660 view was added. Rewrite it as a compact image first.</source>
        <translation>%1 is a copy of a whole disc: its sector 16 belongs to the file system of the disc&apos;s video partition, so no ISO 9660 view was added. Rewrite it as a compact image first.</translation>
    </message>
    <message>
        <source>%1 is the image being rewritten; choose another file for the new image.</source>
        <translation>%1 is the image being rewritten; choose another file for the new image.</translation>
    </message>
    <message>
        <source>The image was not rewritten, because it ends inside these folders&apos; tables or files&apos; data:</source>
        <translation>The image was not rewritten, because it ends inside these folders&apos; tables or files&apos; data:</translation>
    </message>
    <message>
        <source>the name cannot be used as a file name</source>
        <translation>the name cannot be used as a file name</translation>
    </message>
    <message>
        <source>the folder already holds this name (letter case aside)</source>
        <translation>the folder already holds this name (letter case aside)</translation>
    </message>
    <message>
        <source>The image being rewritten ends inside the data of %1.</source>
        <translation>The image being rewritten ends inside the data of %1.</translation>
    </message>
    <message>
        <source>These entries were left out of the new image:</source>
        <translation>These entries were left out of the new image:</translation>
    </message>
    <message>
        <source>not a regular file or block device</source>
        <translation>not a regular file or block device</translation>
    </message>
    <message>
        <source>a symbolic link, which is not followed</source>
        <translation>a symbolic link, which is not followed</translation>
    </message>
    <message>
        <source>not a regular file (a FIFO, socket or device)</source>
        <translation>not a regular file (a FIFO, socket or device)</translation>
    </message>
    <message>
        <source>the image being read, which must not be overwritten</source>
        <translation>the image being read, which must not be overwritten</translation>
    </message>
    <message>
        <source>The entry&apos;s data does not lie inside the image&apos;s data area; nothing was written.</source>
        <translation>The entry&apos;s data does not lie inside the image&apos;s data area; nothing was written.</translation>
    </message>
    <message>
        <source>Extracted %1 files (%2) to %3</source>
        <translation>Extracted %1 files (%2) to %3</translation>
    </message>
    <message>
        <source>Extracted 1 file (%1) to %2</source>
        <translation>Extracted 1 file (%1) to %2</translation>
    </message>
    <message>
        <source>File list written to %1</source>
        <translation>File list written to %1</translation>
    </message>
    <message>
        <source>%1 is %2 bytes long, too short for an XBE (its header fields end at byte %3).</source>
        <translation>%1 is %2 bytes long, too short for an XBE (its header fields end at byte %3).</translation>
    </message>
    <message>
        <source>%1 in the image: %2 bytes
%3: %4 bytes</source>
        <translation>%1 in the image: %2 bytes
%3: %4 bytes</translation>
    </message>
    <message>
        <source>Choose the file that replaces %1</source>
        <translation>Choose the file that replaces %1</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>%1 was written: %2 bytes.</source>
        <translation>%1 was written: %2 bytes.</translation>
    </message>
    <message>
        <source>%1 (%2 times)</source>
        <translation>%1 (%2 times)</translation>
    </message>
    <message>
        <source>%1 replaced in %2</source>
        <translation>%1 replaced in %2</translation>
    </message>
    <message>
        <source>Patched %1</source>
        <translation>Patched %1</translation>
    </message>
    <message>
        <source>ISO 9660 view added to %1</source>
        <translation>ISO 9660 view added to %1</translation>
    </message>
    <message>
        <source>Image written to %1</source>
        <translation>Image written to %1</translation>
    </message>
    <message>
        <source>Extract them anyway?</source>
        <translation>Extract them anyway?</translation>
    </message>
    <message>
        <source>ISO 9660 holds at most 65,535 directories including the root</source>
        <translation>ISO 9660 holds at most 65,535 directories including the root</translation>
    </message>
    <message>
        <source>ISO 9660 readers would not give this name back as it is (it holds &quot;;&quot;, &quot;/&quot; or a line break, ends in &quot;.&quot;, or begins with &quot;\&quot; or a drive letter such as &quot;C:&quot;)</source>
        <translation>ISO 9660 readers would not give this name back as it is (it holds &quot;;&quot;, &quot;/&quot; or a line break, ends in &quot;.&quot;, or begins with &quot;\&quot; or a drive letter such as &quot;C:&quot;)</translation>
    </message>
    <message>
        <source>The image was not made: %1 would replace %2, a file of the folder read that is no XDFS image; choose another image name.</source>
        <translation>The image was not made: %1 would replace %2, a file of the folder read that is no XDFS image; choose another image name.</translation>
    </message>
    <message>
        <source>The image was not made: %1 and %2 differ only in letter case, and an image cannot hold both in one folder.</source>
        <translation>The image was not made: %1 and %2 differ only in letter case, and an image cannot hold both in one folder.</translation>
    </message>
    <message>
        <source>%1: no image file given</source>
        <translation>%1: no image file given</translation>
    </message>
    <message>
        <source>Writing the disc has finished.</source>
        <translation>Writing the disc has finished.</translation>
    </message>
    <message>
        <source>The image needs %1 blocks (%2 MiB), but the blank disc holds only %3 blocks (%4 MiB); nothing was written.</source>
        <translation>The image needs %1 blocks (%2 MiB), but the blank disc holds only %3 blocks (%4 MiB); nothing was written.</translation>
    </message>
    <message>
        <source>%1: the file ended before all of its sectors were read; it changed while the disc was written.</source>
        <translation>%1: the file ended before all of its sectors were read; it changed while the disc was written.</translation>
    </message>
    <message>
        <source>The disc differs from the image at block %1.</source>
        <translation>The disc differs from the image at block %1.</translation>
    </message>
    <message>
        <source>The disc could not be read back at block %1.</source>
        <translation>The disc could not be read back at block %1.</translation>
    </message>
    <message>
        <source>The disc was read back equal to the image.</source>
        <translation>The disc was read back equal to the image.</translation>
    </message>
    <message>
        <source>Writing: %1 of %2 MiB, %3</source>
        <translation>Writing: %1 of %2 MiB, %3</translation>
    </message>
    <message>
        <source>Verifying: %1 of %2 MiB</source>
        <translation>Verifying: %1 of %2 MiB</translation>
    </message>
    <message>
        <source>%1 is no speed; use one of %2</source>
        <translation>%1 is no speed; use one of %2</translation>
    </message>
    <message>
        <source>--burn needs the writer as --drive HA:TARGET:LUN (see zarn --drives)</source>
        <translation>--burn needs the writer as --drive HA:TARGET:LUN (see zarn --drives)</translation>
    </message>
    <message>
        <source>%1: %2. The device&apos;s permissions keep this user out: udev normally makes /dev/fuse readable and writable by everyone (mode 0666); ask the administrator to install udev or to allow this user on /dev/fuse.</source>
        <translation>%1: %2. The device&apos;s permissions keep this user out: udev normally makes /dev/fuse readable and writable by everyone (mode 0666); ask the administrator to install udev or to allow this user on /dev/fuse.</translation>
    </message>
    <message>
        <source>Removed a temporary file left by an earlier run: %1</source>
        <translation>Removed a temporary file left by an earlier run: %1</translation>
    </message>
    <message>
        <source>%1 changed its size while the image was made; %2 bytes of it were taken.</source>
        <translation>%1 changed its size while the image was made; %2 bytes of it were taken.</translation>
    </message>
    <message>
        <source>The contents of these folders could not be read whole; what could be read of them was extracted:</source>
        <translation>The contents of these folders could not be read whole; what could be read of them was extracted:</translation>
    </message>
    <message>
        <source>The contents of these folders could not be read whole; they are listed with what could be read of them:</source>
        <translation>The contents of these folders could not be read whole; they are listed with what could be read of them:</translation>
    </message>
    <message>
        <source>These were not written, because the destination refused them or holds something else under their names:</source>
        <translation>These were not written, because the destination refused them or holds something else under their names:</translation>
    </message>
    <message>
        <source>not an XBE (it does not begin with the XBEH signature); it was not changed</source>
        <translation>not an XBE (it does not begin with the XBEH signature); it was not changed</translation>
    </message>
    <message>
        <source>the XBE is already in the retail form; it was not changed</source>
        <translation>the XBE is already in the retail form; it was not changed</translation>
    </message>
    <message>
        <source>%1 already has an ISO 9660 view; it was not changed.</source>
        <translation>%1 already has an ISO 9660 view; it was not changed.</translation>
    </message>
    <message>
        <source>its mode is %1, which does not let this user write it, so it was not replaced</source>
        <translation>its mode is %1, which does not let this user write it, so it was not replaced</translation>
    </message>
    <message>
        <source>an earlier entry of the same folder has this name; that first one was extracted</source>
        <translation>an earlier entry of the same folder has this name; that first one was extracted</translation>
    </message>
    <message>
        <source>%1 is already a mount point (of a %2 file system); unmount it first or choose another folder</source>
        <translation>%1 is already a mount point (of a %2 file system); unmount it first or choose another folder</translation>
    </message>
    <message>
        <source>%1 is not mounted</source>
        <translation>%1 is not mounted</translation>
    </message>
    <message>
        <source>%1 holds a %2 file system, not a mount of Zarn; it was left mounted</source>
        <translation>%1 holds a %2 file system, not a mount of Zarn; it was left mounted</translation>
    </message>
    <message>
        <source>The contents of these folders could not be read whole; the mount shows what could be read of them:</source>
        <translation>The contents of these folders could not be read whole; the mount shows what could be read of them:</translation>
    </message>
    <message>
        <source>These entries are not shown, because an earlier entry of the same folder has their name:</source>
        <translation>These entries are not shown, because an earlier entry of the same folder has their name:</translation>
    </message>
    <message>
        <source>the name holds a character the console cannot use (* ? &lt; &gt; | or &quot;)</source>
        <translation>the name holds a character the console cannot use (* ? &lt; &gt; | or &quot;)</translation>
    </message>
    <message>
        <source>the name holds a control character</source>
        <translation>the name holds a control character</translation>
    </message>
    <message>
        <source>the name begins or ends with a space</source>
        <translation>the name begins or ends with a space</translation>
    </message>
    <message>
        <source>the name ends with a full stop</source>
        <translation>the name ends with a full stop</translation>
    </message>
    <message>
        <source>The image was not made, because the console cannot use these names; rename them and build it again:%1</source>
        <translation>The image was not made, because the console cannot use these names; rename them and build it again:%1</translation>
    </message>
    <message>
        <source>These names come from the image being rewritten and were kept, although the console cannot use them:%1</source>
        <translation>These names come from the image being rewritten and were kept, although the console cannot use them:%1</translation>
    </message>
    <message>
        <source>No image was written; %1 was left as it was.</source>
        <translation>No image was written; %1 was left as it was.</translation>
    </message>
    <message>
        <source>No image was written; %1 was not made.</source>
        <translation>No image was written; %1 was not made.</translation>
    </message>
    <message>
        <source>No space left on device: the new image is written beside the earlier one, which it replaces only once complete, so the disk needs room for both; the earlier image was left as it was</source>
        <translation>No space left on device: the new image is written beside the earlier one, which it replaces only once complete, so the disk needs room for both; the earlier image was left as it was</translation>
    </message>
    <message>
        <source>The image holds %1 bytes, more than a DVD+R DL holds (%2 bytes); it cannot be burnt to one disc.</source>
        <translation>The image holds %1 bytes, more than a DVD+R DL holds (%2 bytes); it cannot be burnt to one disc.</translation>
    </message>
    <message>
        <source>The image was not changed, because the ISO 9660 view cannot carry these entries:</source>
        <translation>The image was not changed, because the ISO 9660 view cannot carry these entries:</translation>
    </message>
    <message>
        <source>it lies in sectors 16 and 17 of the image, where the ISO 9660 view&apos;s descriptors must be written</source>
        <translation>it lies in sectors 16 and 17 of the image, where the ISO 9660 view&apos;s descriptors must be written</translation>
    </message>
    <message>
        <source>it lies past the end of the image file, which is cut short; the view, written after that end, would change what it reads</source>
        <translation>it lies past the end of the image file, which is cut short; the view, written after that end, would change what it reads</translation>
    </message>
    <message>
        <source>the XBE&apos;s entry point fits neither the development-kit nor the retail form; it was not changed</source>
        <translation>the XBE&apos;s entry point fits neither the development-kit nor the retail form; it was not changed</translation>
    </message>
    <message>
        <source>Usage: zarn [options]

Without an action, Zarn starts its main window.

Actions (the first one given is carried out):
  -e IMAGE         extract the whole image into the folder given with -f
  -x IMAGE         extract the image into a new folder named after the image,
                   placed in the folder part of the -f value
  -m IMAGE         build IMAGE from the folder given with -f
  -d PATH          build NAME.zarn in the current folder from the folder given
                   with -f, NAME being the last name of PATH
  --list IMAGE     list every entry: D or F, start sector, size and path,
                   separated by tabs
  --drives         list the CD/DVD drives as HA:TARGET:LUN VENDOR PRODUCT REVISION
  --extract-disc HA:TARGET:LUN
                   extract the Xbox disc in that drive into the folder given with -f
  --file-list IMAGE OUT.txt
                   write the list of every entry with its first sector
  --patch-xbe FILE.xbe
                   re-encode an XBE from the development-kit form to the retail form
  --add-iso9660 IMAGE
                   add an ISO 9660 view to the image in place, so that
                   ordinary computers can read it
  --burn IMAGE --drive HA:TARGET:LUN [--speed SPEED] [--verify]
                   write IMAGE onto the blank CD-R or CD-RW in that writer;
                   SPEED is MAX (the default), 40x, 32x, 24x, 16x, 12x, 10x,
                   8x, 4x, 2x or 1x; --verify reads the disc back and
                   compares it with IMAGE
  --mount IMAGE FOLDER
                   show the image&apos;s tree as a read-only folder at the empty
                   FOLDER; the command returns once it is mounted
  --mount-disc HA:TARGET:LUN FOLDER
                   the same for the Xbox disc in that drive
  --unmount FOLDER end such a mount (as fusermount3 -u FOLDER does)
  --extract-beside IMAGE
                   extract the image into a new folder named after it, beside it
                   (what -x IMAGE -f IMAGE does)
  --make-beside FOLDER
                   build FOLDER.zarn beside FOLDER from the folder
  --rewrite IN OUT write a new compact image OUT of the image IN (a compact
                   image, a full-disc dump or another tool&apos;s image), in the
                   form OUT&apos;s name asks for (as --convert)
  --convert IN OUT write the image IN, block for block, in the form OUT&apos;s
                   name asks for: .cso CSO, .cci CCI, else one plain file
  --info IMAGE     show the title, title ID, regions, version, disc and media
                   of the image&apos;s default.xbe, and its form and sizes
  --checksum IMAGE show the CRC32, MD5 and SHA-1 of the image
  --compare A B    tell whether two images hold the same folders and files
                   with the same bytes, and name the first differences
  --help           show this help
  --version        show the version

Options:
  -f FOLDER        the folder of the action (the last one given counts)
  -n               show no messages (errors still go to standard error)
  -o IMAGE         open IMAGE in the main window
  --split          with --convert, --rewrite and -m: write the image in parts
                   under 4 GiB each
  --json           with --info: print JSON
  --files          with --checksum: also the MD5 of every file
  --foreground     with --mount and --mount-disc: serve the folder in the
                   foreground until it is unmounted or Ctrl+C, and report
                   read errors on standard error

Single-letter options are recognised by their first two characters and never
as the last argument. The exit status is 0 when the action succeeded.
</source>
        <translation>Usage: zarn [options]

Without an action, Zarn starts its main window.

Actions (the first one given is carried out):
  -e IMAGE         extract the whole image into the folder given with -f
  -x IMAGE         extract the image into a new folder named after the image,
                   placed in the folder part of the -f value
  -m IMAGE         build IMAGE from the folder given with -f
  -d PATH          build NAME.zarn in the current folder from the folder given
                   with -f, NAME being the last name of PATH
  --list IMAGE     list every entry: D or F, start sector, size and path,
                   separated by tabs
  --drives         list the CD/DVD drives as HA:TARGET:LUN VENDOR PRODUCT REVISION
  --extract-disc HA:TARGET:LUN
                   extract the Xbox disc in that drive into the folder given with -f
  --file-list IMAGE OUT.txt
                   write the list of every entry with its first sector
  --patch-xbe FILE.xbe
                   re-encode an XBE from the development-kit form to the retail form
  --add-iso9660 IMAGE
                   add an ISO 9660 view to the image in place, so that
                   ordinary computers can read it
  --burn IMAGE --drive HA:TARGET:LUN [--speed SPEED] [--verify]
                   write IMAGE onto the blank CD-R or CD-RW in that writer;
                   SPEED is MAX (the default), 40x, 32x, 24x, 16x, 12x, 10x,
                   8x, 4x, 2x or 1x; --verify reads the disc back and
                   compares it with IMAGE
  --mount IMAGE FOLDER
                   show the image&apos;s tree as a read-only folder at the empty
                   FOLDER; the command returns once it is mounted
  --mount-disc HA:TARGET:LUN FOLDER
                   the same for the Xbox disc in that drive
  --unmount FOLDER end such a mount (as fusermount3 -u FOLDER does)
  --extract-beside IMAGE
                   extract the image into a new folder named after it, beside it
                   (what -x IMAGE -f IMAGE does)
  --make-beside FOLDER
                   build FOLDER.zarn beside FOLDER from the folder
  --rewrite IN OUT write a new compact image OUT of the image IN (a compact
                   image, a full-disc dump or another tool&apos;s image), in the
                   form OUT&apos;s name asks for (as --convert)
  --convert IN OUT write the image IN, block for block, in the form OUT&apos;s
                   name asks for: .cso CSO, .cci CCI, else one plain file
  --info IMAGE     show the title, title ID, regions, version, disc and media
                   of the image&apos;s default.xbe, and its form and sizes
  --checksum IMAGE show the CRC32, MD5 and SHA-1 of the image
  --compare A B    tell whether two images hold the same folders and files
                   with the same bytes, and name the first differences
  --help           show this help
  --version        show the version

Options:
  -f FOLDER        the folder of the action (the last one given counts)
  -n               show no messages (errors still go to standard error)
  -o IMAGE         open IMAGE in the main window
  --split          with --convert, --rewrite and -m: write the image in parts
                   under 4 GiB each
  --json           with --info: print JSON
  --files          with --checksum: also the MD5 of every file
  --foreground     with --mount and --mount-disc: serve the folder in the
                   foreground until it is unmounted or Ctrl+C, and report
                   read errors on standard error

Single-letter options are recognised by their first two characters and never
as the last argument. The exit status is 0 when the action succeeded.
</translation>
    </message>
    <message>
        <source>this part of the image is missing</source>
        <translation>this part of the image is missing</translation>
    </message>
    <message>
        <source>this part does not belong with the image&apos;s other parts</source>
        <translation>this part does not belong with the image&apos;s other parts</translation>
    </message>
    <message>
        <source>the image&apos;s header is damaged</source>
        <translation>the image&apos;s header is damaged</translation>
    </message>
    <message>
        <source>the image&apos;s index is damaged at block %1</source>
        <translation>the image&apos;s index is damaged at block %1</translation>
    </message>
    <message>
        <source>%1 is a compressed image (CSO or CCI): files can be replaced only in a plain or split image. Convert it first (zarn --convert).</source>
        <translation>%1 is a compressed image (CSO or CCI): files can be replaced only in a plain or split image. Convert it first (zarn --convert).</translation>
    </message>
    <message>
        <source>%1 is a split or compressed image: an ISO 9660 view can be added only to an image kept in one plain file. Convert it first (zarn --convert).</source>
        <translation>%1 is a split or compressed image: an ISO 9660 view can be added only to an image kept in one plain file. Convert it first (zarn --convert).</translation>
    </message>
    <message>
        <source>Converting: %1 of %2 MiB</source>
        <translation>Converting: %1 of %2 MiB</translation>
    </message>
    <message>
        <source>Written: %1</source>
        <translation>Written: %1</translation>
    </message>
    <message>
        <source>The conversion was stopped; %1 is as it was.</source>
        <translation>The conversion was stopped; %1 is as it was.</translation>
    </message>
    <message>
        <source>%1 would replace a file of the image %2 being converted; choose another name.</source>
        <translation>%1 would replace a file of the image %2 being converted; choose another name.</translation>
    </message>
    <message>
        <source>%1 is not a whole number of 2,048-byte sectors, which a compressed image must hold; nothing was written.</source>
        <translation>%1 is not a whole number of 2,048-byte sectors, which a compressed image must hold; nothing was written.</translation>
    </message>
    <message>
        <source>Reading: %1 of %2 MiB</source>
        <translation>Reading: %1 of %2 MiB</translation>
    </message>
    <message>
        <source>Some files could not be read whole; their checksums cover only what was read.</source>
        <translation>Some files could not be read whole; their checksums cover only what was read.</translation>
    </message>
    <message>
        <source>The images hold the same folders and files with the same bytes.</source>
        <translation>The images hold the same folders and files with the same bytes.</translation>
    </message>
    <message>
        <source>The images differ:</source>
        <translation>The images differ:</translation>
    </message>
    <message>
        <source>only in %1: %2</source>
        <translation>only in %1: %2</translation>
    </message>
    <message>
        <source>a folder in one image and a file in the other: %1</source>
        <translation>a folder in one image and a file in the other: %1</translation>
    </message>
    <message>
        <source>sizes differ: %1</source>
        <translation>sizes differ: %1</translation>
    </message>
    <message>
        <source>contents differ: %1</source>
        <translation>contents differ: %1</translation>
    </message>
    <message>
        <source>Title: %1</source>
        <translation>Title: %1</translation>
    </message>
    <message>
        <source>Title ID: %1 (%2)</source>
        <translation>Title ID: %1 (%2)</translation>
    </message>
    <message>
        <source>Regions: %1</source>
        <translation>Regions: %1</translation>
    </message>
    <message>
        <source>Version: %1</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>Disc: %1</source>
        <translation>Disc: %1</translation>
    </message>
    <message>
        <source>Allowed media: %1</source>
        <translation>Allowed media: %1</translation>
    </message>
    <message>
        <source>Form: %1</source>
        <translation>Form: %1</translation>
    </message>
    <message>
        <source>Size: %1 bytes, stored in %2 bytes; files: %3 bytes</source>
        <translation>Size: %1 bytes, stored in %2 bytes; files: %3 bytes</translation>
    </message>
    <message>
        <source>The image holds no default.xbe at its root.</source>
        <translation>The image holds no default.xbe at its root.</translation>
    </message>
    <message>
        <source>The image&apos;s default.xbe is damaged or is no XBE.</source>
        <translation>The image&apos;s default.xbe is damaged or is no XBE.</translation>
    </message>
    <message>
        <source>compact</source>
        <translation>compact</translation>
    </message>
    <message>
        <source>full-disc dump</source>
        <translation>full-disc dump</translation>
    </message>
    <message>
        <source>split</source>
        <translation>split</translation>
    </message>
    <message>
        <source>North America</source>
        <translation>North America</translation>
    </message>
    <message>
        <source>Japan</source>
        <translation>Japan</translation>
    </message>
    <message>
        <source>Rest of the world</source>
        <translation>Rest of the world</translation>
    </message>
    <message>
        <source>Manufacturing</source>
        <translation>Manufacturing</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>Convert the image</source>
        <translation>Convert the image</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>ISO XBOX in parts under 4 GiB</source>
        <translation>ISO XBOX in parts under 4 GiB</translation>
    </message>
    <message>
        <source>CCI in files under 4 GiB</source>
        <translation>CCI in files under 4 GiB</translation>
    </message>
    <message>
        <source>block %1 of the image is damaged: it does not decompress to 2,048 bytes</source>
        <translation>block %1 of the image is damaged: it does not decompress to 2,048 bytes</translation>
    </message>
    <message>
        <source>The size of the image is not equal to the size of the sectors</source>
        <translation>The image&apos;s size is not a whole number of 2,048-byte sectors; nothing was written.</translation>
    </message>
    <message>
        <source>The disc in the writer is a %1, which this program does not write (it writes CD-R, CD-RW, DVD-R, DVD-RW, DVD+R, DVD+R DL and DVD+RW); nothing was written.</source>
        <translation>The disc in the writer is a %1, which this program does not write (it writes CD-R, CD-RW, DVD-R, DVD-RW, DVD+R, DVD+R DL and DVD+RW); nothing was written.</translation>
    </message>
    <message>
        <source>The drive did not become ready within %1 minutes.</source>
        <translation>The drive did not become ready within %1 minutes.</translation>
    </message>
    <message>
        <source>The drive %1 cannot be used: %2. Nothing was written.</source>
        <translation>The drive %1 cannot be used: %2. Nothing was written.</translation>
    </message>
    <message>
        <source>There is no drive at %1 (see zarn --drives). Nothing was written.</source>
        <translation>There is no drive at %1 (see zarn --drives). Nothing was written.</translation>
    </message>
    <message>
        <source>The drive %1 is in use by another program (%2). Nothing was written.</source>
        <translation>The drive %1 is in use by another program (%2). Nothing was written.</translation>
    </message>
    <message>
        <source>The drive %1 cannot write discs. Nothing was written.</source>
        <translation>The drive %1 cannot write discs. Nothing was written.</translation>
    </message>
    <message>
        <source>There is no disc in the writer. Nothing was written.</source>
        <translation>There is no disc in the writer. Nothing was written.</translation>
    </message>
    <message>
        <source>The drive %1 is not ready. Nothing was written.</source>
        <translation>The drive %1 is not ready. Nothing was written.</translation>
    </message>
    <message>
        <source>The drive %1 did not say what disc it holds. Nothing was written.</source>
        <translation>The drive %1 did not say what disc it holds. Nothing was written.</translation>
    </message>
    <message>
        <source>A test write can be made on CD-R, CD-RW, DVD-R and DVD-RW discs only; the disc in the writer is a %1. Nothing was written.</source>
        <translation>A test write can be made on CD-R, CD-RW, DVD-R and DVD-RW discs only; the disc in the writer is a %1. Nothing was written.</translation>
    </message>
    <message>
        <source>%1 is empty: there is nothing to write.</source>
        <translation>%1 is empty: there is nothing to write.</translation>
    </message>
    <message>
        <source>The drive does not offer %1 for this disc, nor any slower speed; it offers %2. Nothing was written.</source>
        <translation>The drive does not offer %1 for this disc, nor any slower speed; it offers %2. Nothing was written.</translation>
    </message>
    <message>
        <source>Writing at %1x (%2 kB/s).</source>
        <translation>Writing at %1x (%2 kB/s).</translation>
    </message>
    <message>
        <source>The image has %1 blocks; a CD track needs at least %2, so it is padded with zeros.</source>
        <translation>The image has %1 blocks; a CD track needs at least %2, so it is padded with zeros.</translation>
    </message>
    <message>
        <source>The drive refused to reserve a track of %1 blocks. Nothing was written.</source>
        <translation>The drive refused to reserve a track of %1 blocks. Nothing was written.</translation>
    </message>
    <message>
        <source>The layer break is set at block %1.</source>
        <translation>The layer break is set at block %1.</translation>
    </message>
    <message>
        <source>The drive refused the layer break at block %1. Nothing was written.</source>
        <translation>The drive refused the layer break at block %1. Nothing was written.</translation>
    </message>
    <message>
        <source>The DVD+RW could not be formatted. Nothing was written.</source>
        <translation>The DVD+RW could not be formatted. Nothing was written.</translation>
    </message>
    <message>
        <source>The burn failed at block %1 of %2.</source>
        <translation>The burn failed at block %1 of %2.</translation>
    </message>
    <message>
        <source>The disc was left open: it cannot be read. A CD-R, DVD-R or DVD+R is lost; a rewritable disc can be blanked and written again.</source>
        <translation>The disc was left open: it cannot be read. A CD-R, DVD-R or DVD+R is lost; a rewritable disc can be blanked and written again.</translation>
    </message>
    <message>
        <source>The drive could not write its cache onto the disc; the disc was left open.</source>
        <translation>The drive could not write its cache onto the disc; the disc was left open.</translation>
    </message>
    <message>
        <source>The drive could not close the disc; it was left open.</source>
        <translation>The drive could not close the disc; it was left open.</translation>
    </message>
    <message>
        <source>The disc holds the image&apos;s first %1 blocks; the rest of it is as it was. Write the image again to use it.</source>
        <translation>The disc holds the image&apos;s first %1 blocks; the rest of it is as it was. Write the image again to use it.</translation>
    </message>
    <message>
        <source>The burn was stopped at block %1 of %2.</source>
        <translation>The burn was stopped at block %1 of %2.</translation>
    </message>
    <message>
        <source>The disc was closed and can be read, but it holds only the image&apos;s first %1 blocks.</source>
        <translation>The disc was closed and can be read, but it holds only the image&apos;s first %1 blocks.</translation>
    </message>
    <message>
        <source>The track of %1 blocks reserved on this disc holds %2 so far. Unless the rest is written, the disc is lost. Write the rest with zeros? (Stop again to abandon it.)</source>
        <translation>The track of %1 blocks reserved on this disc holds %2 so far. Unless the rest is written, the disc is lost. Write the rest with zeros? (Stop again to abandon it.)</translation>
    </message>
    <message>
        <source>The reserved track was not written in full: the disc is lost.</source>
        <translation>The reserved track was not written in full: the disc is lost.</translation>
    </message>
    <message>
        <source>The test write went through; nothing was recorded on the disc.</source>
        <translation>The test write went through; nothing was recorded on the disc.</translation>
    </message>
    <message>
        <source>The disc in the writer is not blank: it holds data or was closed. Nothing was written.</source>
        <translation>The disc in the writer is not blank: it holds data or was closed. Nothing was written.</translation>
    </message>
    <message>
        <source>The burn was stopped before anything was written; the disc is as it was.</source>
        <translation>The burn was stopped before anything was written; the disc is as it was.</translation>
    </message>
    <message>
        <source>The image&apos;s disc format needs its layer break at block %1, but the first layer of this disc holds only %2 blocks. Nothing was written.</source>
        <translation>The image&apos;s disc format needs its layer break at block %1, but the first layer of this disc holds only %2 blocks. Nothing was written.</translation>
    </message>
    <message>
        <source>The disc is still being written. Stop writing it?</source>
        <translation>The disc is still being written. Stop writing it?</translation>
    </message>
    <message>
        <source>%1 could not be read further; the burn ends here.</source>
        <translation>%1 could not be read further; the burn ends here.</translation>
    </message>
    <message>
        <source>%1 is a split or compressed image in %2 files: the plain image it holds, %3 blocks, is written.</source>
        <translation>%1 is a split or compressed image in %2 files: the plain image it holds, %3 blocks, is written.</translation>
    </message>
    <message>
        <source>File list</source>
        <translation>File list</translation>
    </message>
    <message>
        <source>Save the file list of %1</source>
        <translation>Save the file list of %1</translation>
    </message>
    <message>
        <source>Choose the XBE to re-encode for retail consoles</source>
        <translation>Choose the XBE to re-encode for retail consoles</translation>
    </message>
    <message>
        <source>Choose the image to add the ISO 9660 view to</source>
        <translation>Choose the image to add the ISO 9660 view to</translation>
    </message>
    <message>
        <source>Save the image of %1 as</source>
        <translation>Save the image of %1 as</translation>
    </message>
    <message>
        <source>Save the compact image of %1 as</source>
        <translation>Save the compact image of %1 as</translation>
    </message>
    <message>
        <source>Open an Xbox image</source>
        <translation>Open an Xbox image</translation>
    </message>
    <message>
        <source>No program of the desktop opens %1. It was extracted to:
%2</source>
        <translation>No program of the desktop opens %1. It was extracted to:
%2</translation>
    </message>
    <message>
        <source>Open With...</source>
        <translation>Open With...</translation>
    </message>
    <message>
        <source>No web browser could be started. The site&apos;s address is:
%1</source>
        <translation>No web browser could be started. The site&apos;s address is:
%1</translation>
    </message>
    <message>
        <source>Zarn was added to the desktop of this user.

Zarn now opens these files: %1
File managers offer: %2

To undo it, delete these files and run update-desktop-database and update-mime-database:
%3</source>
        <translation>Zarn was added to the desktop of this user.

Zarn now opens these files: %1
File managers offer: %2

To undo it, delete these files and run update-desktop-database and update-mime-database:
%3</translation>
    </message>
    <message>
        <source>These files were changed after they were extracted to be viewed, so they were kept:</source>
        <translation>These files were changed after they were extracted to be viewed, so they were kept:</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Open &amp;Recent</translation>
    </message>
    <message>
        <source>&amp;Clear List</source>
        <translation>&amp;Clear List</translation>
    </message>
    <message>
        <source>Filter by name (Ctrl+F)</source>
        <translation>Filter by name (Ctrl+F)</translation>
    </message>
    <message>
        <source>Sizes in KB, MB and GB</source>
        <translation>Sizes in KB, MB and GB</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>&amp;Filter</source>
        <translation>&amp;Filter</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Zarn images (.zarn)</source>
        <translation>Zarn images (.zarn)</translation>
    </message>
    <message>
        <source>disc images (.iso), where no other program opens them</source>
        <translation>disc images (.iso), where no other program opens them</translation>
    </message>
    <message>
        <source>Remove &quot;%1&quot; from the image being composed? The file on the disk stays.</source>
        <translation>Remove &quot;%1&quot; from the image being composed? The file on the disk stays.</translation>
    </message>
    <message>
        <source>Remove these %1 entries from the image being composed? The files on the disk stay.</source>
        <translation>Remove these %1 entries from the image being composed? The files on the disk stay.</translation>
    </message>
    <message>
        <source>The image being composed has not been saved. Close the studio and lose it?</source>
        <translation>The image being composed has not been saved. Close the studio and lose it?</translation>
    </message>
    <message>
        <source>%1 files, %2</source>
        <translation>%1 files, %2</translation>
    </message>
    <message>
        <source>fits a CD (700 MB)</source>
        <translation>fits a CD (700 MB)</translation>
    </message>
    <message>
        <source>fits a DVD (4.7 GB)</source>
        <translation>fits a DVD (4.7 GB)</translation>
    </message>
    <message>
        <source>fits a dual-layer DVD (8.5 GB)</source>
        <translation>fits a dual-layer DVD (8.5 GB)</translation>
    </message>
    <message>
        <source>larger than a dual-layer DVD (8.5 GB)</source>
        <translation>larger than a dual-layer DVD (8.5 GB)</translation>
    </message>
    <message>
        <source>Read error in %1.</source>
        <translation>Read error in %1.</translation>
    </message>
    <message>
        <source>The extraction is still running. Stop it?</source>
        <translation>The extraction is still running. Stop it?</translation>
    </message>
    <message>
        <source>The windows could not be loaded from %1: %2</source>
        <translation>The windows could not be loaded from %1: %2</translation>
    </message>
    <message>
        <source>Writing the image to the disk before it replaces the earlier one...</source>
        <translation>Writing the image to the disk before it replaces the earlier one...</translation>
    </message>
</context>
<context>
    <name>TfrmLanguage</name>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
</context>
<context>
    <name>TfrmProgress</name>
    <message>
        <source>Make Zarn</source>
        <translation>Make Zarn</translation>
    </message>
    <message>
        <source>Zarn Image</source>
        <translation>Zarn Image</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Total Time:</source>
        <translation>Total Time:</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Tfrm_Main</name>
    <message>
        <source>Zarn - Vorm Edition</source>
        <translation>Zarn - Vorm Edition</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>Open and drive</source>
        <translation>Open and drive</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Commands</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Read ZARN</source>
        <translation>Read ZARN</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Exit</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>Read XDVD</source>
        <translation>Read XDVD</translation>
    </message>
    <message>
        <source>File Extract</source>
        <translation>File Extract</translation>
    </message>
    <message>
        <source>Extract All</source>
        <translation>Extract All</translation>
    </message>
    <message>
        <source>File Sustitute</source>
        <translation>File Sustitute</translation>
    </message>
    <message>
        <source>Create Zarn Image</source>
        <translation>Create Zarn Image</translation>
    </message>
    <message>
        <source>FileList</source>
        <translation>FileList</translation>
    </message>
    <message>
        <source>Extract file/Folder</source>
        <translation>Extract file/Folder</translation>
    </message>
    <message>
        <source>Extract file and view</source>
        <translation>Extract file and view</translation>
    </message>
    <message>
        <source>Replace file</source>
        <translation>Replace file</translation>
    </message>
    <message>
        <source>Extract folder</source>
        <translation>Extract folder</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Sector</source>
        <translation>Sector</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Atribbs</source>
        <translation>Attributes</translation>
    </message>
    <message>
        <source>Nodo Derecho</source>
        <translation>Right Node</translation>
    </message>
    <message>
        <source>&amp;Patches</source>
        <translation>&amp;Patches</translation>
    </message>
    <message>
        <source>&amp;XBE: DevKit -&gt; Retail</source>
        <translation>&amp;XBE: DevKit -&gt; Retail</translation>
    </message>
    <message>
        <source>&amp;Make ISO File</source>
        <translation>&amp;Make ISO File</translation>
    </message>
    <message>
        <source>&amp;Add ISO 9660 Support</source>
        <translation>&amp;Add ISO 9660 Support</translation>
    </message>
    <message>
        <source>Extract &amp;Selected</source>
        <translation>Extract &amp;Selected</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>Extract &amp;All</source>
        <translation>Extract &amp;All</translation>
    </message>
    <message>
        <source>Ctrl+Shift+E</source>
        <translation>Ctrl+Shift+E</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>&amp;Zarn Studio</source>
        <translation>&amp;Zarn Studio</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Shell &amp;Extensions</source>
        <translation>Shell &amp;Extensions</translation>
    </message>
    <message>
        <source>&amp;Site</source>
        <translation>&amp;Site</translation>
    </message>
    <message>
        <source>&amp;About Zarn</source>
        <translation>&amp;About Zarn</translation>
    </message>
    <message>
        <source>&amp;Rewrite as Compact Image...</source>
        <translation>&amp;Rewrite as Compact Image...</translation>
    </message>
    <message>
        <source>Save ISO</source>
        <translation>Burn ISO...</translation>
    </message>
    <message>
        <source>&amp;Save ISO</source>
        <translation>&amp;Burn ISO...</translation>
    </message>
    <message>
        <source>Con&amp;vert...</source>
        <translation>Con&amp;vert...</translation>
    </message>
    <message>
        <source>&amp;Properties...</source>
        <translation>&amp;Properties...</translation>
    </message>
</context>
</TS>
