// Leaks the leak checker passes over in every test binary: fontconfig keeps its system
// configuration for the life of the process (loaded once by Pango), and cairo's X11 back end keeps a
// small block per display it has drawn to; neither is ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libcairo.so\n"; }
