// The profile sequence tags of the writer: 'pseq' (profileSequenceDescType, ICC.1 clause 10.17) and
// 'psid' (profileSequenceIdentifierType, ICC.1 clause 10.18), made from the profiles a device link
// joins.
#include <algorithm>
#include <new>
#include <utility>

#include "color/profiles/icc_cmyk_link.h"
#include "color/profiles/icc_writer.h"
#include "color/icc/icc_reader.h"
#include "color/icc/icc_tag_edit.h"
#include "color/icc/icc_text_tags.h"

namespace {

// Header bytes copied into a profileDescriptionStructure, and the profile ID.
constexpr std::size_t hdr_manufacturer = 48;
constexpr std::size_t hdr_model = 52;
constexpr std::size_t hdr_attributes = 56;
constexpr std::size_t hdr_profile_id = 84;
// profileDescriptionStructure: manufacturer, model, attributes, technology, then the two texts.
constexpr std::size_t pds_texts = 20;
// Both sequence tags: type, 4 reserved bytes, the count, then the entries.
constexpr std::size_t sequence_entries = 12;
// One position entry is two 32-bit words: the element's offset from the start of the tag, then its
// size without padding.
constexpr std::size_t psid_position_size = 8;
constexpr std::size_t profile_id_size = 16;

// The whole element of a device text tag, or the empty description without one.
std::span<const std::uint8_t> device_text(const Profile_block& profile, std::uint32_t signature,
                                          std::span<const std::uint8_t, icc_empty_desc_size> empty) noexcept
{
    // The returned span owns nothing: it views either the profile's bytes or the caller's buffer,
    // so both must outlive its use.
    const Icc_tag tag = icc_find_tag(profile, signature);
    return tag.found() ? tag.data : std::span<const std::uint8_t>(empty);
}

}  // namespace

std::size_t icc_make_sequence_entry(const String_desc* name, Icc_sequence_entry* out)
{
    if (out == nullptr) {
        return 0;
    }
    // The block must stay alive to the end of the function, because the tag spans taken below
    // point into it.
    const Profile_block_ptr profile = prof_load(name);
    if (!profile) {
        return 0;
    }
    // The header ranges below are dereferenced without a test, so a loaded profile must hold at
    // least its first 100 bytes (the ID ends at 84 + 16).
    const Icc_reader header(profile->bytes());
    // Stays 0 in the entry when the profile has no 'tech' tag.
    std::uint32_t technology = 0;
    const Icc_tag tech = icc_find_tag(*profile, icc_sig_tech);
    if (tech.found()) {
        (void)Icc_reader(tech.data).u32(8, technology);
    }
    std::array<std::uint8_t, icc_empty_desc_size> empty{};
    icc_make_empty_desc_tag(empty);
    const std::span<const std::uint8_t> manufacturer = device_text(*profile, icc_sig_dmnd, empty);
    const std::span<const std::uint8_t> model = device_text(*profile, icc_sig_dmdd, empty);

    // Built in a local and moved to *out only at the end, so an allocation that throws on the way
    // leaves the caller's entry as it was.
    Icc_sequence_entry entry;
    // The buffer gets its final size before anything is stored. With both device texts missing it
    // is 20 + 95 + 95 = 210 bytes.
    entry.description.assign(pds_texts + manufacturer.size() + model.size(), 0);
    const Icc_store store(entry.description);
    // Signatures and attributes are copied as the file holds them.
    (void)store.put(0, *header.range(hdr_manufacturer, 4));
    (void)store.put(4, *header.range(hdr_model, 4));
    (void)store.put(8, *header.range(hdr_attributes, 8));
    (void)store.u32(16, technology);
    (void)store.put(pds_texts, manufacturer);
    (void)store.put(pds_texts + manufacturer.size(), model);

    const auto id = *header.range(hdr_profile_id, profile_id_size);
    std::copy(id.begin(), id.end(), entry.profile_id.begin());

    const Icc_tag desc = icc_find_tag(*profile, icc_sig_desc);
    std::uint32_t desc_type = 0;
    // An element that is already 'mluc' is copied whole, which keeps all its languages; otherwise
    // the text is extracted and wrapped in a new 'mluc'.
    if (desc.found() && Icc_reader(desc.data).u32(0, desc_type) && desc_type == icc_type_mluc) {
        entry.mluc.assign(desc.data.begin(), desc.data.end());
    } else {
        const String_desc text = icc_tag_text(desc.data);
        entry.mluc = icc_make_mluc(&text);
    }
    // Read before the move, which may leave the vector empty. It is at least 20, so a result of 0
    // can only mean failure.
    const std::size_t size = entry.description.size();
    *out = std::move(entry);
    return size;
}

void Icc_writer::set_sequence(const String_desc* first_profile, const String_desc* second_profile,
                              bool with_identifiers)
{
    std::vector<Icc_sequence_entry> entries;
    try {
        for (const String_desc* name : {first_profile, second_profile}) {
            Icc_sequence_entry entry;
            // A name that is null, empty or fails to load is skipped, so the count follows the
            // entries gathered, not the names given. The same name given twice yields two entries.
            if (name != nullptr && !dsc_is_empty_w(name) && icc_make_sequence_entry(name, &entry) != 0) {
                entries.push_back(std::move(entry));
            }
        }
        const auto count = static_cast<std::uint32_t>(entries.size());

        std::uint64_t pseq_size = sequence_entries;
        for (const Icc_sequence_entry& e : entries) {
            pseq_size += e.description.size();
        }
        // With no entries this is still a valid buffer of 12 bytes, and the tag is added with a
        // count of 0.
        std::vector<std::uint8_t> pseq(static_cast<std::size_t>(pseq_size), 0);
        const Icc_store pseq_store(pseq);
        (void)pseq_store.u32(0, icc_sig_pseq);
        (void)pseq_store.u32(8, count);
        std::uint64_t at = sequence_entries;
        for (const Icc_sequence_entry& e : entries) {
            (void)pseq_store.put(at, e.description);
            at += e.description.size();
        }
        // From here on 'pseq' is in the list, and running out of memory while 'psid' is built does
        // not take it out again.
        add_tag(icc_sig_pseq, std::move(pseq), static_cast<std::uint32_t>(pseq_size));

        if (!with_identifiers) {
            return;
        }
        // Each element (profile ID, then the description) starts on a 4-byte boundary.
        std::vector<std::uint64_t> starts;
        // The elements start after the whole position table. With two entries that is 12 + 16 =
        // 28; a first 'mluc' of 50 bytes ends at 28 + 16 + 50 = 94, so the second element starts
        // at 96.
        std::uint64_t end = sequence_entries + psid_position_size * count;
        for (const Icc_sequence_entry& e : entries) {
            const std::uint64_t start = end + icc_pad4(end);
            starts.push_back(start);
            end = start + profile_id_size + e.mluc.size();
        }
        // Unlike 'pseq', the recorded size here includes the padding after the last element.
        const std::uint64_t psid_size = end + icc_pad4(end);
        std::vector<std::uint8_t> psid(static_cast<std::size_t>(psid_size), 0);
        const Icc_store psid_store(psid);
        (void)psid_store.u32(0, icc_sig_psid);
        (void)psid_store.u32(8, count);
        // The starts computed above are used both in the table and for placing the data, so the
        // two cannot disagree; the gaps between elements keep the buffer's zeros.
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const Icc_sequence_entry& e = entries[k];
            const std::uint64_t position = sequence_entries + psid_position_size * k;
            (void)psid_store.u32(position, static_cast<std::uint32_t>(starts[k]));
            (void)psid_store.u32(position + 4, static_cast<std::uint32_t>(profile_id_size + e.mluc.size()));
            (void)psid_store.put(starts[k], e.profile_id);
            (void)psid_store.put(starts[k] + profile_id_size, e.mluc);
        }
        add_tag(icc_sig_psid, std::move(psid), static_cast<std::uint32_t>(psid_size));
    } catch (const std::bad_alloc&) {
        // A tag that cannot be made is left out; the profile is written without it.
    }
}
