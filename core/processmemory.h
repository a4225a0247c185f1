#pragma once

// How the process hands freed memory back to the system.

// Large blocks (a sort's keys, a copy's text, a filter's row lists) get
// mappings of their own, so that freeing one gives its memory back at once.
// Otherwise the allocator raises that threshold after the first large block
// is freed and keeps the later ones on the heap, whose memory stays with the
// process. Called at the start of main(), before any thread.
void ReturnLargeBlocksWhenFreed();

// Gives the memory that the parsing threads freed back to the system (their
// heaps keep it otherwise): called once a load is done.
void ReturnFreedMemory();
