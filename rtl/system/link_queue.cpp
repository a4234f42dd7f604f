// Doubly linked queues.
#include "rtl/system/link_queue.h"

// Keeps circular lists in which the header is an ordinary node, so linking and unlinking need no
// end-of-list case.
void queue_init(Queue_entry* header)
{
    header->forward = header;
    header->backward = header;
}

int queue_insert(Queue_entry* entry, Queue_entry* predecessor)
{
    // Read before the links change: afterwards the predecessor points to the new entry and the old
    // state is lost.
    const bool was_empty = predecessor->forward == predecessor;
    Queue_entry* successor = predecessor->forward;
    entry->forward = successor;
    entry->backward = predecessor;
    successor->backward = entry;
    predecessor->forward = entry;
    return was_empty ? 0 : 1;
}

int queue_remove(Queue_entry* entry, Queue_entry** out)
{
    if (entry->forward == entry) {
        return 2;
    }
    Queue_entry* predecessor = entry->backward;
    Queue_entry* successor = entry->forward;
    predecessor->forward = successor;
    successor->backward = predecessor;
    *out = entry;
    return predecessor->forward == predecessor ? 1 : 0;
}
