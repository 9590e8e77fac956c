// The extended version-2 declarations, from FST, under the name JUCE includes.
#include <pluginterfaces/fst/aeffectx.h>
