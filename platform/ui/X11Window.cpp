// The X11 window back end: Xlib window, per-connection error trap, mouse and XInput2 touches, cairo-xlib frames.
#include "platform/ui/X11Window.h"

#include "platform/ui/CairoPainter.h"
#include "platform/ui/Display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/XInput2.h>
#include <cairo-xlib.h>
// Xlibint.h defines these as macros.
#undef min
#undef max

namespace ui {

namespace {

using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);

int keepPrivate(XExtData*) { return 0; }

}  // namespace

// Everything tied to the display connection. Errors of this connection's requests are caught through the
// display's own wire-to-error hooks (not the process-wide handler) and kept in `lastError`; a lost connection
// sets `lost` instead of ending the process.
struct X11Window::Connection {
  Display* dpy = nullptr;
  Visual* visual = nullptr;
  Colormap ownColormap = 0;
  Atom wmProtocols = 0;
  Atom wmDelete = 0;
  cairo_surface_t* surface = nullptr;
  bool lost = false;
  bool windowGone = false;
  int lastError = 0;
  unsigned long lastErrorResource = 0;
  int shmMajor = -1;
  WireToError previous[256] = {};

  static Connection* of(Display* dpy) {
    XEDataObject object;
    object.display = dpy;
    for (XExtData* e = *XEHeadOfExtensionList(object); e; e = e->next) {
      if (e->free_private == keepPrivate) return reinterpret_cast<Connection*>(e->private_data);
    }
    return nullptr;
  }

  static Bool trap(Display* dpy, XErrorEvent* he, xError* we) {
    Connection* c = of(dpy);
    if (!c) return True;
    // Cairo probes shared memory expecting to see its failures: let those through untouched.
    if (c->shmMajor >= 0 && he->request_code == c->shmMajor) {
      WireToError prev = c->previous[we->errorCode];
      return prev ? prev(dpy, he, we) : True;
    }
    c->lastError = he->error_code;
    c->lastErrorResource = he->resourceid;
    return False;
  }

  static void connectionLost(Display* dpy, void*) {
    if (Connection* c = of(dpy)) c->lost = true;
  }

  void installTrap() {
    XExtData* ext = static_cast<XExtData*>(std::calloc(1, sizeof(XExtData)));
    ext->number = XAddExtension(dpy)->extension;
    ext->free_private = keepPrivate;
    ext->private_data = reinterpret_cast<XPointer>(this);
    XEDataObject object;
    object.display = dpy;
    XAddToExtensionList(XEHeadOfExtensionList(object), ext);
    int event = 0, error = 0;
    if (!XQueryExtension(dpy, "MIT-SHM", &shmMajor, &event, &error)) shmMajor = -1;
    for (int code = 1; code < 256; ++code) previous[code] = XESetWireToError(dpy, code, trap);
    XSetIOErrorExitHandler(dpy, connectionLost, nullptr);
  }
};

X11Window::X11Window(const PangoTextMeasurer& text, DrawCallback draw, PointerCallback pointer)
    : text_(text), draw_(std::move(draw)), pointer_(std::move(pointer)), connection_(std::make_unique<Connection>()) {}

std::unique_ptr<X11Window> X11Window::open(const Options& options, const PangoTextMeasurer& text, DrawCallback draw,
                                           PointerCallback pointer, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return nullptr;
  };
  std::unique_ptr<X11Window> w(new X11Window(text, std::move(draw), std::move(pointer)));
  Connection& c = *w->connection_;
  c.dpy = XOpenDisplay(options.display.empty() ? nullptr : options.display.c_str());
  if (!c.dpy) return fail("cannot open the X display");
  c.installTrap();

  w->scale_ = std::isfinite(options.scale) && options.scale > 0 ? options.scale : 1;
  auto pixels = [&](double points) {
    double px = std::round(points * w->scale_);
    return unsigned(std::isfinite(px) ? std::clamp(px, 1.0, 16384.0) : 1.0);
  };
  unsigned pw = pixels(options.size.width), ph = pixels(options.size.height);
  w->size_ = {pw / w->scale_, ph / w->scale_};

  Window parent = options.parent ? Window(options.parent) : DefaultRootWindow(c.dpy);
  XWindowAttributes pa;
  if (!XGetWindowAttributes(c.dpy, parent, &pa)) return fail("the parent window does not exist");
  c.visual = pa.visual;
  Colormap colormap = pa.colormap;
  if (!colormap) colormap = c.ownColormap = XCreateColormap(c.dpy, parent, pa.visual, AllocNone);

  XSetWindowAttributes attrs{};
  attrs.colormap = colormap;
  attrs.background_pixel = 0;
  attrs.border_pixel = 0;
  attrs.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask;
  attrs.event_mask |= FocusChangeMask | VisibilityChangeMask;
  c.lastError = 0;
  Window win = XCreateWindow(c.dpy, parent, 0, 0, pw, ph, 0, pa.depth, InputOutput, pa.visual,
                             CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attrs);
  XSync(c.dpy, False);
  if (c.lastError || c.lost)
    return fail("the window could not be created (X error " + std::to_string(c.lastError) + ")");
  w->window_ = win;
  w->embedded_ = options.parent != 0;

  if (!options.parent) {
    XStoreName(c.dpy, win, options.title.c_str());
    Atom utf8 = XInternAtom(c.dpy, "UTF8_STRING", False);
    Atom netName = XInternAtom(c.dpy, "_NET_WM_NAME", False);
    XChangeProperty(c.dpy, win, netName, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(options.title.data()), int(options.title.size()));
    c.wmProtocols = XInternAtom(c.dpy, "WM_PROTOCOLS", False);
    c.wmDelete = XInternAtom(c.dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(c.dpy, win, &c.wmDelete, 1);
  }

  // Touches come through XInput 2.2 when the server has it; the mouse always comes as core events.
  int opcode = 0, event = 0, err = 0;
  if (XQueryExtension(c.dpy, "XInputExtension", &opcode, &event, &err)) {
    int major = 2, minor = 2;
    if (XIQueryVersion(c.dpy, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 2))) {
      unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
      XISetMask(bits, XI_TouchBegin);
      XISetMask(bits, XI_TouchUpdate);
      XISetMask(bits, XI_TouchEnd);
      XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
      XISelectEvents(c.dpy, win, &mask, 1);
      w->xiOpcode_ = opcode;
    }
  }

  XMapWindow(c.dpy, win);
  c.surface = cairo_xlib_surface_create(c.dpy, win, c.visual, int(pw), int(ph));
  XSync(c.dpy, False);
  if (c.lost) return fail("the X connection was lost");
  w->open_ = true;
  return w;
}

X11Window::~X11Window() {
  Connection& c = *connection_;
  if (!c.dpy) return;
  if (c.surface) cairo_surface_destroy(c.surface);
  if (!c.lost) {
    if (window_ && !c.windowGone) XDestroyWindow(c.dpy, window_);
    if (c.ownColormap) XFreeColormap(c.dpy, c.ownColormap);
  }
  XCloseDisplay(c.dpy);
}

int X11Window::connectionFd() const { return connection_->dpy ? ConnectionNumber(connection_->dpy) : -1; }

int X11Window::lastError() const { return connection_->lastError; }

bool X11Window::idle() {
  Connection& c = *connection_;
  while (open_ && !c.lost && XPending(c.dpy) > 0) {
    XEvent e;
    XNextEvent(c.dpy, &e);
    handle(&e);
  }
  if (c.lost) close();
  if (open_ && needsDisplay_) draw();
  return open_;
}

void X11Window::close() {
  if (!open_) return;
  open_ = false;
  cancelPointers();
}

void X11Window::handle(void* raw) {
  Connection& c = *connection_;
  XEvent& e = *static_cast<XEvent*>(raw);
  switch (e.type) {
    case Expose:
      if (e.xexpose.count == 0) needsDisplay_ = true;
      break;
    case ConfigureNotify: {
      if (e.xconfigure.window != window_) break;
      Size s{e.xconfigure.width / scale_, e.xconfigure.height / scale_};
      if (s != size_) {
        size_ = s;
        cairo_xlib_surface_set_size(c.surface, e.xconfigure.width, e.xconfigure.height);
        needsDisplay_ = true;
      }
      break;
    }
    case DestroyNotify:
      if (e.xdestroywindow.window == window_) {
        c.windowGone = true;
        close();
      }
      break;
    case MapNotify:
    case UnmapNotify:
      if (e.xany.window != window_) break;
      mapped_ = e.type == MapNotify;
      updateScenePhase();
      break;
    case VisibilityNotify:
      obscured_ = e.xvisibility.state == VisibilityFullyObscured;
      updateScenePhase();
      break;
    case FocusIn:
    case FocusOut:
      // Focus moving between our window's own children or a grab's round trip changes nothing.
      if (e.xfocus.mode != NotifyNormal && e.xfocus.mode != NotifyWhileGrabbed) break;
      if (e.xfocus.detail == NotifyInferior || e.xfocus.detail == NotifyPointer) break;
      focused_ = e.type == FocusIn;
      updateScenePhase();
      break;
    case ClientMessage:
      if (c.wmDelete && e.xclient.message_type == c.wmProtocols && Atom(e.xclient.data.l[0]) == c.wmDelete) close();
      break;
    case ButtonPress:
      if (e.xbutton.button == Button1) deliver(0, e.xbutton.x, e.xbutton.y, PointerEvent::Phase::began, e.xbutton.time);
      break;
    case ButtonRelease:
      if (e.xbutton.button == Button1) deliver(0, e.xbutton.x, e.xbutton.y, PointerEvent::Phase::ended, e.xbutton.time);
      break;
    case MotionNotify:
      deliver(0, e.xmotion.x, e.xmotion.y, PointerEvent::Phase::moved, e.xmotion.time);
      break;
    case GenericEvent:
      if (e.xcookie.extension == xiOpcode_ && XGetEventData(c.dpy, &e.xcookie)) {
        const auto* d = static_cast<const XIDeviceEvent*>(e.xcookie.data);
        std::uint64_t id = 1 + std::uint64_t(std::uint32_t(d->detail));
        switch (e.xcookie.evtype) {
          case XI_TouchBegin:
            deliver(id, d->event_x, d->event_y, PointerEvent::Phase::began, d->time);
            break;
          case XI_TouchUpdate:
            deliver(id, d->event_x, d->event_y, PointerEvent::Phase::moved, d->time);
            break;
          case XI_TouchEnd:
            deliver(id, d->event_x, d->event_y, PointerEvent::Phase::ended, d->time);
            break;
          default:
            break;
        }
        XFreeEventData(c.dpy, &e.xcookie);
      }
      break;
    default:
      break;
  }
}

void X11Window::deliver(std::uint64_t id, double x, double y, PointerEvent::Phase phase, unsigned long time) {
  PointerEvent ev{id, {x / scale_, y / scale_}, phase, double(time) / 1000.0};
  auto it = std::find_if(down_.begin(), down_.end(), [id](const PointerEvent& p) { return p.id == id; });
  if (phase == PointerEvent::Phase::began) {
    // A begin for a pointer we think is down means we missed its end: finish it first.
    if (it != down_.end()) {
      PointerEvent cancel = *it;
      cancel.phase = PointerEvent::Phase::cancelled;
      down_.erase(it);
      if (pointer_) pointer_(cancel);
    }
    down_.push_back(ev);
  } else if (it == down_.end()) {
    return;  // moves and ends of a pointer that never began here (pressed outside, or a stray end)
  } else if (phase == PointerEvent::Phase::moved) {
    *it = ev;
  } else {
    down_.erase(it);
  }
  if (pointer_) pointer_(ev);
}

void X11Window::cancelPointers() {
  std::vector<PointerEvent> down;
  down.swap(down_);
  for (PointerEvent ev : down) {
    ev.phase = PointerEvent::Phase::cancelled;
    if (pointer_) pointer_(ev);
  }
}

void X11Window::resize(Size size) {
  Connection& c = *connection_;
  if (!open_ || c.lost) return;
  auto pixels = [this](double points) {
    double px = std::round(points * scale_);
    return unsigned(std::isfinite(px) ? std::clamp(px, 1.0, 16384.0) : 1.0);
  };
  unsigned pw = pixels(size.width), ph = pixels(size.height);
  XResizeWindow(c.dpy, window_, pw, ph);
  cairo_xlib_surface_set_size(c.surface, int(pw), int(ph));
  size_ = {pw / scale_, ph / scale_};
  needsDisplay_ = true;
}

void X11Window::draw() {
  Connection& c = *connection_;
  if (!open_ || c.lost || !c.surface) return;
  needsDisplay_ = false;
  cairo_t* cr = cairo_create(c.surface);
  // Paint off-screen, then copy the finished frame, so a redraw never flickers.
  cairo_push_group(cr);
  cairo_scale(cr, scale_, scale_);
  {
    CairoPainter painter(cr, text_);
    if (draw_) draw_(painter, size_);
  }
  cairo_pop_group_to_source(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(c.surface);
  XFlush(c.dpy);
}

ScenePhase X11Window::scenePhase() const { return windowScenePhase(mapped_, obscured_, focused_, embedded_); }

void X11Window::updateScenePhase() {
  ScenePhase phase = scenePhase();
  if (phase == reportedPhase_) return;
  reportedPhase_ = phase;
  if (phaseCallback_) phaseCallback_(phase);
}

}  // namespace ui
