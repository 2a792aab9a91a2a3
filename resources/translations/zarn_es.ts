<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>Drive</name>
    <message>
        <source>No hay informacion adicional</source>
        <translation>No hay información adicional</translation>
    </message>
    <message>
        <source>No hay señal de Indice/Sector</source>
        <translation>No hay señal de índice/sector</translation>
    </message>
    <message>
        <source>Busqueda no completada</source>
        <translation>Búsqueda no completada</translation>
    </message>
    <message>
        <source>Fallo de escritura en el periferico</source>
        <translation>Fallo de escritura en el periférico</translation>
    </message>
    <message>
        <source>Unidad no preparada, causa no reportada</source>
        <translation>Unidad no preparada, causa no indicada</translation>
    </message>
    <message>
        <source>Unidad no responde a la seleccion</source>
        <translation>La unidad no responde a la selección</translation>
    </message>
    <message>
        <source>Referencia de posicion no encontrada</source>
        <translation>No se ha encontrado la posición de referencia</translation>
    </message>
    <message>
        <source>Multiples dispositivos seleccionados</source>
        <translation>Varios dispositivos seleccionados</translation>
    </message>
    <message>
        <source>Comunicacion con la unidad fallida</source>
        <translation>Fallo de comunicación con la unidad</translation>
    </message>
    <message>
        <source>Error al seguir la pista</source>
        <translation>Error al seguir la pista</translation>
    </message>
    <message>
        <source>Desbordamiento en el buffer del Log de errores</source>
        <translation>Desbordamiento del registro de errores</translation>
    </message>
    <message>
        <source>Cuidado</source>
        <translation>Advertencia</translation>
    </message>
    <message>
        <source>Error de escritura</source>
        <translation>Error de escritura</translation>
    </message>
    <message>
        <source>Error detectado por un tercer un iniciador del dispositivo</source>
        <translation>Error detectado por un iniciador externo del dispositivo</translation>
    </message>
    <message>
        <source>Error CRC o EDC</source>
        <translation>Error de CRC o EDC</translation>
    </message>
    <message>
        <source>Irrecuperable error de lectura</source>
        <translation>Error de lectura irrecuperable</translation>
    </message>
    <message>
        <source>Marca de direccion no encontrada en el campo ID</source>
        <translation>No se ha encontrado la marca de dirección del campo ID</translation>
    </message>
    <message>
        <source>Marca de direccion no encontrada en el campo Datos</source>
        <translation>No se ha encontrado la marca de dirección del campo de datos</translation>
    </message>
    <message>
        <source>Entidad de escritura no encontrada</source>
        <translation>No se ha encontrado la entidad grabada</translation>
    </message>
    <message>
        <source>Error de posicionamiento</source>
        <translation>Error de posicionamiento</translation>
    </message>
    <message>
        <source>Error en marca de sincronizacion de datos</source>
        <translation>Error en la marca de sincronización de datos</translation>
    </message>
    <message>
        <source>Datos recuperados sin aplicar correccion de errores</source>
        <translation>Datos recuperados sin aplicar corrección de errores</translation>
    </message>
    <message>
        <source>Datos recuperados aplicando correccion de errores</source>
        <translation>Datos recuperados aplicando corrección de errores</translation>
    </message>
    <message>
        <source>Error en lista de defectos</source>
        <translation>Error en la lista de defectos</translation>
    </message>
    <message>
        <source>Error en tamaño de la lista de parametros</source>
        <translation>Error en el tamaño de la lista de parámetros</translation>
    </message>
    <message>
        <source>Error en transferencia sincronizada de datos</source>
        <translation>Error en la transferencia síncrona de datos</translation>
    </message>
    <message>
        <source>Lista de defectos no encontrada</source>
        <translation>No se ha encontrado la lista de defectos</translation>
    </message>
    <message>
        <source>Datos no coinciden al verificar los datos</source>
        <translation>Los datos no coinciden al verificarlos</translation>
    </message>
    <message>
        <source>ID recuperado con correccion de errores</source>
        <translation>ID recuperado con corrección de errores</translation>
    </message>
    <message>
        <source>Transferido parcialmente la lista de defectos</source>
        <translation>La lista de defectos se ha transferido parcialmente</translation>
    </message>
    <message>
        <source>Codigo de operacion de comando no valido</source>
        <translation>Código de operación del comando no válido</translation>
    </message>
    <message>
        <source>LBA fuera de rango</source>
        <translation>LBA fuera de rango</translation>
    </message>
    <message>
        <source>Funcion ilegal (usar 20 00, 24 00, o 26 00)</source>
        <translation>Función no permitida (use 20 00, 24 00 o 26 00)</translation>
    </message>
    <message>
        <source>Campo ilegal en CDB</source>
        <translation>Campo no válido en el CDB</translation>
    </message>
    <message>
        <source>Unidad no soportada</source>
        <translation>Unidad no admitida</translation>
    </message>
    <message>
        <source>Campo no valido en la lista de parametros</source>
        <translation>Campo no válido en la lista de parámetros</translation>
    </message>
    <message>
        <source>Protegido contra escritura</source>
        <translation>Protegido contra escritura</translation>
    </message>
    <message>
        <source>No esta preparado para hacer el cambio, el medio puede ser cambiado</source>
        <translation>Cambio a estado preparado, puede que se haya cambiado el medio</translation>
    </message>
    <message>
        <source>Ha ocurrido encendido, reinicio, o reinicio de bus</source>
        <translation>Se ha producido un encendido, un reinicio o un reinicio del bus</translation>
    </message>
    <message>
        <source>Parametros cambiados</source>
        <translation>Parámetros cambiados</translation>
    </message>
    <message>
        <source>La copia no se puede ejecutar desde que la unidad no se desconecto</source>
        <translation>No se puede realizar la copia porque el host no puede desconectarse</translation>
    </message>
    <message>
        <source>Error en la secuencia de comandos</source>
        <translation>Error en la secuencia de comandos</translation>
    </message>
    <message>
        <source>Error al sobreescribir una posicion</source>
        <translation>Error al sobrescribir una posición</translation>
    </message>
    <message>
        <source>Tiempo insuficiente para realizar la operacion</source>
        <translation>Tiempo insuficiente para realizar la operación</translation>
    </message>
    <message>
        <source>Comandos eliminados por otro iniciador</source>
        <translation>Comandos eliminados por otro iniciador</translation>
    </message>
    <message>
        <source>Medio instalado incompatible</source>
        <translation>El medio introducido es incompatible</translation>
    </message>
    <message>
        <source>Formato del medio corrupto</source>
        <translation>El formato del medio está dañado</translation>
    </message>
    <message>
        <source>No hay disponible un sustituto de defectos</source>
        <translation>No queda espacio de reserva para defectos</translation>
    </message>
    <message>
        <source>Duracion de la cinta incorrecta</source>
        <translation>Longitud de cinta incorrecta</translation>
    </message>
    <message>
        <source>Error al cerrar</source>
        <translation>Fallo del alojamiento</translation>
    </message>
    <message>
        <source>Error en servicios de cierre</source>
        <translation>Fallo de los servicios del alojamiento</translation>
    </message>
    <message>
        <source>La cinta, la tinta o el toner esta defectuoso</source>
        <translation>La cinta, la tinta o el tóner está defectuoso</translation>
    </message>
    <message>
        <source>Parametros redondeados</source>
        <translation>Parámetros redondeados</translation>
    </message>
    <message>
        <source>Notificacion del evento de estado</source>
        <translation>Notificación de evento de estado</translation>
    </message>
    <message>
        <source>Salvado de parametros (PS) no soportado</source>
        <translation>No se admite guardar parámetros (PS)</translation>
    </message>
    <message>
        <source>Medio no presente</source>
        <translation>No hay ningún medio</translation>
    </message>
    <message>
        <source>Error de posicionamiento secuencial</source>
        <translation>Error de posicionamiento secuencial</translation>
    </message>
    <message>
        <source>Bits no validos en el mensaje de identificacion</source>
        <translation>Bits no válidos en el mensaje de identificación</translation>
    </message>
    <message>
        <source>La unidad aun no se ha autoconfigurado</source>
        <translation>La unidad aún no se ha configurado</translation>
    </message>
    <message>
        <source>Las condiciones para las operaciones en destino, han cambiado</source>
        <translation>Han cambiado las condiciones de funcionamiento del destino</translation>
    </message>
    <message>
        <source>Fallo de RAM (usar 40 NN)</source>
        <translation>Fallo de RAM (use 40 NN)</translation>
    </message>
    <message>
        <source>La ruta de los datos ha fallado</source>
        <translation>Fallo en la ruta de datos</translation>
    </message>
    <message>
        <source>Encendido o autotest ha fallado</source>
        <translation>Fallo en el encendido o en la autoprueba</translation>
    </message>
    <message>
        <source>Mensaje de error</source>
        <translation>Error de mensaje</translation>
    </message>
    <message>
        <source>Fallo interno del destino</source>
        <translation>Fallo interno del destino</translation>
    </message>
    <message>
        <source>Fallo al re/seleccionar</source>
        <translation>Fallo de selección o reselección</translation>
    </message>
    <message>
        <source>No se ha completado correctamente el reinicio por software</source>
        <translation>El reinicio por software no se ha completado correctamente</translation>
    </message>
    <message>
        <source>Error SCSI de paridad</source>
        <translation>Error de paridad SCSI</translation>
    </message>
    <message>
        <source>Recibido mensaje de error</source>
        <translation>Se ha recibido un mensaje de error detectado por el iniciador</translation>
    </message>
    <message>
        <source>Mensaje de error no valido</source>
        <translation>Error de mensaje no válido</translation>
    </message>
    <message>
        <source>Error en una fase del comando</source>
        <translation>Error en la fase de comando</translation>
    </message>
    <message>
        <source>Error en una fase de los datos</source>
        <translation>Error en la fase de datos</translation>
    </message>
    <message>
        <source>Fallo autoconfiguracion de la unidad</source>
        <translation>Falló la configuración automática de la unidad</translation>
    </message>
    <message>
        <source>Intento de solapamiento de datos</source>
        <translation>Se han intentado comandos solapados</translation>
    </message>
    <message>
        <source>Error al escribir añadido</source>
        <translation>Error al añadir datos en la escritura</translation>
    </message>
    <message>
        <source>Error de borrado</source>
        <translation>Fallo de borrado</translation>
    </message>
    <message>
        <source>Fallo de cartucho</source>
        <translation>Fallo del cartucho</translation>
    </message>
    <message>
        <source>Fallo al cargar o expulsar medio</source>
        <translation>No se ha podido cargar o expulsar el medio</translation>
    </message>
    <message>
        <source>Fallo de SCSI al sistema</source>
        <translation>Fallo de la interfaz entre SCSI y el sistema</translation>
    </message>
    <message>
        <source>Fallo recurso del sistema</source>
        <translation>Fallo de recursos del sistema</translation>
    </message>
    <message>
        <source>Imposible recuperar Tabla de Contenidos (TOC)</source>
        <translation>No se puede recuperar la tabla de contenidos (TOC)</translation>
    </message>
    <message>
        <source>Generacion no existe</source>
        <translation>La generación no existe</translation>
    </message>
    <message>
        <source>Lectura de bloque actualizado</source>
        <translation>Lectura de bloque actualizado</translation>
    </message>
    <message>
        <source>Peticion de operador o el estado a cambiado</source>
        <translation>Petición del operador o cambio de estado</translation>
    </message>
    <message>
        <source>Excepcion de logeo</source>
        <translation>Excepción del registro</translation>
    </message>
    <message>
        <source>Ha cambiado el estado RPL</source>
        <translation>Ha cambiado el estado RPL</translation>
    </message>
    <message>
        <source>Excedido prediccion del umbral</source>
        <translation>Se ha superado el umbral de predicción de fallos</translation>
    </message>
    <message>
        <source>Bajo consumo activado</source>
        <translation>Modo de bajo consumo activado</translation>
    </message>
    <message>
        <source>Fallo de lampara</source>
        <translation>Fallo de la lámpara</translation>
    </message>
    <message>
        <source>Error en la adquisicion de video</source>
        <translation>Error en la captura de vídeo</translation>
    </message>
    <message>
        <source>Error de la cabeza de escaneo</source>
        <translation>Error de posicionamiento del cabezal de escaneo</translation>
    </message>
    <message>
        <source>Encontrado fin del area de datos de usuario</source>
        <translation>Se ha llegado al final del área de datos de usuario</translation>
    </message>
    <message>
        <source>Modo ilegal para esta pista</source>
        <translation>Modo no permitido para esta pista</translation>
    </message>
    <message>
        <source>Fallo de voltaje</source>
        <translation>Fallo de tensión</translation>
    </message>
    <message>
        <source>Tapa abierto en el alimentador de hojas</source>
        <translation>Tapa del alimentador de hojas abierta</translation>
    </message>
    <message>
        <source>Fallo de configuracion</source>
        <translation>Fallo de configuración</translation>
    </message>
    <message>
        <source>Unidad no configurada</source>
        <translation>Unidad no configurada</translation>
    </message>
    <message>
        <source>Perdida de datos en la unidad</source>
        <translation>Pérdida de datos en la unidad</translation>
    </message>
    <message>
        <source>Informativo, mirar en el log</source>
        <translation>Informativo, consulte el registro</translation>
    </message>
    <message>
        <source>Ha ocurrido un cambio de estado</source>
        <translation>Se ha producido un cambio de estado</translation>
    </message>
    <message>
        <source>Ha ocurrido un fallo de reestructuracion</source>
        <translation>Se ha producido un fallo de reconstrucción</translation>
    </message>
    <message>
        <source>Ha ocurrido un fallo de recalculacion</source>
        <translation>Se ha producido un fallo de recálculo</translation>
    </message>
    <message>
        <source>Fallo de comandos a la unidad</source>
        <translation>Falló un comando a la unidad</translation>
    </message>
    <message>
        <source>Intercambio de la clave de proteccion ha fallado</source>
        <translation>Falló el intercambio de la clave de protección contra copia</translation>
    </message>
    <message>
        <source>Excepcion de descompresion en ID del algoritmo largo</source>
        <translation>Excepción de descompresión en el ID de algoritmo largo</translation>
    </message>
    <message>
        <source>Cerrado de sesion fallido</source>
        <translation>Error al cerrar la sesión</translation>
    </message>
    <message>
        <source>Error en control del CD</source>
        <translation>Error de control del CD</translation>
    </message>
    <message>
        <source>Error al ejecutar comando &quot;PreventAllowRemoveMedium&quot;</source>
        <translation>Error al ejecutar el comando &quot;PreventAllowRemoveMedium&quot;</translation>
    </message>
    <message>
        <source>Error al ejecutar comando &quot;Seek6&quot;</source>
        <translation>Error al ejecutar el comando &quot;Seek6&quot;</translation>
    </message>
    <message>
        <source>Error al ejecutar comando &quot;SetLimits&quot;</source>
        <translation>Error al ejecutar el comando &quot;SetLimits&quot;</translation>
    </message>
    <message>
        <source>Ha ocurrido un error al realizar el comando de sincronizar cache</source>
        <translation>Se ha producido un error al sincronizar la caché</translation>
    </message>
    <message>
        <source>Ha ocurrido un error al realizar el comando de cerrar pista/sesion</source>
        <translation>Se ha producido un error al cerrar la pista o la sesión</translation>
    </message>
    <message>
        <source>Error al intentar reproducir la pista de audio.&quot;</source>
        <translation>Error al intentar reproducir la pista de audio.</translation>
    </message>
    <message>
        <source>Error al intentar pausar la pista de audio.&quot;</source>
        <translation>Error al intentar pausar la pista de audio.</translation>
    </message>
    <message>
        <source>No se ha podido reproducir la pista audio seleccionada.</source>
        <translation>No se ha podido reproducir la pista de audio seleccionada.</translation>
    </message>
    <message>
        <source>Error al intentar arrancar/parar la unidad</source>
        <translation>Error al intentar arrancar o parar la unidad</translation>
    </message>
    <message>
        <source>Error al abrir bandeja.</source>
        <translation>Error al abrir la bandeja.</translation>
    </message>
    <message>
        <source>Error al enviar evento.</source>
        <translation>Error al enviar el evento.</translation>
    </message>
    <message>
        <source>Error al establecer &quot;Read Ahead&quot;.</source>
        <translation>Error al establecer &quot;Read Ahead&quot;.</translation>
    </message>
    <message>
        <source>Error al leer en formato MSF.</source>
        <translation>Error al leer en formato MSF.</translation>
    </message>
    <message>
        <source>Error al ejecutar comando &quot;Read DVD Structure&quot;.</source>
        <translation>Error al ejecutar el comando &quot;Read DVD Structure&quot;.</translation>
    </message>
    <message>
        <source>Error al realizar la peticion de informacion.</source>
        <translation>Error al solicitar la información.</translation>
    </message>
    <message>
        <source>Error al realizar Modo Sense</source>
        <translation>Error al realizar Mode Sense</translation>
    </message>
    <message>
        <source>Error al pedir Informacion del CD</source>
        <translation>Error al pedir la información del CD</translation>
    </message>
    <message>
        <source>Error al ejecutar comando &quot;LeerCapacidad&quot;.</source>
        <translation>Error al ejecutar el comando &quot;LeerCapacidad&quot;.</translation>
    </message>
    <message>
        <source>Error al leer ATIP</source>
        <translation>Error al leer el ATIP</translation>
    </message>
    <message>
        <source>Error al leer el Subcanal</source>
        <translation>Error al leer el subcanal</translation>
    </message>
    <message>
        <source>Error al realizar modo sense de correccion de errores</source>
        <translation>Error al realizar Mode Sense de corrección de errores</translation>
    </message>
    <message>
        <source>Error de lectura.</source>
        <translation>Error de lectura.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Se ha producido un error al intentar acceder a la informacion del adaptador.</source>
        <translation>Se ha producido un error al intentar acceder a la información del adaptador.</translation>
    </message>
    <message>
        <source>Error al ejecutar el comando &quot;ServiceAbort&quot;</source>
        <translation>Error al ejecutar el comando &quot;ServiceAbort&quot;</translation>
    </message>
    <message>
        <source>Error al ejecutar el comando &quot;ResetDevice&quot;</source>
        <translation>Error al ejecutar el comando &quot;ResetDevice&quot;</translation>
    </message>
    <message>
        <source>Error al ejecutar el comando &quot;GetDiskInfo&quot;</source>
        <translation>Error al ejecutar el comando &quot;GetDiskInfo&quot;</translation>
    </message>
    <message>
        <source>Error al ejecutar el comando &quot;ReScanBus&quot;</source>
        <translation>Error al ejecutar el comando &quot;ReScanBus&quot;</translation>
    </message>
    <message>
        <source>Couldn´t Write Writing Parameters.</source>
        <translation>No se pudieron escribir los parámetros de grabación.</translation>
    </message>
    <message>
        <source>The drive did not answer in time.</source>
        <translation>La unidad no respondió a tiempo.</translation>
    </message>
    <message>
        <source>The drive is busy with an operation.</source>
        <translation>La unidad está ocupada con una operación.</translation>
    </message>
    <message>
        <source>The drive is still writing.</source>
        <translation>La unidad todavía está grabando.</translation>
    </message>
    <message>
        <source>The speed could not be set.</source>
        <translation>No se pudo fijar la velocidad.</translation>
    </message>
    <message>
        <source>Sectors that could not be read:</source>
        <translation>Sectores que no se pudieron leer:</translation>
    </message>
</context>
<context>
    <name>TForm4</name>
    <message>
        <source>Grabar ISO</source>
        <translation>Grabar ISO</translation>
    </message>
    <message>
        <source>Parametros</source>
        <translation>Parámetros</translation>
    </message>
    <message>
        <source>CD/DVD Drive</source>
        <translation>Unidad</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Veloc.</translation>
    </message>
    <message>
        <source>Write Method</source>
        <translation>Método</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Archivo</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progreso</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>00:00:00</source>
        <translation>00:00:00</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Grabar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Test write (nothing is recorded)</source>
        <translation>Prueba (no se graba nada)</translation>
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
        <translation>Archivo</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opciones</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Herramientas</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Nuevo</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Subir</translation>
    </message>
    <message>
        <source>Add files</source>
        <translation>Añadir archivos</translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation>Añadir carpeta</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Nueva carpeta</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>Last modify date</source>
        <translation>Fecha de modificación</translation>
    </message>
    <message>
        <source>Atribbs</source>
        <translation>Atributos</translation>
    </message>
</context>
<context>
    <name>TextConsts</name>
    <message>
        <source>%1, with problems</source>
        <translation>%1, con problemas</translation>
    </message>
    <message>
        <source>%1 before it was stopped</source>
        <translation>%1 antes de que se detuviera</translation>
    </message>
    <message>
        <source>No CD or DVD writer was found</source>
        <translation>No se encontró ninguna grabadora de CD o DVD</translation>
    </message>
    <message>
        <source>Choose the image to burn: the File field is empty.</source>
        <translation>Elija la imagen que se va a grabar: el campo Fichero está vacío.</translation>
    </message>
    <message>
        <source>End of image creation.</source>
        <translation>Fin de la creación de la imagen.</translation>
    </message>
    <message>
        <source>Create Zarn</source>
        <translation>Crear Zarn</translation>
    </message>
    <message>
        <source>Extract Zarn</source>
        <translation>Extraer Zarn</translation>
    </message>
    <message>
        <source>Extract with Zarn</source>
        <translation>Extraer con Zarn</translation>
    </message>
    <message>
        <source>Open with Zarn</source>
        <translation>Abrir con Zarn</translation>
    </message>
    <message>
        <source>No Disk or Disk Full.</source>
        <translation>No hay disco o el disco está lleno.</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Nueva carpeta</translation>
    </message>
    <message>
        <source>Dir Name</source>
        <translation>Nombre de la carpeta</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>Etiqueta</translation>
    </message>
    <message>
        <source>End of extraction.</source>
        <translation>Fin de la extracción.</translation>
    </message>
    <message>
        <source>Introduce the folder where to extract the files</source>
        <translation>Indique la carpeta donde extraer los archivos</translation>
    </message>
    <message>
        <source>Select the folder where to extract the files.</source>
        <translation>Seleccione la carpeta donde extraer los archivos.</translation>
    </message>
    <message>
        <source>The file was appended correctly.</source>
        <translation>El archivo se ha sustituido dentro de la imagen.</translation>
    </message>
    <message>
        <source>The size of the files are different.</source>
        <translation>Los tamaños de los archivos son distintos.</translation>
    </message>
    <message>
        <source>ISO Size</source>
        <translation>Tamaño ISO</translation>
    </message>
    <message>
        <source>The file does not correspond with an ZARN.</source>
        <translation>El archivo no corresponde a una imagen Zarn.</translation>
    </message>
    <message>
        <source>Development by</source>
        <translation>Desarrollado por</translation>
    </message>
    <message>
        <source>About Zarn</source>
        <translation>Acerca de Zarn</translation>
    </message>
    <message>
        <source>ASPI Managment:</source>
        <translation>Gestión ASPI:</translation>
    </message>
    <message>
        <source>Reading XBOX DVD FS:</source>
        <translation>Leyendo XBOX DVD FS:</translation>
    </message>
    <message>
        <source>Making XBOX DVD FS:</source>
        <translation>Creando XBOX DVD FS:</translation>
    </message>
    <message>
        <source>The CD/DVD is not an XBOX CD/DVD.</source>
        <translation>El CD/DVD no es un CD/DVD de XBOX.</translation>
    </message>
    <message>
        <source>ASPI drivers not found or the version is 4.7x
Please read the README.TXT on how to get them.</source>
        <translation>No se han encontrado los controladores ASPI o su versión es la 4.7x
Lea en README.TXT cómo obtenerlos.</translation>
    </message>
    <message>
        <source>Add ISO 9660 support to the image.</source>
        <translation>Se ha añadido el soporte ISO 9660 a la imagen.</translation>
    </message>
    <message>
        <source>Generating files tree... </source>
        <translation>Generando el árbol de archivos... </translation>
    </message>
    <message>
        <source>Adding file... </source>
        <translation>Añadiendo archivo... </translation>
    </message>
    <message>
        <source>The process has been aborted.</source>
        <translation>El proceso se ha cancelado.</translation>
    </message>
    <message>
        <source>PVD Writed</source>
        <translation>PVD escrito</translation>
    </message>
    <message>
        <source>XDFS PVD Writed</source>
        <translation>PVD de XDFS escrito</translation>
    </message>
    <message>
        <source>Beginning image creation...</source>
        <translation>Comenzando la creación de la imagen...</translation>
    </message>
    <message>
        <source>The image ends inside the data of these files; they were extracted incomplete:</source>
        <translation>La imagen termina dentro de los datos de estos archivos; se han extraído incompletos:</translation>
    </message>
    <message>
        <source>These entries were not extracted, because their names cannot be used as file names:</source>
        <translation>Estas entradas no se han extraído, porque sus nombres no sirven como nombres de archivo:</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Mensaje</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>XBE Open Error.</source>
        <translation>Error al abrir el XBE.</translation>
    </message>
    <message>
        <source>Patched Ok.</source>
        <translation>Parche aplicado correctamente.</translation>
    </message>
    <message>
        <source>Select the folder with files with which to generate the image Zarn</source>
        <translation>Seleccione la carpeta con los archivos con los que generar la imagen Zarn</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Archivos</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Carpetas</translation>
    </message>
    <message>
        <source>Extracting: %1 of %2 entries, %3 of %4 MiB</source>
        <translation>Extrayendo: %1 de %2 entradas, %3 de %4 MiB</translation>
    </message>
    <message>
        <source>unknown option %1 (see zarn --help)</source>
        <translation>opción desconocida %1 (consulte zarn --help)</translation>
    </message>
    <message>
        <source>the option %1 needs a value (see zarn --help)</source>
        <translation>la opción %1 necesita un valor (consulte zarn --help)</translation>
    </message>
    <message>
        <source>... and %1 more</source>
        <translation>... y %1 más</translation>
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
        <translation>No se ha creado la imagen por %1: %2</translation>
    </message>
    <message>
        <source>the name is empty</source>
        <translation>el nombre está vacío</translation>
    </message>
    <message>
        <source>the names &quot;.&quot; and &quot;..&quot; cannot be used</source>
        <translation>no se pueden usar los nombres &quot;.&quot; y &quot;..&quot;</translation>
    </message>
    <message>
        <source>a name cannot hold &quot;\&quot;, &quot;/&quot; or &quot;:&quot;</source>
        <translation>un nombre no puede contener &quot;\&quot;, &quot;/&quot; ni &quot;:&quot;</translation>
    </message>
    <message>
        <source>the name is longer than 255 bytes</source>
        <translation>el nombre ocupa más de 255 bytes</translation>
    </message>
    <message>
        <source>the name has a character that Windows-1252 cannot hold</source>
        <translation>el nombre tiene un carácter que Windows-1252 no puede representar</translation>
    </message>
    <message>
        <source>the file is 4 GiB or larger</source>
        <translation>el archivo ocupa 4 GiB o más</translation>
    </message>
    <message>
        <source>the folder holds more than one directory table can (262,143 bytes)</source>
        <translation>la carpeta contiene más de lo que cabe en una tabla de directorio (262.143 bytes)</translation>
    </message>
    <message>
        <source>These were not added to the image:</source>
        <translation>No se ha añadido a la imagen:</translation>
    </message>
    <message>
        <source>The image was not changed because of %1: %2</source>
        <translation>No se ha modificado la imagen por %1: %2</translation>
    </message>
    <message>
        <source>an ISO 9660 name must have 1 to 221 bytes and not read as &quot;.&quot; or &quot;..&quot;</source>
        <translation>un nombre ISO 9660 debe tener de 1 a 221 bytes y no leerse como &quot;.&quot; ni &quot;..&quot;</translation>
    </message>
    <message>
        <source>Please report this error to</source>
        <translation>Por favor, informe de este error a</translation>
    </message>
    <message>
        <source>These files could not be read whole from the disc; they hold what was read:</source>
        <translation>Estos archivos no se han podido leer completos del disco; contienen lo que se leyó:</translation>
    </message>
    <message>
        <source>There is no CD/DVD drive to read from.</source>
        <translation>No hay ninguna unidad de CD/DVD de la que leer.</translation>
    </message>
    <message>
        <source>These drives could not be opened:</source>
        <translation>No se han podido abrir estas unidades:</translation>
    </message>
    <message>
        <source>Only a file can be replaced; select a file row.</source>
        <translation>Solo se puede reemplazar un archivo; seleccione la fila de un archivo.</translation>
    </message>
    <message>
        <source>Files can be replaced only inside an image file, not on a disc.</source>
        <translation>Los archivos solo se pueden reemplazar dentro de un archivo de imagen, no en un disco.</translation>
    </message>
    <message>
        <source>%1 is no drive address; write it as zarn --drives lists it, HA:TARGET:LUN</source>
        <translation>%1 no es una dirección de unidad; escríbala como la muestra zarn --drives, HA:TARGET:LUN</translation>
    </message>
    <message>
        <source>%1 was changed since it was opened. It is shown again as it is now, and nothing was extracted or replaced.</source>
        <translation>%1 ha cambiado desde que se abrió. Se muestra de nuevo tal como está ahora y no se ha extraído ni reemplazado nada.</translation>
    </message>
    <message>
        <source>%1 was changed since it was opened and is no longer an Xbox image; nothing was extracted or replaced.</source>
        <translation>%1 ha cambiado desde que se abrió y ya no es una imagen de Xbox; no se ha extraído ni reemplazado nada.</translation>
    </message>
    <message>
        <source>The drive %1 no longer holds the disc that is shown; nothing was extracted. Read the disc again with Read XDVD.</source>
        <translation>La unidad %1 ya no contiene el disco que se muestra; no se ha extraído nada. Vuelva a leer el disco con Leer XDVD.</translation>
    </message>
    <message>
        <source>Two of the selected rows would write each of these paths, and the second would overwrite the first:</source>
        <translation>Dos de las filas seleccionadas escribirían cada una de estas rutas, y la segunda sobrescribiría la primera:</translation>
    </message>
    <message>
        <source>This machine cannot mount FUSE file systems (%1). Install the fuse3 package (sudo apt-get install fuse3) and check that /dev/fuse exists.</source>
        <translation>Este equipo no puede montar sistemas de archivos FUSE (%1). Instale el paquete fuse3 (sudo apt-get install fuse3) y compruebe que existe /dev/fuse.</translation>
    </message>
    <message>
        <source>%1: %2; mount on an existing, empty folder</source>
        <translation>%1: %2; monte en una carpeta vacía que exista</translation>
    </message>
    <message>
        <source>%1 is not a folder; mount on an empty folder</source>
        <translation>%1 no es una carpeta; monte en una carpeta vacía</translation>
    </message>
    <message>
        <source>%1 is not empty; mount on an empty folder</source>
        <translation>%1 no está vacía; monte en una carpeta vacía</translation>
    </message>
    <message>
        <source>%1 could not be mounted on %2</source>
        <translation>No se ha podido montar %1 en %2</translation>
    </message>
    <message>
        <source>%1 could not be unmounted</source>
        <translation>No se ha podido desmontar %1</translation>
    </message>
    <message>
        <source>The drive %1 could not be opened: %2</source>
        <translation>No se ha podido abrir la unidad %1: %2</translation>
    </message>
    <message>
        <source>There is no CD/DVD drive at %1 (zarn --drives lists them).</source>
        <translation>No hay ninguna unidad de CD/DVD en %1 (zarn --drives las lista).</translation>
    </message>
    <message>
        <source>The image cannot be saved as %1, because that file is one of its own source files (%2). Save it under another name.</source>
        <translation>La imagen no se puede guardar como %1, porque ese archivo es uno de sus propios archivos de origen (%2). Guárdela con otro nombre.</translation>
    </message>
    <message>
        <source>Saving %1 ... (close the window to stop)</source>
        <translation>Guardando %1 ... (cierre la ventana para detenerlo)</translation>
    </message>
    <message>
        <source>The image is still being saved. Stop saving it?</source>
        <translation>La imagen todavía se está guardando. ¿Detener el guardado?</translation>
    </message>
    <message>
        <source>No image was written; a file of that name that was there before is unchanged.</source>
        <translation>No se ha escrito ninguna imagen; un archivo de ese nombre que existiera antes sigue sin cambios.</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; cannot be used: %2</source>
        <translation>El nombre &quot;%1&quot; no se puede usar: %2</translation>
    </message>
    <message>
        <source>another entry of this folder has that name</source>
        <translation>otra entrada de esta carpeta tiene ese nombre</translation>
    </message>
    <message>
        <source>Select the folder to add</source>
        <translation>Seleccione la carpeta que desea añadir</translation>
    </message>
    <message>
        <source>%1 has no name of its own to name the image after</source>
        <translation>%1 no tiene un nombre propio con el que llamar a la imagen</translation>
    </message>
    <message>
        <source>Browse, extract and build Xbox disc images</source>
        <translation>Explorar, extraer y crear imágenes de disco de Xbox</translation>
    </message>
    <message>
        <source>%1 is a copy of a whole disc: its sector 16 belongs to the file system of the disc&apos;s video partition, so no ISO 9660 view was added. Rewrite it as a compact image first.</source>
        <translation>%1 es una copia de un disco entero: su sector 16 pertenece al sistema de archivos de la partición de vídeo del disco, por lo que no se ha añadido la vista ISO 9660. Reescríbala antes como imagen compacta.</translation>
    </message>
    <message>
        <source>%1 is the image being rewritten; choose another file for the new image.</source>
        <translation>%1 es la imagen que se reescribe; elija otro archivo para la imagen nueva.</translation>
    </message>
    <message>
        <source>The image was not rewritten, because it ends inside these folders&apos; tables or files&apos; data:</source>
        <translation>La imagen no se ha reescrito porque termina dentro de las tablas de estas carpetas o de los datos de estos archivos:</translation>
    </message>
    <message>
        <source>the name cannot be used as a file name</source>
        <translation>el nombre no puede usarse como nombre de archivo</translation>
    </message>
    <message>
        <source>the folder already holds this name (letter case aside)</source>
        <translation>la carpeta ya contiene este nombre (sin distinguir mayúsculas de minúsculas)</translation>
    </message>
    <message>
        <source>The image being rewritten ends inside the data of %1.</source>
        <translation>La imagen que se reescribe termina dentro de los datos de %1.</translation>
    </message>
    <message>
        <source>These entries were left out of the new image:</source>
        <translation>Estas entradas se han dejado fuera de la imagen nueva:</translation>
    </message>
    <message>
        <source>not a regular file or block device</source>
        <translation>no es un archivo normal ni un dispositivo de bloques</translation>
    </message>
    <message>
        <source>a symbolic link, which is not followed</source>
        <translation>un enlace simbólico, que no se sigue</translation>
    </message>
    <message>
        <source>not a regular file (a FIFO, socket or device)</source>
        <translation>no es un archivo normal (es una FIFO, un socket o un dispositivo)</translation>
    </message>
    <message>
        <source>the image being read, which must not be overwritten</source>
        <translation>la imagen que se está leyendo, que no se debe sobrescribir</translation>
    </message>
    <message>
        <source>The entry&apos;s data does not lie inside the image&apos;s data area; nothing was written.</source>
        <translation>Los datos de la entrada no están dentro de la zona de datos de la imagen; no se ha escrito nada.</translation>
    </message>
    <message>
        <source>Extracted %1 files (%2) to %3</source>
        <translation>Extraídos %1 ficheros (%2) en %3</translation>
    </message>
    <message>
        <source>Extracted 1 file (%1) to %2</source>
        <translation>Extraído 1 fichero (%1) en %2</translation>
    </message>
    <message>
        <source>File list written to %1</source>
        <translation>Lista de ficheros escrita en %1</translation>
    </message>
    <message>
        <source>%1 is %2 bytes long, too short for an XBE (its header fields end at byte %3).</source>
        <translation>%1 tiene %2 bytes, demasiado corto para un XBE (sus campos de cabecera terminan en el byte %3).</translation>
    </message>
    <message>
        <source>%1 in the image: %2 bytes
%3: %4 bytes</source>
        <translation>%1 en la imagen: %2 bytes
%3: %4 bytes</translation>
    </message>
    <message>
        <source>Choose the file that replaces %1</source>
        <translation>Elija el fichero que sustituye a %1</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Todos los ficheros</translation>
    </message>
    <message>
        <source>%1 was written: %2 bytes.</source>
        <translation>%1 se ha escrito: %2 bytes.</translation>
    </message>
    <message>
        <source>%1 (%2 times)</source>
        <translation>%1 (%2 veces)</translation>
    </message>
    <message>
        <source>%1 replaced in %2</source>
        <translation>%1 sustituido en %2</translation>
    </message>
    <message>
        <source>Patched %1</source>
        <translation>Parcheado %1</translation>
    </message>
    <message>
        <source>ISO 9660 view added to %1</source>
        <translation>Vista ISO 9660 añadida a %1</translation>
    </message>
    <message>
        <source>Image written to %1</source>
        <translation>Imagen escrita en %1</translation>
    </message>
    <message>
        <source>Extract them anyway?</source>
        <translation>¿Extraerlas de todos modos?</translation>
    </message>
    <message>
        <source>ISO 9660 holds at most 65,535 directories including the root</source>
        <translation>ISO 9660 admite como máximo 65.535 directorios, incluida la raíz</translation>
    </message>
    <message>
        <source>ISO 9660 readers would not give this name back as it is (it holds &quot;;&quot;, &quot;/&quot; or a line break, ends in &quot;.&quot;, or begins with &quot;\&quot; or a drive letter such as &quot;C:&quot;)</source>
        <translation>los lectores de ISO 9660 no devolverían este nombre tal cual (contiene &quot;;&quot;, &quot;/&quot; o un salto de línea, termina en &quot;.&quot;, o empieza por &quot;\&quot; o por una letra de unidad como &quot;C:&quot;)</translation>
    </message>
    <message>
        <source>The image was not made: %1 would replace %2, a file of the folder read that is no XDFS image; choose another image name.</source>
        <translation>No se ha creado la imagen: %1 reemplazaría a %2, un archivo de la carpeta leída que no es una imagen XDFS; elija otro nombre de imagen.</translation>
    </message>
    <message>
        <source>The image was not made: %1 and %2 differ only in letter case, and an image cannot hold both in one folder.</source>
        <translation>No se ha creado la imagen: %1 y %2 solo difieren en mayúsculas y minúsculas, y una imagen no puede contener ambos en una misma carpeta.</translation>
    </message>
    <message>
        <source>%1: no image file given</source>
        <translation>%1: no se ha indicado ningún archivo de imagen</translation>
    </message>
    <message>
        <source>Writing the disc has finished.</source>
        <translation>La grabación del disco ha terminado.</translation>
    </message>
    <message>
        <source>The image needs %1 blocks (%2 MiB), but the blank disc holds only %3 blocks (%4 MiB); nothing was written.</source>
        <translation>La imagen necesita %1 bloques (%2 MiB), pero el disco virgen solo admite %3 bloques (%4 MiB); no se ha grabado nada.</translation>
    </message>
    <message>
        <source>%1: the file ended before all of its sectors were read; it changed while the disc was written.</source>
        <translation>%1: el archivo terminó antes de leer todos sus sectores; cambió mientras se grababa el disco.</translation>
    </message>
    <message>
        <source>The disc differs from the image at block %1.</source>
        <translation>El disco difiere de la imagen en el bloque %1.</translation>
    </message>
    <message>
        <source>The disc could not be read back at block %1.</source>
        <translation>No se pudo volver a leer el disco en el bloque %1.</translation>
    </message>
    <message>
        <source>The disc was read back equal to the image.</source>
        <translation>El disco se volvió a leer y es igual a la imagen.</translation>
    </message>
    <message>
        <source>Writing: %1 of %2 MiB, %3</source>
        <translation>Grabando: %1 de %2 MiB, %3</translation>
    </message>
    <message>
        <source>Verifying: %1 of %2 MiB</source>
        <translation>Verificando: %1 de %2 MiB</translation>
    </message>
    <message>
        <source>%1 is no speed; use one of %2</source>
        <translation>%1 no es una velocidad; use una de %2</translation>
    </message>
    <message>
        <source>--burn needs the writer as --drive HA:TARGET:LUN (see zarn --drives)</source>
        <translation>--burn necesita la grabadora como --drive HA:TARGET:LUN (vea zarn --drives)</translation>
    </message>
    <message>
        <source>%1: %2. The device&apos;s permissions keep this user out: udev normally makes /dev/fuse readable and writable by everyone (mode 0666); ask the administrator to install udev or to allow this user on /dev/fuse.</source>
        <translation>%1: %2. Los permisos del dispositivo no dejan entrar a este usuario: udev suele hacer que /dev/fuse se pueda leer y escribir por todos (modo 0666); pida al administrador que instale udev o que permita a este usuario usar /dev/fuse.</translation>
    </message>
    <message>
        <source>Removed a temporary file left by an earlier run: %1</source>
        <translation>Se ha eliminado un archivo temporal que dejó una ejecución anterior: %1</translation>
    </message>
    <message>
        <source>%1 changed its size while the image was made; %2 bytes of it were taken.</source>
        <translation>%1 cambió de tamaño mientras se creaba la imagen; se han tomado %2 bytes de él.</translation>
    </message>
    <message>
        <source>The contents of these folders could not be read whole; what could be read of them was extracted:</source>
        <translation>No se ha podido leer entero el contenido de estas carpetas; se ha extraído lo que se pudo leer de ellas:</translation>
    </message>
    <message>
        <source>The contents of these folders could not be read whole; they are listed with what could be read of them:</source>
        <translation>No se ha podido leer entero el contenido de estas carpetas; se listan con lo que se pudo leer de ellas:</translation>
    </message>
    <message>
        <source>These were not written, because the destination refused them or holds something else under their names:</source>
        <translation>No se han escrito, porque el destino los ha rechazado o ya tiene otra cosa con su mismo nombre:</translation>
    </message>
    <message>
        <source>not an XBE (it does not begin with the XBEH signature); it was not changed</source>
        <translation>no es un XBE (no empieza con la firma XBEH); no se ha cambiado</translation>
    </message>
    <message>
        <source>the XBE is already in the retail form; it was not changed</source>
        <translation>el XBE ya está en la forma retail; no se ha cambiado</translation>
    </message>
    <message>
        <source>%1 already has an ISO 9660 view; it was not changed.</source>
        <translation>%1 ya tiene una vista ISO 9660; no se ha cambiado.</translation>
    </message>
    <message>
        <source>its mode is %1, which does not let this user write it, so it was not replaced</source>
        <translation>su modo es %1, que no deja escribirlo a este usuario, así que no se ha reemplazado</translation>
    </message>
    <message>
        <source>an earlier entry of the same folder has this name; that first one was extracted</source>
        <translation>una entrada anterior de la misma carpeta tiene este nombre; se ha extraído esa primera</translation>
    </message>
    <message>
        <source>%1 is already a mount point (of a %2 file system); unmount it first or choose another folder</source>
        <translation>%1 ya es un punto de montaje (de un sistema de archivos %2); desmóntelo primero o elija otra carpeta</translation>
    </message>
    <message>
        <source>%1 is not mounted</source>
        <translation>%1 no está montado</translation>
    </message>
    <message>
        <source>%1 holds a %2 file system, not a mount of Zarn; it was left mounted</source>
        <translation>%1 tiene un sistema de archivos %2, no un montaje de Zarn; sigue montado</translation>
    </message>
    <message>
        <source>The contents of these folders could not be read whole; the mount shows what could be read of them:</source>
        <translation>No se ha podido leer entero el contenido de estas carpetas; el montaje muestra lo que se pudo leer de ellas:</translation>
    </message>
    <message>
        <source>These entries are not shown, because an earlier entry of the same folder has their name:</source>
        <translation>Estas entradas no se muestran, porque una entrada anterior de la misma carpeta tiene su nombre:</translation>
    </message>
    <message>
        <source>the name holds a character the console cannot use (* ? &lt; &gt; | or &quot;)</source>
        <translation>el nombre tiene un carácter que la consola no puede usar (* ? &lt; &gt; | o &quot;)</translation>
    </message>
    <message>
        <source>the name holds a control character</source>
        <translation>el nombre tiene un carácter de control</translation>
    </message>
    <message>
        <source>the name begins or ends with a space</source>
        <translation>el nombre empieza o termina con un espacio</translation>
    </message>
    <message>
        <source>the name ends with a full stop</source>
        <translation>el nombre termina con un punto</translation>
    </message>
    <message>
        <source>The image was not made, because the console cannot use these names; rename them and build it again:%1</source>
        <translation>No se ha hecho la imagen, porque la consola no puede usar estos nombres; renómbrelos y vuelva a crearla:%1</translation>
    </message>
    <message>
        <source>These names come from the image being rewritten and were kept, although the console cannot use them:%1</source>
        <translation>Estos nombres vienen de la imagen que se reescribe y se han conservado, aunque la consola no puede usarlos:%1</translation>
    </message>
    <message>
        <source>No image was written; %1 was left as it was.</source>
        <translation>No se ha escrito ninguna imagen; %1 se ha quedado como estaba.</translation>
    </message>
    <message>
        <source>No image was written; %1 was not made.</source>
        <translation>No se ha escrito ninguna imagen; no se ha creado %1.</translation>
    </message>
    <message>
        <source>No space left on device: the new image is written beside the earlier one, which it replaces only once complete, so the disk needs room for both; the earlier image was left as it was</source>
        <translation>No queda espacio en el dispositivo: la imagen nueva se escribe junto a la anterior, a la que solo reemplaza una vez completa, así que el disco necesita sitio para las dos; la imagen anterior se ha quedado como estaba</translation>
    </message>
    <message>
        <source>The image holds %1 bytes, more than a DVD+R DL holds (%2 bytes); it cannot be burnt to one disc.</source>
        <translation>La imagen tiene %1 bytes, más de lo que cabe en un DVD+R DL (%2 bytes); no se puede grabar en un solo disco.</translation>
    </message>
    <message>
        <source>The image was not changed, because the ISO 9660 view cannot carry these entries:</source>
        <translation>No se ha cambiado la imagen, porque la vista ISO 9660 no puede llevar estas entradas:</translation>
    </message>
    <message>
        <source>it lies in sectors 16 and 17 of the image, where the ISO 9660 view&apos;s descriptors must be written</source>
        <translation>está en los sectores 16 y 17 de la imagen, donde deben escribirse los descriptores de la vista ISO 9660</translation>
    </message>
    <message>
        <source>it lies past the end of the image file, which is cut short; the view, written after that end, would change what it reads</source>
        <translation>está más allá del final del archivo de imagen, que está cortado; la vista, escrita tras ese final, cambiaría lo que se lee</translation>
    </message>
    <message>
        <source>the XBE&apos;s entry point fits neither the development-kit nor the retail form; it was not changed</source>
        <translation>el punto de entrada del XBE no corresponde ni a la forma de desarrollo ni a la retail; no se ha cambiado</translation>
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
        <translation>Uso: zarn [opciones]

Sin una acción, Zarn abre su ventana principal.

Acciones (se realiza la primera que se indique):
  -e IMAGEN        extrae la imagen entera en la carpeta indicada con -f
  -x IMAGEN        extrae la imagen en una carpeta nueva con el nombre de la imagen,
                   dentro de la carpeta del valor de -f
  -m IMAGEN        crea IMAGEN a partir de la carpeta indicada con -f
  -d RUTA          crea NOMBRE.zarn en la carpeta actual a partir de la carpeta
                   indicada con -f, siendo NOMBRE el último nombre de RUTA
  --list IMAGEN    muestra cada entrada: D o F, sector inicial, tamaño y ruta,
                   separados por tabuladores
  --drives         muestra las unidades de CD/DVD como HA:TARGET:LUN FABRICANTE PRODUCTO REVISIÓN
  --extract-disc HA:TARGET:LUN
                   extrae el disco de Xbox de esa unidad en la carpeta indicada con -f
  --file-list IMAGEN SALIDA.txt
                   escribe la lista de todas las entradas con su primer sector
  --patch-xbe ARCHIVO.xbe
                   convierte un XBE del formato de kit de desarrollo al de venta
  --add-iso9660 IMAGEN
                   añade a la imagen una vista ISO 9660, en el mismo archivo, para que
                   los ordenadores corrientes puedan leerla
  --burn IMAGEN --drive HA:TARGET:LUN [--speed VELOCIDAD] [--verify]
                   graba la IMAGEN en el CD-R o CD-RW virgen de esa grabadora;
                   VELOCIDAD es MAX (la predeterminada), 40x, 32x, 24x, 16x, 12x,
                   10x, 8x, 4x, 2x o 1x; --verify vuelve a leer el disco y lo
                   compara con la IMAGEN
  --mount IMAGEN CARPETA
                   muestra el árbol de la imagen como una carpeta de solo lectura en la
                   CARPETA vacía; la orden termina en cuanto está montada
  --mount-disc HA:TARGET:LUN CARPETA
                   lo mismo para el disco de Xbox de esa unidad
  --unmount CARPETA desmonta un montaje así (como hace fusermount3 -u CARPETA)
  --extract-beside IMAGEN
                   extrae la imagen en una carpeta nueva con su nombre, junto a ella
                   (lo que hace -x IMAGEN -f IMAGEN)
  --make-beside CARPETA
                   crea CARPETA.zarn junto a CARPETA a partir de esa carpeta
  --rewrite ENTRADA SALIDA
                   escribe una imagen compacta nueva SALIDA de la imagen ENTRADA (una
                   imagen compacta, un volcado de disco entero o la imagen de otra
                   herramienta), en la forma que pide el nombre de SALIDA (como --convert)
  --convert ENTRADA SALIDA
                   escribe la imagen ENTRADA, bloque a bloque, en la forma que pide el
                   nombre de SALIDA: .cso CSO, .cci CCI, si no un único archivo simple
  --info IMAGEN    muestra el título, el ID del título, las regiones, la versión, el disco
                   y los soportes del default.xbe de la imagen, y su forma y tamaños
  --checksum IMAGEN
                   muestra el CRC32, el MD5 y el SHA-1 de la imagen
  --compare A B    dice si dos imágenes contienen las mismas carpetas y ficheros con los
                   mismos bytes, y nombra las primeras diferencias
  --help           muestra esta ayuda
  --version        muestra la versión

Opciones:
  -f CARPETA       la carpeta de la acción (cuenta la última indicada)
  -n               no muestra mensajes (los errores siguen saliendo por la salida de errores)
  -o IMAGEN        abre IMAGEN en la ventana principal
  --split          con --convert, --rewrite y -m: escribe la imagen en partes
                   de menos de 4 GiB
  --json           con --info: escribe JSON
  --files          con --checksum: también el MD5 de cada fichero
  --foreground     con --mount y --mount-disc: sirve la carpeta en primer plano
                   hasta que se desmonte o se pulse Ctrl+C, e informa de los
                   errores de lectura por la salida de errores

Las opciones de una letra se reconocen por sus dos primeros caracteres y nunca
como último argumento. El estado de salida es 0 cuando la acción ha tenido éxito.
</translation>
    </message>
    <message>
        <source>this part of the image is missing</source>
        <translation>falta esta parte de la imagen</translation>
    </message>
    <message>
        <source>this part does not belong with the image&apos;s other parts</source>
        <translation>esta parte no pertenece a las demás partes de la imagen</translation>
    </message>
    <message>
        <source>the image&apos;s header is damaged</source>
        <translation>la cabecera de la imagen está dañada</translation>
    </message>
    <message>
        <source>the image&apos;s index is damaged at block %1</source>
        <translation>el índice de la imagen está dañado en el bloque %1</translation>
    </message>
    <message>
        <source>%1 is a compressed image (CSO or CCI): files can be replaced only in a plain or split image. Convert it first (zarn --convert).</source>
        <translation>%1 es una imagen comprimida (CSO o CCI): solo se pueden reemplazar ficheros en una imagen simple o dividida. Conviértala primero (zarn --convert).</translation>
    </message>
    <message>
        <source>%1 is a split or compressed image: an ISO 9660 view can be added only to an image kept in one plain file. Convert it first (zarn --convert).</source>
        <translation>%1 es una imagen dividida o comprimida: solo se puede añadir una vista ISO 9660 a una imagen guardada en un único fichero simple. Conviértala primero (zarn --convert).</translation>
    </message>
    <message>
        <source>Converting: %1 of %2 MiB</source>
        <translation>Convirtiendo: %1 de %2 MiB</translation>
    </message>
    <message>
        <source>Written: %1</source>
        <translation>Escrito: %1</translation>
    </message>
    <message>
        <source>The conversion was stopped; %1 is as it was.</source>
        <translation>Se ha detenido la conversión; %1 sigue como estaba.</translation>
    </message>
    <message>
        <source>%1 would replace a file of the image %2 being converted; choose another name.</source>
        <translation>%1 reemplazaría un fichero de la imagen %2 que se está convirtiendo; elija otro nombre.</translation>
    </message>
    <message>
        <source>%1 is not a whole number of 2,048-byte sectors, which a compressed image must hold; nothing was written.</source>
        <translation>%1 no tiene un número entero de sectores de 2.048 bytes, como debe tener una imagen comprimida; no se ha escrito nada.</translation>
    </message>
    <message>
        <source>Reading: %1 of %2 MiB</source>
        <translation>Leyendo: %1 de %2 MiB</translation>
    </message>
    <message>
        <source>Some files could not be read whole; their checksums cover only what was read.</source>
        <translation>Algunos ficheros no se han podido leer enteros; sus sumas cubren solo lo leído.</translation>
    </message>
    <message>
        <source>The images hold the same folders and files with the same bytes.</source>
        <translation>Las imágenes contienen las mismas carpetas y ficheros con los mismos bytes.</translation>
    </message>
    <message>
        <source>The images differ:</source>
        <translation>Las imágenes difieren:</translation>
    </message>
    <message>
        <source>only in %1: %2</source>
        <translation>solo en %1: %2</translation>
    </message>
    <message>
        <source>a folder in one image and a file in the other: %1</source>
        <translation>una carpeta en una imagen y un fichero en la otra: %1</translation>
    </message>
    <message>
        <source>sizes differ: %1</source>
        <translation>los tamaños difieren: %1</translation>
    </message>
    <message>
        <source>contents differ: %1</source>
        <translation>los contenidos difieren: %1</translation>
    </message>
    <message>
        <source>Title: %1</source>
        <translation>Título: %1</translation>
    </message>
    <message>
        <source>Title ID: %1 (%2)</source>
        <translation>ID del título: %1 (%2)</translation>
    </message>
    <message>
        <source>Regions: %1</source>
        <translation>Regiones: %1</translation>
    </message>
    <message>
        <source>Version: %1</source>
        <translation>Versión: %1</translation>
    </message>
    <message>
        <source>Disc: %1</source>
        <translation>Disco: %1</translation>
    </message>
    <message>
        <source>Allowed media: %1</source>
        <translation>Soportes permitidos: %1</translation>
    </message>
    <message>
        <source>Form: %1</source>
        <translation>Forma: %1</translation>
    </message>
    <message>
        <source>Size: %1 bytes, stored in %2 bytes; files: %3 bytes</source>
        <translation>Tamaño: %1 bytes, guardado en %2 bytes; ficheros: %3 bytes</translation>
    </message>
    <message>
        <source>The image holds no default.xbe at its root.</source>
        <translation>La imagen no contiene default.xbe en su raíz.</translation>
    </message>
    <message>
        <source>The image&apos;s default.xbe is damaged or is no XBE.</source>
        <translation>El default.xbe de la imagen está dañado o no es un XBE.</translation>
    </message>
    <message>
        <source>compact</source>
        <translation>compacta</translation>
    </message>
    <message>
        <source>full-disc dump</source>
        <translation>volcado de disco entero</translation>
    </message>
    <message>
        <source>split</source>
        <translation>dividida</translation>
    </message>
    <message>
        <source>North America</source>
        <translation>Norteamérica</translation>
    </message>
    <message>
        <source>Japan</source>
        <translation>Japón</translation>
    </message>
    <message>
        <source>Rest of the world</source>
        <translation>Resto del mundo</translation>
    </message>
    <message>
        <source>Manufacturing</source>
        <translation>Fabricación</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Propiedades</translation>
    </message>
    <message>
        <source>Convert the image</source>
        <translation>Convertir la imagen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>ISO XBOX in parts under 4 GiB</source>
        <translation>ISO XBOX en partes de menos de 4 GiB</translation>
    </message>
    <message>
        <source>CCI in files under 4 GiB</source>
        <translation>CCI en archivos de menos de 4 GiB</translation>
    </message>
    <message>
        <source>block %1 of the image is damaged: it does not decompress to 2,048 bytes</source>
        <translation>el bloque %1 de la imagen está dañado: no se descomprime en 2.048 bytes</translation>
    </message>
    <message>
        <source>The size of the image is not equal to the size of the sectors</source>
        <translation>El tamaño de la imagen no es múltiplo del tamaño de los sectores</translation>
    </message>
    <message>
        <source>The disc in the writer is a %1, which this program does not write (it writes CD-R, CD-RW, DVD-R, DVD-RW, DVD+R, DVD+R DL and DVD+RW); nothing was written.</source>
        <translation>El disco de la grabadora es un %1, que este programa no graba (graba CD-R, CD-RW, DVD-R, DVD-RW, DVD+R, DVD+R DL y DVD+RW); no se ha grabado nada.</translation>
    </message>
    <message>
        <source>The drive did not become ready within %1 minutes.</source>
        <translation>La unidad no quedó preparada en %1 minutos.</translation>
    </message>
    <message>
        <source>The drive %1 cannot be used: %2. Nothing was written.</source>
        <translation>No se puede usar la unidad %1: %2. No se ha grabado nada.</translation>
    </message>
    <message>
        <source>There is no drive at %1 (see zarn --drives). Nothing was written.</source>
        <translation>No hay ninguna unidad en %1 (véase zarn --drives). No se ha grabado nada.</translation>
    </message>
    <message>
        <source>The drive %1 is in use by another program (%2). Nothing was written.</source>
        <translation>La unidad %1 está en uso por otro programa (%2). No se ha grabado nada.</translation>
    </message>
    <message>
        <source>The drive %1 cannot write discs. Nothing was written.</source>
        <translation>La unidad %1 no puede grabar discos. No se ha grabado nada.</translation>
    </message>
    <message>
        <source>There is no disc in the writer. Nothing was written.</source>
        <translation>No hay ningún disco en la grabadora. No se ha grabado nada.</translation>
    </message>
    <message>
        <source>The drive %1 is not ready. Nothing was written.</source>
        <translation>La unidad %1 no está preparada. No se ha grabado nada.</translation>
    </message>
    <message>
        <source>The drive %1 did not say what disc it holds. Nothing was written.</source>
        <translation>La unidad %1 no ha dicho qué disco tiene. No se ha grabado nada.</translation>
    </message>
    <message>
        <source>A test write can be made on CD-R, CD-RW, DVD-R and DVD-RW discs only; the disc in the writer is a %1. Nothing was written.</source>
        <translation>Solo se puede hacer una prueba de escritura en discos CD-R, CD-RW, DVD-R y DVD-RW; el disco de la grabadora es un %1. No se ha grabado nada.</translation>
    </message>
    <message>
        <source>%1 is empty: there is nothing to write.</source>
        <translation>%1 está vacío: no hay nada que grabar.</translation>
    </message>
    <message>
        <source>The drive does not offer %1 for this disc, nor any slower speed; it offers %2. Nothing was written.</source>
        <translation>La unidad no ofrece %1 para este disco, ni ninguna velocidad menor; ofrece %2. No se ha grabado nada.</translation>
    </message>
    <message>
        <source>Writing at %1x (%2 kB/s).</source>
        <translation>Grabando a %1x (%2 kB/s).</translation>
    </message>
    <message>
        <source>The image has %1 blocks; a CD track needs at least %2, so it is padded with zeros.</source>
        <translation>La imagen tiene %1 bloques; una pista de CD necesita al menos %2, así que se completa con ceros.</translation>
    </message>
    <message>
        <source>The drive refused to reserve a track of %1 blocks. Nothing was written.</source>
        <translation>La unidad no ha querido reservar una pista de %1 bloques. No se ha grabado nada.</translation>
    </message>
    <message>
        <source>The layer break is set at block %1.</source>
        <translation>El cambio de capa queda en el bloque %1.</translation>
    </message>
    <message>
        <source>The drive refused the layer break at block %1. Nothing was written.</source>
        <translation>La unidad no ha aceptado el cambio de capa en el bloque %1. No se ha grabado nada.</translation>
    </message>
    <message>
        <source>The DVD+RW could not be formatted. Nothing was written.</source>
        <translation>No se pudo formatear el DVD+RW. No se ha grabado nada.</translation>
    </message>
    <message>
        <source>The burn failed at block %1 of %2.</source>
        <translation>La grabación ha fallado en el bloque %1 de %2.</translation>
    </message>
    <message>
        <source>The disc was left open: it cannot be read. A CD-R, DVD-R or DVD+R is lost; a rewritable disc can be blanked and written again.</source>
        <translation>El disco ha quedado abierto: no se puede leer. Un CD-R, DVD-R o DVD+R se ha perdido; un disco regrabable se puede borrar y volver a grabar.</translation>
    </message>
    <message>
        <source>The drive could not write its cache onto the disc; the disc was left open.</source>
        <translation>La unidad no pudo pasar su caché al disco; el disco ha quedado abierto.</translation>
    </message>
    <message>
        <source>The drive could not close the disc; it was left open.</source>
        <translation>La unidad no pudo cerrar el disco; ha quedado abierto.</translation>
    </message>
    <message>
        <source>The disc holds the image&apos;s first %1 blocks; the rest of it is as it was. Write the image again to use it.</source>
        <translation>El disco tiene los primeros %1 bloques de la imagen; el resto sigue como estaba. Vuelva a grabar la imagen para usarlo.</translation>
    </message>
    <message>
        <source>The burn was stopped at block %1 of %2.</source>
        <translation>La grabación se ha detenido en el bloque %1 de %2.</translation>
    </message>
    <message>
        <source>The disc was closed and can be read, but it holds only the image&apos;s first %1 blocks.</source>
        <translation>El disco se ha cerrado y se puede leer, pero solo tiene los primeros %1 bloques de la imagen.</translation>
    </message>
    <message>
        <source>The track of %1 blocks reserved on this disc holds %2 so far. Unless the rest is written, the disc is lost. Write the rest with zeros? (Stop again to abandon it.)</source>
        <translation>La pista de %1 bloques reservada en este disco tiene %2 por ahora. Si no se graba el resto, el disco se pierde. ¿Grabar el resto con ceros? (Detenga otra vez para abandonarlo.)</translation>
    </message>
    <message>
        <source>The reserved track was not written in full: the disc is lost.</source>
        <translation>La pista reservada no se ha grabado entera: el disco se ha perdido.</translation>
    </message>
    <message>
        <source>The test write went through; nothing was recorded on the disc.</source>
        <translation>La prueba de escritura ha ido bien; no se ha grabado nada en el disco.</translation>
    </message>
    <message>
        <source>The disc in the writer is not blank: it holds data or was closed. Nothing was written.</source>
        <translation>El disco de la grabadora no está vacío: tiene datos o se cerró. No se ha grabado nada.</translation>
    </message>
    <message>
        <source>The burn was stopped before anything was written; the disc is as it was.</source>
        <translation>La grabación se detuvo antes de grabar nada; el disco está como estaba.</translation>
    </message>
    <message>
        <source>The image&apos;s disc format needs its layer break at block %1, but the first layer of this disc holds only %2 blocks. Nothing was written.</source>
        <translation>El formato de disco de la imagen necesita el cambio de capa en el bloque %1, pero la primera capa de este disco solo tiene %2 bloques. No se ha grabado nada.</translation>
    </message>
    <message>
        <source>The disc is still being written. Stop writing it?</source>
        <translation>Todavía se está grabando el disco. ¿Dejar de grabarlo?</translation>
    </message>
    <message>
        <source>%1 could not be read further; the burn ends here.</source>
        <translation>No se pudo seguir leyendo %1; la grabación termina aquí.</translation>
    </message>
    <message>
        <source>%1 is a split or compressed image in %2 files: the plain image it holds, %3 blocks, is written.</source>
        <translation>%1 es una imagen dividida o comprimida en %2 archivos: se graba la imagen normal que contiene, de %3 bloques.</translation>
    </message>
    <message>
        <source>File list</source>
        <translation>Lista de ficheros</translation>
    </message>
    <message>
        <source>Save the file list of %1</source>
        <translation>Guardar la lista de ficheros de %1</translation>
    </message>
    <message>
        <source>Choose the XBE to re-encode for retail consoles</source>
        <translation>Elija el XBE que se convertirá para consolas de venta</translation>
    </message>
    <message>
        <source>Choose the image to add the ISO 9660 view to</source>
        <translation>Elija la imagen a la que añadir la vista ISO 9660</translation>
    </message>
    <message>
        <source>Save the image of %1 as</source>
        <translation>Guardar la imagen de %1 como</translation>
    </message>
    <message>
        <source>Save the compact image of %1 as</source>
        <translation>Guardar la imagen compacta de %1 como</translation>
    </message>
    <message>
        <source>Open an Xbox image</source>
        <translation>Abrir una imagen de Xbox</translation>
    </message>
    <message>
        <source>No program of the desktop opens %1. It was extracted to:
%2</source>
        <translation>Ningún programa del escritorio abre %1. Se ha extraído en:
%2</translation>
    </message>
    <message>
        <source>Open With...</source>
        <translation>Abrir con...</translation>
    </message>
    <message>
        <source>No web browser could be started. The site&apos;s address is:
%1</source>
        <translation>No se pudo iniciar ningún navegador web. La dirección del sitio es:
%1</translation>
    </message>
    <message>
        <source>Zarn was added to the desktop of this user.

Zarn now opens these files: %1
File managers offer: %2

To undo it, delete these files and run update-desktop-database and update-mime-database:
%3</source>
        <translation>Zarn se ha añadido al escritorio de este usuario.

Zarn abre ahora estos archivos: %1
Los gestores de archivos ofrecen: %2

Para deshacerlo, borre estos archivos y ejecute update-desktop-database y update-mime-database:
%3</translation>
    </message>
    <message>
        <source>These files were changed after they were extracted to be viewed, so they were kept:</source>
        <translation>Estos archivos se modificaron después de extraerlos para verlos, así que se han conservado:</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Versión %1</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Abrir &amp;reciente</translation>
    </message>
    <message>
        <source>&amp;Clear List</source>
        <translation>&amp;Vaciar la lista</translation>
    </message>
    <message>
        <source>Filter by name (Ctrl+F)</source>
        <translation>Filtrar por nombre (Ctrl+F)</translation>
    </message>
    <message>
        <source>Sizes in KB, MB and GB</source>
        <translation>Tamaños en KB, MB y GB</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>&amp;Filter</source>
        <translation>&amp;Filtrar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Zarn images (.zarn)</source>
        <translation>imágenes Zarn (.zarn)</translation>
    </message>
    <message>
        <source>disc images (.iso), where no other program opens them</source>
        <translation>imágenes de disco (.iso), donde ningún otro programa las abre</translation>
    </message>
    <message>
        <source>Remove &quot;%1&quot; from the image being composed? The file on the disk stays.</source>
        <translation>¿Quitar «%1» de la imagen que se está componiendo? El archivo del disco se queda.</translation>
    </message>
    <message>
        <source>Remove these %1 entries from the image being composed? The files on the disk stay.</source>
        <translation>¿Quitar estas %1 entradas de la imagen que se está componiendo? Los archivos del disco se quedan.</translation>
    </message>
    <message>
        <source>The image being composed has not been saved. Close the studio and lose it?</source>
        <translation>La imagen que se está componiendo no se ha guardado. ¿Cerrar el estudio y perderla?</translation>
    </message>
    <message>
        <source>%1 files, %2</source>
        <translation>%1 archivos, %2</translation>
    </message>
    <message>
        <source>fits a CD (700 MB)</source>
        <translation>cabe en un CD (700 MB)</translation>
    </message>
    <message>
        <source>fits a DVD (4.7 GB)</source>
        <translation>cabe en un DVD (4,7 GB)</translation>
    </message>
    <message>
        <source>fits a dual-layer DVD (8.5 GB)</source>
        <translation>cabe en un DVD de doble capa (8,5 GB)</translation>
    </message>
    <message>
        <source>larger than a dual-layer DVD (8.5 GB)</source>
        <translation>mayor que un DVD de doble capa (8,5 GB)</translation>
    </message>
    <message>
        <source>Read error in %1.</source>
        <translation>Error de lectura en %1.</translation>
    </message>
    <message>
        <source>The extraction is still running. Stop it?</source>
        <translation>La extracción sigue en curso. ¿Detenerla?</translation>
    </message>
    <message>
        <source>The windows could not be loaded from %1: %2</source>
        <translation>No se han podido cargar las ventanas desde %1: %2</translation>
    </message>
    <message>
        <source>Writing the image to the disk before it replaces the earlier one...</source>
        <translation>Escribiendo la imagen en el disco antes de que sustituya a la anterior...</translation>
    </message>
</context>
<context>
    <name>TfrmLanguage</name>
    <message>
        <source>Options</source>
        <translation>Opciones</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Español</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Inglés</translation>
    </message>
</context>
<context>
    <name>TfrmProgress</name>
    <message>
        <source>Make Zarn</source>
        <translation>Crear Zarn</translation>
    </message>
    <message>
        <source>Zarn Image</source>
        <translation>Imagen Zarn</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progreso</translation>
    </message>
    <message>
        <source>Total Time:</source>
        <translation>Tiempo total:</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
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
        <translation>&amp;Archivo</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Herramientas</translation>
    </message>
    <message>
        <source>Open and drive</source>
        <translation>Abrir y unidad</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Comandos</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Read ZARN</source>
        <translation>Leer imagen Zarn</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>Read XDVD</source>
        <translation>Leer XDVD</translation>
    </message>
    <message>
        <source>File Extract</source>
        <translation>Extraer archivo</translation>
    </message>
    <message>
        <source>Extract All</source>
        <translation>Extraer todo</translation>
    </message>
    <message>
        <source>File Sustitute</source>
        <translation>Reemplazar archivo</translation>
    </message>
    <message>
        <source>Create Zarn Image</source>
        <translation>Crear imagen Zarn</translation>
    </message>
    <message>
        <source>FileList</source>
        <translation>Lista de archivos</translation>
    </message>
    <message>
        <source>Extract file/Folder</source>
        <translation>Extraer archivo/carpeta</translation>
    </message>
    <message>
        <source>Extract file and view</source>
        <translation>Extraer archivo y ver</translation>
    </message>
    <message>
        <source>Replace file</source>
        <translation>Reemplazar archivo</translation>
    </message>
    <message>
        <source>Extract folder</source>
        <translation>Extraer carpeta</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Sector</source>
        <translation>Sector</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>Atribbs</source>
        <translation>Atributos</translation>
    </message>
    <message>
        <source>Nodo Derecho</source>
        <translation>Nodo derecho</translation>
    </message>
    <message>
        <source>&amp;Patches</source>
        <translation>&amp;Parches</translation>
    </message>
    <message>
        <source>&amp;XBE: DevKit -&gt; Retail</source>
        <translation>&amp;XBE: DevKit -&gt; Retail</translation>
    </message>
    <message>
        <source>&amp;Make ISO File</source>
        <translation>&amp;Crear archivo ISO</translation>
    </message>
    <message>
        <source>&amp;Add ISO 9660 Support</source>
        <translation>&amp;Añadir soporte ISO 9660</translation>
    </message>
    <message>
        <source>Extract &amp;Selected</source>
        <translation>E&amp;xtraer selección</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>Extract &amp;All</source>
        <translation>Extraer &amp;todo</translation>
    </message>
    <message>
        <source>Ctrl+Shift+E</source>
        <translation>Ctrl+Shift+E</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>&amp;Idioma</translation>
    </message>
    <message>
        <source>&amp;Zarn Studio</source>
        <translation>&amp;Zarn Studio</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Ay&amp;uda</translation>
    </message>
    <message>
        <source>Shell &amp;Extensions</source>
        <translation>Integración con el &amp;escritorio</translation>
    </message>
    <message>
        <source>&amp;Site</source>
        <translation>&amp;Sitio web</translation>
    </message>
    <message>
        <source>&amp;About Zarn</source>
        <translation>&amp;Acerca de Zarn</translation>
    </message>
    <message>
        <source>&amp;Rewrite as Compact Image...</source>
        <translation>&amp;Reescribir como imagen compacta...</translation>
    </message>
    <message>
        <source>Save ISO</source>
        <translation>Grabar ISO</translation>
    </message>
    <message>
        <source>&amp;Save ISO</source>
        <translation>&amp;Grabar ISO</translation>
    </message>
    <message>
        <source>Con&amp;vert...</source>
        <translation>Con&amp;vertir...</translation>
    </message>
    <message>
        <source>&amp;Properties...</source>
        <translation>&amp;Propiedades...</translation>
    </message>
</context>
</TS>
