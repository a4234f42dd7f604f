// rtl/text: the text run-time every module writes and reads text with: String_desc (string_desc.h) and its
// operations (desc_*.h), condition values and their messages (cond_value.h, message_lookup.h), the directive
// formatter (fao_format.h), number text (number_text.h), the growable arrays (dyn_array.h) and the one
// holder of counted shared objects (ref_ptr.h).
#ifndef LUMORA_RTL_TEXT_TEXT_H
#define LUMORA_RTL_TEXT_TEXT_H

#include "rtl/text/ascending_positions.h"
#include "rtl/text/byte_buffer.h"
#include "rtl/text/checksum.h"
#include "rtl/text/color_value_text.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/desc_array_ops.h"
#include "rtl/text/desc_case.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_edit.h"
#include "rtl/text/desc_fields.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/desc_quote.h"
#include "rtl/text/desc_search.h"
#include "rtl/text/desc_substr.h"
#include "rtl/text/desc_trim.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/escapes.h"
#include "rtl/text/fao_engine.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/fao_scan.h"
#include "rtl/text/fao_slot.h"
#include "rtl/text/hash_map.h"
#include "rtl/text/iso8601.h"
#include "rtl/text/message_catalogue.h"
#include "rtl/text/message_files.h"
#include "rtl/text/message_lookup.h"
#include "rtl/text/number_text.h"
#include "rtl/text/param_text.h"
#include "rtl/text/ptr_list.h"
#include "rtl/text/random.h"
#include "rtl/text/ref_ptr.h"
#include "rtl/text/sort_util.h"
#include "rtl/text/string_desc.h"
#include "rtl/text/table_interp.h"
#include "rtl/text/text_encoding.h"
#include "rtl/text/token_scan.h"
#include "rtl/text/vax_float.h"
#include "rtl/text/wildcard.h"

#endif  // LUMORA_RTL_TEXT_TEXT_H
