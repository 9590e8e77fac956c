#pragma once

#include "audiodev/FractionalDelayLine.h"
#include "audiodev/QuietState.h"
#include "audiodev/Room.h"
#include "audiodev/SmootherGeneric.h"
#include "audiodev/Tail.h"

#include <algorithm>
#include <memory>

namespace AudioDev::ReverbAlgo
{

// A room followed by a tail, then width, pre-delay and a dry/wet blend. Concrete reverbs decide
// which room and tail through the two factories and build them in their constructor.
class Reverb
{
public:
    Reverb();
    virtual ~Reverb() = default;

    virtual Room* createRoom() = 0;
    virtual Tail* createTail() = 0;

    // Reallocates every delay buffer; the smoothers keep their values.
    void setSampleRate(double fs);
    // Takes effect at the next setSampleRate. Fitted buffers suit a reverb whose room, tail and
    // pre-delay times are all set before the rate and never change afterwards.
    void setBufferSizing(BufferSizing sizing);

    // Targets only: the smoothers carry them to the audio path over 20 ms.
    void setMix(double m) { mix = m; }
    void setWidth(double w) { width = w; }
    // Must stay below 1000 ms, the capacity of the pre-delay lines.
    void setPreDelay(double ms) { preDelay = ms; }

    void process(double& left, double& right)
    {
        const double dryLeft = left;
        const double dryRight = right;
        double l = left;
        double r = right;
        processReverbPath(l, r);
        const double m = mixSmoother.process(mix);
        left = (1 - m) * dryLeft + m * l;
        right = (1 - m) * dryRight + m * r;
    }

    // process over n periods in place; the room and the tail each run over the whole stretch.
    void processBlock(double* left, double* right, int n);

    // The wet signal alone: room, tail, width and pre-delay, before the blend with the input.
    void processReverbPath(double& l, double& r)
    {
        room->process(l, r);
        tail->process(l, r);
        finishReverbPath(l, r);
    }

    bool snapIfQuiet(double floor)
    {
        return AudioDev::allQuiet(room->snapIfQuiet(floor), tail->snapIfQuiet(floor), preDelayLeft.snapIfQuiet(floor),
                                  preDelayRight.snapIfQuiet(floor));
    }
    // Whether mix, width and pre-delay have landed on their targets.
    bool isSettled() const { return settled(); }

    Room* getRoom() const { return room.get(); }
    Tail* getTail() const { return tail.get(); }
    double getMix() const { return mix; }
    double getWidth() const { return width; }
    double getPreDelay() const { return preDelay; }

protected:
    // Whether width, pre-delay and mix rest, so that finishSettledStretch may take them.
    bool settled() const;
    void finishSettledStretch(double* dryLeft, double* dryRight, double* l, double* r, int n);

    // Narrows the pair towards its middle: w = 1 keeps it, w = 0 makes it mono.
    static void applyWidth(double& l, double& r, double w)
    {
        const double c = (l + r) * 0.5 * (1 - w);
        l = w * l + c;
        r = w * r + c;
    }

    // The input with the share m of it replaced by the reverb.
    static double blend(double dry, double wet, double m) { return (1 - m) * dry + m * wet; }

    // Width and pre-delay, after the room and the tail.
    void finishReverbPath(double& l, double& r)
    {
        applyWidth(l, r, widthSmoother.process(width));
        const double p = preDelaySmoother.process(preDelay);
        preDelayLeft.setDelay(p);
        preDelayRight.setDelay(p);
        preDelayLeft.process(l);
        preDelayRight.process(r);
    }

    std::unique_ptr<Room> room;
    std::unique_ptr<Tail> tail;
    double mix = 0.5;
    double width = 1.0;
    double preDelay = 0;
    FractionalDelayLine preDelayLeft;
    FractionalDelayLine preDelayRight;
    Smoothing::SmootherGeneric<double> mixSmoother;
    Smoothing::SmootherGeneric<double> widthSmoother;
    Smoothing::SmootherGeneric<double> preDelaySmoother;
    BufferSizing bufferSizing = BufferSizing::fullCapacity;
};

} // namespace AudioDev::ReverbAlgo
