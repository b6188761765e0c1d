// x265 3.5 keeps about 1.2 KB of every encoder it opens after the encoder is closed (Debian 12's
// libx265.so.199, reached through libheif); it is not ours to free. LeakSanitizer reads this
// when the tests run under it and still reports every other leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
