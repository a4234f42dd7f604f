// Loading a library file by its file kind: one entry for every reader the library has.
#include "color/spotlib/spot_library.h"

#include <string_view>

#include "color/spotlib/spotlib_text_internal.h"
#include "rtl/system/path_parts.h"

namespace {

enum class Library_reader { ase, cxf, lcp, lab, scgx, scg };

struct Library_kind {
    std::u16string_view type;
    Library_reader reader;
};

constexpr Library_kind library_kinds[] = {
    {u".ase", Library_reader::ase}, {u".cxf", Library_reader::cxf}, {u".cxfx", Library_reader::cxf},
    {u".lcp", Library_reader::lcp}, {u".lab", Library_reader::lab}, {u".scgx", Library_reader::scgx},
};

// The reader of a file type, compared ignoring case; the .scg text for every other type.
Library_reader reader_of(const String_desc* path)
{
    String_desc type(dsc_type_w);
    if (!cond_ok(path_split(path, nullptr, nullptr, &type))) {
        return Library_reader::scg;
    }
    for (const Library_kind& kind : library_kinds) {
        if (spotlib_detail::equal_nocase_w(spotlib_detail::view_of_w(type), kind.type)) {
            return kind.reader;
        }
    }
    return Library_reader::scg;
}

}  // namespace

bool CSpotcolorGradFileBase::LoadFile(const String_desc* path)
{
    if (path == nullptr || dsc_is_empty_w(path)) {
        spotlib_detail::assign_w(&error_text, u"missing filename");
        return false;
    }
    bool loaded = false;
    switch (reader_of(path)) {
    case Library_reader::ase:
        loaded = ReadAse(path);
        break;
    case Library_reader::cxf:
        loaded = LoadCxfFile(path, false);
        break;
    case Library_reader::lcp:
        loaded = ReadLcp(path);
        break;
    case Library_reader::lab:
        loaded = ReadLab(path);
        break;
    case Library_reader::scgx:
        loaded = ReadScgx(path);
        break;
    case Library_reader::scg:
        loaded = ReadScg(path);
        break;
    }
    // A load that failed leaves the library as it was; only error_text says why.
    if (!loaded) {
        return false;
    }
    if (dsc_is_empty_w(&file_path)) {
        dsc_assign_w(&file_path, path);
    }
    modified_ = 0;
    return true;
}
