#include "color/spotlib/overprint_cache.h"

#include <limits>
#include <string>

#include "color/spotlib/library_text_writer_internal.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

namespace {

void copy_results(const Overprint_entry& from, Overprint_entry& to) noexcept
{
    to.background_xyz = from.background_xyz;
    to.spot_xyz = from.spot_xyz;
    to.spot_lab = from.spot_lab;
    to.overprint_xyz = from.overprint_xyz;
    to.overprint_lab = from.overprint_lab;
    to.overprint_cmyk = from.overprint_cmyk;
}

// The dump's default file name: the spot name in the ANSI code page with blanks as "_". Folder
// separators, drive colons and leading dots become "_" too, so the file stays in the current folder
// whatever the spot is called.
std::string file_name_for_spot(const String_desc& spot_name)
{
    String_desc ansi(dsc_type_n);
    (void)dsc_init_encode_ansi_n(&ansi, &spot_name);
    std::string name(spotlib_detail::view_of(ansi));
    bool leading = true;
    for (char& c : name) {
        leading = leading && c == '.';
        if (c == ' ' || c == '/' || c == '\\' || c == ':' || leading) {
            c = '_';
        }
    }
    return name + "_OverprintCache.txt";
}

// Float values of an entry in the order the dump writes them: yellow, magenta, cyan, black are
// stored, cyan, magenta, yellow, black are written.
float cyan(const std::array<float, 4>& ymck) noexcept
{
    return ymck[2];
}
float magenta(const std::array<float, 4>& ymck) noexcept
{
    return ymck[1];
}
float yellow(const std::array<float, 4>& ymck) noexcept
{
    return ymck[0];
}
float black(const std::array<float, 4>& ymck) noexcept
{
    return ymck[3];
}

float tint_percent(const Overprint_entry& entry) noexcept
{
    return static_cast<float>(entry.tint / 655.35);
}

// One dump file: the header line, then one line per entry made by format_line. Writing stops at the
// first line that fails, and the previous file of that name then stays whole. 1, or the status of the
// open, of the first failed line, of the close or of the move.
template <class Format_line>
Cond_value write_dump_file(const String_desc& file_name, const Overprint_entry_array& entries, std::uint32_t high,
                           std::uint32_t low, Format_line format_line)
{
    spotlib_detail::Replacing_text_file out;
    const Cond_value opened = out.open(&file_name);
    if (!cond_ok(opened)) {
        return opened;
    }
    String_desc line(dsc_type_n);
    fao_format(&line, "Spotcolor Overprint Cache: !AS, !UL entries, Add count: !UL/!UL", &file_name,
               static_cast<std::uint32_t>(entries.size()), high, low);
    out.line(line);
    for (const Overprint_entry& entry : entries) {
        format_line(&line, entry);
        out.line(line);
    }
    return out.finish();
}

}  // namespace

Overprint_cache& Overprint_cache::instance()
{
    static Overprint_cache cache;
    return cache;
}

bool Overprint_cache::add(const Overprint_entry& entry)
{
    if (++position_ >= limit_) {
        position_ = 0;
    }
    const std::int32_t index = position_;
    if (entries_.size() < limit_) {
        // The ring fills in index order, so the appended copy lands at the position.
        entries_.set_at_grow(index, entry);
    } else {
        entries_[index] = entry;
    }
    if (add_count_low_ == std::numeric_limits<std::uint32_t>::max()) {
        add_count_low_ = 0;
        ++add_count_high_;
    } else {
        ++add_count_low_;
    }
    return index >= 0;
}

template <class Match>
bool Overprint_cache::find_newest(Overprint_entry& query, Match matches) const
{
    const std::int32_t n = entries_.size();
    std::int32_t index = position_;
    for (std::int32_t seen = 0; seen < n; ++seen) {
        if (index < 0) {
            index = limit_ - 1;
        }
        // The position is within the ring while it fills, so every index visited holds an entry.
        if (index < n && matches(entries_[index])) {
            copy_results(entries_[index], query);
            return true;
        }
        --index;
    }
    return false;
}

bool Overprint_cache::lookup(Overprint_entry& query) const
{
    return find_newest(query, [&query](const Overprint_entry& entry) {
        return entry.background_cmyk == query.background_cmyk &&
               dsc_equals_w(&entry.spot_name, &query.spot_name) != 0 && entry.tint == query.tint;
    });
}

bool Overprint_cache::lookup_by_xyz(Overprint_entry& query) const
{
    return find_newest(query, [&query](const Overprint_entry& entry) {
        return entry.spot_xyz == query.spot_xyz && entry.background_xyz == query.background_xyz;
    });
}

Cond_value Overprint_cache::dump(const String_desc* path) const
{
    if (entries_.empty()) {
        return 0;
    }
    // File paths are 16-bit text; an 8-bit path is read in the ANSI code page.
    String_desc file_name(dsc_type_w);
    if (path != nullptr && !(path->type == dsc_type_w ? dsc_is_empty_w(path) : dsc_is_empty_n(path))) {
        if (path->type == dsc_type_w) {
            file_name = *path;
        } else {
            (void)dsc_decode_ansi_w(&file_name, path);
        }
    } else {
        (void)dsc_decode_ansi_cstr_w(&file_name, file_name_for_spot(entries_[0].spot_name).c_str());
    }
    (void)write_dump_file(
        file_name, entries_, add_count_high_, add_count_low_, [](String_desc* line, const Overprint_entry& e) {
            fao_format(line,
                       "!AS!_!.0F!_XYZ!_!.3F!_!.3F!_!.3F!_Lab!_!.3F!_!.3F!_!.3F"
                       "!_Background CMYK!_!.1F!_!.1F!_!.1F!_!.1F!_Lab!_!.3F!_!.3F!_!.3F"
                       "!_XYZ!_!.3F!_!.3F!_!.3F!_Overprint XYZ!_!.3F!_!.3F!_!.3F"
                       "!_Lab!_!.3F!_!.3F!_!.3F!_CMYK!_!.1F!_!.1F!_!.1F!_!.1F",
                       &e.spot_name, tint_percent(e), e.spot_xyz[0], e.spot_xyz[1], e.spot_xyz[2], e.spot_lab[0],
                       e.spot_lab[1], e.spot_lab[2], cyan(e.background_cmyk), magenta(e.background_cmyk),
                       yellow(e.background_cmyk), black(e.background_cmyk), e.background_lab[0], e.background_lab[1],
                       e.background_lab[2], e.background_xyz[0], e.background_xyz[1], e.background_xyz[2],
                       e.overprint_xyz[0], e.overprint_xyz[1], e.overprint_xyz[2], e.overprint_lab[0],
                       e.overprint_lab[1], e.overprint_lab[2], cyan(e.overprint_cmyk), magenta(e.overprint_cmyk),
                       yellow(e.overprint_cmyk), black(e.overprint_cmyk));
        });
    // The second file keeps the whole first name, file kind included, and adds "_2".
    (void)dsc_append_cstr_w(&file_name, u"_2");
    return write_dump_file(file_name, entries_, add_count_high_, add_count_low_,
                           [](String_desc* line, const Overprint_entry& e) {
                               fao_format(line, "!AS!_!.0F!_Overprint Lab!_!.3F!_!.3F!_!.3F", &e.spot_name,
                                          tint_percent(e), e.overprint_lab[0], e.overprint_lab[1], e.overprint_lab[2]);
                           });
}
