// Viewer objects owned by the plug-in: each holder gives its object back to the viewer on every way
// out, unwinding included. A failure to give it back (storage running out included) is swallowed; it
// cannot be acted on.
#ifndef LUMORA_PLUGIN_HOST_HOLDERS_H
#define LUMORA_PLUGIN_HOST_HOLDERS_H

#include <string>
#include <string_view>

#include "host/host_abi.h"
#include "plugin/host_binding.h"

// Owns one object of type Handle (null: none) and releases it with Release, a function object taking
// the handle that does not throw.
template <typename Handle, typename Release>
class Host_holder {
public:
    Host_holder() = default;
    explicit Host_holder(Handle handle, Release release = Release{}) noexcept : handle_(handle), release_(release) {}
    ~Host_holder() { reset(); }
    Host_holder(const Host_holder&) = delete;
    Host_holder& operator=(const Host_holder&) = delete;

    // Releases the object held and takes `handle` (null: holds nothing).
    void reset(Handle handle = nullptr) noexcept
    {
        if (handle_ != nullptr) release_(handle_);
        handle_ = handle;
    }
    Handle get() const noexcept { return handle_; }
    // Hands the object over to the caller (or the viewer) and holds nothing.
    [[nodiscard]] Handle release() noexcept
    {
        Handle handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    Handle handle_ = nullptr;
    Release release_{};
};

// A host text (ASExtra 3, 4, 10), destroyed with ASExtra 12.
struct Host_text_release {
    void operator()(host_abi::Host_text text) const noexcept
    {
        host_given_back([&] { host_call<host_abi::Table_id::ASExtra, host_abi::asextra_destroy_text>(text); });
    }
};
using Host_text_holder = Host_holder<host_abi::Host_text, Host_text_release>;

// A host text decoded by the viewer from a PDF text string's bytes (PDFDocEncoding, or UTF-16BE behind
// its byte-order mark). The viewer reads up to a zero byte, or for UTF-16BE up to a zero code unit, so
// the bytes go over with two zero bytes behind them (three with the string's own): a UTF-16 string
// ends where its length says, even one of an odd length, and no read runs past the copy.
inline Host_text_holder host_text_from_pdf(std::string_view bytes)
{
    std::string terminated(bytes);
    terminated.append(2, '\0');
    return Host_text_holder(
        host_call<host_abi::Table_id::ASExtra, host_abi::asextra_text_from_pdf>(terminated.c_str()));
}

// A path the viewer handed out (AcroSupport 37, the save dialog), released with AcroSupport 25 in
// the file system it belongs to (null: the default file system).
struct Host_path_release {
    host_abi::File_system file_system = nullptr;
    void operator()(host_abi::Host_path path) const noexcept
    {
        using host_abi::Table_id;
        host_given_back(
            [&] { host_call<Table_id::AcroSupport, host_abi::acrosupport_release_path>(file_system, path); });
    }
};
using Host_path_holder = Host_holder<host_abi::Host_path, Host_path_release>;

// A block of the viewer's memory (AcroSupport 1), freed with AcroSupport 3.
struct Host_memory_release {
    void operator()(void* block) const noexcept
    {
        host_given_back([&] { host_call<host_abi::Table_id::AcroSupport, host_abi::acrosupport_free>(block); });
    }
};
using Host_memory_holder = Host_holder<void*, Host_memory_release>;

#endif  // LUMORA_PLUGIN_HOST_HOLDERS_H
