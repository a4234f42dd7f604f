// Doubly linked queues of caller-owned entries: a queue is a header entry, linked to itself while the
// queue is empty. The routines only relink entries; they never allocate or free one.
#ifndef LUMORA_RTL_SYSTEM_LINK_QUEUE_H
#define LUMORA_RTL_SYSTEM_LINK_QUEUE_H

// Every entry begins with these two links; a holder puts its data after them.
struct Queue_entry {
    Queue_entry* forward = nullptr;
    Queue_entry* backward = nullptr;
};

// Makes `header` an empty queue.
void queue_init(Queue_entry* header);
// Links `entry` in after `predecessor`: 0 when the queue was empty before, 1 otherwise.
int queue_insert(Queue_entry* entry, Queue_entry* predecessor);
// Unlinks `entry` and hands it to *out: 1 when the queue is empty now, 0 when entries remain. 2 when
// `entry` is linked to itself (an empty queue's header): nothing is unlinked and *out is unchanged.
int queue_remove(Queue_entry* entry, Queue_entry** out);

#endif  // LUMORA_RTL_SYSTEM_LINK_QUEUE_H
