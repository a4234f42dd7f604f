// The catalogue of named colours: every colour of every colour table (".vkr") of the colour-data folder,
// known without any spot-colour library. Colour values given only by name are completed from it by
// book_lookup, first by exact name (case ignored) and then by the colour-book match of book_name.h.
//
// The catalogue is process-wide. The first book_lookup loads the colour-data folder (dir_get_cc_folder)
// once: a failed load is reported by that call and never tried again. Afterwards the catalogue only
// grows, through the single-file operations below. A name cache remembers cached lookups, misses too.
// Everything is freed at process exit. Callers use it from one thread at a time.
//
// The searches read an index of the entries (by folded name, and by colour book and number), so a
// lookup costs the same in a large catalogue as in a small one. The index follows the entry list only
// through the operations of this header and the readers: nothing else may change the list.
//
// Single files are read by book_read_file, which picks the reader by the file type (catalogue_readers.h):
// ".ai", ".lcp", ".acf", ".scgx" (a spot-colour library), and the colour-table reader for every other type.
#ifndef LUMORA_COLOR_SPOTLIB_COLOR_CATALOGUE_H
#define LUMORA_COLOR_SPOTLIB_COLOR_CATALOGUE_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "color/values/color_value.h"
#include "color/spotlib/book_name.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

// One catalogue colour with what the searches compare: the name decoded and lower-cased, and its parse.
struct Catalogue_entry {
    Color_value color;
    std::u16string folded;
    Book_name parsed;  // views `folded`

    Catalogue_entry() = default;
    Catalogue_entry(const Catalogue_entry&) = delete;
    Catalogue_entry& operator=(const Catalogue_entry&) = delete;
};

struct Color_catalogue {
    std::vector<std::unique_ptr<Catalogue_entry>> entries;  // reading order
    String_desc title;                                      // of the last file read
    String_desc copyright;
    Desc_array_n comments;
    Desc_array_n aliases;
    String_desc path{dsc_type_w};
    // Why the last file a reader was given was refused, naming the file and the line; empty when it
    // was not (catalogue_readers.h).
    String_desc messages{dsc_type_w};
};

// The catalogue as it stands, borrowed (no load is started).
[[nodiscard]] const Color_catalogue& book_catalogue() noexcept;

// Completes *out with a copy of the catalogue colour of the 8-bit name: 1; zazo_unknowncolor when there
// is none; the first call returns the folder load's failure status. exact_only skips the colour-book
// match; use_cache consults and fills the name cache.
[[nodiscard]] Cond_value book_lookup(std::string_view name, Color_value* out, bool exact_only, bool use_cache);
// The index of the entry of the name from `start` on: exact (case ignored), else, unless exact_only, the
// best colour-book match; -1 when none.
[[nodiscard]] std::int32_t book_find(std::string_view name, std::int32_t start, bool exact_only);
[[nodiscard]] std::int32_t book_find_exact(std::string_view name, std::int32_t start);
// Walks the entries from `start` on, scoring each against the name (100 same text ignoring case, else 75
// or 50 by book_compare, 0 for a name without a book); an entry scoring above *score_in_out becomes
// *index_out with its score, and 100 ends the walk. True when some entry was taken.
bool book_find_fuzzy(std::string_view name, std::int32_t* index_out, std::int32_t* score_in_out, std::int32_t start);

// Reads every file the pattern path lists ("<folder>\*<type>", or "*.*" without a type), skipping ".dat"
// files. 1 at the end of the listing; the path's parse status; the listing's failure (rms_fnf when
// nothing matches); rms_fnf when a listed file went missing before it was read.
[[nodiscard]] Cond_value book_load_folder(const String_desc* path);
// One listed file (folder with separator, name, type): a ".dat" file is skipped with 1, any other read.
[[nodiscard]] Cond_value book_read_folder_entry(const String_desc* folder, const String_desc* name,
                                                const String_desc* type);
// Reads one file into the catalogue by its type; the reader's status.
[[nodiscard]] Cond_value book_read_file(const String_desc* path);

// Appends a new named colour of tint 100: CMYK in percent (stored Y, M, C, K) or a Lab triple. 1.
int book_add_cmyk(std::string_view name, const Cval_four& ymck);
int book_add_lab(std::string_view name, std::span<const float, 3> lab);

// A quoted, parenthesised reference ("\"(Name)\""): a process colorant name (Cyan, Magenta, Yellow, Black
// and their aliases) gives that process colour named so; any other name the catalogue's exact entry
// named with the name. 1 once the form matched (a miss leaves *out unchanged), 0 for any other text.
int book_resolve_quoted_name(std::string_view text, Color_value* out);
// The colour text (color_value_format.h) of the catalogue colour of the name: 1, or book_lookup's status.
[[nodiscard]] Cond_value book_lookup_text(std::string_view name, String_desc* out_text);
// Reads the file into the catalogue, then its entry of exactly this name (borrowed), or null.
[[nodiscard]] const Color_value* book_read_file_lookup(const String_desc* path, std::string_view name);
// Empties the entry list, reads the file and hands out the entries (borrowed from the catalogue). The
// emptied entries stay alive until exit, so that colours a caller or the name cache still holds stay
// valid. The reader's status.
Cond_value book_reload_file(std::vector<const Color_value*>* list, const String_desc* path);
// The index of the first colour whose four CMYK definition values equal ymck exactly; -1 when none.
[[nodiscard]] std::int32_t book_find_by_cmyk(std::span<const Color_value* const> list, const Cval_four& ymck) noexcept;

#endif  // LUMORA_COLOR_SPOTLIB_COLOR_CATALOGUE_H
