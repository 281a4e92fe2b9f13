#pragma once

// How the program sets the C library's heap (mdlMain::TuneHeap): blocks of this size and more are
// mapped apart and given back when freed; up to the trim threshold of what is freed at the top of
// a thread's heap stays there for the next file read on it.
namespace platform {

constexpr int kHeapMmapThreshold = 4 << 20;
constexpr int kHeapTrimThreshold = 8 << 20;

} // namespace platform
