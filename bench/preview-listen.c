// Listens to the player's outputs while a take's preview starts and plays, and watches the player's UI thread and
// memory meanwhile; preview-stream.sh builds it and drives the click.
// usage: preview-listen CLIENT PID FROM FOR
//   CLIENT  the JACK client's name; its inputs are CLIENT:in_l and CLIENT:in_r (connected by the caller)
//   PID     the player's process (its main thread's tid is the pid)
//   FROM    where the listening window starts, seconds after the onset (of the frames this client got)
//   FOR     the window's length, seconds
// Signals: SIGUSR1 just before the click is made, SIGUSR2 just after (the click's time is the second).
// Prints "ready" once its ports exist, "onset" when the preview's sound first comes, "listening" when the window
// starts, and at the end one "key value" line a figure.
//
// Every period is stamped with CLOCK_MONOTONIC at the start of process(), the clock the signal handlers read, so
// the onset is the stamp of the first non-silent frame's period plus that frame's place in it. No sound is kept:
// the pitch is counted as the first second goes by, and the window's frames pass through a 10 ms delay, so that
// the level a jump is judged by already includes the frames just after it (the sound's first cycles too).
#define _GNU_SOURCE
#include <fcntl.h>
#include <jack/jack.h>
#include <math.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// Below this (about -60 dBFS) on both sides a frame is silent.
#define SILENT 1e-3f
// A jump between neighbouring samples counts as a click when it is this many times the largest step a 440 Hz sine
// of the sound's level (its peak so far, 10 ms ahead included) can make.
#define JUMP_FACTOR 2.0
#define TONE_HZ 440.0
// The player's UI thread and memory are sampled this often; the UI figure covers this long after the click.
#define SAMPLE_NS 5000000LL
#define UI_SPAN_NS 4000000000LL
#define UI_WINDOW_NS 100000000LL
// Memory is watched at least this long after the click; the sound is awaited this long.
#define RSS_SPAN_NS 6000000000LL
#define ONSET_WAIT_NS 120000000000LL

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static jack_client_t *client;
static jack_port_t *in_l, *in_r;
static double rate;
static int64_t from_frames, to_frames;

static _Atomic int64_t clicking_ns, click_ns;  // set by the signal handlers
static atomic_int stopping;                    // the main thread is about to read the results
static atomic_int xruns;

// ---- the process thread's state ----
static int started;                // a period was seen
static int64_t frames;             // frames this client got
static int64_t server_frames;      // the server's frame time, unwrapped, from this client's first period
static uint32_t last_frame32;      // the server's frame time at the last period
static jack_nframes_t last_period;  // its length
static int64_t click_server_frames = -1, click_frames;  // both at the first period after the click
static float pre_click_peak;
static atomic_int onset_seen;
static int64_t onset_ns;
static int64_t onset_frame;
static _Atomic int64_t position;  // frames after the onset at the end of the last period
static int64_t last_sound;        // frames after the onset of the last non-silent frame

// The pitch over the first second: rising zero crossings of the left side, placed between samples, counted over
// stretches of clean sound; a gap, a click or a missed period ends a stretch.
static float pitch_prev = NAN, pitch_prev_r = NAN;
static double stretch_first, stretch_last, stretch_before_last, pitch_span, pitch_hz = NAN;
static long stretch_crossings, pitch_cycles;
static int64_t pitch_loud, pitch_quiet;  // the last frame with sound; silent frames since
static int pitch_done;

// The sound's level: its peak since the onset.
static float level;

// The window's frames wait here a moment before they are judged; a pos of -1 stands for missed periods.
struct frame {
  int64_t pos;
  float l, r;
};
static struct frame *delay;
static size_t delay_size, delay_first, delay_count;
static int64_t delay_frames;

// The window's running figures.
static int heard, have_prev;
static float prev_l, prev_r;
static float jump_per_level;  // the largest step of a 440 Hz sine of level 1
static int64_t silent_run, min_gap, longest_gap;
static long gaps, clicks;
static int64_t last_click = -1000000000;

static void on_usr1(int s) {
  (void)s;
  atomic_store(&clicking_ns, now_ns());
}
static void on_usr2(int s) {
  (void)s;
  atomic_store(&click_ns, now_ns());
}
// When the first xruns, missed periods, gaps and clicks came. A period the player's client did not finish in time
// reaches the listener as silence, so a gap or click near an xrun is told apart.
#define MAX_EVENTS 1024
#define NEAR_XRUN_NS 100000000LL
static int64_t xrun_at[MAX_EVENTS], missed_at[MAX_EVENTS], gap_at[MAX_EVENTS], click_at[MAX_EVENTS];
static int missed_events;

// Only those from the click on count.
static int on_xrun(void *arg) {
  (void)arg;
  if (atomic_load(&clicking_ns) == 0) return 0;
  const int k = atomic_fetch_add(&xruns, 1);
  if (k < MAX_EVENTS) xrun_at[k] = now_ns();
  return 0;
}

// When the frame `pos` frames after the onset came, on the server's clock.
static int64_t frame_ns(int64_t pos) { return onset_ns + (int64_t)(pos * 1e9 / rate); }

// How many of `count` events at `at` came within NEAR_XRUN_NS of an xrun.
static long near_xruns(const int64_t *at, long count) {
  long near = 0;
  const int runs = atomic_load(&xruns) < MAX_EVENTS ? atomic_load(&xruns) : MAX_EVENTS;
  for (long e = 0; e < count && e < MAX_EVENTS; ++e) {
    for (int k = 0; k < runs; ++k) {
      if (llabs(at[e] - xrun_at[k]) <= NEAR_XRUN_NS) {
        ++near;
        break;
      }
    }
  }
  return near;
}

// One frame of the window, or a break (missed periods) when it is NaN.
static void feed(int64_t pos, float l, float r) {
  const float jump_limit = JUMP_FACTOR * jump_per_level * level;
  if (isnan(l)) {
    have_prev = 0;
    silent_run = 0;
    return;
  }
  const float v = fmaxf(fabsf(l), fabsf(r));
  if (v < SILENT) {
    ++silent_run;
  } else {
    if (heard && silent_run >= min_gap) {
      if (gaps < MAX_EVENTS) gap_at[gaps] = frame_ns(pos - silent_run);
      ++gaps;
      if (silent_run > longest_gap) longest_gap = silent_run;
    }
    silent_run = 0;
    heard = 1;
  }
  if (have_prev && (fabsf(l - prev_l) > jump_limit || fabsf(r - prev_r) > jump_limit)) {
    // Jumps within a millisecond of each other are one click.
    if (pos - last_click > min_gap) {
      if (clicks < MAX_EVENTS) click_at[clicks] = frame_ns(pos);
      ++clicks;
    }
    last_click = pos;
  }
  prev_l = l;
  prev_r = r;
  have_prev = 1;
}

static void close_stretch(void) {
  if (stretch_crossings >= 2) {
    pitch_cycles += stretch_crossings - 1;
    pitch_span += stretch_last - stretch_first;
  }
  stretch_crossings = 0;
  pitch_prev = pitch_prev_r = NAN;
}

static void pitch_frame(int64_t pos, float l, float r) {
  if (isnan(l)) {
    close_stretch();
    return;
  }
  if (fmaxf(fabsf(l), fabsf(r)) < SILENT) {
    if (++pitch_quiet == min_gap) {
      // A gap: a crossing into its silence was the sound stopping, not the sine rising.
      if (stretch_crossings > 0 && stretch_last > (double)pitch_loud) {
        --stretch_crossings;
        stretch_last = stretch_before_last;
      }
      close_stretch();
    }
    if (pitch_quiet >= min_gap) return;
  } else {
    pitch_quiet = 0;
    pitch_loud = pos;
  }
  const float jump_limit = JUMP_FACTOR * jump_per_level * level;
  if (fabsf(l - pitch_prev) > jump_limit || fabsf(r - pitch_prev_r) > jump_limit) close_stretch();
  if (pitch_prev < 0 && l >= 0) {
    const double at = (double)(pos - 1) + pitch_prev / (pitch_prev - l);
    if (stretch_crossings == 0) stretch_first = at;
    stretch_before_last = stretch_last;
    stretch_last = at;
    ++stretch_crossings;
  }
  pitch_prev = l;
  pitch_prev_r = r;
}

static void end_pitch(void) {
  close_stretch();
  if (pitch_cycles > 0 && pitch_span > 0) pitch_hz = (double)pitch_cycles * rate / pitch_span;
  pitch_done = 1;
}

// Puts a frame into the delay, and judges the one that leaves it: for the pitch when it lies in the first second,
// for the gaps and clicks when it lies in the window.
static void delay_frame(int64_t pos, float l, float r) {
  delay[(delay_first + delay_count) % delay_size] = (struct frame){pos, l, r};
  ++delay_count;
  while (delay_count > (size_t)delay_frames) {
    const struct frame f = delay[delay_first];
    delay_first = (delay_first + 1) % delay_size;
    --delay_count;
    if (!pitch_done) {
      if (f.pos < (int64_t)rate) {
        pitch_frame(f.pos, f.l, f.r);
      } else {
        end_pitch();
      }
    }
    if (f.pos < 0 || (f.pos >= from_frames && f.pos < to_frames)) feed(f.pos, f.l, f.r);
  }
}

static int process(jack_nframes_t n, void *arg) {
  (void)arg;
  const int64_t t = now_ns();
  if (atomic_load(&stopping)) return 0;
  const float *l = jack_port_get_buffer(in_l, n), *r = jack_port_get_buffer(in_r, n);
  const int64_t clicking = atomic_load(&clicking_ns);
  // Frames are counted as this client gets them: when the server skips periods after a stall (its frame time then
  // goes ahead, and back a little as it catches up), the player, ahead of this client in the graph, is skipped
  // with it and its preview goes on where it was. The server's frame time, unwrapped, tells how many periods went
  // by without this client; nothing is compared across such a break.
  const uint32_t f32 = jack_last_frame_time(client);
  if (started) {
    const int32_t step = (int32_t)(f32 - last_frame32);
    server_frames += step;
    if (step != (int32_t)last_period) {
      if (atomic_load(&onset_seen)) delay_frame(-1, NAN, NAN);
      if (clicking != 0 && step > (int32_t)last_period && missed_events < MAX_EVENTS) missed_at[missed_events++] = t;
    }
  }
  started = 1;
  last_frame32 = f32;
  last_period = n;
  if (clicking != 0 && click_server_frames < 0) {
    click_server_frames = server_frames;
    click_frames = frames;
  }
  const int64_t frame = frames;
  frames += n;

  jack_nframes_t i = 0;
  if (clicking == 0 || !atomic_load(&onset_seen)) {
    for (; i < n; ++i) {
      const float v = fmaxf(fabsf(l[i]), fabsf(r[i]));
      if (clicking == 0) {
        pre_click_peak = fmaxf(pre_click_peak, v);
      } else if (v >= SILENT) {
        onset_frame = frame + (int64_t)i;
        onset_ns = t + (int64_t)(i * 1e9 / rate);
        atomic_store(&onset_seen, 1);
        break;
      }
    }
    if (i == n) return 0;
  }
  for (; i < n; ++i) {
    const int64_t pos = frame + (int64_t)i - onset_frame;
    const float fl = l[i], fr = r[i], v = fmaxf(fabsf(fl), fabsf(fr));
    if (v >= SILENT) last_sound = pos;
    if (v > level) level = v;
    delay_frame(pos, fl, fr);
  }
  atomic_store(&position, frames - onset_frame);
  return 0;
}

// ---- the sampler: the player's main thread's time on CPU and its process's resident memory ----
static int pid;
static atomic_int sampler_done, player_gone;
static long rss_before_kb = -1, rss_max_kb = -1;
#define MAX_SAMPLES 2000
static int64_t sample_t[MAX_SAMPLES], sample_cpu[MAX_SAMPLES];
static int samples;

static long read_field(int fd, char *buf, size_t size, const char *key) {
  const ssize_t got = pread(fd, buf, size - 1, 0);
  if (got <= 0) return -1;
  buf[got] = 0;
  if (key == NULL) return strtoll(buf, NULL, 10);
  const char *at = strstr(buf, key);
  return at ? strtol(at + strlen(key), NULL, 10) : -1;
}

static void *sampler(void *arg) {
  (void)arg;
  char path[96], buf[4096];
  snprintf(path, sizeof path, "/proc/%d/task/%d/schedstat", pid, pid);
  const int sched = open(path, O_RDONLY);
  snprintf(path, sizeof path, "/proc/%d/status", pid);
  const int status = open(path, O_RDONLY);
  if (sched < 0 || status < 0) {
    atomic_store(&player_gone, 1);
    return NULL;
  }
  struct timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  while (!atomic_load(&sampler_done)) {
    const int64_t t = now_ns();
    const long long cpu = read_field(sched, buf, sizeof buf, NULL);
    const long rss = read_field(status, buf, sizeof buf, "VmRSS:");
    if (cpu < 0 || rss < 0) {
      atomic_store(&player_gone, 1);
      break;
    }
    const int64_t clicking = atomic_load(&clicking_ns), click = atomic_load(&click_ns);
    if (clicking == 0 || t < clicking) {
      rss_before_kb = rss;
    } else if (rss > rss_max_kb) {
      rss_max_kb = rss;
    }
    // The CPU samples: the last one before the click, then each until the UI span is over.
    if (clicking == 0 || t < clicking) {
      sample_t[0] = t;
      sample_cpu[0] = cpu;
    } else if ((click == 0 || t <= click + UI_SPAN_NS + SAMPLE_NS) && samples < MAX_SAMPLES) {
      if (samples == 0) samples = 1;
      sample_t[samples] = t;
      sample_cpu[samples] = cpu;
      ++samples;
    }
    next.tv_nsec += SAMPLE_NS;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    const int64_t due = (int64_t)next.tv_sec * 1000000000LL + next.tv_nsec;
    if (due < now_ns()) clock_gettime(CLOCK_MONOTONIC, &next);  // fell behind: no burst of catching up
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
  }
  return NULL;
}

// The UI thread's busiest stretch of about 100 ms (from one sample to the first at least 100 ms later) within the
// UI span after the click, in % of its length. The kernel brings a running thread's time up to date on its ticks,
// so a value can read a few % over 100; it is capped there.
static double busiest(int64_t click) {
  double best = -1;
  for (int a = 0; a < samples; ++a) {
    if (sample_t[a] + SAMPLE_NS < click) continue;
    for (int b = a + 1; b < samples; ++b) {
      if (sample_t[b] > click + UI_SPAN_NS + SAMPLE_NS) break;
      if (sample_t[b] - sample_t[a] < UI_WINDOW_NS) continue;
      const double pct = 100.0 * (double)(sample_cpu[b] - sample_cpu[a]) / (double)(sample_t[b] - sample_t[a]);
      if (pct > best) best = pct;
      break;
    }
  }
  return best > 100 ? 100 : best;
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: preview-listen CLIENT PID FROM FOR\n");
    return 2;
  }
  pid = atoi(argv[2]);
  const double from = atof(argv[3]), span = atof(argv[4]);
  signal(SIGUSR1, on_usr1);
  signal(SIGUSR2, on_usr2);
  client = jack_client_open(argv[1], JackNoStartServer, NULL);
  if (client == NULL) {
    fprintf(stderr, "preview-listen: no JACK server\n");
    return 1;
  }
  rate = jack_get_sample_rate(client);
  from_frames = (int64_t)llround(from * rate);
  to_frames = (int64_t)llround((from + span) * rate);
  min_gap = (int64_t)ceil(rate / 1000.0);
  jump_per_level = (float)(2.0 * M_PI * TONE_HZ / rate);
  delay_frames = (int64_t)ceil(rate / 100.0);
  delay_size = (size_t)delay_frames + 1;
  delay = malloc(sizeof(struct frame) * delay_size);
  in_l = jack_port_register(client, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  in_r = jack_port_register(client, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(client, process, NULL);
  jack_set_xrun_callback(client, on_xrun, NULL);
  pthread_t sampling;
  pthread_create(&sampling, NULL, sampler, NULL);
  if (jack_activate(client) != 0) {
    fprintf(stderr, "preview-listen: cannot activate\n");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);

  int told_onset = 0, told_window = 0;
  for (;;) {
    usleep(10000);
    const int64_t t = now_ns(), click = atomic_load(&click_ns);
    if (click == 0) continue;
    const int onset = atomic_load(&onset_seen);
    const int64_t pos = onset ? atomic_load(&position) : 0;
    if (onset && !told_onset) {
      told_onset = 1;
      printf("onset\n");
      fflush(stdout);
    }
    if (onset && !told_window && pos >= from_frames) {
      told_window = 1;
      printf("listening\n");
      fflush(stdout);
    }
    const int watched = t >= click + RSS_SPAN_NS && t >= click + UI_SPAN_NS + 2 * SAMPLE_NS;
    const int listened = onset ? pos >= to_frames + delay_frames : t >= click + ONSET_WAIT_NS;
    // A server that stopped running periods ends the wait too.
    const int stalled = onset && t > onset_ns + (int64_t)((from + span) * 1.2e9) + 30000000000LL;
    if ((watched && listened) || stalled || atomic_load(&player_gone)) break;
  }
  atomic_store(&stopping, 1);
  atomic_store(&sampler_done, 1);
  pthread_join(sampling, NULL);
  usleep(100000);  // a period in flight ends

  const int64_t click = atomic_load(&click_ns), clicking = atomic_load(&clicking_ns);
  const int onset = atomic_load(&onset_seen);
  const int64_t pos = atomic_load(&position);
  if (onset && !pitch_done) end_pitch();
  printf("rate %.0f\n", rate);
  printf("click_spread_ms %.1f\n", (click - clicking) / 1e6);
  printf("pre_click_peak %.6f\n", pre_click_peak);
  if (onset) {
    printf("onset_ms %.1f\n", (onset_ns - click) / 1e6);
    printf("pitch_hz %.2f\n", pitch_hz);
    printf("level %.4f\n", level);
    printf("last_sound_s %.3f\n", last_sound / rate);
    printf("heard_to_s %.3f\n", pos / rate);
  }
  printf("ui_busiest_pct %.0f\n", busiest(click));
  printf("ui_cpu_ms %.0f\n", samples > 1 ? (sample_cpu[samples - 1] - sample_cpu[0]) / 1e6 : -1.0);
  printf("rss_before_kb %ld\n", rss_before_kb);
  printf("rss_max_kb %ld\n", rss_max_kb);
  printf("window_from_s %.3f\n", from_frames / rate);
  printf("window_to_s %.3f\n", to_frames / rate);
  printf("sound %s\n", heard ? "yes" : "no");
  printf("gaps %ld\n", gaps);
  printf("longest_gap_ms %.1f\n", longest_gap * 1000.0 / rate);
  printf("clicks %ld\n", clicks);
  printf("gaps_near_xruns %ld\n", near_xruns(gap_at, gaps));
  printf("clicks_near_xruns %ld\n", near_xruns(click_at, clicks));
  printf("xruns %d\n", atomic_load(&xruns));
  const int64_t missed = click_server_frames < 0 ? 0
                         : (server_frames + last_period - click_server_frames) - (frames - click_frames);
  printf("missed_cycles %.0f\n", last_period ? ceil((double)missed / last_period) : 0.0);
  printf("player_gone %d\n", atomic_load(&player_gone));
  printf("xruns_at_ms");
  for (int k = 0; k < atomic_load(&xruns) && k < MAX_EVENTS; ++k) printf(" %.0f", (xrun_at[k] - click) / 1e6);
  printf("\nmissed_at_ms");
  for (int k = 0; k < missed_events; ++k) printf(" %.0f", (missed_at[k] - click) / 1e6);
  printf("\n");
  fflush(stdout);
  _exit(0);  // the server may be going; no close waits on it
}
