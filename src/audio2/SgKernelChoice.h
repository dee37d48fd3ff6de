#pragma once

// Which arithmetic kernels a compile chooses. Vector kernels (AVX2 today) run where the
// processor has them; the portable loops run everywhere else, and also when the
// environment variable ONDREL_PORTABLE_KERNELS is set (read once, at the first compile)
// or a test asks for them. Both must give the same samples to the last bit, and the
// test command runs the engine's tests both ways. A new vector path asks the same
// question, so the one switch covers it.

// True when compiles may choose vector kernels; model thread; no allocation.
bool SgUseVectorKernels();

// True when the records of per-sample groups may step through their kernels' one-frame
// forms. Plain code that every processor runs; the same switch turns it off so that tests
// can hold it against the block loops. Model thread; no allocation.
bool SgUseFrameKernels();

// Forces the portable kernels from the next compile on (or lifts that), whatever the
// processor and the environment; for tests that compare both. Returns the setting it
// replaced; model thread.
bool SgForcePortableKernels(bool portable);
