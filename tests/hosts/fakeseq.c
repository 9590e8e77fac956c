/* A stand-in ALSA sequencer for hosts run by the scripts here, not part of Velmor. Qtractor will
   not start its audio engine without a sequencer client, and a container has no /dev/snd/seq. This
   library, preloaded (LD_PRELOAD), answers every call that takes the sequencer handle as an empty
   sequencer would: a client of its own with the ports asked for, no other clients, and no events,
   ever. Calls on the info structures (sizes, getters, setters) still go to the real alsa-lib, which
   never touches the handle for them.
   The poll descriptor handed out is the read end of a pipe nobody writes to, so a MIDI input
   thread that waits on it sleeps until its own timeout, as it would on an idle sequencer. */
#include <alsa/asoundlib.h>
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#define FAKE_CLIENT 128

static int fake_handle;
static int next_port;
static int idle_pipe[2] = {-1, -1};

int snd_seq_open(snd_seq_t** seq, const char* name, int streams, int mode)
{
    (void) name, (void) streams, (void) mode;
    if (idle_pipe[0] < 0 && pipe(idle_pipe) != 0)
        return -errno;
    *seq = (snd_seq_t*) &fake_handle;
    return 0;
}

int snd_seq_close(snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_client_id(snd_seq_t* seq) { (void) seq; return FAKE_CLIENT; }
int snd_seq_set_client_name(snd_seq_t* seq, const char* name) { (void) seq, (void) name; return 0; }
int snd_seq_alloc_queue(snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_free_queue(snd_seq_t* seq, int q) { (void) seq, (void) q; return 0; }

int snd_seq_create_simple_port(snd_seq_t* seq, const char* name, unsigned int caps, unsigned int type)
{
    (void) seq, (void) name, (void) caps, (void) type;
    return next_port++;
}

int snd_seq_delete_simple_port(snd_seq_t* seq, int port) { (void) seq, (void) port; return 0; }

int snd_seq_poll_descriptors_count(snd_seq_t* seq, short events) { (void) seq, (void) events; return 1; }

int snd_seq_poll_descriptors(snd_seq_t* seq, struct pollfd* pfds, unsigned int space, short events)
{
    (void) seq;
    if (space < 1)
        return 0;
    pfds[0].fd = idle_pipe[0];
    pfds[0].events = events & POLLIN;
    pfds[0].revents = 0;
    return 1;
}

int snd_seq_event_input(snd_seq_t* seq, snd_seq_event_t** ev)
{
    (void) seq;
    *ev = NULL;
    return -EAGAIN;
}

int snd_seq_event_input_pending(snd_seq_t* seq, int fetch) { (void) seq, (void) fetch; return 0; }
int snd_seq_event_output(snd_seq_t* seq, snd_seq_event_t* ev) { (void) seq, (void) ev; return 0; }
int snd_seq_event_output_direct(snd_seq_t* seq, snd_seq_event_t* ev) { (void) seq, (void) ev; return 0; }
int snd_seq_drain_output(snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_drop_output(snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_drop_input(snd_seq_t* seq) { (void) seq; return 0; }
int snd_seq_free_event(snd_seq_event_t* ev) { (void) ev; return 0; }

int snd_seq_control_queue(snd_seq_t* seq, int q, int type, int value, snd_seq_event_t* ev)
{
    (void) seq, (void) q, (void) type, (void) value, (void) ev;
    return 0;
}

int snd_seq_get_queue_status(snd_seq_t* seq, int q, snd_seq_queue_status_t* status)
{
    (void) seq, (void) q;
    memset(status, 0, snd_seq_queue_status_sizeof());
    return 0;
}

int snd_seq_get_queue_tempo(snd_seq_t* seq, int q, snd_seq_queue_tempo_t* tempo)
{
    (void) seq, (void) q;
    memset(tempo, 0, snd_seq_queue_tempo_sizeof());
    return 0;
}

int snd_seq_set_queue_tempo(snd_seq_t* seq, int q, snd_seq_queue_tempo_t* tempo) { (void) seq, (void) q, (void) tempo; return 0; }
int snd_seq_set_queue_timer(snd_seq_t* seq, int q, snd_seq_queue_timer_t* timer) { (void) seq, (void) q, (void) timer; return 0; }

/* No other client and no port to list or connect to. */
int snd_seq_query_next_client(snd_seq_t* seq, snd_seq_client_info_t* info) { (void) seq, (void) info; return -ENOENT; }
int snd_seq_query_next_port(snd_seq_t* seq, snd_seq_port_info_t* info) { (void) seq, (void) info; return -ENOENT; }
int snd_seq_get_any_client_info(snd_seq_t* seq, int client, snd_seq_client_info_t* info) { (void) seq, (void) client, (void) info; return -ENOENT; }
int snd_seq_get_any_port_info(snd_seq_t* seq, int client, int port, snd_seq_port_info_t* info) { (void) seq, (void) client, (void) port, (void) info; return -ENOENT; }

/* One of our own ports: its client and number, everything else empty. */
int snd_seq_get_port_info(snd_seq_t* seq, int port, snd_seq_port_info_t* info)
{
    (void) seq;
    memset(info, 0, snd_seq_port_info_sizeof());
    snd_seq_port_info_set_client(info, FAKE_CLIENT);
    snd_seq_port_info_set_port(info, port);
    return 0;
}

int snd_seq_set_port_info(snd_seq_t* seq, int port, snd_seq_port_info_t* info) { (void) seq, (void) port, (void) info; return 0; }
int snd_seq_subscribe_port(snd_seq_t* seq, snd_seq_port_subscribe_t* sub) { (void) seq, (void) sub; return -ENOENT; }
int snd_seq_unsubscribe_port(snd_seq_t* seq, snd_seq_port_subscribe_t* sub) { (void) seq, (void) sub; return -ENOENT; }
int snd_seq_query_port_subscribers(snd_seq_t* seq, snd_seq_query_subscribe_t* subs) { (void) seq, (void) subs; return -ENOENT; }
int snd_seq_remove_events(snd_seq_t* seq, snd_seq_remove_events_t* rmp) { (void) seq, (void) rmp; return 0; }
