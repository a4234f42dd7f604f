// Writes compiled resources as a C++ source that defines the module's resource directory.
#ifndef LUMORA_TOOLS_RC_RC_EMIT_H
#define LUMORA_TOOLS_RC_RC_EMIT_H

#include <string>
#include <vector>

#include "tools/rc/rc_model.h"

namespace rc {

// The source defines the directory (win/resource_directory.h) as constant data, exported with
// default visibility, and puts the version block, when there is one, into the version section as
// well. Raises Rc_error for more than one version block: a module file has one version.
std::string emit_directory(const std::vector<Resource>& resources, const std::string& script_name);

}  // namespace rc

#endif  // LUMORA_TOOLS_RC_RC_EMIT_H
