// Message texts for the life of a test, as a message file would give them: a lookup hook
// (msg_set_lookup_hook) answers the listed condition values, whatever their severity, and sends every
// other value to the "Message number" fallback; the hook is removed afterwards. One instance at a time.
#ifndef LUMORA_TESTS_SUPPORT_SCOPED_MESSAGE_TEXTS_H
#define LUMORA_TESTS_SUPPORT_SCOPED_MESSAGE_TEXTS_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/text/cond_value.h"
#include "rtl/text/message_lookup.h"

class Scoped_message_texts {
public:
    Scoped_message_texts(std::initializer_list<std::pair<Cond_value, std::u16string_view>> texts)
    {
        for (const auto& [value, text] : texts) {
            texts_.emplace_back(cond_without_severity(value), std::u16string(text));
        }
        active_ = &texts_;
        msg_set_lookup_hook(lookup);
    }
    ~Scoped_message_texts()
    {
        msg_set_lookup_hook(nullptr);
        active_ = nullptr;
    }
    Scoped_message_texts(const Scoped_message_texts&) = delete;
    Scoped_message_texts& operator=(const Scoped_message_texts&) = delete;

private:
    using Table = std::vector<std::pair<Cond_value, std::u16string>>;

    static Cond_value lookup(Cond_value value, std::uint16_t* length, char16_t* buffer, std::int32_t capacity)
    {
        if (active_ == nullptr) {
            return 0;
        }
        for (const auto& [key, text] : *active_) {
            if (key == cond_without_severity(value) && static_cast<std::size_t>(capacity) >= text.size()) {
                text.copy(buffer, text.size());
                *length = static_cast<std::uint16_t>(text.size());
                return 1;
            }
        }
        return 0;
    }

    static inline const Table* active_ = nullptr;
    Table texts_;
};

#endif  // LUMORA_TESTS_SUPPORT_SCOPED_MESSAGE_TEXTS_H
