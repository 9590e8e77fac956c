/*
 * Gives a tail stage its starting delays, gains and cut-offs, and passes rate and buffer-sizing
 * changes on to its parts.
 */
#include "audiodev/TailStage.h"

namespace AudioDev::ReverbAlgo
{

TailStage::TailStage(double allPassAMs, double allPassBMs, double delayMs)
{
    allPassA.setGain(0.5);
    allPassB.setGain(0.5);
    allPassA.setDelay(allPassAMs);
    allPassB.setDelay(allPassBMs);
    delay.setDelay(delayMs);
    lowPass.setCutoff(20000);
    highPass.setCutoff(20);
}

void TailStage::setSampleRate(double fs)
{
    allPassA.setSampleRate(fs);
    allPassB.setSampleRate(fs);
    if (sizing == BufferSizing::fitDelays)
        delay.allocateForCurrentDelay(fs);
    else
        delay.setSampleRate(fs);
    lowPass.setSampleRate(fs);
    highPass.setSampleRate(fs);
}

void TailStage::setBufferSizing(BufferSizing newSizing)
{
    // The all-passes are told directly, while the stage's own delay line follows this stored value
    // when setSampleRate picks its allocation call.
    sizing = newSizing;
    allPassA.setBufferSizing(newSizing);
    allPassB.setBufferSizing(newSizing);
}

} // namespace AudioDev::ReverbAlgo
