// Ref_ptr: a holder of one counted reference to a shared object (spot-colour libraries, spot tables
// and caches). A held object derives from Ref_counted: a virtual destructor, through which the last
// reference deletes it, and a plain (not atomic) signed reference count. Shared objects and their
// holders are used by one thread at a time.
#ifndef LUMORA_COLOR_ACTIONS_REF_PTR_H
#define LUMORA_COLOR_ACTIONS_REF_PTR_H

#include <cstdint>
#include <type_traits>

class Ref_counted {
public:
    Ref_counted() = default;
    Ref_counted(const Ref_counted&) = delete;
    Ref_counted& operator=(const Ref_counted&) = delete;
    virtual ~Ref_counted() = default;

    // References held; a new object has none until a holder takes one.
    std::int32_t ref_count = 0;

    void add_reference() noexcept { ++ref_count; }
    // Drops one reference and deletes the object through its virtual destructor when none is left.
    void drop_reference() noexcept;
};

template <class T>
class Ref_ptr {
    static_assert(std::is_base_of_v<Ref_counted, T>, "Ref_ptr holds Ref_counted objects");

public:
    Ref_ptr() noexcept = default;
    // Holds the object (null allowed) and takes one reference on it.
    explicit Ref_ptr(T* object) noexcept : object_(object) { add_ref(object_); }
    Ref_ptr(const Ref_ptr& other) noexcept : object_(other.object_) { add_ref(object_); }
    // Takes the reference on the new object before dropping the old one, so assigning a holder to
    // itself (or to another holder of the same object) never deletes it.
    Ref_ptr& operator=(const Ref_ptr& other) noexcept
    {
        T* incoming = other.object_;
        add_ref(incoming);
        drop(object_);
        object_ = incoming;
        return *this;
    }
    ~Ref_ptr() { release(); }

    // Drops the held reference, deleting the object when it was the last, and holds nothing.
    void release() noexcept
    {
        drop(object_);
        object_ = nullptr;
    }

    // Borrowed: valid while this holder (or another) keeps its reference.
    T* get() const noexcept { return object_; }
    bool equals(const T* object) const noexcept { return object_ == object; }

private:
    static void add_ref(T* object) noexcept
    {
        if (object != nullptr) {
            object->add_reference();
        }
    }
    static void drop(T* object) noexcept
    {
        if (object != nullptr) {
            object->drop_reference();
        }
    }

    T* object_ = nullptr;
};

#endif  // LUMORA_COLOR_ACTIONS_REF_PTR_H
