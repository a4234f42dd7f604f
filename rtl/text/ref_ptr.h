// Ref_ptr: the one holder of a counted reference to a shared object: spot-colour libraries
// (CSpotcolorGradFileBase), spot lookup records (Spot_lut), ICC profile blocks (Profile_block) and
// transform handles (H_icc_s). It sits in the text run-time, below every module that shares objects.
//
// A shared object derives from Ref_counted, or from Ref_counted_atomic when holders on several threads
// share it. Its count is 0 when it is made; every holder takes one reference, and the drop that leaves
// none calls last_reference_dropped(), which deletes the object through its virtual destructor (a
// type listed somewhere, such as the transform cache's handles, takes the object out of its list
// first).
//
// A holder comes to hold a reference in one of these ways, each named, never by accident:
//   Ref_ptr<T>(object)                takes a reference of its own: a newly made object (count 0) or
//                                     one borrowed from another holder or a cache;
//   Ref_ptr<T>::adopt(object)         takes over the one reference a routine counted for its caller
//                                     (icc_get_transform, icc_open_transform); detach() hands it out;
//   Ref_ptr<T>::if_still_held(object) takes a reference of its own unless the last one is being
//                                     dropped (a list that does not hold its objects: the transform
//                                     cache).
//
// Threads: Ref_counted counts with a plain integer, so the object and all its holders serve one thread
// at a time. Ref_counted_atomic counts atomically: holders on different threads may take and drop
// references to one object at once (the object's own data is no more thread-safe than its notes say).
// One holder is never used by two threads at once without a lock.
#ifndef LUMORA_RTL_TEXT_REF_PTR_H
#define LUMORA_RTL_TEXT_REF_PTR_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// A count for objects that serve one thread at a time.
class Ref_count_plain {
public:
    void increment() noexcept { ++value_; }
    // True when no reference is left.
    bool decrement() noexcept { return --value_ <= 0; }
    std::int32_t load() const noexcept { return value_; }

private:
    std::int32_t value_ = 0;
};

// A count for objects whose holders live on several threads.
class Ref_count_atomic {
public:
    // A new reference is always had through one already held (or is the first), so the increment
    // orders nothing.
    void increment() noexcept { value_.fetch_add(1, std::memory_order_relaxed); }
    // Release: this holder's use of the object happens before the drop. Acquire on the last drop:
    // every other holder's use happens before the object is deleted.
    bool decrement() noexcept { return value_.fetch_sub(1, std::memory_order_acq_rel) <= 1; }
    // Takes a reference only while one is held: a list that does not hold its objects (the transform
    // cache) never brings back one whose last reference is being dropped.
    bool increment_if_held() noexcept
    {
        std::int32_t seen = value_.load(std::memory_order_relaxed);
        while (seen > 0) {
            if (value_.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed)) {
                return true;
            }
        }
        return false;
    }
    std::int32_t load() const noexcept { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> value_{0};
};

template <class T>
class Ref_ptr;

// The base of every shared object, counting with `Count`. Only holders change the count.
template <class Count>
class Basic_ref_counted {
public:
    Basic_ref_counted(const Basic_ref_counted&) = delete;
    Basic_ref_counted& operator=(const Basic_ref_counted&) = delete;

    // The references held; a snapshot when other threads hold the object too.
    [[nodiscard]] std::int32_t reference_count() const noexcept { return count_.load(); }

protected:
    Basic_ref_counted() noexcept = default;
    // Protected: an object goes through its count, never through a delete of its base.
    virtual ~Basic_ref_counted() = default;
    // What the drop that leaves no reference does.
    virtual void last_reference_dropped() noexcept { delete this; }

    // For Ref_ptr, and for the names a shared type kept for its callers (H_icc_s::retain, release).
    void add_reference() noexcept { count_.increment(); }
    void drop_reference() noexcept
    {
        if (count_.decrement()) {
            last_reference_dropped();
        }
    }

private:
    template <class T>
    friend class Ref_ptr;

    Count count_;
};

using Ref_counted = Basic_ref_counted<Ref_count_plain>;
using Ref_counted_atomic = Basic_ref_counted<Ref_count_atomic>;

template <class T>
class Ref_ptr {
public:
    constexpr Ref_ptr() noexcept = default;
    constexpr Ref_ptr(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
    // Holds the object (null allowed) with a reference of its own.
    explicit Ref_ptr(T* object) noexcept : object_(object) { take(object_); }
    // Holds the object (null allowed) with the reference a routine already counted for its caller.
    [[nodiscard]] static Ref_ptr adopt(T* object) noexcept
    {
        Ref_ptr held;
        held.object_ = object;
        return held;
    }

    // Holds the object with a reference of its own when some holder still holds one; empty when its
    // last reference is being dropped. For a list that does not hold its objects and is searched on
    // several threads (Ref_counted_atomic only): under the list's lock, an object found there is either
    // held, or on its way out of the list.
    [[nodiscard]] static Ref_ptr if_still_held(T* object) noexcept
    {
        Ref_ptr held;
        if (object != nullptr && object->count_.increment_if_held()) {
            held.object_ = object;
        }
        return held;
    }

    Ref_ptr(const Ref_ptr& other) noexcept : Ref_ptr(other.object_) {}
    Ref_ptr(Ref_ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    // Takes the reference on the incoming object before dropping the old one, so assigning a holder to
    // itself (or to another holder of the same object) never deletes it; the old object is dropped
    // last, when this holder already holds the new one.
    Ref_ptr& operator=(const Ref_ptr& other) noexcept
    {
        T* incoming = other.object_;
        take(incoming);
        drop(std::exchange(object_, incoming));
        return *this;
    }
    Ref_ptr& operator=(Ref_ptr&& other) noexcept
    {
        drop(std::exchange(object_, std::exchange(other.object_, nullptr)));
        return *this;
    }
    ~Ref_ptr() { drop(object_); }

    // Drops the reference held (deleting the object when it was the last) and holds nothing.
    void reset() noexcept { drop(std::exchange(object_, nullptr)); }
    // Holds nothing and hands the reference to the caller, who gives it back through adopt (or the
    // object's own release).
    [[nodiscard]] T* detach() noexcept { return std::exchange(object_, nullptr); }
    void swap(Ref_ptr& other) noexcept { std::swap(object_, other.object_); }

    // Borrowed: valid while this holder (or another) keeps its reference.
    [[nodiscard]] T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // The same object (or both null); a null holder equals nullptr.
    friend bool operator==(const Ref_ptr& a, const Ref_ptr& b) noexcept { return a.object_ == b.object_; }

private:
    // Checked where an object is counted, since a holder may be declared where T is still incomplete
    // (a library holds its parent library).
    static constexpr bool counted()
    {
        return std::is_base_of_v<Ref_counted, T> || std::is_base_of_v<Ref_counted_atomic, T>;
    }
    static void take(T* object) noexcept
    {
        static_assert(counted(), "Ref_ptr holds objects derived from Ref_counted or Ref_counted_atomic");
        if (object != nullptr) {
            object->add_reference();
        }
    }
    static void drop(T* object) noexcept
    {
        static_assert(counted(), "Ref_ptr holds objects derived from Ref_counted or Ref_counted_atomic");
        if (object != nullptr) {
            object->drop_reference();
        }
    }

    T* object_ = nullptr;
};

#endif  // LUMORA_RTL_TEXT_REF_PTR_H
