/* Prints the state of the JACK server's transport once, for the host scripts here (not part of
   Velmor): "Stopped", "Rolling", "Starting" (or "Other"), then the transport frame, and exits 0; exits 1 when
   no server answers. jack_transport cannot say the state and jack_showtime prints it without end
   (cut short, it can hang in its signal handler), so the scripts ask this instead.

     jackstate */
#include <jack/jack.h>
#include <jack/transport.h>
#include <stdio.h>

int main(void)
{
    jack_client_t* client = jack_client_open("velmor-state", JackNoStartServer, NULL);
    if (client == NULL)
    {
        fprintf(stderr, "jackstate: no JACK server\n");
        return 1;
    }
    jack_position_t position;
    const jack_transport_state_t state = jack_transport_query(client, &position);
    const char* name = state == JackTransportStopped ? "Stopped"
                       : state == JackTransportRolling ? "Rolling"
                       : state == JackTransportStarting ? "Starting"
                                                        : "Other";
    printf("%s %u\n", name, position.frame);
    jack_client_close(client);
    return 0;
}
