/*
 * Translates rendering-intent keys to short names, back again, and to display text, all from one
 * constant table. Lookups by key share a linear search, and each direction has its own answer for
 * an unknown entry.
 */
#include "color/convdata/rendering_intent_names.h"

#include <algorithm>

#include "rtl/text/desc_hash.h"
#include "rtl/text/fao_format.h"

const std::array<Dat_intent, 8> Rendering_intent_names = {{
    {0, u"PERC", prlm_ri_perceptual, u""},
    {1, u"REL", prlm_ri_rel_coloritetric, u""},
    {2, u"SAT", prlm_ri_saturation, u""},
    {3, u"ABS", prlm_ri_abs_coloritetric, u""},
    {4, u"MEDIA_REL", prlm_ri_media_rel, u""},
    {16, u"PERC_BPC", prlm_ri_perceptual, u" BPC"},
    {17, u"REL_BPC", prlm_ri_rel_coloritetric, u" BPC"},
    {18, u"PERC_PRMG", prlm_ri_perceptual, u" PRMG"},
}};

namespace {

// A search is needed because keys are not positions: they jump from 4 to 16. The result points
// into the static table.
const Dat_intent* find_key(std::int32_t key) noexcept
{
    const auto* found = std::find_if(Rendering_intent_names.begin(), Rendering_intent_names.end(),
                                     [key](const Dat_intent& intent) { return intent.key == key; });
    return found != Rendering_intent_names.end() ? found : nullptr;
}

}  // namespace

const char16_t* dat_intent_name(std::int32_t key) noexcept
{
    const Dat_intent* intent = find_key(key);
    // The second lookup is not checked for null, so the table must keep a row with the fallback
    // key.
    return intent != nullptr ? intent->short_name : find_key(dat_intent_fallback)->short_name;
}

std::int32_t dat_intent_by_name(const String_desc* name)
{
    for (const Dat_intent& intent : Rendering_intent_names) {
        if (dsc_equals_cstr_w(name, intent.short_name) != 0) {
            return intent.key;
        }
    }
    return dat_intent_fallback;
}

void dat_intent_text(String_desc* out, std::int32_t key)
{
    const Dat_intent* intent = find_key(key);
    if (intent == nullptr) {
        // The cast makes a negative key print as a large number: -1 shows as 4294967295.
        fao_format_w(out, u"# !UL", static_cast<std::uint32_t>(key));
        return;
    }
    String_desc suffix(dsc_type_w);
    dsc_view_cstr_w(&suffix, intent->suffix);
    fao_format_w(out, u"!M!AS", intent->message, &suffix);
}
