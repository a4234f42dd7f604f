// A host text (ASExtra 3, 4) owned by the plug-in: destroyed (ASExtra 12) on every way out,
// unwinding included. A failure to destroy is swallowed; it cannot be acted on.
#ifndef LUMORA_PLUGIN_HOST_TEXT_HOLDER_H
#define LUMORA_PLUGIN_HOST_TEXT_HOLDER_H

#include "host/host_abi.h"
#include "plugin/host_binding.h"

class Host_text_holder {
public:
    Host_text_holder() = default;
    explicit Host_text_holder(host_abi::Host_text text) noexcept : text_(text) {}
    ~Host_text_holder() { reset(); }
    Host_text_holder(const Host_text_holder&) = delete;
    Host_text_holder& operator=(const Host_text_holder&) = delete;

    // Destroys the text held and takes `text` (null: holds nothing).
    void reset(host_abi::Host_text text = nullptr) noexcept {
        if (text_ != nullptr) {
            host_abi::Host_text old = text_;
            host_guarded([&] { host_call<host_abi::Table_id::ASExtra, 12>(old); });
        }
        text_ = text;
    }
    host_abi::Host_text get() const noexcept { return text_; }

private:
    host_abi::Host_text text_ = nullptr;
};

#endif  // LUMORA_PLUGIN_HOST_TEXT_HOLDER_H
