// Saving a spot-colour library by the file kind of its path: the library's own text and XML forms and
// the exports for other systems.
#include <array>

#include "color/spotlib/spot_library.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "rtl/system/path_parts.h"
#include "rtl/text/desc_compare.h"

namespace {

enum class Save_kind { vkr, xff, xkn, csv, oce, spot, scgx, scg, unknown };

Save_kind save_kind_of(const String_desc& type)
{
    struct Kind {
        const char16_t* type;
        Save_kind kind;
    };
    static constexpr std::array<Kind, 8> kinds{{
        {u".vkr", Save_kind::vkr},
        {u".xff", Save_kind::xff},
        {u".xkn", Save_kind::xkn},
        {u".csv", Save_kind::csv},
        {u".oce", Save_kind::oce},
        {u".spot", Save_kind::spot},
        {u".scgx", Save_kind::scgx},
        {u".scg", Save_kind::scg},
    }};
    // A path without a file kind gets the .xff list.
    if (dsc_is_empty_w(&type)) {
        return Save_kind::xff;
    }
    for (const Kind& kind : kinds) {
        if (dsc_compare_nocase_cstr_w(&type, kind.type) == 0) {
            return kind.kind;
        }
    }
    return Save_kind::unknown;
}

}  // namespace

bool CSpotcolorGradFileBase::Save(const String_desc* path, std::uint32_t mode, Slib_actual_lab_fn callback,
                                  void* context)
{
    if (dsc_is_empty_w(path)) {
        return false;
    }
    // A path that does not parse keeps its parts empty; its writer's open then reports it.
    Path_parts parts;
    (void)parts.parse(path);
    // Name and copyright are filled before the kind is looked at, so also for a kind that is refused.
    if (dsc_is_empty_w(&name)) {
        dsc_assign_w(&name, &parts.name);
    }
    if (dsc_is_empty_n(&copyright)) {
        spotlib_detail::assign(&copyright, slib_maker_line);
    }
    switch (save_kind_of(parts.type)) {
    case Save_kind::vkr:
        return WriteVkr(path);
    case Save_kind::xff:
        // The path as given, file kind included: dropping it could overwrite an unrelated file.
        return WriteXff(path);
    case Save_kind::xkn:
        return WriteXkn(path);
    case Save_kind::csv:
        return mode == slib_save_mode_report ? WriteSeparationsReport(path, callback, context) : WriteCsv(path);
    case Save_kind::oce:
        return WriteOce(path);
    case Save_kind::spot:
        return WriteSpot(path, mode);
    case Save_kind::scgx:
        return WriteScgx(path);
    case Save_kind::scg:
        return WriteScg(path);
    case Save_kind::unknown:
        break;
    }
    return false;
}

bool CSpotcolorGradFileBase::SaveToPath(Slib_actual_lab_fn callback, void* context)
{
    // A copy: the .scg writer assigns the path it was given to file_path.
    const String_desc path(file_path);
    return Save(&path, save_mode, callback, context);
}
