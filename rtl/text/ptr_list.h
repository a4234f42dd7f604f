// Ptr_list: a singly linked list of element pointers with a head node and a single cursor.
//
// The list owns its nodes, never the elements: freeing nodes leaves the elements alone, and the holder
// deletes an element when it removes it. New elements go directly behind the head, so a walk meets
// the newest first. The cursor lives in the list, so two walks of one list may not overlap.
//
// A walk:
//
//     list.rewind();
//     while (list.advance()) {
//         auto* record = static_cast<Proof_record*>(list.current()->element);
//         if (stale(record)) {
//             delete record;
//             list.remove_current();  // the next advance reaches the node after it
//         }
//     }
#ifndef LUMORA_RTL_TEXT_PTR_LIST_H
#define LUMORA_RTL_TEXT_PTR_LIST_H

#include <cstdint>

// A node: the element pointer and the next node (null at the end).
struct Ptr_list_node {
    void* element = nullptr;

    Ptr_list_node* next() const noexcept { return next_; }
    void set_next(Ptr_list_node* node) noexcept { next_ = node; }

private:
    Ptr_list_node* next_ = nullptr;
};

class Ptr_list {
public:
    // Allocates the head node; raises std::bad_alloc when there is no memory.
    Ptr_list();
    // Releases every node (free_nodes); the elements are not touched.
    ~Ptr_list();

    Ptr_list(const Ptr_list&) = delete;
    Ptr_list& operator=(const Ptr_list&) = delete;

    // Number of nodes after the head.
    std::int32_t count() const noexcept { return count_; }

    // Releases every node, head included; the elements are not touched. The list is then empty; a
    // later insert_front makes a new head.
    void free_nodes() noexcept;

    // Cursor and previous both become the head, so the next advance reaches the first node.
    void rewind() noexcept;

    // The cursor node, rewinding first when there is no cursor (the head node then, whose element is
    // unused). Borrowed: valid until the node is removed or the nodes are freed.
    Ptr_list_node* current() noexcept;

    // A new node holding the element, directly after the head; returns it. Raises std::bad_alloc when
    // there is no memory (the list is then unchanged).
    Ptr_list_node* insert_front(void* element);

    // Unlinks and releases the cursor node; the cursor moves back to the node before it, so the next
    // advance reaches the node after the removed one. Nothing happens when the cursor is not on an
    // element node (before a walk, or on the head).
    void remove_current() noexcept;

    // Moves the cursor to the next node. False when there is no cursor, at the end of the list, and
    // when the list holds no nodes.
    bool advance() noexcept;

    Ptr_list_node* head() const noexcept { return head_; }
    Ptr_list_node* cursor() const noexcept { return cursor_; }
    Ptr_list_node* previous() const noexcept { return previous_; }

private:
    std::int32_t count_ = 0;
    Ptr_list_node* head_ = nullptr;
    Ptr_list_node* cursor_ = nullptr;
    Ptr_list_node* previous_ = nullptr;
};

#endif  // LUMORA_RTL_TEXT_PTR_LIST_H
