#include "rtl/text/ptr_list.h"

Ptr_list::Ptr_list() : head_(new Ptr_list_node) {}

Ptr_list::~Ptr_list()
{
    free_nodes();
}

void Ptr_list::free_nodes() noexcept
{
    Ptr_list_node* node = head_;
    while (node != nullptr) {
        Ptr_list_node* next = node->next();
        delete node;
        node = next;
    }
    head_ = nullptr;
    cursor_ = nullptr;
    previous_ = nullptr;
    count_ = 0;
}

void Ptr_list::rewind() noexcept
{
    cursor_ = head_;
    previous_ = head_;
}

Ptr_list_node* Ptr_list::current() noexcept
{
    if (cursor_ == nullptr) {
        rewind();
    }
    return cursor_;
}

Ptr_list_node* Ptr_list::insert_front(void* element)
{
    if (head_ == nullptr) {
        // The nodes were freed while the holder still uses the list: start over with a fresh head
        // rather than write through a released one.
        head_ = new Ptr_list_node;
    }
    auto* node = new Ptr_list_node;
    node->element = element;
    node->set_next(head_->next());
    head_->set_next(node);
    ++count_;
    return node;
}

void Ptr_list::remove_current() noexcept
{
    if (cursor_ == nullptr || cursor_ == head_ || head_ == nullptr) {
        return;
    }
    // Normally previous is the node before the cursor. It is not after an insert_front behind the
    // head during a walk, or after a second removal in a row (the cursor then stands on previous
    // itself); unlinking through it would drop a live node or release one still linked. The true
    // predecessor is searched for instead.
    Ptr_list_node* before = previous_;
    if (before == nullptr || before->next() != cursor_) {
        before = head_;
        while (before != nullptr && before->next() != cursor_) {
            before = before->next();
        }
        if (before == nullptr) {
            return;
        }
    }
    Ptr_list_node* removed = cursor_;
    before->set_next(removed->next());
    delete removed;
    --count_;
    cursor_ = before;
    previous_ = before;
}

bool Ptr_list::advance() noexcept
{
    if (cursor_ == nullptr) {
        return false;
    }
    previous_ = cursor_;
    cursor_ = cursor_->next();
    return cursor_ != nullptr && count_ != 0;
}
