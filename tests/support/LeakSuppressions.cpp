// Leaks the leak checker passes over in every test binary: fontconfig keeps its system
// configuration for the life of the process (loaded once by Pango), which is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
