// Saving a 16-bit text (a status report, say) as a UTF-16 text file the user picks in the viewer's
// save dialog. Runs on the viewer's user-interface thread.
#ifndef LUMORA_PLUGIN_REPORT_EXPORT_H
#define LUMORA_PLUGIN_REPORT_EXPORT_H

#include "rtl/text/string_desc.h"

// The file name the dialog proposes.
inline constexpr const char* report_default_file_name = "debug_messages.txt";

// Shows the save dialog and writes the text to the chosen file (byte-order mark FF FE, then the
// units). Takes the text over and frees it before returning. A cancelled dialog writes nothing; a
// viewer error while the dialog is prepared or shown is reported in an alert ("Unable to save file: "
// and the file name) and writes nothing.
void report_save_text(String_desc* text);

#endif  // LUMORA_PLUGIN_REPORT_EXPORT_H
