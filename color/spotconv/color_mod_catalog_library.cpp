// The CxF catalogue libraries a rule set's spot table falls back on.
#include "color/spotconv/color_mod_spot_table.h"

#include "color/spotlib/spot_library_cache.h"

Spot_library_ptr cmod_add_catalog_library(Color_mod_rules* rules, const String_desc* key,
                                          std::span<const String_desc> names, std::span<const String_desc> buffers,
                                          std::span<const String_desc> colour_names)
{
    Spot_library_ptr library = slib_cache_get_or_build(key, names, buffers, colour_names);
    // Spots the table lacks are then found in the catalogue. A library already in the chain, or one
    // whose own chain leads back to the table, is not appended again.
    if (library && rules->library) {
        static_cast<void>(rules->library->AppendParent(library));
    }
    return library;
}
