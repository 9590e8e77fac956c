// The version-2 plug-in interface, declared by FST (Debian's fst-dev, a free reverse-engineered
// description), under the name JUCE's adapter and host include.
//
// One record is declared differently here. FST gives the speaker arrangement an open-ended array of
// speakers, while JUCE sizes every arrangement it allocates from the eight slots that hosts and
// plug-ins of this format lay out; against FST's size JUCE would write past the end of its own
// allocation whenever a host asks for the arrangement. FST's declaration is moved aside under
// another name and the record is declared with its eight slots, the layout hosts pass.
#define VstSpeakerArrangement FstOpenEndedSpeakerArrangement
#include <pluginterfaces/fst/aeffect.h>
#undef VstSpeakerArrangement

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};
