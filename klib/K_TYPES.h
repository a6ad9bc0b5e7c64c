// K_TYPES: the small records every library module shares.
#pragma once
#include <cstddef>
#include <cstdint>

// A link of a circular doubly linked queue; the head is a K_QUE whose links
// point to itself when the queue is empty.
struct K_QUE {
    K_QUE* NEXT;
    K_QUE* PREV;
};

inline void K_QINIT(K_QUE* head) {
    head->NEXT = head->PREV = head;
}
inline bool K_QEMPTY(const K_QUE* head) {
    return head->NEXT == head;
}
// Append `link` at the tail of the queue headed by `head`.
inline void K_QADDTAIL(K_QUE* head, K_QUE* link) {
    link->PREV = head->PREV;
    link->NEXT = head;
    head->PREV->NEXT = link;
    head->PREV = link;
}
// Take `link` off whatever queue holds it.
inline void K_QREMOVE(K_QUE* link) {
    link->PREV->NEXT = link->NEXT;
    link->NEXT->PREV = link->PREV;
    link->NEXT = link->PREV = link;
}
