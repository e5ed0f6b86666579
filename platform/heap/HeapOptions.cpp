// The programs' heap: jemalloc, told to back its memory with transparent huge
// pages. A battle walks thousands of units a frame, each spread over a dozen
// heap objects (the unit, its model, mixer, skeleton and bones, its weapon
// controller); with 4 KiB pages every one of them costs a TLB miss, and a
// frame of 2 x 2,000 fighting units ran 15-20% slower. jemalloc reads this
// string when it starts, before main(); MALLOC_CONF in the environment still
// overrides it.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
