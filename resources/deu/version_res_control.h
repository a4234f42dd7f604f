// The German module's one export. Nothing in the system calls it: the plug-in takes only resources
// from the module.
#ifndef LUMORA_RESOURCES_DEU_VERSION_RES_CONTROL_H
#define LUMORA_RESOURCES_DEU_VERSION_RES_CONTROL_H

#include <cstdint>

// `record` points at four 32-bit fields. Type 1 sets field 1 to 137; type 2 also field 2 to 40001;
// type 3 also field 3 to 1039; type 4 also field 4 to 101; any other type leaves the record. Answers
// the record (null for null).
extern "C" std::int32_t* GetVersionResControlValues(std::int32_t* record, std::int32_t type);

#endif  // LUMORA_RESOURCES_DEU_VERSION_RES_CONTROL_H
