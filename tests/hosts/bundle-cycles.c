/* A plain host process that loads and unloads the bundle's binaries again and again, as hosts do. It is C
 * and links nothing but libc and libdl, so no GLib, Pango, FFTW or C++ runtime is in the process before the
 * bundle's own.
 *
 *   bundle-cycles plugin BUNDLE CYCLES       load k72.so, instantiate the effect, run it, free it, unload
 *   bundle-cycles ui BUNDLE CYCLES WINDOW    with one effect instance: load k72_ui.so, open its UI in the X
 *                                            window WINDOW (on $DISPLAY), idle, clean up, unload
 *
 * Prints "rss CYCLE KB" after every cycle and "done" at the end; a failure is one line on stderr, exit 1. */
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

/* The effect, its ports connected to buffers of one block. */
struct Effect {
  void* library;
  const LV2_Descriptor* descriptor;
  LV2_Handle instance;
  float channel;
  float audio[4][kBlock];
  _Alignas(8) uint8_t notify[4096];
};

static void effectOpen(struct Effect* e, const char* bundle) {
  char path[4096];
  memset(e, 0, sizeof *e);
  snprintf(path, sizeof path, "%s/k72.so", bundle);
  e->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!e->library) fail("cannot load k72.so", dlerror());
  LV2_Descriptor_Function entry = NULL;
  symbol(e->library, "lv2_descriptor", &entry, sizeof entry);
  e->descriptor = entry ? entry(0) : NULL;
  if (!e->descriptor) fail("k72.so gives no plug-in", NULL);
  const LV2_Feature* features[] = {&mapFeature, NULL};
  snprintf(path, sizeof path, "%s/", bundle);
  e->instance = e->descriptor->instantiate(e->descriptor, 48000.0, path, features);
  if (!e->instance) fail("the effect was not made", NULL);
  e->descriptor->connect_port(e->instance, 0, &e->channel);
  for (uint32_t port = 1; port <= 4; ++port) e->descriptor->connect_port(e->instance, port, e->audio[port - 1]);
  e->descriptor->connect_port(e->instance, 5, e->notify);
  e->descriptor->activate(e->instance);
}

static void effectRun(struct Effect* e, int blocks) {
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < kBlock; ++i) e->audio[0][i] = e->audio[1][i] = (i % 64 < 32) ? 0.25f : -0.25f;
    ((LV2_Atom*)e->notify)->size = sizeof e->notify - sizeof(LV2_Atom); /* the capacity, as hosts tell it */
    e->descriptor->run(e->instance, kBlock);
  }
}

static void effectClose(struct Effect* e) {
  e->descriptor->deactivate(e->instance);
  e->descriptor->cleanup(e->instance);
  dlclose(e->library);
}

static void report(int cycle) {
  printf("rss %d %ld\n", cycle, rssKb());
  fflush(stdout);
}

static int plugin(const char* bundle, int cycles) {
  static struct Effect effect;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    effectOpen(&effect, bundle);
    effectRun(&effect, 4);
    effectClose(&effect);
    report(cycle);
  }
  printf("done\n");
  return 0;
}

static int ui(const char* bundle, int cycles, unsigned long window) {
  static struct Effect effect;
  char path[4096];
  effectOpen(&effect, bundle);
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    snprintf(path, sizeof path, "%s/k72_ui.so", bundle);
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) fail("cannot load k72_ui.so", dlerror());
    LV2UI_DescriptorFunction entry = NULL;
    symbol(library, "lv2ui_descriptor", &entry, sizeof entry);
    const LV2UI_Descriptor* descriptor = entry ? entry(0) : NULL;
    if (!descriptor) fail("k72_ui.so gives no UI", NULL);
    const LV2UI_Idle_Interface* idle = descriptor->extension_data(LV2_UI__idleInterface);
    if (!idle) fail("the UI has no idle interface", NULL);
    LV2_Feature access = {LV2_INSTANCE_ACCESS_URI, effect.instance};
    LV2_Feature parent = {LV2_UI__parent, (void*)window};
    const LV2_Feature* features[] = {&mapFeature, &access, &parent, NULL};
    LV2UI_Widget widget = NULL;
    snprintf(path, sizeof path, "%s/", bundle);
    LV2UI_Handle handle = descriptor->instantiate(descriptor, "urn:k72:effect", path, NULL, NULL, &widget, features);
    if (!handle) fail("the UI did not open", NULL);
    for (int i = 0; i < 5; ++i) {
      if (idle->idle(handle) != 0) fail("the UI closed itself", NULL);
      effectRun(&effect, 1);
      nanosleep(&(struct timespec){0, 2000000}, NULL);
    }
    descriptor->cleanup(handle);
    dlclose(library);
    report(cycle);
  }
  effectClose(&effect);
  printf("done\n");
  return 0;
}

int main(int argc, char** argv) {
  /* A host that is not a GTK program: nothing of GLib or Pango is in the process before the bundle. */
  if (loaded("libpango-1.0.so.0") || loaded("libglib-2.0.so.0")) fail("GLib or Pango is loaded already", NULL);
  const char* mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "plugin") == 0 && argc == 4) return plugin(argv[2], atoi(argv[3]));
  if (strcmp(mode, "ui") == 0 && argc == 5) return ui(argv[2], atoi(argv[3]), strtoul(argv[4], NULL, 0));
  fail("usage: bundle-cycles plugin BUNDLE CYCLES | ui BUNDLE CYCLES WINDOW", NULL);
  return 1;
}
