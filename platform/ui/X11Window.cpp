// The X11 window back end: Xlib window, per-connection error trap, mouse, wheel, keys through an input method,
// XInput2 touches, the CLIPBOARD selection, cairo-xlib frames.
#include "platform/ui/X11Window.h"

#include "platform/foundation/Text.h"
#include "platform/ui/CairoPainter.h"
#include "platform/ui/Display.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
// Xlibint.h defines these as macros.
#undef min
#undef max

namespace ui {

namespace {

using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);

int keepPrivate(XExtData*) { return 0; }

constexpr std::size_t kPasteLimit = 1 << 20;          // bytes of clipboard text a paste takes at most
constexpr std::chrono::milliseconds kPasteWait{300};  // how long a paste waits for the owner's answer

// The keys the views tell apart, by keysym; none for keys that only type.
std::optional<Key> namedKey(KeySym k) {
  switch (k) {
    case XK_Return:
    case XK_KP_Enter:
      return Key::returnKey;
    case XK_Escape:
      return Key::escape;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return Key::tab;
    case XK_BackSpace:
      return Key::backspace;
    case XK_Delete:
    case XK_KP_Delete:
      return Key::deleteForward;
    case XK_Left:
    case XK_KP_Left:
      return Key::left;
    case XK_Right:
    case XK_KP_Right:
      return Key::right;
    case XK_Up:
    case XK_KP_Up:
      return Key::up;
    case XK_Down:
    case XK_KP_Down:
      return Key::down;
    case XK_Home:
    case XK_KP_Home:
      return Key::home;
    case XK_End:
    case XK_KP_End:
      return Key::end;
    case XK_Page_Up:
    case XK_KP_Page_Up:
      return Key::pageUp;
    case XK_Page_Down:
    case XK_KP_Page_Down:
      return Key::pageDown;
    default:
      return std::nullopt;
  }
}

// The character a keysym stands for: Latin-1 keysyms are their code points, Unicode keysyms carry theirs.
std::string keysymText(KeySym k) {
  char32_t c = 0;
  if ((k >= 0x20 && k <= 0x7E) || (k >= 0xA0 && k <= 0xFF)) {
    c = char32_t(k);
  } else if ((k & 0xFF000000) == 0x01000000) {
    c = char32_t(k & 0x00FFFFFF);
  }
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return fnd::encodeUtf8(std::u32string(1, c));
}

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
  XIM im = nullptr;
  XIC ic = nullptr;
  // The scroll valuators of each device that sent motion, with their last values (none until one is read).
  struct ScrollAxis {
    int number = 0;
    bool vertical = true;
    double increment = 1;
    std::optional<double> last;
  };
  std::unordered_map<int, std::vector<ScrollAxis>> scrollAxes;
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

// The views' clipboard on the CLIPBOARD selection. A copy makes the window the selection's owner, and the window
// hands the text to whoever asks until another client takes the selection; a paste reads the window's own text
// while it owns the selection, and otherwise asks the owner for UTF-8 text and waits a short while for the
// answer, leaving other events queued.
class X11Window::SelectionClipboard final : public Clipboard {
 public:
  explicit SelectionClipboard(X11Window* window) : window_(window) {}
  void detach() { window_ = nullptr; }

  void setText(const std::string& text) override {
    Display* dpy = display();
    if (!dpy) return;
    owned_ = text.substr(0, kPasteLimit);
    XSetSelectionOwner(dpy, XInternAtom(dpy, "CLIPBOARD", False), window_->window_, CurrentTime);
    owner_ = XGetSelectionOwner(dpy, XInternAtom(dpy, "CLIPBOARD", False)) == window_->window_;
    XFlush(dpy);
  }

  std::optional<std::string> text() override {
    Display* dpy = display();
    if (!dpy) return std::nullopt;
    if (owner_) return owned_;
    Window win = window_->window_;
    Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom into = XInternAtom(dpy, "K72_PASTE", False);
    if (XGetSelectionOwner(dpy, clipboard) == None) return std::nullopt;
    XDeleteProperty(dpy, win, into);
    XConvertSelection(dpy, clipboard, utf8, into, win, CurrentTime);
    XFlush(dpy);
    auto until = std::chrono::steady_clock::now() + kPasteWait;
    XEvent e;
    while (!XCheckTypedWindowEvent(dpy, win, SelectionNotify, &e)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || window_->connection_->lost) return std::nullopt;
      pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
      poll(&fd, 1, int(std::min<long long>(left.count(), 10)));
    }
    if (e.xselection.property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> out;
    // An owner that answers in increments (INCR, for very long texts) gets no answer: nothing is pasted.
    if (XGetWindowProperty(dpy, win, into, 0, long(kPasteLimit / 4), True, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 8 && (type == utf8 || type == XA_STRING)) {
      std::string raw(reinterpret_cast<const char*>(data), count);
      if (type == XA_STRING) {  // Latin-1
        std::u32string wide;
        for (unsigned char ch : raw) wide.push_back(char32_t(ch));
        raw = fnd::encodeUtf8(wide);
      }
      out = std::move(raw);
    }
    if (data) XFree(data);
    return out;
  }

  // Another client asks for the text the window owns.
  void answer(const XSelectionRequestEvent& r) {
    Display* dpy = display();
    if (!dpy) return;
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom targets = XInternAtom(dpy, "TARGETS", False);
    // Old clients name no property: the answer then goes into one named after the target.
    Atom property = r.property != None ? r.property : r.target;
    if (owner_ && r.target == targets) {
      Atom offered[] = {targets, utf8, XA_STRING};
      XChangeProperty(dpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 3);
    } else if (owner_ && (r.target == utf8 || r.target == XA_STRING)) {
      XChangeProperty(dpy, r.requestor, property, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(owned_.data()), int(owned_.size()));
    } else {
      property = None;
    }
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = dpy;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.property = property;
    reply.xselection.time = r.time;
    XSendEvent(dpy, r.requestor, False, NoEventMask, &reply);
    XFlush(dpy);
  }
  // Another client took the selection.
  void lost() {
    owner_ = false;
    owned_.clear();
  }

 private:
  Display* display() const {
    if (!window_ || !window_->open_ || window_->connection_->lost) return nullptr;
    return window_->connection_->dpy;
  }

  X11Window* window_;
  std::string owned_;
  bool owner_ = false;
};

X11Window::X11Window(const PangoTextMeasurer& text, DrawCallback draw, PointerCallback pointer)
    : text_(text),
      draw_(std::move(draw)),
      pointer_(std::move(pointer)),
      pasteboard_(std::make_shared<SelectionClipboard>(this)),
      connection_(std::make_unique<Connection>()) {}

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

  w->scale_ = options.scale == 0                                  ? displayScale(c.dpy)
              : std::isfinite(options.scale) && options.scale > 0 ? options.scale
                                                                  : 1;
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
  attrs.event_mask |= FocusChangeMask | VisibilityChangeMask | KeyPressMask;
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

  // Touches come through XInput 2.2 when the server has it, and then the mouse too, so that touchpads' smooth
  // scrolling arrives (a wheel notch a device emulates from it is skipped); otherwise the mouse comes as core
  // events.
  int opcode = 0, event = 0, err = 0;
  if (XQueryExtension(c.dpy, "XInputExtension", &opcode, &event, &err)) {
    int major = 2, minor = 2;
    if (XIQueryVersion(c.dpy, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 2))) {
      unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
      XISetMask(bits, XI_TouchBegin);
      XISetMask(bits, XI_TouchUpdate);
      XISetMask(bits, XI_TouchEnd);
      XISetMask(bits, XI_ButtonPress);
      XISetMask(bits, XI_ButtonRelease);
      XISetMask(bits, XI_Motion);
      XISetMask(bits, XI_DeviceChanged);
      XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
      XISelectEvents(c.dpy, win, &mask, 1);
      w->xiOpcode_ = opcode;
    }
  }

  // Typed text comes through the user's input method when one answers (dead keys, compose, other scripts);
  // without one, keys type the character of their keysym.
  c.im = XOpenIM(c.dpy, nullptr, nullptr, nullptr);
  if (c.im) {
    c.ic = XCreateIC(c.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, win, XNFocusWindow, win,
                     nullptr);
    long filtered = 0;
    if (c.ic && !XGetICValues(c.ic, XNFilterEvents, &filtered, nullptr) && filtered) {
      XWindowAttributes wa;
      XGetWindowAttributes(c.dpy, win, &wa);
      XSelectInput(c.dpy, win, wa.your_event_mask | filtered);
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
  pasteboard_->detach();
  Connection& c = *connection_;
  if (!c.dpy) return;
  if (c.surface && !c.lost) CairoPainter::releaseImageUploads(c.surface);
  if (c.surface) cairo_surface_destroy(c.surface);
  if (!c.lost) {
    if (c.ic) XDestroyIC(c.ic);
    if (c.im) XCloseIM(c.im);
  }
  if (!c.lost) {
    if (window_ && !c.windowGone) XDestroyWindow(c.dpy, window_);
    if (c.ownColormap) XFreeColormap(c.dpy, c.ownColormap);
  }
  XCloseDisplay(c.dpy);
}

std::shared_ptr<Clipboard> X11Window::clipboard() const { return pasteboard_; }

int X11Window::connectionFd() const { return connection_->dpy ? ConnectionNumber(connection_->dpy) : -1; }

bool X11Window::hasQueuedEvents() const { return connection_->dpy && XQLength(connection_->dpy) > 0; }

int X11Window::lastError() const { return connection_->lastError; }

bool X11Window::idle() {
  Connection& c = *connection_;
  while (open_ && !c.lost && XPending(c.dpy) > 0) {
    XEvent e;
    XNextEvent(c.dpy, &e);
    // The input method takes the key presses it composes from.
    if (c.ic && XFilterEvent(&e, None)) continue;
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
      shown_ = false;
      if (e.xexpose.count == 0) needsDisplay_ = true;
      break;
    case ConfigureNotify: {
      if (e.xconfigure.window != window_) break;
      Size s{e.xconfigure.width / scale_, e.xconfigure.height / scale_};
      if (s != size_) {
        size_ = s;
        cairo_xlib_surface_set_size(c.surface, e.xconfigure.width, e.xconfigure.height);
        needsDisplay_ = true;
        shown_ = false;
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
      if (c.ic && e.xfocus.window == window_) {
        if (e.type == FocusIn) {
          XSetICFocus(c.ic);
        } else {
          XUnsetICFocus(c.ic);
        }
      }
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
      pressButton(e.xbutton.button, e.xbutton.x, e.xbutton.y, e.xbutton.time);
      break;
    case KeyPress:
      handleKey(&e);
      break;
    case SelectionRequest:
      pasteboard_->answer(e.xselectionrequest);
      break;
    case SelectionClear:
      pasteboard_->lost();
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
          case XI_ButtonPress:
            // A notch the device made up from its smooth scrolling: the valuators bring that movement.
            if (d->detail >= 4 && d->detail <= 7 && (d->flags & XIPointerEmulated)) break;
            pressButton(unsigned(d->detail), d->event_x, d->event_y, d->time);
            break;
          case XI_ButtonRelease:
            if (d->detail == 1) deliver(0, d->event_x, d->event_y, PointerEvent::Phase::ended, d->time);
            break;
          case XI_Motion:
            deliver(0, d->event_x, d->event_y, PointerEvent::Phase::moved, d->time);
            smoothScroll(d);
            break;
          case XI_DeviceChanged:
            // Another device now drives the pointer: its valuators start afresh.
            c.scrollAxes.erase(static_cast<const XIDeviceChangedEvent*>(e.xcookie.data)->sourceid);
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

void X11Window::pressButton(unsigned button, double x, double y, unsigned long time) {
  if (button == 1) {
    // A click gives the window the keyboard (a host's child window gets none otherwise).
    XSetInputFocus(connection_->dpy, window_, RevertToParent, time);
    deliver(0, x, y, PointerEvent::Phase::began, time);
  } else if (button >= 4 && button <= 7 && scroll_) {
    // Buttons 4 to 7 are wheel notches: up, down, left, right.
    double dx = button == 6 ? -kWheelStep : button == 7 ? kWheelStep : 0;
    double dy = button == 4 ? -kWheelStep : button == 5 ? kWheelStep : 0;
    scroll_({x / scale_, y / scale_}, dx, dy);
  }
}

void X11Window::smoothScroll(const void* raw) {
  Connection& c = *connection_;
  const auto* d = static_cast<const XIDeviceEvent*>(raw);
  auto known = c.scrollAxes.find(d->sourceid);
  if (known == c.scrollAxes.end()) {
    std::vector<Connection::ScrollAxis> axes;
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(c.dpy, d->sourceid, &count)) {
      for (int i = 0; i < count; ++i) {
        for (int k = 0; k < info[i].num_classes; ++k) {
          const auto* scroll = reinterpret_cast<const XIScrollClassInfo*>(info[i].classes[k]);
          if (scroll->type != XIScrollClass || !std::isfinite(scroll->increment) || scroll->increment == 0) continue;
          axes.push_back(
              {scroll->number, scroll->scroll_type == XIScrollTypeVertical, scroll->increment, std::nullopt});
        }
      }
      XIFreeDeviceInfo(info);
    }
    known = c.scrollAxes.emplace(d->sourceid, std::move(axes)).first;
  }
  if (known->second.empty() || !scroll_) return;
  double dx = 0, dy = 0;
  const double* value = d->valuators.values;
  for (int n = 0; n < d->valuators.mask_len * 8; ++n) {
    if (!XIMaskIsSet(d->valuators.mask, n)) continue;
    double v = *value++;
    for (Connection::ScrollAxis& axis : known->second) {
      if (axis.number != n) continue;
      // The first value only sets where the axis stands; movement counts from there, one increment a notch.
      if (axis.last && std::isfinite(v)) (axis.vertical ? dy : dx) += (v - *axis.last) / axis.increment * kWheelStep;
      axis.last = v;
    }
  }
  if (dx != 0 || dy != 0) scroll_({d->event_x / scale_, d->event_y / scale_}, dx, dy);
}

void X11Window::handleKey(void* raw) {
  Connection& c = *connection_;
  XKeyEvent& k = static_cast<XEvent*>(raw)->xkey;
  KeyEvent ev;
  if (k.state & ShiftMask) ev.modifiers = ev.modifiers | KeyModifiers::shift;
  if (k.state & ControlMask) ev.modifiers = ev.modifiers | KeyModifiers::control;
  if (k.state & Mod1Mask) ev.modifiers = ev.modifiers | KeyModifiers::alt;
  if (k.state & Mod4Mask) ev.modifiers = ev.modifiers | KeyModifiers::super;
  KeySym sym = NoSymbol;
  std::string typed;
  if (c.ic) {
    char buffer[64];
    Status status = 0;
    int n = Xutf8LookupString(c.ic, &k, buffer, int(sizeof buffer), &sym, &status);
    if (status == XBufferOverflow && n > 0) {
      std::string big(std::size_t(n), '\0');
      n = Xutf8LookupString(c.ic, &k, big.data(), n, &sym, &status);
      if (status == XLookupChars || status == XLookupBoth) typed = big.substr(0, std::size_t(std::max(0, n)));
    } else if (status == XLookupChars || status == XLookupBoth) {
      typed.assign(buffer, std::size_t(std::max(0, n)));
    }
    if (status != XLookupKeySym && status != XLookupBoth) sym = NoSymbol;
  } else {
    char buffer[16];
    XLookupString(&k, buffer, int(sizeof buffer), &sym, nullptr);
    typed = keysymText(sym);
  }
  if (std::optional<Key> named = namedKey(sym)) {
    ev.key = *named;
  } else if (ev.isCommand()) {
    // Control-C types a control character: name the key's own character instead.
    ev.text = keysymText(XLookupKeysym(&k, 0));
    if (ev.text.empty()) return;
  } else {
    // Only characters type: control characters never reach the views.
    typed.erase(std::remove_if(typed.begin(), typed.end(),
                               [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; }),
                typed.end());
    if (typed.empty()) return;
    ev.text = typed;
  }
  if (key_) key_(ev);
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
  shown_ = false;
}

void X11Window::draw() { draw(std::vector<Rect>{Rect({0, 0}, size_)}); }

void X11Window::clipToChanged(cairo_t* cr, const std::vector<Rect>& changed) const {
  // Whole pixels, rounded outwards: a clip edge through a pixel would blend the new frame with the old one.
  for (const Rect& r : changed) {
    if (r.isEmpty()) continue;
    const double x0 = std::floor(r.minX() * scale_), y0 = std::floor(r.minY() * scale_);
    cairo_rectangle(cr, x0, y0, std::ceil(r.maxX() * scale_) - x0, std::ceil(r.maxY() * scale_) - y0);
  }
  cairo_clip(cr);
}

void X11Window::present(const Image& frame, const std::vector<Rect>& changed) {
  Connection& c = *connection_;
  if (!open_ || c.lost || !c.surface) return;
  const int w = devicePixels(size_.width, scale_), h = devicePixels(size_.height, scale_);
  if (frame.width != w || frame.height != h || frame.pixels.size() != size_t(w) * size_t(h)) {
    draw(changed);
    return;
  }
  needsDisplay_ = false;
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(frame.pixels.data())), CAIRO_FORMAT_ARGB32, w, h,
      w * 4);
  cairo_t* cr = cairo_create(c.surface);
  if (shown_) clipToChanged(cr, changed);
  shown_ = true;
  // The frame is finished: copied as it is, it never flickers.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(image);
  cairo_surface_flush(c.surface);
  XFlush(c.dpy);
}

void X11Window::draw(const std::vector<Rect>& changed) {
  Connection& c = *connection_;
  if (!open_ || c.lost || !c.surface) return;
  needsDisplay_ = false;
  cairo_t* cr = cairo_create(c.surface);
  // Only the parts that changed go to the server when the window holds the rest of the frame: a ticking
  // scope sends its own rectangle, not the whole window, on every frame.
  if (shown_) clipToChanged(cr, changed);
  shown_ = true;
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
