// Internal to the text run-time: the message settings as the lookups read them.
#ifndef LUMORA_RTL_TEXT_MESSAGE_INTERNAL_H
#define LUMORA_RTL_TEXT_MESSAGE_INTERNAL_H

#include "rtl/text/message_lookup.h"

Msg_lookup_hook msg_current_hook() noexcept;
const Msg_catalogue* msg_current_catalogue() noexcept;

#endif  // LUMORA_RTL_TEXT_MESSAGE_INTERNAL_H
