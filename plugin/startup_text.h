// The resource services start-up and the minimal parts use, until the resource loaders take over:
// the language module, string-table texts and the mail library handle.
#ifndef LUMORA_PLUGIN_STARTUP_TEXT_H
#define LUMORA_PLUGIN_STARTUP_TEXT_H

#include <string>

#include "win/types.h"

// The language module's handle when one loads, else null.
void* startup_load_language_module();
// String-table entry `id` as 8-bit (Windows-1252) and as 16-bit text; empty when missing.
std::string startup_text8(win::UINT id);
std::u16string startup_text16(win::UINT id);
void startup_release_mail_library();

#endif  // LUMORA_PLUGIN_STARTUP_TEXT_H
