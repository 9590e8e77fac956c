#pragma once

// The FastMath functions over whole arrays, for stages that take one per period over a block. Each
// element comes out bit for bit as the scalar function returns it (with the scalar function's
// range and accuracy), so an owner can move its per-period calls here without changing a sample.
// Inputs and outputs must not overlap; n may be anything from 0 up.
namespace AudioDev::FastMath
{

void sinBlock(const double* x, double* out, int n);
void sinCosBlock(const double* x, double* sines, double* cosines, int n);
void exp2Block(const double* x, double* out, int n);
void log2Block(const double* x, double* out, int n);
void tanhBlock(const double* x, double* out, int n);

} // namespace AudioDev::FastMath
