// Colour-modification rules: the input's first byte chooses the writer's options, the rest is a
// command text parsed into qualifiers by the tests' qualifier source. The rule set is read (with a
// second set for the apply-onto-final keys), copied and merged, its rule text written, and that text
// read and written again. A few colours (a spot, process inks, Lab, registration, a chain of a
// process head and two spots) are mapped through the set with mapping flags from the first byte.
//
// Spot-table names are hidden from the reader: they name files, and opening whatever path the input
// spells is not what this target explores.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "color/setup/tests/qualifier_text_source.h"
#include "color/spotconv/color_mod_map.h"
#include "color/spotconv/color_mod_rules.h"
#include "fuzz/qualifier_fuzz_support.h"

namespace {

const qualifier_fuzz::Private_registry private_registry;

class Without_spot_tables final : public Qualifier_source {
public:
    explicit Without_spot_tables(std::u16string_view text) : inner_(text) {}

    Cond_value do_present(const String_desc& name) override { return hidden(name) ? 0 : inner_.do_present(name); }
    Cond_value do_get_text(const String_desc& name, String_desc* out) override
    {
        return hidden(name) ? 0 : inner_.do_get_text(name, out);
    }
    Cond_value do_get_value(const String_desc& name, String_desc* out) override
    {
        return hidden(name) ? 0 : inner_.do_get_value(name, out);
    }

private:
    static bool hidden(const String_desc& name)
    {
        return std::string_view(name.text_n(), dsc_length_n(&name)).find("SPOCOTABLE") != std::string_view::npos;
    }

    setup_test::Qualifier_text_source inner_;
};

std::u16string rule_text(const Color_mod_rules& rules, std::uint8_t options)
{
    String_desc out(dsc_type_w);
    cmod_write_text(rules, (options & 1) != 0, (options & 2) != 0, (options >> 2) & 1, &out);
    return {out.text_w(), dsc_length_w(&out)};
}

Color_value spot(std::string_view name, float tint, const Cval_four& ymck)
{
    Color_value v;
    cval_set_named_cmyk(&v, name, tint, ymck);
    return v;
}

// The colours every input maps: rules name spots, process inks, Lab and registration colours.
void map_colours(Color_mod_rules* rules, std::uint8_t options)
{
    Color_value process;
    cval_set_cmyk(&process, Cval_four{20.0F, 0.0F, 40.0F, 10.0F});
    Color_value lab;
    const std::array<float, 3> lab_values{50.0F, 10.0F, -20.0F};
    cval_set_lab(&lab, lab_values);
    Color_value registration;
    cval_set_registration(&registration, 60.0F);
    Color_value chain(process);
    const Color_value gold = spot("Gold", 50.0F, Cval_four{80.0F, 40.0F, 0.0F, 0.0F});
    static_cast<void>(cval_add_alternate(&chain, &gold, true));
    const Color_value pantone = spot("PANTONE 185 C", 30.0F, Cval_four{80.0F, 90.0F, 0.0F, 0.0F});
    static_cast<void>(cval_add_alternate(&chain, &pantone, true));
    const Color_value cyan = spot("Cyan", 100.0F, Cval_four{0.0F, 0.0F, 100.0F, 0.0F});

    // Bits 0, 1 and 3 to 5 of the mapping flags; the channel mask from the high bits.
    const std::uint32_t flags = ((options >> 4) & 3U) | ((options & 0x40U) != 0 ? cmod_map_grad_cmyk : 0U);
    const std::int32_t mask = options >> 4;
    for (const Color_value* input :
         std::array<const Color_value*, 6>{&gold, &process, &lab, &registration, &chain, &cyan}) {
        Color_value output;
        Cmod_map_report report;
        static_cast<void>(cmod_map_color(rules, *input, mask, &output, flags, &report));
        static_cast<void>(cmod_map_color(rules, *input, 0, nullptr, 0, nullptr));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > qualifier_fuzz::text_max) {
        return 0;
    }
    const std::uint8_t options = data[0];
    Without_spot_tables source(qualifier_fuzz::command_text(data + 1, size - 1));
    Color_mod_rules rules;
    Color_mod_rules second;
    static_cast<void>(cmod_read_settings(&rules, source, (options & 8) != 0 ? &second : nullptr));
    const std::u16string written = rule_text(rules, options & 3);
    static_cast<void>(rule_text(second, options));
    static_cast<void>(cmod_is_active(rules));

    Color_mod_rules copy;
    static_cast<void>(cmod_assign(&copy, rules));
    cmod_merge_from(&copy, second);
    map_colours(&rules, options);
    map_colours(&copy, options);
    if (written.empty() || (options & 1) != 0) {
        return 0;
    }
    Without_spot_tables again(u"/MODIFY=(" + written + u")");
    Color_mod_rules back;
    if (!cond_ok(cmod_read_settings(&back, again, nullptr))) {
        return 0;
    }
    static_cast<void>(rule_text(back, options & 3));
    return 0;
}
