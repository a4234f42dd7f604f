// Private to the thread wrappers and their tests.
#ifndef LUMORA_RTL_SYSTEM_THREADS_INTERNAL_H
#define LUMORA_RTL_SYSTEM_THREADS_INTERNAL_H

// The system priority of a priority level: -2 .. 2 through the table {lowest, below normal, normal,
// above normal, highest}; levels above 2 give the highest, below -2 the lowest.
int sync_thread_priority(int level);

#endif  // LUMORA_RTL_SYSTEM_THREADS_INTERNAL_H
