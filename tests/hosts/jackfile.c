/* Plays a stereo 32-bit float WAV file into two JACK ports and records two others, sample-aligned,
   for the host scripts here (not part of Velmor). For a plug-in host that only runs on JACK (jalv):
   the file goes into the plug-in's inputs and the plug-in's outputs come back to the recording.

     jackfile IN.wav OUT.f32 [LEAD_SECONDS] TAIL_SECONDS PLAY_L PLAY_R REC_L REC_R

   It opens two clients, a player and a recorder, so that the graph runs player, plug-in, recorder
   in one cycle. The recorder keeps every frame from its first cycle on. The player plays silence
   until it has run LEAD_SECONDS (default 0) of JACK's cycles, and two at least, with its
   connections made: the plug-in has then been run for that long since jackfile started, counted
   in frames and not by the clock, and the connections stand. Then it plays the file from the start
   of a cycle, whose frame time it notes; the recorder notes how many frames it had kept before that
   cycle (the cycle with that frame time, or the one before when it ran ahead of the player in it).
   Frames, not frame times, place the file in the recording: on a busy machine JACK skips the frame
   times of cycles it could not run in time. OUT.f32 (two interleaved floats a frame) then starts at
   the file's first frame and runs the file's length plus the tail. Prints "played N frames after a
   lead of L, recorded M" and exits 0, or says what failed and exits 1. */
#include <jack/jack.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static float* input;
static uint32_t input_frames;
static float* recording;
static uint32_t recording_capacity;
static jack_port_t *play_port[2], *rec_port[2];
static jack_client_t *player, *recorder;

static atomic_uint played;
static atomic_uint recorded;
static atomic_int go, play_started, rec_started, rec_marked;
static atomic_uint rec_offset;
static uint32_t lead_frames, lead_run, lead_cycles;
static jack_nframes_t play_start_time;
static jack_nframes_t last_cycle;

static int play(jack_nframes_t n, void* arg)
{
    (void) arg;
    float* out[2] = {jack_port_get_buffer(play_port[0], n), jack_port_get_buffer(play_port[1], n)};
    uint32_t done = atomic_load(&played);
    if (!atomic_load(&go) || lead_run < lead_frames || lead_cycles < 2)
    {
        /* the connections are made while the player runs: a cycle after they stand counts */
        if (atomic_load(&go))
            lead_run += n, ++lead_cycles;
        memset(out[0], 0, n * sizeof(float));
        memset(out[1], 0, n * sizeof(float));
        return 0;
    }
    if (!atomic_load(&play_started))
    {
        play_start_time = jack_last_frame_time(player);
        atomic_store(&play_started, 1);
    }
    for (jack_nframes_t i = 0; i < n; ++i, ++done)
        for (int c = 0; c < 2; ++c)
            out[c][i] = done < input_frames ? input[2 * done + c] : 0.0f;
    atomic_store(&played, done);
    return 0;
}

static int record(jack_nframes_t n, void* arg)
{
    (void) arg;
    const float* in[2] = {jack_port_get_buffer(rec_port[0], n), jack_port_get_buffer(rec_port[1], n)};
    uint32_t done = atomic_load(&recorded);
    atomic_store(&rec_started, 1);
    if (atomic_load(&play_started) && !atomic_load(&rec_marked))
    {
        /* the player started the file in this cycle, or in the last one if it ran after us there */
        atomic_store(&rec_offset, jack_last_frame_time(recorder) == play_start_time ? done : done - last_cycle);
        atomic_store(&rec_marked, 1);
    }
    last_cycle = n;
    for (jack_nframes_t i = 0; i < n && done < recording_capacity; ++i, ++done)
        for (int c = 0; c < 2; ++c)
            recording[2 * done + c] = in[c][i];
    atomic_store(&recorded, done);
    return 0;
}

/* The samples of a float WAV's data chunk (stereo, 32-bit float, as wavtool.py writes them). */
static float* read_wav(const char* path, uint32_t* frames)
{
    FILE* f = fopen(path, "rb");
    if (f == NULL)
        return NULL;
    unsigned char head[12];
    float* data = NULL;
    if (fread(head, 1, 12, f) == 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0)
    {
        unsigned char chunk[8];
        int stereo_float = 0;
        while (fread(chunk, 1, 8, f) == 8)
        {
            uint32_t size = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | (uint32_t) chunk[7] << 24;
            if (memcmp(chunk, "fmt ", 4) == 0)
            {
                unsigned char fmt[16];
                if (size < 16 || fread(fmt, 1, 16, f) != 16)
                    break;
                stereo_float = (fmt[0] | fmt[1] << 8) == 3 && (fmt[2] | fmt[3] << 8) == 2 && (fmt[14] | fmt[15] << 8) == 32;
                fseek(f, (long) (size - 16 + (size & 1)), SEEK_CUR);
            }
            else if (memcmp(chunk, "data", 4) == 0 && stereo_float)
            {
                *frames = size / 8;
                data = malloc((size_t) *frames * 8);
                if (data != NULL && fread(data, 8, *frames, f) != *frames)
                    free(data), data = NULL;
                break;
            }
            else
                fseek(f, (long) (size + (size & 1)), SEEK_CUR);
        }
    }
    fclose(f);
    return data;
}

int main(int argc, char** argv)
{
    if (argc != 8 && argc != 9)
    {
        fprintf(stderr, "usage: jackfile IN.wav OUT.f32 [LEAD_SECONDS] TAIL_SECONDS PLAY_L PLAY_R REC_L REC_R\n");
        return 2;
    }
    const char* lead_seconds = argc == 9 ? argv[3] : "0";
    const char* tail_seconds = argv[argc - 5];
    char** ports = argv + argc - 4; /* play left and right, record left and right */
    if ((input = read_wav(argv[1], &input_frames)) == NULL)
    {
        fprintf(stderr, "jackfile: %s is not a stereo 32-bit float WAV\n", argv[1]);
        return 1;
    }
    player = jack_client_open("velmor-play", JackNoStartServer, NULL);
    recorder = jack_client_open("velmor-rec", JackNoStartServer, NULL);
    if (player == NULL || recorder == NULL)
    {
        fprintf(stderr, "jackfile: no JACK server\n");
        return 1;
    }
    const jack_nframes_t rate = jack_get_sample_rate(player);
    lead_frames = (uint32_t) (atof(lead_seconds) * rate);
    /* room for the lead, the file, the tail and a minute of start-up before the lead begins */
    recording_capacity = lead_frames + input_frames + (uint32_t) (atof(tail_seconds) * rate) + 60 * rate;
    recording = calloc((size_t) recording_capacity * 2, sizeof(float));
    const char* names[2] = {"L", "R"};
    for (int c = 0; c < 2; ++c)
    {
        play_port[c] = jack_port_register(player, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        rec_port[c] = jack_port_register(recorder, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    /* the recorder runs from before the player starts, so its first frame time is the earlier one */
    jack_set_process_callback(recorder, record, NULL);
    jack_set_process_callback(player, play, NULL);
    if (recording == NULL || jack_activate(recorder) != 0)
    {
        fprintf(stderr, "jackfile: cannot start the recorder\n");
        return 1;
    }
    if (jack_connect(recorder, ports[2], jack_port_name(rec_port[0])) != 0
        || jack_connect(recorder, ports[3], jack_port_name(rec_port[1])) != 0)
    {
        fprintf(stderr, "jackfile: cannot connect %s and %s to the recorder\n", ports[2], ports[3]);
        return 1;
    }
    while (!atomic_load(&rec_started))
        usleep(1000);
    if (jack_activate(player) != 0)
    {
        fprintf(stderr, "jackfile: cannot start the player\n");
        return 1;
    }
    if (jack_connect(player, jack_port_name(play_port[0]), ports[0]) != 0
        || jack_connect(player, jack_port_name(play_port[1]), ports[1]) != 0)
    {
        fprintf(stderr, "jackfile: cannot connect the player to %s and %s\n", ports[0], ports[1]);
        return 1;
    }
    atomic_store(&go, 1);
    const uint32_t want = input_frames + (uint32_t) (atof(tail_seconds) * rate);
    /* Done when the recorder has the file and the tail: the player's last cycle is not enough, as
       the recorder runs after the plug-in in that cycle, and may not have yet. */
    for (int waited = 0; !atomic_load(&rec_marked) || atomic_load(&recorded) < atomic_load(&rec_offset) + want; ++waited)
    {
        if (waited > 600 * 100 || atomic_load(&recorded) >= recording_capacity)
        {
            fprintf(stderr, "jackfile: JACK stopped running (played %u of %u frames, recorded %u)\n", atomic_load(&played),
                    want, atomic_load(&recorded));
            return 1;
        }
        usleep(10000);
    }
    jack_deactivate(player);
    jack_deactivate(recorder);
    const uint32_t offset = atomic_load(&rec_offset);
    const uint32_t have = atomic_load(&recorded);
    if (have < offset + want)
    {
        fprintf(stderr, "jackfile: recorded %u frames, the file ends at %u\n", have, offset + want);
        return 1;
    }
    FILE* out = fopen(argv[2], "wb");
    if (out == NULL || fwrite(recording + 2 * (size_t) offset, 8, want, out) != want || fclose(out) != 0)
    {
        fprintf(stderr, "jackfile: cannot write %s\n", argv[2]);
        return 1;
    }
    printf("played %u frames after a lead of %u, recorded %u\n", input_frames, lead_run, want);
    jack_client_close(player);
    jack_client_close(recorder);
    return 0;
}
