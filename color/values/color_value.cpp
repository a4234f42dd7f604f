// The colour value record: lifecycle, copying, setters and names.
#include "color/values/color_value.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "color/icc/transform_set.h"
#include "color/values/color_value_internal.h"
#include "color/values/static_colors.h"
#include "rtl/text/text_encoding.h"

namespace {

// Replaces bits 16-19 only. The kind is not masked, so it must stay below 16: a 16 would land on
// the valid bit.
void set_kind(Color_value* v, std::uint32_t kind) noexcept
{
    v->flags = (v->flags & ~cval_kind_mask) | (kind << cval_kind_shift);
}

// Here the code is masked to three bits, so a larger number cannot spill into the derived bit
// above the field; 8 is stored as 0.
void set_space(Color_value* v, std::uint32_t space) noexcept
{
    v->flags = (v->flags & ~cval_space_mask) | ((space & 0x7U) << cval_space_shift);
}

void set_valid(Color_value* v, bool valid) noexcept
{
    v->flags = valid ? v->flags | cval_flag_valid : v->flags & ~cval_flag_valid;
}

// Copies one part's own fields; the chain pointer is left to the caller.
void copy_part(Color_value* target, const Color_value* source) noexcept
{
    target->channels = source->channels;
    target->flags = source->flags;
    // Sharing the pointer is enough: pool entries are not counted or released per value, and equal
    // names must keep the same entry.
    target->name = source->name;
    target->tint = source->tint;
    target->reserved = source->reserved;
    target->definition = source->definition;
    target->secondary = source->secondary;
}

// A fresh chain holding deep copies of the parts from `from` on; it ends early when storage runs out.
Color_value* copy_chain(const Color_value* from) noexcept
{
    Color_value* head = nullptr;
    // Points at the link to be filled next, first the head and then the last part's next, so the
    // copy keeps the source's order. A new part starts with a null next, which leaves the chain
    // properly ended wherever the loop stops.
    Color_value** tail = &head;
    for (; from != nullptr; from = from->next) {
        auto* part = new (std::nothrow) Color_value;
        if (part == nullptr) {
            break;
        }
        copy_part(part, from);
        *tail = part;
        tail = &part->next;
    }
    return head;
}

// The common tail of the named setters: name first (it settles kind 0 or the unnamed kind), then the
// fields every named setter sets.
void set_named(Color_value* v, std::string_view name, float tint, std::uint32_t unnamed_kind) noexcept
{
    // cval_set_name picks a kind only when a name was stored, so an empty name needs the explicit
    // kind below, which must come after it.
    cval_set_name(v, name);
    if (name.empty()) {
        set_kind(v, unnamed_kind);
    }
    v->tint = tint;
}

}  // namespace

Color_value::Color_value(const Color_value& other) noexcept
{
    // The member initializers have already run, so next is null here and cval_copy finds no old
    // chain to free.
    cval_copy(this, &other);
}

Color_value& Color_value::operator=(const Color_value& other) noexcept
{
    cval_copy(this, &other);
    return *this;
}

Color_value::Color_value(Color_value&& other) noexcept
{
    copy_part(this, &other);
    // Emptying the other's link is what keeps the parts under one owner; with both links set, both
    // destructors would free them.
    next = std::exchange(other.next, nullptr);
}

Color_value& Color_value::operator=(Color_value&& other) noexcept
{
    // Without this test a self-move would free the value's own alternates.
    if (this != &other) {
        cval_free_alternates(this);
        copy_part(this, &other);
        next = std::exchange(other.next, nullptr);
    }
    return *this;
}

Color_value::~Color_value()
{
    cval_free_alternates(this);
}

// The setters touch only their own fields of the flag word, so this bit survives them and travels
// with copies; cval_init_default clears it.
void cval_set_derived(Color_value* v, bool derived) noexcept
{
    v->flags = derived ? v->flags | cval_flag_derived : v->flags & ~cval_flag_derived;
}

bool cval_is_derived(const Color_value* v) noexcept
{
    return (v->flags & cval_flag_derived) != 0;
}

// ---- Lifecycle and copying.

void cval_init_default(Color_value* v) noexcept
{
    // Reads v->next, so the value must already be constructed. Raw storage goes through
    // cval_init_copy instead.
    cval_free_alternates(v);
    const Color_value fresh;
    copy_part(v, &fresh);
}

void cval_init_named_cmyk(Color_value* v, std::string_view name, const Cval_four& ymck) noexcept
{
    cval_init_default(v);
    // Kind 0 without a name is a passing state that the setter resolves: a stored name makes it a
    // real spot, while an empty name, or one the pool has no storage for, turns it into process
    // CMYK.
    v->flags = 0;
    cval_set_named_cmyk(v, name, 100.0F, ymck);
}

void cval_init_cmyk(Color_value* v, const Cval_four& ymck) noexcept
{
    cval_init_default(v);
    v->flags = 0;
    cval_set_cmyk(v, ymck);
}

void cval_free_alternates(Color_value* v) noexcept
{
    // Iterative, so a long chain cannot exhaust the stack.
    Color_value* part = std::exchange(v->next, nullptr);
    while (part != nullptr) {
        // The link is cut before the delete because the destructor frees whatever chain the part
        // still holds; left in place, each delete would recurse into the rest.
        Color_value* following = std::exchange(part->next, nullptr);
        delete part;
        part = following;
    }
}

void cval_delete(Color_value* v, bool free_self) noexcept
{
    cval_free_alternates(v);
    if (free_self) {
        delete v;
    }
}

void cval_assign(Color_value* target, const Color_value* source) noexcept
{
    if (target == source) {
        return;
    }
    // The source may be a part of the target's own chain: take its fields before freeing.
    Color_value part;
    copy_part(&part, source);
    cval_free_alternates(target);
    copy_part(target, &part);
}

// The source may be one of the target's alternates. cval_copy(v, v->next) turns the first
// alternate into the head: the parts behind it are copied, its own fields are taken over, and the
// old chain, source included, is freed.
void cval_copy(Color_value* target, const Color_value* source) noexcept
{
    if (target == source) {
        return;
    }
    // Copied first, so that a source inside the target's chain is read before that chain is freed.
    Color_value* chain = copy_chain(source->next);
    cval_assign(target, source);
    // cval_assign has left next null, so nothing is lost by overwriting it.
    target->next = chain;
}

// Construction in place rather than cval_copy, which would take the leftover bytes in next for a
// chain and try to free it.
void cval_init_copy(Color_value* target, const Color_value* source) noexcept
{
    ::new (static_cast<void*>(target)) Color_value(*source);
}

// ---- Setters.

void cval_set_cmyk(Color_value* v, const Cval_four& ymck) noexcept
{
    cval_set_pool_name(v, {});
    set_kind(v, cval_kind_cmyk);
    v->tint = 100.0F;
    v->definition = ymck;
    v->channels = ymck;
    set_valid(v, true);
    set_space(v, cval_space_cmyk);
}

// 255 / 2.55 is 100 and 51 gives 20. Nothing is clamped: 510 would be stored as 200 percent.
void cval_set_cmyk_255(Color_value* v, std::span<const std::int32_t, 4> ymck) noexcept
{
    Cval_four percent{};
    std::transform(ymck.begin(), ymck.end(), percent.begin(),
                   [](std::int32_t b) { return static_cast<float>(b) / 2.55F; });
    cval_set_cmyk(v, percent);
}

void cval_set_cmyk_bytes(Color_value* v, std::span<const std::uint8_t, 4> ymck) noexcept
{
    Cval_four percent{};
    cval_bytes_to_percent(ymck, percent);
    cval_set_cmyk(v, percent);
}

void cval_set_registration(Color_value* v, float tint) noexcept
{
    cval_set_pool_name(v, {});
    set_kind(v, cval_kind_registration);
    v->tint = tint;
    v->definition = cval_registration_definition;
    v->channels = v->definition;
    // Only the channels carry the tint: at tint 50 the definition stays at 100 each and the
    // channels become 50.
    cval_scale4(v->channels, tint / 100.0F);
    set_valid(v, true);
    set_space(v, cval_space_cmyk);
}

void cval_set_single(Color_value* v, float percent) noexcept
{
    cval_set_pool_name(v, {});
    set_kind(v, cval_kind_single);
    v->tint = 100.0F;
    // The amount sits in the K place, the fourth, and not in the tint, which stays at 100.
    v->definition = {0.0F, 0.0F, 0.0F, percent};
    v->channels = v->definition;
    set_valid(v, true);
    set_space(v, cval_space_cmyk);
}

namespace {

// Lab, RGB and HSB values: the triple in the definition, channels no longer valid.
void set_triple_kind(Color_value* v, std::uint32_t kind, std::span<const float, 3> triple) noexcept
{
    set_kind(v, kind);
    v->tint = 100.0F;
    cval_copy_triple(triple, cval_triple(v));
    // The channels still hold the previous colour's numbers; the cleared bit marks them as stale
    // until cval_update_cmyk computes them. The fourth definition word is left over as well.
    set_valid(v, false);
    set_space(v, cval_space_cmyk);
}

}  // namespace

void cval_set_lab(Color_value* v, std::span<const float, 3> lab) noexcept
{
    cval_set_pool_name(v, {});
    set_triple_kind(v, cval_kind_lab, lab);
}

void cval_set_rgb(Color_value* v, std::span<const float, 3> rgb) noexcept
{
    cval_set_pool_name(v, {});
    set_triple_kind(v, cval_kind_rgb, rgb);
}

void cval_set_hsb(Color_value* v, std::span<const float, 3> hsb_degrees) noexcept
{
    // The name stays on the value, so cval_name still returns it, while cval_get_name goes by the
    // kind and no longer does.
    set_triple_kind(v, cval_kind_hsb, hsb_degrees);
}

void cval_set_definition_cmyk(Color_value* v, const Cval_four& ymck) noexcept
{
    v->definition = ymck;
    v->channels = ymck;
    // Uses the tint the value has at this moment: with tint 40, a definition C of 50 gives a
    // channel C of 20. A later change of v->tint alone leaves the channels behind.
    cval_scale4(v->channels, v->tint / 100.0F);
    set_valid(v, true);
    set_space(v, cval_space_cmyk);
}

void cval_set_lab_alternate(Color_value* v, std::span<const float, 3> lab) noexcept
{
    cval_copy_triple(lab, cval_triple(v));
    set_valid(v, false);
    set_space(v, cval_space_lab);
}

void cval_set_rgb_alternate(Color_value* v, std::span<const float, 3> rgb) noexcept
{
    cval_copy_triple(rgb, cval_triple(v));
    set_valid(v, false);
    set_space(v, cval_space_rgb);
}

void cval_mark_rgb_alternate(Color_value* v) noexcept
{
    // Neither the definition words nor the valid bit change, so the RGB triple has to be in the
    // definition already.
    set_space(v, cval_space_rgb);
}

void cval_set_named_cmyk(Color_value* v, std::string_view name, float tint, const Cval_four& ymck) noexcept
{
    // Has to run first, as cval_set_definition_cmyk scales the channels by the tint stored here.
    set_named(v, name, tint, cval_kind_cmyk);
    cval_set_definition_cmyk(v, ymck);
}

void cval_set_named_lab(Color_value* v, std::string_view name, float tint, std::span<const float, 3> lab) noexcept
{
    set_named(v, name, tint, cval_kind_lab);
    cval_set_lab_alternate(v, lab);
}

void cval_set_named_rgb(Color_value* v, std::string_view name, float tint, std::span<const float, 3> rgb) noexcept
{
    set_named(v, name, tint, cval_kind_rgb);
    cval_set_rgb_alternate(v, rgb);
}

void cval_set_spot_full(Color_value* v, std::string_view name, float tint, const Cval_four& channels,
                        std::uint32_t space, const Cval_four& definition) noexcept
{
    set_named(v, name, tint, cval_kind_cmyk);
    v->channels = channels;
    v->definition = definition;
    set_valid(v, true);
    // Set after the name, because clearing a spot's name resets the space to CMYK.
    set_space(v, space);
}

void cval_set_named_in_space(Color_value* v, std::string_view name, float tint, std::uint32_t space,
                             const Cval_four& values) noexcept
{
    const std::span<const float, 3> triple(values.data(), 3);
    if (space == cval_space_lab) {
        cval_set_named_lab(v, name, tint, triple);
    } else if (space == cval_space_rgb) {
        cval_set_named_rgb(v, name, tint, triple);
    } else {
        cval_set_named_cmyk(v, name, tint, values);
        // Space 1, and the codes without a meaning, end up as space 1, whose full CMYK is read
        // back from the channels. At tint 50, a C of 80 is held as channel 40, and 40 / 0.5 gives
        // 80 again.
        if (space != cval_space_cmyk) {
            set_space(v, cval_space_cmyk_channels);
        }
    }
}

bool cval_set_rgb_float(Color_value* v, std::span<const float, 3> rgb, Icc_transform_set* set) noexcept
{
    cval_set_rgb(v, rgb);
    return cval_update_cmyk(v, set != nullptr ? set : icc_default_transform_set());
}

bool cval_set_rgb_int(Color_value* v, std::span<const std::int32_t, 3> rgb, Icc_transform_set* set) noexcept
{
    const std::array<float, 3> f{static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2])};
    return cval_set_rgb_float(v, f, set);
}

bool cval_set_lab_and_update(Color_value* v, std::span<const float, 3> lab, Icc_transform_set* set) noexcept
{
    cval_set_lab(v, lab);
    return cval_update_cmyk(v, set);
}

bool cval_set_hsb_and_update(Color_value* v, std::span<const float, 3> hsb_degrees, Icc_transform_set* set) noexcept
{
    cval_set_hsb(v, hsb_degrees);
    return cval_update_cmyk(v, set);
}

// ---- Names.

void cval_set_pool_name(Color_value* v, std::string_view name) noexcept
{
    // Each pooled name has one text address, so comparing the start is enough. A view obtained
    // from cval_name of this value returns here without taking the pool's lock.
    if (v->name != nullptr && name.data() == v->name->text) {
        return;
    }
    // A name the pool cannot store also ends as null and is then treated like an empty one. The
    // old entry is simply dropped, since other values may hold it.
    v->name = name.empty() ? nullptr : cval_pool_intern(name);
    if (v->name == nullptr && cval_kind(v) == cval_kind_spot) {
        // A spot always has a name: without one it is a process colour.
        set_kind(v, cval_kind_cmyk);
        set_space(v, cval_space_cmyk);
    }
}

void cval_set_name(Color_value* v, std::string_view name) noexcept
{
    cval_set_pool_name(v, name);
    // Tests the stored entry, not the argument, so a failed interning never produces a spot
    // without a name.
    if (v->name != nullptr) {
        set_kind(v, cval_kind_spot);
    }
}

void cval_set_name_cstr(Color_value* v, const char* name) noexcept
{
    // A string_view must not be built from a null pointer, hence the explicit empty view.
    cval_set_name(v, name != nullptr ? std::string_view(name) : std::string_view());
}

const char* cval_name_text(const Color_value* v) noexcept
{
    return cval_entry_text(v->name);
}

std::string_view cval_name(const Color_value* v) noexcept
{
    return cval_entry_name(v->name);
}

bool cval_get_name(const Color_value* v, String_desc* out)
{
    std::string_view name;
    if (cval_kind(v) == cval_kind_spot) {
        name = cval_name(v);
    } else {
        const Cval_static_colors& s = cval_static_colors();
        const std::array<std::pair<const Color_value*, std::string_view>, 4> process{
            {{&s.cyan, "Cyan"}, {&s.magenta, "Magenta"}, {&s.yellow, "Yellow"}, {&s.black, "Black"}}};
        // cval_equal wants the same kind and the same number of parts, so a cyan given as RGB, or
        // one that carries alternates, gets no name.
        const auto found =
            std::find_if(process.begin(), process.end(), [v](const auto& p) { return cval_equal(v, p.first); });
        if (found == process.end()) {
            return false;
        }
        name = found->second;
    }
    String_desc view(dsc_type_n);
    dsc_view_buf_n(&view, name.data(), name.size());
    dsc_assign_n(out, &view);
    return true;
}

void cval_get_name_w(const Color_value* v, String_desc* out)
{
    String_desc name(dsc_type_n);
    // The result can be ignored: on failure the local text is still empty, so out receives empty
    // text where cval_get_name would leave it untouched.
    static_cast<void>(cval_get_name(v, &name));
    static_cast<void>(dsc_decode_ansi_w(out, &name));
}

// ---- Small helpers.

void cval_clamp_percent(Cval_four& values) noexcept
{
    for (float& x : values) {
        x = cval_detail::clamp_to(x, 0.0F, 100.0F);
    }
}

void cval_scale4(Cval_four& values, float factor) noexcept
{
    for (float& x : values) {
        x *= factor;
    }
}

void cval_percent_to_bytes(const Cval_four& percent, std::span<std::uint8_t, 4> bytes) noexcept
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Adding 50 before the division by 100 rounds to the nearest byte: 50 percent gives 12800
        // and so 128, 100 percent gives 25550 and so 255. Values above 100 wrap instead of
        // saturating: 110 percent gives 281, stored as 25. Use cval_clamp_percent first where that
        // can happen.
        const std::int32_t scaled = cval_detail::trunc_to_int(static_cast<double>(percent[i]) * 255.0 + 50.0);
        bytes[i] = static_cast<std::uint8_t>(scaled / 100);  // as a byte: the low 8 bits
    }
}

void cval_bytes_to_percent(std::span<const std::uint8_t, 4> bytes, Cval_four& percent) noexcept
{
    // cval_percent_to_bytes restores the byte: 128 becomes about 50.2 percent, which scales to
    // about 12850 and divides back to 128.
    std::transform(bytes.begin(), bytes.end(), percent.begin(),
                   [](std::uint8_t b) { return static_cast<float>(b) / 2.55F; });
}

void cval_set_triple(std::span<float, 3> triple, float x, float y, float z) noexcept
{
    triple[0] = x;
    triple[1] = y;
    triple[2] = z;
}

void cval_copy_triple(std::span<const float, 3> from, std::span<float, 3> to) noexcept
{
    std::copy(from.begin(), from.end(), to.begin());
}

void cval_round_triple(std::span<const float, 3> from, std::span<std::int32_t, 3> to) noexcept
{
    std::transform(from.begin(), from.end(), to.begin(), cval_detail::round_half_away);
}

void cval_clamp_rgb(std::span<float, 3> rgb) noexcept
{
    for (float& x : rgb) {
        x = cval_detail::clamp_to(x, 0.0F, 255.0F);
    }
}

void cval_scale_triple(std::span<float, 3> triple, float factor) noexcept
{
    for (float& x : triple) {
        x *= factor;
    }
}

namespace cval_detail {

std::int32_t trunc_to_int(double v) noexcept
{
    // Only NaN differs from itself. It would pass both range tests below and reach the cast, which
    // is undefined for it.
    if (v != v) {
        return 0;
    }
    // The cast drops the fraction, so everything strictly between -2147483649 and 2147483648 still
    // fits: -2147483648.5 becomes the minimum. A double holds both limits exactly.
    if (v <= -2147483649.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (v >= 2147483648.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(v);
}

std::int32_t round_half_away(float v) noexcept
{
    // Widened before the half is added: the largest float below 0.5 plus 0.5 would round up to 1
    // in float arithmetic, but stays below 1 in double and gives 0. Halves move away from zero,
    // 2.5 to 3 and -2.5 to -3.
    const double d = v;
    return trunc_to_int(d >= 0.0 ? d + 0.5 : d - 0.5);
}

}  // namespace cval_detail
