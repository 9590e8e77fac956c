/* A measuring plug-in for the host scripts, not part of Velmor. It shows how a host cuts its
   processing into run() calls and when a control value reaches the plug-in. Two plug-ins share
   this binary:
   - urn:velmor-test:probe writes what it measured as audio, so the facts can be read from the
     host's rendered file: the left output carries the control value and the right output the
     run's length (divided by 8192) at the run's first frame;
   - urn:velmor-test:probe-thru passes its input through untouched, so it can sit in front of
     Velmor without changing what Velmor hears; it only logs. It reports a latency (of 0) as
     Velmor does, because some hosts run such plug-ins once on their own to read that port (Ardour:
     one cycle of silence in each activation it makes for the purpose), and the probe has to be
     run for every frame Velmor is run for.
   Both log every run() to the file named by VELMOR_PROBE_LOG: the instance, the frames run since
   activation, the length, the control value, and where in the run the input first is not silent
   (-1 when the whole run is silent). The last one tells how many frames a host ran the instance
   on silence before the first sample of a known signal arrived.
   The pass-through probe also taps its input, every frame it is run on, as interleaved stereo
   floats: into PREFIX.VALUE.f32 with VELMOR_PROBE_TAP=PREFIX, VALUE its control's value at its
   first run; or, with VELMOR_PROBE_TAP_IN_ORDER=PREFIX, into PREFIX.N.f32, N counting the
   pass-through instances from 1 in the order the host made them. The second is for a host that
   runs an instance before it sets the saved control values (Ardour runs a plug-in that reports
   latency once on its own as it creates it), and that makes a session's plug-ins in their order
   along the track. */
#include <lv2/core/lv2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PROBE_URI "urn:velmor-test:probe"
#define THRU_URI "urn:velmor-test:probe-thru"

typedef struct
{
    const float* control;
    const float* in[2];
    float* out[2];
    float* latency;
    FILE* log;
    FILE* tap;
    int tap_tried;
    unsigned long frames;
    int thru;
    int order; /* of the pass-through instances, from 1 */
} Probe;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* bundle,
                              const LV2_Feature* const* features)
{
    (void) bundle, (void) features;
    Probe* p = calloc(1, sizeof *p);
    if (p == NULL)
        return NULL;
    static int thruInstances = 0;
    p->thru = strcmp(d->URI, THRU_URI) == 0;
    if (p->thru)
        p->order = ++thruInstances;
    const char* name = getenv("VELMOR_PROBE_LOG");
    if (name != NULL && (p->log = fopen(name, "a")) != NULL)
        fprintf(p->log, "instantiate id=%p uri=%s rate=%g\n", (void*) p, d->URI, rate), fflush(p->log);
    return p;
}

static void connect_port(LV2_Handle h, uint32_t port, void* data)
{
    Probe* p = h;
    if (port == 0)
        p->control = data;
    else if (port == 1 || port == 2)
        p->in[port - 1] = data;
    else if (port == 3 || port == 4)
        p->out[port - 3] = data;
    else if (port == 5)
        p->latency = data;
}

static void activate(LV2_Handle h)
{
    Probe* p = h;
    p->frames = 0;
    if (p->log != NULL)
        fprintf(p->log, "activate id=%p\n", (void*) p), fflush(p->log);
}

static void deactivate(LV2_Handle h)
{
    Probe* p = h;
    if (p->log != NULL)
        fprintf(p->log, "deactivate id=%p at=%lu\n", (void*) p, p->frames), fflush(p->log);
}

static long first_sound(const Probe* p, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            if (p->in[c] != NULL && p->in[c][i] != 0.0f)
                return (long) i;
    return -1;
}

static void tap(Probe* p, uint32_t n)
{
    const char* prefix = getenv("VELMOR_PROBE_TAP");
    const char* inOrder = getenv("VELMOR_PROBE_TAP_IN_ORDER");
    if (!p->tap_tried && (inOrder != NULL || (prefix != NULL && p->control != NULL)))
    {
        /* opened on the first run, once the host has set the control value that names the file */
        char name[4096];
        snprintf(name, sizeof name, "%s.%d.f32", inOrder != NULL ? inOrder : prefix,
                 inOrder != NULL ? p->order : (int) *p->control);
        p->tap = fopen(name, "ab");
    }
    p->tap_tried = 1;
    if (p->tap == NULL)
        return;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float frame[2] = {p->in[0] != NULL ? p->in[0][i] : 0.0f, p->in[1] != NULL ? p->in[1][i] : 0.0f};
        fwrite(frame, sizeof frame, 1, p->tap);
    }
    fflush(p->tap);
}

static void run(LV2_Handle h, uint32_t n)
{
    Probe* p = h;
    if (p->thru)
        tap(p, n);
    if (p->latency != NULL)
        *p->latency = 0.0f;
    const float value = p->control != NULL ? *p->control : -1.0f;
    if (p->log != NULL)
        fprintf(p->log, "run id=%p at=%lu n=%u value=%g first_sound=%ld\n", (void*) p, p->frames, n,
                value, first_sound(p, n)),
            fflush(p->log);
    for (int c = 0; c < 2; ++c)
    {
        if (p->thru)
        {
            /* hosts may run in place (input and output the same buffer) */
            if (p->in[c] != NULL && p->out[c] != p->in[c])
                memmove(p->out[c], p->in[c], n * sizeof(float));
            continue;
        }
        for (uint32_t i = 0; i < n; ++i)
            p->out[c][i] = c == 0 ? value : i == 0 ? (float) n / 8192.0f : 0.0f;
    }
    p->frames += n;
}

static void cleanup(LV2_Handle h)
{
    Probe* p = h;
    if (p->log != NULL)
        fclose(p->log);
    if (p->tap != NULL)
        fclose(p->tap);
    free(p);
}

static const LV2_Descriptor descriptors[] = {
    {PROBE_URI, instantiate, connect_port, activate, run, deactivate, cleanup, NULL},
    {THRU_URI, instantiate, connect_port, activate, run, deactivate, cleanup, NULL},
};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index < 2 ? &descriptors[index] : NULL;
}
