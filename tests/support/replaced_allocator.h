// A test program's global allocator replaced by one the program can make fail. Included in exactly one
// source of a test program, this header defines the plain and the nothrow forms of operator new and
// operator delete (single and array, sized and unsized deletes); every request goes to
//
//     void* test_allocator::allocate(std::size_t size);
//
// which that source defines: storage from std::malloc, or std::bad_alloc raised to refuse the request.
// A refused request then goes as it goes in the standard library's own operator new: the installed
// new-handler, when there is one, is called (to make room and have the request tried again, or to
// raise std::bad_alloc itself); without one, std::bad_alloc is raised, and the nothrow forms answer
// null. Storage goes back with std::free. Libraries that allocate with malloc themselves (libcurl,
// zlib) are not affected; Expat takes its storage through operator new (rtl/system/xml).
#ifndef LUMORA_TESTS_SUPPORT_REPLACED_ALLOCATOR_H
#define LUMORA_TESTS_SUPPORT_REPLACED_ALLOCATOR_H

#include <cstddef>
#include <cstdlib>
#include <new>

namespace test_allocator {
void* allocate(std::size_t size);
}  // namespace test_allocator

namespace test_allocator {
inline void* allocate_or_handle(std::size_t size)
{
    for (;;) {
        try {
            return allocate(size);
        } catch (const std::bad_alloc&) {
            const std::new_handler handler = std::get_new_handler();
            if (handler == nullptr) {
                throw;
            }
            handler();
        }
    }
}
}  // namespace test_allocator

void* operator new(std::size_t size)
{
    return test_allocator::allocate_or_handle(size);
}
void* operator new[](std::size_t size)
{
    return test_allocator::allocate_or_handle(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return test_allocator::allocate_or_handle(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return test_allocator::allocate_or_handle(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

#endif  // LUMORA_TESTS_SUPPORT_REPLACED_ALLOCATOR_H
