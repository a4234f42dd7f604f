// The simple separation mapping, which brings n-colour sources onto an output colorant list.
#include <algorithm>
#include <new>
#include <string_view>

#include "color/convdata/colorant_list.h"
#include "color/pipeline/separation_mapper.h"
#include "color/pipeline/separation_mapper_internal.h"
#include "color/values/static_colors.h"

namespace {

// The inks of six-colour printing: an input that is the ink (the static process colour, or a spot of
// either name) looks first for the ink and then for its "Hexachrome " spelling in the output.
struct Six_colour_ink {
    const Color_value* process;  // the static process colour, or null for the extra inks
    std::string_view name;
    std::string_view hexachrome_name;
};

std::array<Six_colour_ink, 7> six_colour_inks()
{
    const Cval_static_colors& statics = cval_static_colors();
    return {{
        {&statics.cyan, {}, "Hexachrome Cyan"},
        {&statics.magenta, {}, "Hexachrome Magenta"},
        {&statics.yellow, {}, "Hexachrome Yellow"},
        {&statics.black, {}, "Hexachrome Black"},
        {nullptr, "Orange", "Hexachrome Orange"},
        {nullptr, "Green", "Hexachrome Green"},
        {nullptr, "Violet", "Hexachrome Violet"},
    }};
}

// The output channel of the input colour, or -1.
std::int32_t find_channel(const Colorant_list& output, const Color_value* colour)
{
    // Only a named spot with a name is matched by name; names compare exactly.
    const std::string_view name = cval_kind(colour) == cval_kind_spot ? cval_name(colour) : std::string_view();
    for (const Six_colour_ink& ink : six_colour_inks()) {
        const bool is_ink = (ink.process != nullptr ? cval_equal(colour, ink.process) : name == ink.name) ||
                            (!name.empty() && name == ink.hexachrome_name);
        if (!is_ink) {
            continue;
        }
        const std::int32_t first = ink.process != nullptr ? output.index_of(ink.process) : output.find_name(ink.name);
        return first >= 0 ? first : output.find_name(ink.hexachrome_name);
    }
    return output.index_of(colour);
}

}  // namespace

Separation_mapper_action_simple::Separation_mapper_action_simple() noexcept = default;

Separation_mapper_action_simple::~Separation_mapper_action_simple() = default;

std::int32_t Separation_mapper_action_simple::position(std::int32_t i) const noexcept
{
    return i >= 0 && i < input_count_ ? positions_[static_cast<std::size_t>(i)] : -1;
}

int Separation_mapper_action_simple::build(const Colorant_list& input, const Colorant_list& output, Colorant_list* used)
{
    input_count_ = 0;
    output_count_ = 0;
    if (input.count() > pixel_max_channels || output.count() > pixel_max_channels) {
        return sep_build_refused;
    }
    std::int32_t outputs = output.count();
    for (std::int32_t i = 0; i < input.count(); ++i) {
        const Color_value* colour = input.item(i);
        std::int32_t channel = find_channel(output, colour);
        if (channel >= 0) {
            (void)used->add(colour);
        } else {
            // A channel of its own after the output list's; the pixel cannot grow past its limit.
            if (outputs == pixel_max_channels) {
                return sep_build_refused;
            }
            channel = outputs++;
        }
        positions_[static_cast<std::size_t>(i)] = channel;
    }
    input_count_ = input.count();
    output_count_ = outputs;

    if (input_count_ != output_count_) {
        return sep_build_work;
    }
    for (std::int32_t i = 0; i < input_count_; ++i) {
        if (positions_[static_cast<std::size_t>(i)] != i) {
            return sep_build_work;
        }
    }
    return sep_build_identity;
}

template <class Channel>
void Separation_mapper_action_simple::add_pixel(const Channel* in, Channel* out) const noexcept
{
    std::array<Channel, pixel_max_channels> work;
    std::fill_n(work.begin(), output_count_, Channel{0});
    for (std::int32_t i = 0; i < input_count_; ++i) {
        if (in[i] != 0) {
            sep_add_saturated(work[static_cast<std::size_t>(positions_[static_cast<std::size_t>(i)])], in[i]);
        }
    }
    std::copy_n(work.begin(), output_count_, out);
}

void Separation_mapper_action_simple::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    add_pixel(in, out);
}

void Separation_mapper_action_simple::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    add_pixel(in, out);
}

bool sep_new_simple_mapper(const Colorant_list& input, const Colorant_list& output, Colorant_list* used,
                           std::unique_ptr<Pixel_action>* action)
{
    std::unique_ptr<Separation_mapper_action_simple> mapper;
    int built = sep_build_refused;
    used->entries.remove_all();
    used->overflow = 0;
    try {
        // The output's process inks take the input's "Hexachrome " spellings where the input has them.
        Colorant_list renamed;
        renamed.assign(output);
        renamed.map_hexachrome(input);
        mapper = std::make_unique<Separation_mapper_action_simple>();
        built = mapper->build(input, renamed, used);
    } catch (const std::bad_alloc&) {
        built = sep_build_refused;
    }
    if (built == sep_build_refused) {
        used->entries.remove_all();
        used->overflow = 0;
    }
    if (action != nullptr) {
        if (built == sep_build_work) {
            *action = std::move(mapper);
        } else {
            action->reset();
        }
    }
    return used->count() > 0;
}
