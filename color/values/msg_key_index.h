// The library's hash map lent to the message catalogue of the text run-time, which sits below this
// subsystem and keeps its key index and placeholders in maps it cannot build itself.
#ifndef LUMORA_COLOR_SPOT_MSG_KEY_INDEX_H
#define LUMORA_COLOR_SPOT_MSG_KEY_INDEX_H

#include "rtl/text/message_catalogue_keys.h"

// The map operations over Hash_map (8-bit keys) and Hash_map_w (16-bit keys). Static: they live for
// the whole process. spot_register_services registers them.
const Msg_key_map_ops* spot_msg_key_index() noexcept;

#endif  // LUMORA_COLOR_SPOT_MSG_KEY_INDEX_H
