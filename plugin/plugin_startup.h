// Plug-in start-up: the set-up procedure that imports the viewer's tables, the handshake, init and
// unload, the registration of every callback, the notification handlers and the replacement of the
// viewer's closing entry (AcroView 11).
//
// Everything here runs on the viewer's user-interface thread, one callback at a time.
#ifndef LUMORA_PLUGIN_PLUGIN_STARTUP_H
#define LUMORA_PLUGIN_PLUGIN_STARTUP_H

#include <cstdint>

#include "host/host_abi.h"

// The version answered to the viewer's offer: the smaller of the offer and 0x20000.
host_abi::Version host_answer_version(host_abi::Version offered);

// Imports one table: true with the table and its version, else both 0 and false.
bool host_get_table(const char* name, host_abi::Version required, host_abi::Version* out_version,
                    host_abi::Table* out_table);

// 1 when every table is imported and the handshake callback is written into the record, 0 to refuse.
int host_setup_sdk(host_abi::Version handshake, host_abi::Setup_record* record);
int host_handshake(host_abi::Version handshake, host_abi::Handshake_record* record);
int host_export_tables();
int host_import_replace();
int host_init();    // 1, or 0 after tearing down what it built
int host_unload();  // 1

// The module handle for resource loading (the plug-in's own until a language module loads).
void host_set_module(void* module);
void* host_module();

// The closing flag: set once the viewer began to close, cleared by init.
bool host_is_closing();

// The proof status from init to unload, else null.
class Status_part;
Status_part* host_status();

#endif  // LUMORA_PLUGIN_PLUGIN_STARTUP_H
