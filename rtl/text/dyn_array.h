// Dyn_array: the library's growable array of elements stored by value.
//
// Fields: data (null when there is no storage), size (live elements), capacity (elements the storage
// holds) and grow_by (growth step; 0 lets the size choose it). New elements are zero-filled and then
// constructed by the element hooks; dropped elements are destroyed by them.
//
// Growth keeps appends amortised while bounding the slack of large arrays: when a new size passes the
// capacity, the capacity grows by grow_by, or with grow_by 0 by size / 8 held within 4..1024, and at
// least to the new size. A first set_size on an array without storage allocates exactly the request.
// An array that a long run of appends fills (thousands of records read from a file) appends through
// add_growing, which doubles a full array past that step, so that the run stays linear.
//
// Elements are relocated by copying their bytes, never by copy construction. An element type must
// therefore stay valid when its bytes move: it may hold no pointer into itself, and nothing may keep
// its address across a growth. Trivially copyable types qualify by themselves; any other type needs
// hooks that declare it relocatable (see Desc_array_traits below), which is the author's promise.
//
// Adding an instance for a new element type is a hooks struct and an alias:
//
//     struct Color_value_traits {
//         static constexpr bool trivially_relocatable = true;  // no pointer into itself
//         static void construct(Color_value* e) noexcept { cval_init_default(e); }
//         static void destroy(Color_value* e) noexcept { cval_free_alternates(e); }
//         static void assign(Color_value& target, const Color_value& source) { cval_copy(&target, &source); }
//     };
//     using Color_value_array = Dyn_array<Color_value, Color_value_traits>;
//
// construct receives zero-filled storage. Storage comes from operator new: running out of memory
// raises std::bad_alloc and leaves the array as it was.
#ifndef LUMORA_RTL_TEXT_DYN_ARRAY_H
#define LUMORA_RTL_TEXT_DYN_ARRAY_H

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "rtl/text/string_desc.h"

// Element hooks for types that own nothing: a new element is value-initialised (zero), dropping one
// does nothing, assignment is plain assignment.
template <class T>
struct Dyn_array_traits {
    static constexpr bool trivially_relocatable = std::is_trivially_copyable_v<T>;
    static void construct(T* element) noexcept { ::new (static_cast<void*>(element)) T(); }
    static void destroy(T* element) noexcept { std::destroy_at(element); }
    static void assign(T& target, const T& source) { target = source; }
};

template <class T, class Traits = Dyn_array_traits<T>>
class Dyn_array {
    static_assert(Traits::trivially_relocatable,
                  "Dyn_array moves elements by copying bytes; give the element type hooks that "
                  "declare it relocatable, or use another container");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "Dyn_array storage comes from plain operator new");

public:
    using value_type = T;
    static constexpr std::int32_t max_size = std::numeric_limits<std::int32_t>::max();

    Dyn_array() noexcept = default;

    // Destroys every element and releases the storage.
    ~Dyn_array()
    {
        destroy_range(0, size_);
        release(data_);
    }

    Dyn_array(const Dyn_array&) = delete;
    Dyn_array& operator=(const Dyn_array&) = delete;

    // Takes the other array's storage and fields; the other is left empty.
    Dyn_array(Dyn_array&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          grow_by_(std::exchange(other.grow_by_, 0))
    {
    }

    Dyn_array& operator=(Dyn_array&& other) noexcept
    {
        if (this != &other) {
            remove_all();
            std::swap(data_, other.data_);
            std::swap(size_, other.size_);
            std::swap(capacity_, other.capacity_);
            std::swap(grow_by_, other.grow_by_);
        }
        return *this;
    }

    std::int32_t size() const noexcept { return size_; }
    std::int32_t capacity() const noexcept { return capacity_; }
    std::int32_t grow_by() const noexcept { return grow_by_; }
    bool empty() const noexcept { return size_ == 0; }

    // Borrowed: valid until the next call that changes the size.
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }

    // The address of element i. The index is the caller's to keep below size().
    T* element(std::int32_t i) noexcept
    {
        assert(i >= 0 && i < size_);
        return data_ + i;
    }
    const T* element(std::int32_t i) const noexcept
    {
        assert(i >= 0 && i < size_);
        return data_ + i;
    }
    T& operator[](std::int32_t i) noexcept { return *element(i); }
    const T& operator[](std::int32_t i) const noexcept { return *element(i); }

    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }

    // Resizes to n elements. A grow_by other than -1 replaces the stored step first. n = 0 destroys
    // every element and releases the storage; a smaller n destroys the elements from n on and keeps
    // the storage; a larger n constructs new elements, moving the live ones to larger storage when
    // the capacity is passed. A negative n leaves the elements as they are.
    void set_size(std::int32_t n, std::int32_t grow_by = -1)
    {
        if (grow_by != -1) {
            grow_by_ = grow_by;
        }
        if (n < 0) {
            return;
        }
        if (n == 0) {
            remove_all();
            return;
        }
        if (data_ == nullptr) {
            data_ = allocate(n);
            capacity_ = n;
            construct_range(0, n);
            size_ = n;
            return;
        }
        if (n <= capacity_) {
            if (n > size_) {
                construct_range(size_, n);
            } else {
                destroy_range(n, size_);
            }
            size_ = n;
            return;
        }
        std::int32_t step = grow_by_;
        if (step == 0) {
            step = std::clamp(size_ / 8, std::int32_t{4}, max_rule_step);
        }
        std::int32_t new_capacity = n;
        if (step > 0 && capacity_ <= max_size - step && capacity_ + step > n) {
            new_capacity = capacity_ + step;
        }
        move_to_storage(new_capacity);
        construct_range(size_, n);
        size_ = n;
    }

    // Assigns the value to element index, growing the array to index + 1 first when needed. The value
    // may be an element of this array. A negative index does nothing.
    void set_at_grow(std::int32_t index, const T& value)
    {
        if (index < 0) {
            return;
        }
        const T* source = &value;
        if (index >= size_) {
            if (index == max_size) {
                return;
            }
            const std::int32_t at = index_of(source);
            set_size(index + 1, -1);
            if (at >= 0) {
                source = data_ + at;
            }
        }
        Traits::assign(data_[index], *source);
    }

    // Appends a copy of the value (which may be an element of this array) and returns its index;
    // -1 when the array cannot hold another element.
    std::int32_t add(const T& value)
    {
        if (size_ == max_size) {
            return -1;
        }
        const std::int32_t index = size_;
        set_at_grow(index, value);
        return index;
    }

    // Appends as add does, except that a full array holding more than the largest step of the growth
    // rule grows by its own size: a long run of appends then moves each element a bounded number of
    // times, where add moves the whole array again every 1024 elements. For arrays that grow long, such
    // as a document's records; the stored step is not changed.
    std::int32_t add_growing(const T& value)
    {
        if (size_ == capacity_ && size_ > max_rule_step && size_ <= max_size - size_) {
            // The new element takes the value in the new storage while the old storage, where the
            // value may lie, still stands; a failed assignment leaves the array as it was.
            const std::int32_t new_capacity = size_ + size_;
            T* fresh = copy_to_storage(new_capacity);
            std::memset(static_cast<void*>(fresh + size_), 0, sizeof(T));
            Traits::construct(fresh + size_);
            try {
                Traits::assign(fresh[size_], value);
            } catch (...) {
                Traits::destroy(fresh + size_);
                release(fresh);
                throw;
            }
            adopt_storage(fresh, new_capacity);
            return size_++;
        }
        return add(value);
    }

    // Inserts count copies of the value at index. Inside the array the elements from index on move
    // up by count; at or past the end the array grows to index + count (the elements between are new
    // ones) and the last count elements take the value. The value may be an element of this array.
    // A negative index or a count below 1 does nothing.
    void insert_at(std::int32_t index, const T& value, std::int32_t count = 1)
    {
        if (index < 0 || count <= 0) {
            return;
        }
        std::int32_t at = index_of(&value);
        if (index >= size_) {
            if (index > max_size - count) {
                return;
            }
            set_size(index + count, -1);
        } else {
            if (size_ > max_size - count) {
                return;
            }
            const std::int32_t old_size = size_;
            set_size(old_size + count, -1);
            // The slots just made at the end receive the tail's bytes: drop their new elements first.
            destroy_range(old_size, old_size + count);
            std::memmove(static_cast<void*>(data_ + index + count), static_cast<const void*>(data_ + index),
                         bytes(old_size - index));
            // The gap still holds the bytes of the elements that moved away, which it must not free.
            construct_range(index, index + count);
            if (at >= index) {
                at += count;
            }
        }
        const T& source = at >= 0 ? data_[at] : value;
        for (std::int32_t i = index; i < index + count; ++i) {
            Traits::assign(data_[i], source);
        }
    }

    // Destroys count elements from index on and moves the elements behind them down; the size drops
    // by count and the storage stays. A range reaching past the end stops at the end; a negative
    // index, an index at or past the end, or a count below 1 does nothing.
    void remove_range(std::int32_t index, std::int32_t count = 1) noexcept
    {
        if (index < 0 || index >= size_ || count <= 0) {
            return;
        }
        count = std::min(count, size_ - index);
        destroy_range(index, index + count);
        std::memmove(static_cast<void*>(data_ + index), static_cast<const void*>(data_ + index + count),
                     bytes(size_ - index - count));
        size_ -= count;
    }

    // Destroys the elements at the positions and moves the kept ones down in one pass, each run of
    // kept elements with one move; the size drops by the number removed and the storage stays. The
    // positions are ascending: one not above the last one removed (a repeat, or one out of order) is
    // passed over, as is one outside the array. For ascending positions the same as removing each,
    // from the highest down, with remove_range.
    void remove_at(std::span<const std::int32_t> ascending) noexcept
    {
        std::int32_t to = -1;   // where the next run of kept elements goes; -1 before the first removal
        std::int32_t from = 0;  // the first element not yet moved or removed
        for (const std::int32_t at : ascending) {
            if (at < from || at >= size_) {
                continue;
            }
            if (to < 0) {
                to = at;
            } else {
                std::memmove(static_cast<void*>(data_ + to), static_cast<const void*>(data_ + from), bytes(at - from));
                to += at - from;
            }
            // The run just moved ended at or before `at`, so the element is still whole.
            destroy_range(at, at + 1);
            from = at + 1;
        }
        if (to < 0) {
            return;
        }
        std::memmove(static_cast<void*>(data_ + to), static_cast<const void*>(data_ + from), bytes(size_ - from));
        size_ = to + (size_ - from);
    }

    // Destroys every element, releases the storage and sets size and capacity to 0.
    void remove_all() noexcept
    {
        destroy_range(0, size_);
        release(data_);
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
    }

private:
    // The largest step of the growth rule with grow_by 0.
    static constexpr std::int32_t max_rule_step = 1024;

    static std::size_t bytes(std::int32_t count) noexcept { return static_cast<std::size_t>(count) * sizeof(T); }

    static T* allocate(std::int32_t count)
    {
        if (static_cast<std::size_t>(count) > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(::operator new(bytes(count)));
    }

    static void release(T* storage) noexcept { ::operator delete(static_cast<void*>(storage)); }

    // Moves the live elements into new storage of the capacity (not below the size).
    void move_to_storage(std::int32_t new_capacity) { adopt_storage(copy_to_storage(new_capacity), new_capacity); }

    // New storage of the capacity holding a bitwise copy of the live elements; the array is unchanged.
    T* copy_to_storage(std::int32_t new_capacity) const
    {
        T* fresh = allocate(new_capacity);
        std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(data_), bytes(size_));
        return fresh;
    }

    // Takes storage made by copy_to_storage in place of the old one. The moved elements live on in the
    // new storage, so the old one is released undestroyed.
    void adopt_storage(T* fresh, std::int32_t new_capacity) noexcept
    {
        release(data_);
        data_ = fresh;
        capacity_ = new_capacity;
    }

    void construct_range(std::int32_t from, std::int32_t to) noexcept
    {
        if (from >= to) {
            return;
        }
        std::memset(static_cast<void*>(data_ + from), 0, bytes(to - from));
        for (std::int32_t i = from; i < to; ++i) {
            Traits::construct(data_ + i);
        }
    }

    void destroy_range(std::int32_t from, std::int32_t to) noexcept
    {
        for (std::int32_t i = from; i < to; ++i) {
            Traits::destroy(data_ + i);
        }
    }

    // The index of a live element at this address, or -1 when the address is outside the array. The
    // growing operations re-find such a value after its bytes have moved.
    std::int32_t index_of(const T* p) const noexcept
    {
        const std::less<const T*> before;
        if (data_ == nullptr || before(p, data_) || !before(p, data_ + size_)) {
            return -1;
        }
        return static_cast<std::int32_t>(p - data_);
    }

    T* data_ = nullptr;
    std::int32_t size_ = 0;
    std::int32_t capacity_ = 0;
    std::int32_t grow_by_ = 0;
};

// Hooks for arrays of descriptors of one width: a new element is an empty owned descriptor, a dropped
// one is freed, assignment copies the text. A descriptor holds no pointer into itself, so its bytes
// may move.
template <std::uint8_t Type, void (*Free)(String_desc*) noexcept,
          String_desc* (*Assign)(String_desc*, const String_desc*)>
struct Desc_array_traits {
    static constexpr std::uint8_t text_type = Type;
    static constexpr bool trivially_relocatable = true;
    static void construct(String_desc* element) noexcept { ::new (static_cast<void*>(element)) String_desc(Type); }
    static void destroy(String_desc* element) noexcept
    {
        Free(element);
        std::destroy_at(element);
    }
    static void assign(String_desc& target, const String_desc& source) { Assign(&target, &source); }
};

using Desc_traits_w = Desc_array_traits<dsc_type_w, dsc_free_w, dsc_assign_w>;
using Desc_traits_n = Desc_array_traits<dsc_type_n, dsc_free_n, dsc_assign_n>;

// 16-bit descriptors.
using Desc_array = Dyn_array<String_desc, Desc_traits_w>;
// 8-bit descriptors.
using Desc_array_n = Dyn_array<String_desc, Desc_traits_n>;

// Pointers: new slots are null; the array never touches what they point to.
using Ptr_array = Dyn_array<void*>;
template <class T>
using Ptr_array_of = Dyn_array<T*>;

using Float_array = Dyn_array<float>;

#endif  // LUMORA_RTL_TEXT_DYN_ARRAY_H
