// Compiles a resource script into resources.
//
// The subset our modules use: LANGUAGE, STRINGTABLE, BITMAP, CURSOR and ICON files, custom types
// by name or number naming a file (STAMP, RT_MANIFEST), VERSIONINFO and DIALOGEX with the CONTROL,
// LTEXT, RTEXT, CTEXT, PUSHBUTTON, DEFPUSHBUTTON, GROUPBOX, EDITTEXT and ICON statements; #define of
// numbers, and #pragma (ignored). Window-style names are the Windows values. Anything else is an
// error rather than something silently skipped.
#ifndef LUMORA_TOOLS_RC_RC_PARSER_H
#define LUMORA_TOOLS_RC_RC_PARSER_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/rc/rc_model.h"

namespace rc {

// Reads a file the script names; the path is the script's folder joined with the name. Raises
// Rc_error when it cannot be read.
using File_loader = std::function<std::vector<std::uint8_t>(const std::string& path)>;

struct Compiled_script {
    std::vector<Resource> resources;
    std::vector<std::string> inputs;  // the files read, for the build's dependency list
};

// The default language is 1033 until a LANGUAGE statement changes it. Raises Rc_error naming the
// file and line of the first fault.
Compiled_script compile_script(std::string_view source, const std::string& file_name, const std::string& folder,
                               const File_loader& load);

}  // namespace rc

#endif  // LUMORA_TOOLS_RC_RC_PARSER_H
