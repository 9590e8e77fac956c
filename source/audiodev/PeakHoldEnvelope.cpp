/*
 * Follows the input with separate attack and release coefficients and overwrites it with the
 * result. When a rise turns into a fall, a hold starts: the peak is output while the envelope
 * keeps moving underneath.
 */
#include "PeakHoldEnvelope.h"

namespace AudioDev::Compression
{

void PeakHoldEnvelope::setSampleRate(double fs)
{
    // Stored first, because the setters below derive the coefficients and the hold length from it.
    sampleRate = fs;
    setAttack(attackMs);
    setRelease(releaseMs);
    setHold(holdMs);
    holdCounter = 0;
    heldValue = 0;
    direction = none;
    holding = false;
}

void PeakHoldEnvelope::process(double& x)
{
    // An input equal to the envelope changes neither direction nor envelope, so a plateau between
    // rise and fall still ends in a hold.
    const int previousDirection = direction;
    const double e0 = envelope;
    if (x > e0)
    {
        direction = rising;
        envelope = (x - e0) * attackCoefficient + e0;
    }
    else if (x < e0)
    {
        direction = falling;
        envelope = (x - e0) * releaseCoefficient + e0;
    }

    if (envelope < Smoothing::subnormalLimit && envelope > -Smoothing::subnormalLimit && envelope != 0.0)
        envelope = 0.0;

    if (!holding && previousDirection == rising && direction == falling)
    {
        heldValue = e0; // the peak just passed
        holding = true;
        holdCounter = 0;
    }
    else if (holding && previousDirection == falling && direction == rising)
    {
        holdCounter = 0; // a new rise restarts the hold time
    }

    if (holding)
    {
        if (envelope > heldValue)
            heldValue = envelope;
        x = heldValue;
        ++holdCounter;
        // With holdLength 3 and a falling input, the peak is output for three periods, including
        // the one that detected the fall.
        if (holdCounter >= holdLength)
        {
            envelope = heldValue;
            heldValue = 0;
            holdCounter = 0;
            holding = false;
        }
    }

    if (!holding)
        x = envelope;
}

} // namespace AudioDev::Compression
