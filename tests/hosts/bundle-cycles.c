/* A plain host process that loads and unloads the bundle's binaries again and again, as hosts do. It is C
 * and links nothing but libc and libdl, so no GLib, Pango, FFTW or C++ runtime is in the process before the
 * bundle's own.
 *
 *   bundle-cycles plugin BUNDLE CYCLES       load k72.so, instantiate the effect, run it, free it, unload
 *   bundle-cycles ui BUNDLE CYCLES WINDOW    with one effect instance: load k72_ui.so, open its UI in the X
 *                                            window WINDOW (on $DISPLAY), idle, clean up, unload
 *   bundle-cycles exit BUNDLE URI active|inactive [WINDOW]
 *                                            a host that exits with an instance alive: register a slow exit
 *                                            handler, load k72.so, instantiate the plug-in URI (activate and run
 *                                            it when "active"), open its UI in WINDOW when given, and return
 *                                            from main with everything still open
 *
 * Prints "rss CYCLE KB" after every cycle (in the ui mode also "frame CYCLE MS": the milliseconds from the UI's
 * instantiation to the end of the first idle call, which draws its first frame) and "done" at the end; a failure
 * is one line on stderr, exit 1. In the exit mode, "exiting" is printed when the exit handler starts: it then
 * takes 1.5 s, as a host's own exit work can, while the bundle's threads go on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kBlock = 256, kUris = 256 };

/* Under the leak sanitizer, the same suppressions as the test binaries': fontconfig's and cairo's caches, which
 * live as long as the process. */
const char* __lsan_default_suppressions(void);
const char* __lsan_default_suppressions(void) { return "leak:libfontconfig.so\nleak:libcairo.so\n"; }

static void fail(const char* what, const char* detail) {
  fprintf(stderr, "bundle-cycles: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  exit(1);
}

static long rssKb(void) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  long kb = -1;
  while (status && fgets(line, sizeof line, status))
    if (strncmp(line, "VmRSS:", 6) == 0) kb = strtol(line + 6, NULL, 10);
  if (status) fclose(status);
  return kb;
}

static int loaded(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != NULL;
}

/* A function's address from a loaded library, copied into the function pointer at `out` (ISO C has no
 * conversion from dlsym's object pointer to a function pointer). */
static void symbol(void* library, const char* name, void* out, size_t size) {
  void* address = dlsym(library, name);
  if (address) memcpy(out, &address, size);
}

/* The URID map a host gives: URIs numbered in the order they are first asked for. */
static char* uris[kUris];
static int uriCount;
static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
  (void)handle;
  for (int i = 0; i < uriCount; ++i)
    if (strcmp(uris[i], uri) == 0) return (LV2_URID)(i + 1);
  if (uriCount == kUris) fail("too many URIs", uri);
  uris[uriCount++] = strdup(uri);
  return (LV2_URID)uriCount;
}
static LV2_URID_Map uridMap = {NULL, mapUri};
static LV2_Feature mapFeature = {LV2_URID__map, &uridMap};

/* A plug-in of the bundle, its ports connected to buffers of one block: the effect's control, two audio inputs,
 * two audio outputs and the notification output, or an instrument's control, MIDI input (an empty sequence),
 * two audio outputs and the notification output. */
struct Plugin {
  void* library;
  const LV2_Descriptor* descriptor;
  LV2_Handle instance;
  int instrument;
  float channel;
  float audio[4][kBlock];
  _Alignas(8) uint8_t midi[64];
  _Alignas(8) uint8_t notify[4096];
};

static void pluginOpen(struct Plugin* p, const char* bundle, const char* uri) {
  char path[4096];
  memset(p, 0, sizeof *p);
  snprintf(path, sizeof path, "%s/k72.so", bundle);
  p->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!p->library) fail("cannot load k72.so", dlerror());
  LV2_Descriptor_Function entry = NULL;
  symbol(p->library, "lv2_descriptor", &entry, sizeof entry);
  for (uint32_t i = 0; entry && !p->descriptor; ++i) {
    const LV2_Descriptor* d = entry(i);
    if (!d) break;
    if (strcmp(d->URI, uri) == 0) p->descriptor = d;
  }
  if (!p->descriptor) fail("k72.so does not give the plug-in", uri);
  p->instrument = strcmp(uri, "urn:k72:effect") != 0;
  const LV2_Feature* features[] = {&mapFeature, NULL};
  snprintf(path, sizeof path, "%s/", bundle);
  p->instance = p->descriptor->instantiate(p->descriptor, 48000.0, path, features);
  if (!p->instance) fail("the plug-in was not made", uri);
  p->descriptor->connect_port(p->instance, 0, &p->channel);
  if (p->instrument) {
    p->descriptor->connect_port(p->instance, 1, p->midi);
    p->descriptor->connect_port(p->instance, 2, p->audio[2]);
    p->descriptor->connect_port(p->instance, 3, p->audio[3]);
    p->descriptor->connect_port(p->instance, 4, p->notify);
  } else {
    for (uint32_t port = 1; port <= 4; ++port) p->descriptor->connect_port(p->instance, port, p->audio[port - 1]);
    p->descriptor->connect_port(p->instance, 5, p->notify);
  }
}

static void pluginRun(struct Plugin* p, int blocks) {
  LV2_Atom_Sequence* midi = (LV2_Atom_Sequence*)p->midi;
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < kBlock; ++i) p->audio[0][i] = p->audio[1][i] = (i % 64 < 32) ? 0.25f : -0.25f;
    midi->atom.size = sizeof(LV2_Atom_Sequence_Body);
    midi->atom.type = mapUri(NULL, LV2_ATOM__Sequence);
    midi->body.unit = 0;
    midi->body.pad = 0;
    ((LV2_Atom*)p->notify)->size = sizeof p->notify - sizeof(LV2_Atom); /* the capacity, as hosts tell it */
    p->descriptor->run(p->instance, kBlock);
  }
}

static void pluginClose(struct Plugin* p) {
  p->descriptor->deactivate(p->instance);
  p->descriptor->cleanup(p->instance);
  dlclose(p->library);
}

/* The faceplate of a plug-in, open in the X window `window`. */
struct Face {
  void* library;
  const LV2UI_Descriptor* descriptor;
  const LV2UI_Idle_Interface* idle;
  LV2UI_Handle handle;
};

static void faceOpen(struct Face* f, struct Plugin* p, const char* bundle, unsigned long window) {
  char path[4096];
  snprintf(path, sizeof path, "%s/k72_ui.so", bundle);
  f->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!f->library) fail("cannot load k72_ui.so", dlerror());
  LV2UI_DescriptorFunction entry = NULL;
  symbol(f->library, "lv2ui_descriptor", &entry, sizeof entry);
  f->descriptor = entry ? entry(0) : NULL;
  if (!f->descriptor) fail("k72_ui.so gives no UI", NULL);
  f->idle = f->descriptor->extension_data(LV2_UI__idleInterface);
  if (!f->idle) fail("the UI has no idle interface", NULL);
  LV2_Feature access = {LV2_INSTANCE_ACCESS_URI, p->instance};
  LV2_Feature parent = {LV2_UI__parent, (void*)window};
  const LV2_Feature* features[] = {&mapFeature, &access, &parent, NULL};
  LV2UI_Widget widget = NULL;
  snprintf(path, sizeof path, "%s/", bundle);
  f->handle = f->descriptor->instantiate(f->descriptor, p->descriptor->URI, path, NULL, NULL, &widget, features);
  if (!f->handle) fail("the UI did not open", NULL);
}

/* Idle calls as a host makes them, the plug-in running between them. */
static void faceIdle(struct Face* f, struct Plugin* p, int calls) {
  for (int i = 0; i < calls; ++i) {
    if (f->idle->idle(f->handle) != 0) fail("the UI closed itself", NULL);
    pluginRun(p, 1);
    nanosleep(&(struct timespec){0, 2000000}, NULL);
  }
}

static void faceClose(struct Face* f) {
  f->descriptor->cleanup(f->handle);
  dlclose(f->library);
}

static double seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static void report(int cycle) {
  printf("rss %d %ld\n", cycle, rssKb());
  fflush(stdout);
}

static int plugin(const char* bundle, int cycles) {
  static struct Plugin effect;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    pluginOpen(&effect, bundle, "urn:k72:effect");
    effect.descriptor->activate(effect.instance);
    pluginRun(&effect, 4);
    pluginClose(&effect);
    report(cycle);
  }
  printf("done\n");
  return 0;
}

static int ui(const char* bundle, int cycles, unsigned long window) {
  static struct Plugin effect;
  pluginOpen(&effect, bundle, "urn:k72:effect");
  effect.descriptor->activate(effect.instance);
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    struct Face face;
    const double start = seconds();
    faceOpen(&face, &effect, bundle, window);
    if (face.idle->idle(face.handle) != 0) fail("the UI closed itself", NULL);
    printf("frame %d %.3f\n", cycle, (seconds() - start) * 1000.0);
    faceIdle(&face, &effect, 4);
    faceClose(&face);
    report(cycle);
  }
  pluginClose(&effect);
  printf("done\n");
  return 0;
}

/* A host's own exit work, slower than the rig mirror's one-second poll. */
static void slowExit(void) {
  printf("exiting\n");
  fflush(stdout);
  for (int i = 0; i < 15; ++i) nanosleep(&(struct timespec){0, 100000000}, NULL);
}

/* Registered before the bundle is loaded, the slow handler runs after every exit handler the bundle's binaries
 * register: the bundle's threads go on through whatever those handlers did. */
static int exitAlive(const char* bundle, const char* uri, int active, unsigned long window) {
  static struct Plugin plugin;
  static struct Face face;
  if (atexit(slowExit) != 0) fail("cannot register the exit handler", NULL);
  pluginOpen(&plugin, bundle, uri);
  if (active) {
    plugin.descriptor->activate(plugin.instance);
    pluginRun(&plugin, 4);
  }
  if (window) {
    faceOpen(&face, &plugin, bundle, window);
    faceIdle(&face, &plugin, 5);
  }
  printf("open\n");
  fflush(stdout);
  return 0;
}

int main(int argc, char** argv) {
  /* A host that is not a GTK program: nothing of GLib or Pango is in the process before the bundle. */
  if (loaded("libpango-1.0.so.0") || loaded("libglib-2.0.so.0")) fail("GLib or Pango is loaded already", NULL);
  const char* mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "plugin") == 0 && argc == 4) return plugin(argv[2], atoi(argv[3]));
  if (strcmp(mode, "ui") == 0 && argc == 5) return ui(argv[2], atoi(argv[3]), strtoul(argv[4], NULL, 0));
  if (strcmp(mode, "exit") == 0 && (argc == 5 || argc == 6))
    return exitAlive(argv[2], argv[3], strcmp(argv[4], "active") == 0, argc == 6 ? strtoul(argv[5], NULL, 0) : 0);
  fail("usage: bundle-cycles plugin BUNDLE CYCLES | ui BUNDLE CYCLES WINDOW | exit BUNDLE URI active|inactive [WINDOW]",
       NULL);
  return 1;
}
