#pragma once

// Block lengths for comparing block-wise stages with their one-period form: every length from 1 to
// 64 comes up, in an irregular order, so a stage meets full blocks, leftovers and single periods
// at every position of its buffers.
inline int nextBlockSize(int block)
{
    return (block * 7 + 5) % 64 + 1;
}
