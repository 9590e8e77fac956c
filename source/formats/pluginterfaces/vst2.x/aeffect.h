// The version-2 plug-in interface, declared by FST (Debian's fst-dev, a free reverse-engineered
// description), under the name JUCE's adapter and host include.
//
// Two records are declared differently here, because JUCE relies on the layout hosts and plug-ins
// of this format actually use, and FST's declarations are shorter:
// - the speaker arrangement: FST gives it an open-ended array of speakers, while JUCE sizes every
//   arrangement it allocates from eight slots, so it would write past the end of its allocation;
// - the pin properties: FST leaves out the reserved bytes at the end, while JUCE writes the short
//   label with one byte more than its eight characters, into those reserved bytes.
// FST's declarations are moved aside under other names and the records declared in full.
#define VstSpeakerArrangement FstOpenEndedSpeakerArrangement
#define VstPinProperties FstShortPinProperties
#include <pluginterfaces/fst/aeffect.h>
#undef VstPinProperties
#undef VstSpeakerArrangement

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};

struct VstPinProperties
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char reserved[48];
};
