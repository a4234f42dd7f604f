// The configured roots and the folder rules.
#include "rtl/system/data_folders.h"

#include <array>
#include <string_view>

#include "rtl/system/fs_ops.h"
#include "rtl/system/install_key.h"
#include "rtl/system/os_services.h"
#include "rtl/system/path_parts.h"
#include "rtl/system/registry_values_internal.h"
#include "rtl/system/sys_text_internal.h"
#include "rtl/system/threads.h"
#include "win/shell.h"

namespace {

// Indexes into Roots, with root_count as its size. A new root also needs an entry in the two
// initialiser lists below.
enum Root { data_root, user_data_root, icc_folder, standards_folder, spare_root, root_count };

using Roots = std::array<String_desc, root_count>;

// The roots and the critical section that guards all five. Made on first use (any thread may be
// first: the initialisation of a local static is itself guarded) and gone at exit.
struct Folder_roots {
    win::CRITICAL_SECTION lock;
    // An empty descriptor means that the root is not configured, and the rules then pass on to
    // their next candidate.
    Roots roots{String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w),
                String_desc(dsc_type_w)};

    Folder_roots() { sync_lock_init(&lock); }
    ~Folder_roots() { sync_lock_delete(&lock); }
    Folder_roots(const Folder_roots&) = delete;
    Folder_roots& operator=(const Folder_roots&) = delete;
};

Folder_roots& folder_roots()
{
    static Folder_roots roots;
    return roots;
}

// Holds the critical section for its own lifetime. The shown code reaches the roots only through
// this class, so keep its scope down to the copying or swapping.
class Roots_lock {
public:
    Roots_lock() : roots_(folder_roots()) { sync_lock_enter(&roots_.lock); }
    ~Roots_lock() { sync_lock_leave(&roots_.lock); }
    Roots_lock(const Roots_lock&) = delete;
    Roots_lock& operator=(const Roots_lock&) = delete;
    Roots& roots() { return roots_.roots; }

private:
    Folder_roots& roots_;
};

void set_root(Root which, const String_desc* folder)
{
    // Declared before the lock, so it is destroyed after the lock is released; the old root's
    // text, swapped into it, is then freed outside the critical section.
    String_desc normalized(dsc_type_w);
    dir_normalize_folder(folder, &normalized);
    Roots_lock lock;
    dsc_swap_w(&lock.roots()[which], &normalized);
}

// A copy of every root, taken at once; the rules work on it without the lock.
Roots snapshot()
{
    Roots copy{String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w),
               String_desc(dsc_type_w)};
    // One lock spans the whole loop, so a rule can't see one root from before another thread's
    // change and a second from after it.
    Roots_lock lock;
    for (std::size_t i = 0; i < copy.size(); ++i) {
        dsc_assign_w(&copy[i], &lock.roots()[i]);
    }
    return copy;
}

void get_root(Root which, String_desc* out)
{
    // The inner block ends the lock before the caller's descriptor is touched; only the copy is
    // made under it.
    String_desc copy(dsc_type_w);
    {
        Roots_lock lock;
        dsc_assign_w(&copy, &lock.roots()[which]);
    }
    dsc_swap_w(out, &copy);
}

// A view of a literal for the routines that take descriptors.
struct Literal {
    // Only a view is made, so the text must outlive this object.
    explicit Literal(const char16_t* text) { dsc_view_cstr_w(&desc, text); }
    String_desc desc{dsc_type_w};
};

// Each candidate of a rule: true when it was not empty and went to `out`.
bool take(String_desc* out, const String_desc& folder)
{
    if (dsc_is_empty_w(&folder)) {
        return false;
    }
    dsc_assign_w(out, &folder);
    return true;
}

// Leaves `out` alone when the root is empty, so the rules can chain candidates with && and stop at
// the first that succeeds.
bool take_below(String_desc* out, const String_desc& root, const char16_t* name)
{
    if (dsc_is_empty_w(&root)) {
        return false;
    }
    const Literal below(name);
    path_join_dir(out, &root, &below.desc);
    return true;
}

// A translation is handed out as it stands, without a "\" added.
bool take_translation(String_desc* out, const char16_t* logical_name)
{
    const Literal name(logical_name);
    String_desc translation(dsc_type_w);
    // Zero means no translation. The value is read into a local, so `out` keeps its content on
    // failure.
    if (os_get_install_value(&name.desc, &translation) == 0) {
        return false;
    }
    dsc_swap_w(out, &translation);
    return true;
}

// The program folder + name + "\", or the program folder with its "\" for a null name.
void program_folder_below(String_desc* out, const char16_t* name)
{
    // The last candidate of a rule: it has no failure result, so the callers need no further
    // fallback.
    String_desc program(dsc_type_w);
    os_get_program_folder(&program);
    if (name == nullptr) {
        path_join_dir(out, &program, nullptr);
        return;
    }
    const Literal below(name);
    path_join_dir(out, &program, &below.desc);
}

// The 8-bit form of a 16-bit rule.
void as_ansi(void (*rule)(String_desc*), String_desc* out)
{
    // The rule runs in full on a 16-bit local and only its result is converted, so both forms
    // follow the same order of candidates.
    String_desc wide(dsc_type_w);
    rule(&wide);
    sys_detail::assign_ansi_n(out, &wide);
}

int empty_tree(const String_desc* folder, bool ignore_empty_subfolders, int depth)
{
    // The starting folder has depth 0, so folders down to depth 64 are listed and one at depth 65
    // counts as not empty without being opened.
    if (depth > dir_empty_tree_max_depth) {
        return 0;
    }
    const std::u16string_view units = sys_detail::view_w(folder);
    // "D:\data" becomes "D:\data\*.*". The string must live as long as the descriptor below, which
    // only views it.
    std::u16string pattern(units);
    if (pattern.empty() || pattern.back() != u'\\') {
        pattern += u'\\';
    }
    pattern += u"*.*";
    const Literal pattern_desc(pattern.c_str());
    std::array<String_desc, 3> names{String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w)};
    File_find* listing = nullptr;
    // A listing that can't be started counts as empty; this covers a folder that does not exist.
    if (!cond_ok(file_find_first(&pattern_desc.desc, &listing, names.data()))) {
        return 1;
    }
    do {
        String_desc entry(dsc_type_w);
        // The listing returns each entry in three parts, which joined in this order give the path
        // used for the test and the recursion.
        dsc_concat_w(&entry, &names[0], &names[1]);
        dsc_append_w(&entry, &names[2]);
        // Without the flag the first entry settles the answer. With it, an entry that is not a
        // folder, or a folder whose own walk gives 0, does.
        if (!ignore_empty_subfolders || !cond_ok(dir_exists(&entry, nullptr)) ||
            empty_tree(&entry, true, depth + 1) == 0) {
            // Leaving early skips the listing's own closing at its end, so it must be closed here.
            file_find_close(listing);
            return 0;
        }
    } while (cond_ok(file_find_next(listing, names.data())));
    return 1;  // the listing closed itself at its end
}

}  // namespace

// ---- Configured roots.

void dir_set_data_root(const String_desc* folder)
{
    set_root(data_root, folder);
}

void dir_get_data_root(String_desc* out)
{
    get_root(data_root, out);
}

void dir_set_user_data_root(const String_desc* folder)
{
    set_root(user_data_root, folder);
}

void dir_get_user_data_root(String_desc* out)
{
    get_root(user_data_root, out);
    // The stored root stays empty; only the answer is replaced, so the rules still see this root
    // as not configured.
    if (dsc_is_empty_w(out)) {
        os_get_program_folder(out);
    }
}

void dir_set_icc_folder(const String_desc* folder)
{
    set_root(icc_folder, folder);
}

void dir_set_standards_folder(const String_desc* folder)
{
    set_root(standards_folder, folder);
}

void dir_set_spare_root(const String_desc* folder)
{
    set_root(spare_root, folder);
}

void dir_get_spare_root(String_desc* out)
{
    get_root(spare_root, out);
}

void dir_normalize_folder(const String_desc* path, String_desc* out)
{
    // The result is built in locals and swapped in last, so `path` is no longer needed when `out`
    // changes and both may be the same descriptor.
    String_desc name(dsc_type_w);
    String_desc folder(dsc_type_w);
    String_desc type(dsc_type_w);
    String_desc result(dsc_type_w);
    if (!cond_ok(path_split(path, &name, &folder, &type))) {
        path_join_dir(&result, path, nullptr);
    } else {
        // The last part of the path is a folder name here, so its type belongs to it:
        // "D:\proofs.v2" must not lose ".v2".
        dsc_append_w(&name, &type);
        path_join_dir(&result, &folder, &name);
    }
    dsc_swap_w(out, &result);
}

// ---- Folder rules.

void dir_get_icc_folder(String_desc* out)
{
    const Roots roots = snapshot();
    // With no ICC folder set and a data root of "D:\data\", the second candidate gives
    // "D:\data\ICC\" and the installation key is not asked.
    if (!take(out, roots[icc_folder]) && !take_below(out, roots[data_root], u"ICC") &&
        !take_translation(out, os_name_icc)) {
        program_folder_below(out, u"ICC");
    }
}

void dir_get_reference_printer_folder(String_desc* out)
{
    String_desc icc(dsc_type_w);
    dir_get_icc_folder(&icc);
    const Literal below(u"Reference Printer Profiles");
    path_join_dir(out, &icc, &below.desc);
}

void dir_get_cc_folder(String_desc* out)
{
    const Roots roots = snapshot();
    if (!take_below(out, roots[data_root], u"CC") && !take_translation(out, os_name_cc)) {
        program_folder_below(out, u"CC");
    }
}

void dir_get_testcharts_folder(String_desc* out)
{
    const Roots roots = snapshot();
    if (!take_below(out, roots[data_root], u"Testcharts")) {
        program_folder_below(out, u"Testcharts");
    }
}

void dir_get_standards_folder(String_desc* out)
{
    const Roots roots = snapshot();
    // The user data root comes before the data root, so a user's own standards hide the shared
    // ones; the whole folder is chosen, not single files.
    if (!take(out, roots[standards_folder]) && !take_below(out, roots[user_data_root], u"Standards") &&
        !take_below(out, roots[data_root], u"Standards")) {
        program_folder_below(out, u"Standards");
    }
}

void dir_get_measurements_folder(String_desc* out)
{
    const Roots roots = snapshot();
    if (!take_below(out, roots[user_data_root], u"Measurements") &&
        !take_below(out, roots[data_root], u"Measurements")) {
        program_folder_below(out, u"Measurements");
    }
}

void dir_get_fontlib_folder(String_desc* out)
{
    if (!take_translation(out, os_name_fontlib)) {
        program_folder_below(out, u"Fontlib");
    }
}

void dir_get_printer_setup_folder(String_desc* out)
{
    if (!take_translation(out, os_name_printer_setup)) {
        program_folder_below(out, nullptr);
    }
}

void dir_get_driver_folder(String_desc* out)
{
    String_desc translation(dsc_type_w);
    // The translation goes to a local first, because one that names no existing folder must not
    // reach `out`.
    if (take_translation(&translation, os_name_driver) && cond_ok(dir_exists(&translation, nullptr))) {
        dsc_swap_w(out, &translation);
        return;
    }
    program_folder_below(out, nullptr);
}

void dir_get_data_root_or_program_folder(String_desc* out)
{
    const Roots roots = snapshot();
    if (!take(out, roots[data_root])) {
        program_folder_below(out, nullptr);
    }
}

void dir_get_common_data_folder(String_desc* out)
{
    char16_t common[win::MAX_PATH] = {};
    // Only S_OK is accepted; any other result, even another success code, leads to the fallback
    // below.
    if (win::SHGetFolderPathW(nullptr, win::CSIDL_COMMON_APPDATA, nullptr, win::SHGFP_TYPE_CURRENT, common) ==
        win::S_OK) {
        const Literal folder(common);
        const Literal maker(u"Vrk");
        path_join_dir(out, &folder.desc, &maker.desc);
        return;
    }
    // The CC folder ends in "CC\": its parent is where the maker's data lives.
    String_desc cc(dsc_type_w);
    dir_get_cc_folder(&cc);
    const std::u16string_view units = sys_detail::view_w(&cc);
    String_desc parent(dsc_type_w);
    // "D:\data\CC\" loses its last three units and leaves "D:\data\", which gives
    // "D:\data\AppData\". The size test keeps the unsigned subtraction from wrapping, so a shorter
    // text gives an empty parent.
    sys_detail::set_w(&parent, units.substr(0, units.size() >= 3 ? units.size() - 3 : 0));
    const Literal app_data(u"AppData");
    path_join_dir(out, &parent, &app_data.desc);
}

void dir_get_icc_folder_n(String_desc* out)
{
    as_ansi(dir_get_icc_folder, out);
}

void dir_get_reference_printer_folder_n(String_desc* out)
{
    as_ansi(dir_get_reference_printer_folder, out);
}

void dir_get_cc_folder_n(String_desc* out)
{
    as_ansi(dir_get_cc_folder, out);
}

void dir_get_testcharts_folder_n(String_desc* out)
{
    as_ansi(dir_get_testcharts_folder, out);
}

void dir_get_data_root_or_program_folder_n(String_desc* out)
{
    as_ansi(dir_get_data_root_or_program_folder, out);
}

// ---- Other folder routines.

void dir_pick_existing(String_desc* out, const String_desc* folder, const String_desc* name, bool fall_back)
{
    String_desc joined(dsc_type_w);
    path_join(&joined, folder, name);
    // Without `fall_back` the joined path is handed out untested, which suits a file still to be
    // created.
    if (fall_back && !cond_ok(file_exists(&joined))) {
        dsc_assign_w(&joined, name);
    }
    dsc_swap_w(out, &joined);
}

int dir_is_not_writable(const String_desc* folder)
{
    String_desc temporary(dsc_type_w);
    // Tests by really creating a file, so any reason for failure counts as not writable.
    if (!cond_ok(file_make_temp(folder, nullptr, nullptr, &temporary))) {
        return 1;
    }
    file_delete(&temporary);
    return 0;
}

int dir_is_empty_tree(const String_desc* folder, bool ignore_empty_subfolders)
{
    return empty_tree(folder, ignore_empty_subfolders, 0);
}
