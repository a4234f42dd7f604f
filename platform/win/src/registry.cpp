// The registry calls over the hive store: handles, subkey paths, access rights and the buffer
// conventions of the Windows calls.
#include "win/registry.h"

#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files_internal.h"
#include "registry_internal.h"

namespace win {

// What a handle names: a key by its path below a hive's root, and what it may do.
struct Registry_key {
    detail::Hive hive = detail::Hive::local_machine;
    // Names from the root down in their stored spelling; empty means the root itself. It is a path
    // and not a pointer into the tree, because the store builds a new tree whenever it reloads the
    // hive file, so a call has to look the key up again.
    std::vector<std::u16string> path;
    // The rights asked for at opening, kept as given; calls that need a right test its bit before
    // they enter the store.
    REGSAM access = 0;
};

namespace {

using detail::Hive;
using detail::Reg_key;
using detail::Reg_value;
using Key_path = std::vector<std::u16string>;

// Guards only the table of handles. It is released before the store is entered and taken again
// after the store has returned, so the two mutexes are not held together.
std::mutex handles_mutex;
// Owns each description under its own address, which is also the handle's value. A lookup compares
// addresses and reads nothing through the caller's pointer.
std::unordered_map<const Registry_key*, std::unique_ptr<Registry_key>> open_handles;

// A copy of what the handle names; false when it is not an open handle.
bool describe(HKEY key, Registry_key& out)
{
    // The predefined keys are not in the table: they need no opening, name the root of their hive
    // and carry full access.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
        out.hive = key == HKEY_LOCAL_MACHINE ? Hive::local_machine : Hive::current_user;
        out.path.clear();
        out.access = KEY_ALL_ACCESS;
        return true;
    }
    const std::lock_guard<std::mutex> guard(handles_mutex);
    const auto found = open_handles.find(key);
    if (found == open_handles.end()) {
        return false;
    }
    // Copied while the mutex is held, so that a RegCloseKey on another thread can free the entry
    // without disturbing a call that already has its copy.
    out = *found->second;
    return true;
}

HKEY make_handle(Registry_key description)
{
    auto owned = std::make_unique<Registry_key>(std::move(description));
    // The heap object keeps its address when the table rehashes, so this pointer stays good as a
    // handle until the entry is erased.
    Registry_key* handle = owned.get();
    const std::lock_guard<std::mutex> guard(handles_mutex);
    open_handles.emplace(handle, std::move(owned));
    return handle;
}

// The names of a subkey path, appended to `path`.
LONG append_subkey_path(const char16_t* subkey, Key_path& path)
{
    // Null and the empty text both give no names, which leaves `path` as it was.
    std::u16string_view rest = subkey == nullptr ? std::u16string_view() : std::u16string_view(subkey);
    // One trailing backslash is dropped: "A\B\" gives A and B. Of "A\\" one backslash remains
    // after A, and the check at the end of the loop refuses it.
    if (rest.ends_with(u'\\')) {
        rest.remove_suffix(1);
    }
    while (!rest.empty()) {
        const std::size_t end = rest.find(u'\\');
        const std::u16string_view name = rest.substr(0, end);
        // A leading or doubled backslash, as in "\A" or "A\\B".
        if (name.empty()) {
            return ERROR_BAD_PATHNAME;
        }
        // The limit counts the names `path` already held. A caller that starts from an empty path
        // must therefore add the length of the handle's path itself.
        if (!detail::reg_key_name_is_valid(name) || path.size() >= detail::reg_max_depth) {
            return ERROR_INVALID_PARAMETER;
        }
        path.emplace_back(name);
        if (end == std::u16string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
        if (rest.empty()) {
            return ERROR_BAD_PATHNAME;
        }
    }
    return ERROR_SUCCESS;
}

// The key at a path (the first `count` names of it), or null.
template <class Key>
Key* find_key(Key& root, const Key_path& path, std::size_t count)
{
    // A count of 0 gives the root; `count` must not exceed the path's size. Being a template, the
    // walk serves the const tree of a read and the editable tree of a change.
    Key* key = &root;
    for (std::size_t i = 0; i < count && key != nullptr; ++i) {
        key = key->find_subkey(path[i]);
    }
    return key;
}

template <class Key>
Key* find_key(Key& root, const Key_path& path)
{
    return find_key(root, path, path.size());
}

// The key `names` below the handle's key: ERROR_KEY_DELETED when the handle's own key is gone,
// ERROR_FILE_NOT_FOUND when one below it is missing. `spelled` receives the full path as stored.
LONG locate(const Reg_key& root, const Registry_key& base, const Key_path& names, Key_path& spelled)
{
    const Reg_key* key = find_key(root, base.path);
    if (key == nullptr) {
        return ERROR_KEY_DELETED;
    }
    spelled = base.path;
    for (const std::u16string& name : names) {
        key = key->find_subkey(name);
        if (key == nullptr) {
            return ERROR_FILE_NOT_FOUND;
        }
        // The stored spelling, not the caller's: asking for "software" where the key was created
        // as "SOFTWARE" records "SOFTWARE".
        spelled.push_back(key->name);
    }
    return ERROR_SUCCESS;
}

// The data of a value into the caller's buffer, by the rules of RegQueryValueExW.
LONG copy_data(const Reg_value& value, DWORD* type, BYTE* data, DWORD* size)
{
    // The type is given even when the buffer then turns out too small.
    if (type != nullptr) {
        *type = value.type;
    }
    // The callers have already refused a buffer without a size, so nothing but the type is wanted
    // here.
    if (size == nullptr) {
        return ERROR_SUCCESS;
    }
    const auto needed = static_cast<DWORD>(value.data.size());
    if (data != nullptr) {
        // Data is not copied in part: 4 bytes into a buffer of 2 give ERROR_MORE_DATA and a *size
        // of 4. With a null buffer the same 4 comes back with ERROR_SUCCESS.
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        // An empty vector may hand out a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (needed != 0) {
            std::memcpy(data, value.data.data(), needed);
        }
    }
    *size = needed;
    return ERROR_SUCCESS;
}

// A name into the caller's buffer of `*size` units; *size becomes its length without the NUL.
LONG copy_registry_name(const std::u16string& text, char16_t* name, DWORD* size)
{
    // An equal length fails too, for want of room for the NUL: "Run" needs a *size of at least 4
    // and comes back as 3. On failure neither the buffer nor *size is touched.
    if (text.size() >= *size) {
        return ERROR_MORE_DATA;
    }
    text.copy(name, text.size());
    name[text.size()] = u'\0';
    *size = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

// A null name means the default value, which is stored under the empty name.
std::u16string_view value_name_of(const char16_t* name)
{
    return name == nullptr ? std::u16string_view() : std::u16string_view(name);
}

// Opens `subkey` below `key`, creating what is missing when `create` is set.
LONG open_key(HKEY key, const char16_t* subkey, REGSAM access, HKEY* result, bool create, DWORD* disposition)
{
    Registry_key base;
    if (!describe(key, base)) {
        return ERROR_INVALID_HANDLE;
    }
    Key_path names;
    if (const LONG status = append_subkey_path(subkey, names); status != ERROR_SUCCESS) {
        return status;
    }
    // Each part can be within the limit while the sum is not: 500 levels and 13 more make 513, one
    // too many.
    if (base.path.size() + names.size() > detail::reg_max_depth) {
        return ERROR_INVALID_PARAMETER;
    }
    Registry_key opened{base.hive, {}, access};
    // Tried as a plain read first, also when creating, so that opening an existing key needs no
    // lock file and no write.
    LONG status =
        detail::reg_store_read(base.hive, [&](const Reg_key& root) { return locate(root, base, names, opened.path); });
    bool created = false;
    // Only a missing key below the handle's leads to creation; a handle whose own key is gone
    // keeps its ERROR_KEY_DELETED.
    if (status == ERROR_FILE_NOT_FOUND && create) {
        status = detail::reg_store_change(base.hive, [&](Reg_key& root, bool& changed) -> LONG {
            // The hive is read afresh between the two steps, so the walk starts over. If another
            // process has created the key meanwhile, `created` stays false and the disposition
            // reports an existing key.
            Reg_key* parent = find_key(root, base.path);
            if (parent == nullptr) {
                return ERROR_KEY_DELETED;
            }
            // The failed locate left the names it did find in this path.
            opened.path = base.path;
            for (const std::u16string& name : names) {
                Reg_key* child = parent->find_subkey(name);
                if (child == nullptr) {
                    child = &parent->ensure_subkey(name);
                    // One new level is enough to set both flags: `changed` makes the store write
                    // the hive, `created` decides the disposition.
                    changed = created = true;
                }
                opened.path.push_back(child->name);
                parent = child;
            }
            return ERROR_SUCCESS;
        });
    }
    // The handle is made only after the store has written the change, so a failed write leaves no
    // handle to a key that is not in the file.
    if (status != ERROR_SUCCESS) {
        return status;
    }
    *result = make_handle(std::move(opened));
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

}  // namespace

// *result is cleared before the other checks, so a failure after that point leaves a null handle
// and not the caller's old value.
LONG RegOpenKeyExW(HKEY key, const char16_t* subkey, DWORD options, REGSAM access, HKEY* result)
{
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    if (options != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    return open_key(key, subkey, access, result, false, nullptr);
}

// Takes the same way as RegOpenKeyExW but creates each missing level. The disposition may be null
// and is written only on success.
LONG RegCreateKeyExW(HKEY key, const char16_t* subkey, DWORD options, REGSAM access, HKEY* result, DWORD* disposition)
{
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    if (options != REG_OPTION_NON_VOLATILE) {
        return ERROR_INVALID_PARAMETER;
    }
    return open_key(key, subkey, access, result, true, disposition);
}

LONG RegCloseKey(HKEY key)
{
    // Predefined keys have no table entry to erase; closing them succeeds and they stay usable.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
        return ERROR_SUCCESS;
    }
    const std::lock_guard<std::mutex> guard(handles_mutex);
    // Erasing frees the description. A second close of the same handle finds no entry and gives
    // ERROR_INVALID_HANDLE.
    return open_handles.erase(key) == 1 ? ERROR_SUCCESS : static_cast<LONG>(ERROR_INVALID_HANDLE);
}

LONG RegQueryValueExW(HKEY key, const char16_t* name, DWORD* type, BYTE* data, DWORD* size)
{
    Registry_key base;
    if (!describe(key, base)) {
        return ERROR_INVALID_HANDLE;
    }
    // Refused here because copy_data takes a null size to mean that no data is wanted, and would
    // report success without filling the buffer.
    if (data != nullptr && size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if ((base.access & KEY_QUERY_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    const std::u16string_view wanted = value_name_of(name);
    // Lookup and copy both run inside the action: once the store lets go of its mutex, another
    // call may replace the tree.
    return detail::reg_store_read(base.hive, [&](const Reg_key& root) -> LONG {
        const Reg_key* found = find_key(root, base.path);
        if (found == nullptr) {
            return ERROR_KEY_DELETED;
        }
        const Reg_value* value = found->find_value(wanted);
        return value == nullptr ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : copy_data(*value, type, data, size);
    });
}

LONG RegSetValueExW(HKEY key, const char16_t* name, DWORD type, const BYTE* data, DWORD size)
{
    Registry_key base;
    if (!describe(key, base)) {
        return ERROR_INVALID_HANDLE;
    }
    const std::u16string_view wanted = value_name_of(name);
    // A null pointer with size 0 is a valid empty value. The size limit is the hive reader's, so a
    // value accepted here can be read back from the file.
    if (wanted.size() > REG_MAX_VALUE_NAME || !detail::reg_name_is_storable(wanted) || (data == nullptr && size != 0) ||
        size > detail::reg_max_value_bytes) {
        return ERROR_INVALID_PARAMETER;
    }
    if ((base.access & KEY_SET_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    // The caller's bytes are copied before the store is entered. The action moves them out, so it
    // must run no more than once.
    std::vector<BYTE> bytes(size);
    if (size != 0) {
        std::memcpy(bytes.data(), data, size);
    }
    return detail::reg_store_change(base.hive, [&](Reg_key& root, bool& changed) -> LONG {
        Reg_key* found = find_key(root, base.path);
        if (found == nullptr) {
            return ERROR_KEY_DELETED;
        }
        // False when the value already held this type and these bytes; the store then leaves the
        // file alone.
        changed = found->set_value(wanted, type, std::move(bytes));
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueW(HKEY key, const char16_t* name)
{
    Registry_key base;
    if (!describe(key, base)) {
        return ERROR_INVALID_HANDLE;
    }
    if ((base.access & KEY_SET_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    const std::u16string_view wanted = value_name_of(name);
    return detail::reg_store_change(base.hive, [&](Reg_key& root, bool& changed) -> LONG {
        Reg_key* found = find_key(root, base.path);
        if (found == nullptr) {
            return ERROR_KEY_DELETED;
        }
        // Nothing has been edited at this point, so a missing value is reported without a write.
        if (!found->delete_value(wanted)) {
            return ERROR_FILE_NOT_FOUND;
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKeyW(HKEY key, const char16_t* subkey)
{
    Registry_key base;
    if (!describe(key, base)) {
        return ERROR_INVALID_HANDLE;
    }
    // The opening calls take null as the handle's own key; deleting refuses it. An empty text is
    // let through and does name that key.
    if (subkey == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // Appending to the handle's own path lets append_subkey_path check the depth of the whole.
    Key_path path = base.path;
    if (const LONG status = append_subkey_path(subkey, path); status != ERROR_SUCCESS) {
        return status;
    }
    // The hive's root and its SOFTWARE key are part of every system.
    if (path.empty() || (path.size() == 1 && detail::reg_names_equal(path[0], detail::hive_software_name(base.hive)))) {
        return ERROR_ACCESS_DENIED;
    }
    return detail::reg_store_change(base.hive, [&](Reg_key& root, bool& changed) -> LONG {
        // Looked up on its own to tell a handle whose key is gone from a subkey that is missing.
        if (find_key(root, base.path) == nullptr) {
            return ERROR_KEY_DELETED;
        }
        // The path is not empty here, since the root was refused above, so size() - 1 does not
        // wrap.
        Reg_key* parent = find_key(root, path, path.size() - 1);
        const Reg_key* doomed = parent == nullptr ? nullptr : parent->find_subkey(path.back());
        if (doomed == nullptr) {
            return ERROR_FILE_NOT_FOUND;
        }
        // Only a key without subkeys can go; a tree has to be deleted from its leaves up. Values
        // do not stand in the way.
        if (!doomed->subkeys.empty()) {
            return ERROR_ACCESS_DENIED;
        }
        // The map is keyed by upper-case name. Erasing frees the key with its values, so `doomed`
        // must not be used afterwards.
        parent->subkeys.erase(detail::upper_case(path.back()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* name_size, DWORD* type, BYTE* data, DWORD* data_size)
{
    Registry_key base;
    if (!describe(key, base)) {
        return ERROR_INVALID_HANDLE;
    }
    if (name == nullptr || name_size == nullptr || (data != nullptr && data_size == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    if ((base.access & KEY_QUERY_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    return detail::reg_store_read(base.hive, [&](const Reg_key& root) -> LONG {
        const Reg_key* found = find_key(root, base.path);
        if (found == nullptr) {
            return ERROR_KEY_DELETED;
        }
        // The index follows creation order, and a deletion moves later values down by one. A loop
        // that empties a key should ask for index 0 each time.
        if (index >= found->values.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        const Reg_value& value = found->values[index];
        // The name goes first, so *name_size already holds the length without the NUL if copy_data
        // then reports ERROR_MORE_DATA; it has to be set again before a retry.
        if (const LONG status = copy_registry_name(value.name, name, name_size); status != ERROR_SUCCESS) {
            return status;
        }
        return copy_data(value, type, data, data_size);
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* name_size)
{
    Registry_key base;
    if (!describe(key, base)) {
        return ERROR_INVALID_HANDLE;
    }
    if (name == nullptr || name_size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if ((base.access & KEY_ENUMERATE_SUB_KEYS) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    return detail::reg_store_read(base.hive, [&](const Reg_key& root) -> LONG {
        const Reg_key* found = find_key(root, base.path);
        if (found == nullptr) {
            return ERROR_KEY_DELETED;
        }
        // The index follows the order of the upper-case names, so creating or deleting a subkey
        // can shift the others.
        if (index >= found->subkeys.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        // A map has no random access: each call walks from the first subkey, and listing all n of
        // them takes about n * n / 2 steps.
        const auto entry = std::next(found->subkeys.begin(), static_cast<std::ptrdiff_t>(index));
        return copy_registry_name(entry->second->name, name, name_size);
    });
}

}  // namespace win
