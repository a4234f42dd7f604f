/*
 * Keeps two process-wide caches keyed by colour name: dot-gain curves, and a fixed number of
 * computed lookup records for spots and extra process colorants. A record request resolves the
 * name to an index in a names list, or marks it missing, then returns the slot holding that index
 * or computes into the least recently used one, with the default curve from the gradation cache.
 * The lookup cache's set_library passes a new library on to the gradation cache and drops what was
 * found under the old one. Returned pointers belong to the caches and must not be used after a
 * library change or slot reuse.
 */
#include "color/spotconv/spot_caches.h"

#include <algorithm>
#include <new>
#include <string>

#include "color/spotconv/spot_converter.h"
#include "color/values/color_value.h"
#include "color/spotlib/colorant_name_color.h"
#include "color/spotlib/spot_ink.h"
#include "color/spotlib/spot_library_cache.h"

namespace {

constexpr std::int32_t gradation_entries = static_cast<std::int32_t>(spot_lut_entries);

String_desc key_of(const char* name)
{
    String_desc key{dsc_type_n};
    dsc_view_cstr_n(&key, name != nullptr ? name : "");
    return key;
}

// The 65536-point curve of dot-gain knots (sampled from a copy: sampling completes the knots, and the
// library's own stay as they were read). Null when the table cannot be had or sampling fails.
float* sample_gradation(const Slib_dotgain& knots)
{
    std::unique_ptr<float[]> table(new (std::nothrow) float[spot_lut_entries]);
    Slib_dotgain copy(knots);
    if (!table || !slib_dotgain_sample(&copy, table.get(), gradation_entries)) {
        return nullptr;
    }
    return table.release();
}

// The extra process channel of each colorant ink bit.
struct Colorant_channel {
    std::int32_t bit;
    int channel;
};
constexpr std::array<Colorant_channel, 4> colorant_channels{{{slib_ink_orange, slib_cmyk_or},
                                                             {slib_ink_green, slib_cmyk_gr},
                                                             {slib_ink_violet, slib_cmyk_violet},
                                                             {slib_ink_8th, slib_cmyk_8th}}};

}  // namespace

// ---- Gradations.

Spot_grad_cache::Spot_grad_cache()
{
    (void)gradations_.init_hash_table(bucket_count, false);
}

Spot_grad_cache::~Spot_grad_cache()
{
    free_gradations();
}

// The map holds plain pointers, so the tables are deleted one by one before the entries go. Null
// entries, stored for names without a curve of their own, are harmless to delete[].
void Spot_grad_cache::free_gradations() noexcept
{
    auto position = gradations_.start_position();
    while (position) {
        String_desc key{dsc_type_n};
        float* table = nullptr;
        gradations_.next_assoc(position, key, &table);
        delete[] table;
    }
    gradations_.remove_all();
}

// Drops the old library's curves, then samples the new library's default. A failed sampling still
// returns 1 but leaves no default, so get can return null; lack of storage is reported with the
// new library already in place.
Cond_value Spot_grad_cache::set_library(CSpotcolorGradFileBase* library)
{
    if (library == library_.get()) {
        return 1;
    }
    default_.reset();
    library_.reset();
    // The stored curves are the previous library's inks'.
    free_gradations();
    if (library == nullptr) {
        return 1;
    }
    library_ = Spot_library_ptr(library);
    default_.reset(new (std::nothrow) float[spot_lut_entries]);
    if (!default_) {
        return zazo_vmgeterr;
    }
    Slib_dotgain knots(library_->dotgain);
    if (!slib_dotgain_sample(&knots, default_.get(), gradation_entries)) {
        default_.reset();
    }
    return 1;
}

const float* Spot_grad_cache::get(const char* name)
{
    const String_desc key = key_of(name);
    float* table = nullptr;
    if (gradations_.lookup(key, table) == 0) {
        if (library_) {
            const CSpotInk* ink = library_->FindSpot(name != nullptr ? name : "", false, nullptr);
            if (ink != nullptr && ink->dotgain_on != 0) {
                table = sample_gradation(ink->dotgain);
            }
        }
        // Null is stored as well, so an unknown ink or one without its own curve is searched for
        // once per library and then gets the default.
        gradations_.set_value(key, table);
    }
    return table != nullptr ? table : default_.get();
}

// ---- Lookup records.

Spot_lut_cache::Spot_lut_cache()
{
    // The gradation cache is constructed first, so that it outlives this one.
    (void)spot_grad_cache_instance();
    // The names list holds every name ever resolved, not only as many as a colorant list may.
    names_.unlimited = 1;
    reset_slots();
}

Spot_lut_cache::~Spot_lut_cache() = default;

// order_ runs from the most to the least recently used slot, and -1 marks a slot without a colour.
// The reversed start makes slots fill upwards: with three slots, 2,1,0 gives up slot 0 first,
// touching it makes 0,2,1, and slot 1 is next.
void Spot_lut_cache::reset_slots() noexcept
{
    for (std::int32_t i = 0; i < slot_count; ++i) {
        order_[i] = slot_count - 1 - i;
    }
    slot_colour_.fill(-1);
    slot_inks_.fill(0);
    for (CSpotTint& tint : slot_tint_) {
        tint = CSpotTint();
    }
}

Cond_value Spot_lut_cache::set_library(CSpotcolorGradFileBase* library, std::int32_t mode, Pixel_action* lut_action,
                                       std::int32_t colorant_mode)
{
    // The same library returns at once, keeping the records as well as the mode, action and
    // colorant mode of the earlier call.
    if (library_ && library == library_.get()) {
        return 1;
    }
    const Cond_value status = spot_grad_cache_instance().set_library(library);
    library_ = Spot_library_ptr(library);
    mode_ = mode;
    lut_action_ = lut_action;
    colorant_mode_ = colorant_mode;
    // Slots refer to colours by index into names_, so names and slots must be cleared together; an
    // old index could otherwise return another name's record. Missing marks go too, as the new
    // library may have those names.
    names_.entries.set_size(0);
    missing_.remove_all();
    reset_slots();
    return status;
}

bool Spot_lut_cache::is_missing(const char* name) const
{
    std::int32_t value = 0;
    return missing_.lookup(key_of(name), value) != 0 && value == missing_mark;
}

void Spot_lut_cache::mark_missing(const char* name)
{
    missing_.set_value(key_of(name), missing_mark);
}

std::int32_t Spot_lut_cache::add_name(const char* name)
{
    Color_value colour;
    cval_init_named_cmyk(&colour, name != nullptr ? name : "", Cval_four{});
    if (names_.add(&colour) == 0) {
        return -1;
    }
    return names_.count() - 1;
}

void Spot_lut_cache::touch(std::int32_t slot) noexcept
{
    const auto found = std::find(order_.begin(), order_.end(), slot);
    if (found == order_.end()) {
        return;
    }
    // Shifts the slots before the found one back by one and puts it in front: touching 0 in
    // 3,1,0,2 gives 0,3,1,2.
    std::move_backward(order_.begin(), found, found + 1);
    order_[0] = slot;
}

Spot_lut* Spot_lut_cache::get(const char* name, std::int32_t* ink_bits)
{
    if (ink_bits != nullptr) {
        *ink_bits = 0;
    }
    const char* text = name != nullptr ? name : "";
    std::int32_t index = names_.find_name(text);
    if (index < 0) {
        if (is_missing(text)) {
            return nullptr;
        }
        const bool spot = library_ && library_->FindSpotByName(text, false, nullptr) != nullptr;
        Color_value colour;
        (void)cval_from_colorant_name(&colour, text);
        if (spot || (colorant_mode_ != 0 && library_ && library_->HasColorant(&colour))) {
            index = add_name(text);
        }
        if (index < 0) {
            // Later requests stop at is_missing without searching the library again, until
            // set_library clears the marks.
            mark_missing(text);
            return nullptr;
        }
    }
    // A null from here is not marked missing, so the next request for the name tries again.
    return build_slot(index, ink_bits);
}

Spot_lut* Spot_lut_cache::build_slot(std::int32_t index, std::int32_t* ink_bits)
{
    if (!block_) {
        block_.reset(new (std::nothrow) Spot_lut[slot_count]);
        if (!block_) {
            return nullptr;
        }
    }
    for (std::int32_t slot = 0; slot < slot_count; ++slot) {
        if (slot_colour_[slot] == index) {
            touch(slot);
            if (ink_bits != nullptr) {
                *ink_bits = slot_inks_[slot];
            }
            return &block_[slot];
        }
    }
    if (!library_ || index < 0 || index >= names_.count()) {
        return nullptr;
    }
    // The last slot in order_ is the one to reuse. It moves to the front only after a successful
    // computation, so a failed one leaves it first in line.
    const std::int32_t slot = order_[slot_count - 1];
    const std::string name(cval_name(names_.item(index)));
    Color_value colour;
    (void)cval_from_colorant_name(&colour, name);

    std::int32_t bits = 0;
    CSpotInk colorant_ink;
    const CSpotInk* ink = nullptr;
    Spot_library_ptr calc_library;
    // Tested before the ink search, so in colorant mode a library colorant wins over an ink of the
    // same name.
    if (colorant_mode_ != 0 && library_->HasColorant(&colour)) {
        // An extra process colorant of the library: a ramp from nothing to full ink in its own channel.
        bits = library_->ColorantInkBit(&colour);
        (void)colorant_ink.GetOrAddTint(0.0F);
        CSpotTint* full = colorant_ink.GetOrAddTint(100.0F);
        for (const Colorant_channel& c : colorant_channels) {
            if ((bits & c.bit) != 0) {
                full->SetChannel(c.channel, 100.0F);
            }
        }
        slot_tint_[slot] = *full;
        ink = &colorant_ink;
        calc_library = library_;
    } else {
        CSpotcolorGradFileBase* defining = nullptr;
        CSpotInk* found = library_->FindSpot(name.c_str(), false, &defining);
        // Nothing of the slot has changed yet, so its previous colour stays usable.
        if (found == nullptr || defining == nullptr) {
            return nullptr;
        }
        if (CSpotTint* solid = found->FindTint(100.0F)) {
            slot_tint_[slot] = *solid;
            bits = solid->InkMask();
        } else {
            slot_tint_[slot] = CSpotTint();
        }
        ink = found;
        // The ink may be defined in a library other than library_ itself, so the computation gets
        // the defining one: the library cache's instance, or the defining library directly when
        // the cache gives none.
        calc_library = slib_cache_get_or_copy(&defining->file_path, *defining);
        if (!calc_library) {
            calc_library = Spot_library_ptr(defining);
        }
    }
    // An ink with a curve of its own gets no gradation here; the others share the library's
    // default.
    const float* gradation = spot_ramp_has_own_curve(*ink) ? nullptr : spot_grad_cache_instance().default_gradation();
    std::int32_t n = 0;
    std::int32_t white_on = 0;
    std::int32_t silver_on = 0;
    library_->GetColorants(static_cast<std::uint32_t>(bits), &n, &white_on, &silver_on, nullptr);
    // The slot's record is overwritten from here on: it holds no colour until the computation succeeds.
    slot_colour_[slot] = -1;
    slot_inks_[slot] = 0;
    if (!ink->CalcLut(std::move(calc_library), &block_[slot], gradation, 0.0F, lut_action_, n, white_on != 0,
                      silver_on != 0, slib_removal_neugebauer)) {
        return nullptr;
    }
    touch(slot);
    slot_colour_[slot] = index;
    slot_inks_[slot] = bits;
    if (ink_bits != nullptr) {
        *ink_bits = bits;
    }
    return &block_[slot];
}

Spot_grad_cache& spot_grad_cache_instance()
{
    static Spot_grad_cache cache;
    return cache;
}

Spot_lut_cache& spot_lut_cache_instance()
{
    static Spot_lut_cache cache;
    return cache;
}

// An unknown name yields the library's default curve, or null when there is none.
const float* spot_cache_get_gradation(const char* name)
{
    return spot_grad_cache_instance().get(name);
}
