// Drives random sequences of descriptor operations over a small pool of 8-bit and 16-bit descriptors
// and checks each against a plain string model: the text, the length rule (class 7 holds 1 in the
// field and its count before the text), the terminator of owned text, and the empty-owned state.
// Views are only ever made of texts that outlive the pool, or of a descriptor's own text for the
// length of one operation, so every fault the sanitizers or the checks report is the library's.
#include "rtl/text/string_desc.h"
#include "rtl/text/tests/string_desc_twins.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>

namespace {

// Keeps every run short while still letting texts cross 65535 units.
constexpr std::size_t max_model_units = 300000;
constexpr std::size_t max_operations = 256;
constexpr std::size_t pool_size = 4;

[[noreturn]] void fail(const char* what, std::size_t slot)
{
    std::fprintf(stderr, "string descriptor invariant broken: %s (slot %zu)\n", what, slot);
    std::abort();
}

void require(bool ok, const char* what, std::size_t slot)
{
    if (!ok) {
        fail(what, slot);
    }
}

// The fuzz input read front to back; an exhausted input reads zeros.
class Input {
public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool empty() const { return at_ >= bytes_.size(); }
    std::uint8_t byte() { return empty() ? 0 : bytes_[at_++]; }
    // Three bytes, enough to reach past 65535 units.
    std::size_t number(std::size_t below)
    {
        std::size_t value = 0;
        for (int i = 0; i < 3; ++i) {
            value = value << 8 | byte();
        }
        return below == 0 ? 0 : value % below;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

template <typename U>
using Twin = string_desc_twins::Twin<U>;

// Texts that outlive every pool, for views: built once from a fixed pattern, one of them longer than
// a view can describe. None contains a 0 unit, so each reads the same as a buffer and as a string.
template <typename U>
struct Sources {
    std::array<std::basic_string<U>, 4> texts;
    Sources()
    {
        const std::size_t sizes[] = {0, 7, 65535, 65536 + 9};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            texts[i].resize(sizes[i]);
            for (std::size_t j = 0; j < sizes[i]; ++j) {
                texts[i][j] = static_cast<U>(0x21 + (j * 7 + i) % 90);
            }
        }
    }
};

template <typename U>
const Sources<U>& sources()
{
    static const Sources<U> shared;
    return shared;
}

template <typename U>
struct Slot {
    String_desc d{Twin<U>::type};
    std::basic_string<U> model;
};

template <typename U>
std::span<const U> text_of(const String_desc& d)
{
    return {static_cast<const U*>(d.pointer), Twin<U>::length(&d)};
}

template <typename U>
void check(const Slot<U>& s, std::size_t slot)
{
    const String_desc& d = s.d;
    require(d.type == Twin<U>::type, "type changed", slot);
    const std::size_t n = Twin<U>::length(&d);
    require(n == s.model.size(), "length differs from model", slot);
    switch (d.klass) {
    case dsc_class_view:
    case dsc_class_literal:
        require(n == d.length, "view length field", slot);
        break;
    case dsc_class_owned:
        require(n == d.length, "owned length field", slot);
        require((n == 0) == (d.pointer == nullptr), "empty owned holds no buffer", slot);
        break;
    case dsc_class_long:
        require(d.length == 1, "long length field is not 1", slot);
        require(d.pointer != nullptr, "long text without block", slot);
        break;
    default:
        fail("unknown class", slot);
    }
    if (n > dsc_max_short) {
        require(d.klass == dsc_class_long, "long text not in class 7", slot);
    }
    const std::span<const U> text = text_of<U>(d);
    require(std::equal(text.begin(), text.end(), s.model.begin(), s.model.end()), "text differs", slot);
    // A cleared string view keeps its pointer with length 0; only its length is read then.
    const bool terminated_class =
        (d.klass == dsc_class_literal && n > 0) || d.klass == dsc_class_owned || d.klass == dsc_class_long;
    if (terminated_class && d.pointer != nullptr) {
        require(static_cast<const U*>(d.pointer)[n] == U{}, "text not terminated", slot);
    }
}

template <typename U>
void run(Input& in, std::array<Slot<U>, pool_size>& pool)
{
    using T = Twin<U>;
    const Sources<U>& src = sources<U>();
    const std::size_t op = in.byte() % 15;
    const std::size_t ti = in.byte() % pool_size;
    const std::size_t si = in.byte() % pool_size;
    Slot<U>& t = pool[ti];
    Slot<U>& s = pool[si];
    const std::basic_string<U>& outside = src.texts[in.byte() % src.texts.size()];
    switch (op) {
    case 0: {  // view of an outside text, as a string or as a part of a buffer
        const std::size_t from = in.number(outside.size() + 1);
        const std::size_t n = in.number(outside.size() - from + 1);
        T::clear(&t.d);
        T::view_buf(&t.d, outside.data() + from, n);
        t.model = outside.substr(from, n);
        if (in.byte() & 1) {
            T::clear(&t.d);
            T::view_cstr(&t.d, outside.c_str());
            t.model = outside;
        }
        break;
    }
    case 1:
        T::assign(&t.d, &s.d);
        t.model = std::basic_string<U>(s.model);
        break;
    case 2: {  // assign a part of the target's own text
        const std::size_t from = in.number(t.model.size() + 1);
        const std::size_t n = std::min(in.number(t.model.size() - from + 1), std::size_t{dsc_max_short});
        String_desc part(T::type);
        T::view_buf(&part, static_cast<const U*>(t.d.pointer) + (t.model.empty() ? 0 : from), n);
        T::assign(&t.d, &part);
        t.model = t.model.substr(from, n);
        break;
    }
    case 3:
        if (t.model.size() + s.model.size() <= max_model_units) {
            T::append(&t.d, &s.d);
            t.model += std::basic_string<U>(s.model);
        }
        break;
    case 4: {  // concatenate with any of target, pool or nothing as operands
        const std::size_t pick_a = in.byte() % (pool_size + 1);
        const std::size_t pick_b = in.byte() % (pool_size + 1);
        const Slot<U>* a = pick_a < pool_size ? &pool[pick_a] : nullptr;
        const Slot<U>* b = pick_b < pool_size ? &pool[pick_b] : nullptr;
        const std::size_t total = (a ? a->model.size() : 0) + (b ? b->model.size() : 0);
        if (total <= max_model_units) {
            std::basic_string<U> expect =
                (a ? a->model : std::basic_string<U>()) + (b ? b->model : std::basic_string<U>());
            require(T::concat(&t.d, a ? &a->d : nullptr, b ? &b->d : nullptr) == 1, "concat failed", ti);
            t.model = std::move(expect);
        }
        break;
    }
    case 5: {  // alloc: equal length keeps the content, another length gets fresh units to fill
        const std::size_t n = in.byte() & 1 ? t.model.size() : in.number(max_model_units / 2);
        const bool kept = n == t.model.size() && !(t.d.klass == dsc_class_view || t.d.klass == dsc_class_literal);
        U* text = T::alloc(&t.d, n);
        require((text == nullptr) == (n == 0 && !(kept && t.d.klass == dsc_class_long)), "alloc result", ti);
        if (!kept) {
            t.model.assign(n, static_cast<U>('#'));
            std::fill_n(text, n, static_cast<U>('#'));
        }
        break;
    }
    case 6: {  // truncate, then terminate as a caller does
        const std::size_t n = in.number(t.model.size() + 2);
        const bool owned = t.d.klass == dsc_class_owned || t.d.klass == dsc_class_long;
        U* text = T::truncate(&t.d, n);
        if (n > t.model.size()) {
            require(text == nullptr, "truncate past the end", ti);
        } else {
            t.model.resize(n);
            if (owned && text != nullptr) {
                text[n] = U{};
            }
        }
        break;
    }
    case 7:  // a view becomes an empty view, owned text empty owned
        T::clear(&t.d);
        t.model.clear();
        break;
    case 8: {
        const bool borrowed = t.d.klass == dsc_class_view || t.d.klass == dsc_class_literal;
        T::free(&t.d);
        if (!borrowed) {
            t.model.clear();
        }
        break;
    }
    case 9: {
        const U* text = T::cstr(&t.d);
        require(text != nullptr, "cstr gives null", ti);
        require(std::basic_string<U>(text) == t.model, "cstr text differs", ti);
        break;
    }
    case 10:
        std::swap(t.d, s.d);
        std::swap(t.model, s.model);
        break;
    case 11:
        if (ti != si) {
            t.d = std::move(s.d);
            t.model = std::move(s.model);
            s.model.clear();
        }
        break;
    case 12:
        T::assign_cstr(&t.d, outside.c_str());
        t.model = outside;
        break;
    case 13:
        if (t.model.size() + outside.size() <= max_model_units) {
            T::append_cstr(&t.d, outside.c_str());
            t.model += outside;
        }
        break;
    case 14: {  // onto itself when the slots agree: a view becomes an owned copy
        require(T::copy(&t.d, &s.d) == 1, "copy failed", ti);
        t.model = std::basic_string<U>(s.model);
        const bool borrowed = t.d.klass == dsc_class_view || t.d.klass == dsc_class_literal;
        require(!borrowed || t.model.empty(), "copy left a view", ti);
        break;
    }
    default:
        break;
    }
    check(t, ti);
    check(s, si);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data == nullptr ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(data, size));
    std::array<Slot<char>, pool_size> narrow;
    std::array<Slot<char16_t>, pool_size> wide;
    for (std::size_t i = 0; i < max_operations && !in.empty(); ++i) {
        if (in.byte() & 1) {
            run(in, wide);
        } else {
            run(in, narrow);
        }
    }
    for (std::size_t i = 0; i < pool_size; ++i) {
        check(narrow[i], i);
        check(wide[i], i);
    }
    return 0;
}
