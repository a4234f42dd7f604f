/*
 * Keeps one process-wide list of named colours and answers lookups by name, either exact or by
 * colour book and number. The file readers hand colours to book_add_cmyk or book_add_lab, and both
 * end in add_entry, which keeps the list and its index in step; a search takes positions from the
 * index and uses them as subscripts into the list. The first book_lookup loads the colour folder
 * before it searches, whereas book_find and its variants see only what is already loaded. Nothing
 * here locks the shared state, so callers must not let calls overlap.
 */
#include "color/spotlib/color_catalogue.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "color/convdata/colorant_list.h"
#include "color/values/color_value_format.h"
#include "color/spotlib/catalogue_readers.h"
#include "color/spotlib/color_catalogue_index_internal.h"
#include "color/spotlib/color_catalogue_internal.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "rtl/system/data_folders.h"
#include "rtl/system/fs_ops.h"
#include "rtl/system/path_parts.h"

using spotlib_detail::equal_nocase_w;
using spotlib_detail::view_of_w;

namespace {

// Everything process-wide: the catalogue and its index, the load flag, the name cache, and entries
// that book_reload_file took out of the list but that callers may still hold.
struct Catalogue_globals {
    Color_catalogue catalogue;
    spotlib_detail::Catalogue_index index;
    // Set by the first book_lookup before its load starts, and cleared only by the reset for
    // tests.
    bool load_started = false;
    // Keyed by the name's bytes as given, not folded, so two spellings of one name take two slots.
    // A null entry records a name that was not found. The pointers are not owned.
    std::unordered_map<std::string, const Catalogue_entry*> name_cache;
    // Keeps the addresses held by name_cache and by callers' lists valid after a reload; it is
    // emptied only by the reset for tests.
    std::vector<std::unique_ptr<Catalogue_entry>> retired;
};

Catalogue_globals& globals() noexcept
{
    static Catalogue_globals g;
    return g;
}

// The entries from start on (a negative start counts as 0).
std::size_t first_index(std::int32_t start) noexcept
{
    return start > 0 ? static_cast<std::size_t>(start) : 0;
}

// Duplicate names are not refused: each colour gets its own position, and the exact search answers
// the earliest one at or after its start.
void add_entry(std::unique_ptr<Catalogue_entry> entry)
{
    entry->folded = spotlib_detail::fold_name(cval_name(&entry->color));
    book_parse_name(&entry->parsed, entry->folded);
    Catalogue_globals& g = globals();
    auto& entries = g.catalogue.entries;
    // Room first, so that once the index holds the entry the append cannot fail.
    if (entries.size() == entries.capacity()) {
        // Capacity grows 16, 32, 64 and so on. Growing moves only the owning pointers, so the
        // addresses of the entries themselves stay the same.
        entries.reserve(std::max<std::size_t>(16, entries.size() * 2));
    }
    // The position is the size before the append: with 5 entries in the list, the new one is
    // indexed as 5. If this call throws, the list has not changed yet.
    g.index.add(*entry, static_cast<std::int32_t>(entries.size()));
    entries.push_back(std::move(entry));
}

// The first of the positions (ascending) at or after `from`; -1 when none.
std::int32_t first_from(std::span<const std::int32_t> positions, std::size_t from)
{
    // The positions must be ascending for this binary search. With 2, 5 and 9, a start of 5 gives
    // 5, a start of 6 gives 9 and a start of 10 gives -1.
    const auto found = std::lower_bound(positions.begin(), positions.end(), from,
                                        [](std::int32_t i, std::size_t f) { return static_cast<std::size_t>(i) < f; });
    return found == positions.end() ? -1 : *found;
}

// The name must already be folded by fold_name, as the entries' names were when add_entry indexed
// them.
std::int32_t find_exact_folded(std::u16string_view folded, std::size_t from)
{
    return first_from(globals().index.with_name(folded), from);
}

// The colour-book search of book_find_fuzzy over the index. A walk over every entry would keep the
// earliest entry of the highest score; only entries of the same folded name (100) and of the same book
// and number (75 or 50) score above 0, so those are the only ones read. Every other entry scores 0,
// which stands only when the best so far is below it: then the first entry of the walk is taken.
bool find_fuzzy_folded(std::u16string_view folded, std::int32_t* index, std::int32_t* score, std::size_t from)
{
    const std::size_t count = globals().catalogue.entries.size();
    // Also covers an empty catalogue, and makes sure the default index below names an existing
    // entry.
    if (from >= count) {
        return false;
    }
    std::int32_t best_index = static_cast<std::int32_t>(from);
    std::int32_t best_score = book_score_none;
    const std::int32_t equal = find_exact_folded(folded, from);
    if (equal >= 0) {
        best_index = equal;
        // No score is higher than that of an equal name, so the book search is left out.
        best_score = book_score_equal;
    } else {
        Book_name query;
        book_parse_name(&query, folded);
        const auto slots = globals().index.with_book(query);
        auto slot = std::lower_bound(slots.begin(), slots.end(), from, [](const auto& s, std::size_t f) {
            return static_cast<std::size_t>(s.index) < f;
        });
        for (; slot != slots.end(); ++slot) {
            // A suffix of -1 means the query has none, so two names without a suffix do not count
            // as having the same one.
            const bool same_suffix = query.suffix != -1 && slot->suffix == query.suffix;
            const std::int32_t s = same_suffix ? book_score_same_suffix : book_score_same_number;
            // Strictly greater, so the earliest of equally scored entries stays. For a query with
            // suffix 2 and slots at index 3 (suffix 1) and index 7 (suffix 2), index 3 is taken
            // first with the lower score, then index 7 replaces it and ends the loop.
            if (s > best_score) {
                best_index = slot->index;
                best_score = s;
            }
            if (s == book_score_same_suffix || query.suffix == -1) {
                break;  // nothing later in the list scores higher
            }
        }
    }
    // The caller's score is the one to beat. On a tie or less both outputs keep their values, so a
    // caller can carry its best result through several searches.
    if (best_score <= *score) {
        return false;
    }
    *index = best_index;
    *score = best_score;
    return true;
}

// An equal name anywhere from the start on wins over a book match that lies earlier in the list.
std::int32_t find_folded(std::u16string_view folded, std::size_t from, bool exact_only)
{
    const std::int32_t exact = find_exact_folded(folded, from);
    if (exact >= 0 || exact_only) {
        return exact;
    }
    std::int32_t index = -1;
    // Starting from 0 rejects the default entry that matches nothing, so only a real book and
    // number match gives an index.
    std::int32_t score = 0;
    return find_fuzzy_folded(folded, &index, &score, from) ? index : -1;
}

const Catalogue_entry* find_entry(std::string_view name, bool exact_only)
{
    const std::int32_t index = book_find(name, 0, exact_only);
    return index < 0 ? nullptr : globals().catalogue.entries[static_cast<std::size_t>(index)].get();
}

bool has_type(const String_desc* type, std::u16string_view wanted)
{
    return equal_nocase_w(view_of_w(*type), wanted);
}

}  // namespace

namespace spotlib_detail {

Color_catalogue& catalogue_state() noexcept
{
    return globals().catalogue;
}

// Destroys the entries, the retired ones too, so pointers handed out earlier must no longer be
// used. The next book_lookup loads the folder again.
void catalogue_reset_for_tests()
{
    Catalogue_globals& g = globals();
    g.name_cache.clear();
    g.index.clear();
    g.retired.clear();
    g.catalogue.entries.clear();
    dsc_clear_n(&g.catalogue.title);
    dsc_clear_n(&g.catalogue.copyright);
    g.catalogue.comments.remove_all();
    g.catalogue.aliases.remove_all();
    dsc_clear_w(&g.catalogue.path);
    dsc_clear_w(&g.catalogue.messages);
    g.load_started = false;
}

}  // namespace spotlib_detail

const Color_catalogue& book_catalogue() noexcept
{
    return globals().catalogue;
}

Cond_value book_lookup(std::string_view name, Color_value* out, bool exact_only, bool use_cache)
{
    Catalogue_globals& g = globals();
    if (!g.load_started) {
        // Set before the load, so a failed load is reported by this call and not tried again;
        // later calls search whatever entries were read.
        g.load_started = true;
        String_desc folder(dsc_type_w);
        dir_get_cc_folder(&folder);
        // book_load_folder splits this type off again and lists only files that have it.
        // book_read_file has no branch for the type, so these files are read as colour tables.
        dsc_append_cstr_w(&folder, u".VKR");
        const Cond_value loaded = book_load_folder(&folder);
        if (!cond_ok(loaded)) {
            return loaded;
        }
    }
    const Catalogue_entry* entry = nullptr;
    const std::string key(name);
    // Without the cache this is the end iterator, which sends the call to the search below.
    const auto cached = use_cache ? g.name_cache.find(key) : g.name_cache.end();
    if (cached != g.name_cache.end()) {
        entry = cached->second;
    } else {
        entry = find_entry(name, exact_only);
        if (use_cache) {
            // Misses are stored as well, so asking again for an unknown name costs no second
            // search.
            g.name_cache.emplace(key, entry);
        }
    }
    if (entry == nullptr) {
        return zazo_unknowncolor;
    }
    cval_copy(out, &entry->color);
    return 1;
}

std::int32_t book_find(std::string_view name, std::int32_t start, bool exact_only)
{
    // Both searches ignore case themselves, so the name is not upper-cased first: an 8-bit upper-casing
    // would alter the bytes of a UTF-8 name.
    return find_folded(spotlib_detail::fold_name(name), first_index(start), exact_only);
}

std::int32_t book_find_exact(std::string_view name, std::int32_t start)
{
    return find_exact_folded(spotlib_detail::fold_name(name), first_index(start));
}

bool book_find_fuzzy(std::string_view name, std::int32_t* index_out, std::int32_t* score_in_out, std::int32_t start)
{
    return find_fuzzy_folded(spotlib_detail::fold_name(name), index_out, score_in_out, first_index(start));
}

// The path's name part is ignored: only its folder and type form the search pattern, and an empty
// type lists every file.
Cond_value book_load_folder(const String_desc* path)
{
    String_desc folder(dsc_type_w);
    String_desc type(dsc_type_w);
    const Cond_value split = path_split(path, nullptr, &folder, &type);
    if (!cond_ok(split)) {
        return split;
    }
    String_desc pattern(dsc_type_w);
    dsc_assign_w(&pattern, &folder);
    if (dsc_is_empty_w(&type)) {
        dsc_append_cstr_w(&pattern, u"*.*");
    } else {
        dsc_append_cstr_w(&pattern, u"*");
        dsc_append_w(&pattern, &type);
    }
    std::array<String_desc, 3> names{String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w)};
    File_find* find = nullptr;
    Cond_value status = file_find_first(&pattern, &find, names.data());
    if (!cond_ok(status)) {
        return status;
    }
    for (;;) {
        // Only rms_fnf from a file stops the load. Any other result, a refused file included, is
        // passed over so that the remaining files are still read.
        if (book_read_folder_entry(&names[0], &names[1], &names[2]) == rms_fnf) {
            file_find_close(find);
            return rms_fnf;
        }
        status = file_find_next(find, names.data());
        if (status == rms_nmf) {
            return 1;  // the listing closed itself
        }
        if (!cond_ok(status)) {
            // Unlike the end of the listing, this failure leaves the search open, so it must be
            // closed here.
            file_find_close(find);
            return status;
        }
    }
}

Cond_value book_read_folder_entry(const String_desc* folder, const String_desc* name, const String_desc* type)
{
    // Such files count as handled without being opened, so the folder load goes on.
    if (has_type(type, u".dat")) {
        return 1;
    }
    String_desc path(dsc_type_w);
    dsc_assign_w(&path, folder);
    dsc_append_w(&path, name);
    dsc_append_w(&path, type);
    return book_read_file(&path);
}

Cond_value book_read_file(const String_desc* path)
{
    String_desc type(dsc_type_w);
    if (!cond_ok(path_split(path, nullptr, nullptr, &type))) {
        // With no type, none of the branches below match and the colour table reader gets the
        // path; its status is then the answer.
        dsc_clear_w(&type);
    }
    if (has_type(&type, u".ai")) {
        return book_read_ai(path);
    }
    if (has_type(&type, u".lcp")) {
        return book_read_lcp(path);
    }
    if (has_type(&type, u".acf")) {
        return book_read_acf_file(path);
    }
    if (has_type(&type, u".scgx")) {
        return book_read_scgx(path);
    }
    return book_read_color_table(path);
}

int book_add_cmyk(std::string_view name, const Cval_four& ymck)
{
    auto entry = std::make_unique<Catalogue_entry>();
    cval_set_named_cmyk(&entry->color, name, 100.0F, ymck);
    add_entry(std::move(entry));
    return 1;
}

int book_add_lab(std::string_view name, std::span<const float, 3> lab)
{
    auto entry = std::make_unique<Catalogue_entry>();
    cval_set_named_lab(&entry->color, name, 100.0F, lab);
    add_entry(std::move(entry));
    return 1;
}

int book_resolve_quoted_name(std::string_view text, Color_value* out)
{
    // The shortest accepted text has an empty name between the marks. For "(Cyan)" with its
    // quotes, 8 characters, the name is the 4 characters from offset 2.
    if (text.size() < 4 || !text.starts_with("\"(") || !text.ends_with(")\"")) {
        return 0;
    }
    const std::string_view name = text.substr(2, text.size() - 4);
    Colorant_list process;
    process.set_cmyk();
    const std::int32_t ink = process.find_name(name);
    // Process inks come first, so a catalogue entry with the name of one is not reached from here.
    if (ink >= 0) {
        cval_copy(out, process.item(ink));
        cval_set_name(out, name);
        out->tint = 100.0F;
        return 1;
    }
    Color_value found;
    if (cond_ok(book_lookup(name, &found, true, false))) {
        cval_set_name(&found, name);
        cval_copy(out, &found);
    }
    // 1 says that the text had the quoted form, not that a colour was found; for an unknown name
    // out stays as it was.
    return 1;
}

Cond_value book_lookup_text(std::string_view name, String_desc* out_text)
{
    Color_value found;
    // Accepts a book and number match as well as an equal name, and leaves the cache alone. On
    // failure out_text is not written.
    const Cond_value status = book_lookup(name, &found, false, false);
    if (cond_ok(status)) {
        cval_format8(&found, out_text);
    }
    return status;
}

// The read's status is dropped and the whole catalogue is searched, so a colour loaded earlier can
// be the answer. The catalogue owns the result.
const Color_value* book_read_file_lookup(const String_desc* path, std::string_view name)
{
    (void)book_read_file(path);
    // Names equal byte for byte fold alike, so only the entries of the folded name can be it.
    const auto& entries = globals().catalogue.entries;
    for (const std::int32_t i : globals().index.with_name(spotlib_detail::fold_name(name))) {
        const Color_value& color = entries[static_cast<std::size_t>(i)]->color;
        // Folding ignores case, so entries that differ only in case share this list; the byte
        // comparison picks the exact spelling.
        if (cval_name(&color) == name) {
            return &color;
        }
    }
    return nullptr;
}

Cond_value book_reload_file(std::vector<const Color_value*>* list, const String_desc* path)
{
    Catalogue_globals& g = globals();
    // Room first: a list emptied halfway would no longer match its index.
    g.retired.reserve(g.retired.size() + g.catalogue.entries.size());
    for (auto& entry : g.catalogue.entries) {
        // Each move leaves a null pointer in the list, so the list must be cleared before anything
        // searches it.
        g.retired.push_back(std::move(entry));
    }
    g.catalogue.entries.clear();
    g.index.clear();
    const Cond_value status = book_read_file(path);
    // Filled whatever the status, so after a failure it holds the colours taken before it. Its
    // positions match those of the catalogue until either one changes.
    list->clear();
    for (const auto& entry : g.catalogue.entries) {
        list->push_back(&entry->color);
    }
    return status;
}

// Takes the first entry whose definition is equal, never the nearest one. The result is a position
// in the given list, whose pointers must not be null.
std::int32_t book_find_by_cmyk(std::span<const Color_value* const> list, const Cval_four& ymck) noexcept
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]->definition == ymck) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}
